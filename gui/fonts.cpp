#include "gui/fonts.h"

#include <QApplication>
#include <QFontInfo>
#include <QStringList>
#include <QToolTip>

#include "gui/gui_texts.h"
#include "gui/qt_text.h"

namespace marlgate {

namespace {

constexpr double kSelectorPoints = 9.75;

}  // namespace

QFont ArialFont(double points, bool bold) {
  QFont font(ToQt(gui::kWindowFontFamily));
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

QStringList LatinFirstFamilies() {
  const QString japanese = ToQt(gui::kSelectorFontFamily);
  static const bool substituted = [&] {
    QStringList fallbacks;
    for (std::string_view name : gui::kSelectorFontFallbacks) fallbacks << ToQt(name);
    QFont::insertSubstitutions(japanese, fallbacks);
    return true;
  }();
  (void)substituted;
  // Latin text, "\" above all, comes from a Latin face first: the Japanese
  // Gothic faces draw "\" as a yen sign. Japanese characters come from the
  // Japanese face next in the list. "Arial" itself goes first as the face
  // fontconfig gives for it: the list takes the first face it finds.
  return {QFontInfo(QFont(ToQt(gui::kWindowFontFamily))).family(), japanese};
}

QFont SelectorFont() {
  QFont font;
  font.setFamilies(LatinFirstFamilies());
  font.setPointSizeF(kSelectorPoints);
  font.setBold(false);
  return font;
}

namespace {

// The desktop's own size, taken before the program's font replaces it.
double DesktopPoints() {
  static const double points = QApplication::font().pointSizeF();
  return points;
}

}  // namespace

QFont DefaultFont() {
  QFont font;
  font.setFamilies(LatinFirstFamilies());
  font.setPointSizeF(DesktopPoints());
  font.setBold(false);
  font.setItalic(false);
  return font;
}

void UseLatinFirstFonts() {
  static const bool done = [] {
    const QFont font = DefaultFont();
    QApplication::setFont(font);
    QToolTip::setFont(font);
    return true;
  }();
  (void)done;
}

}  // namespace marlgate
