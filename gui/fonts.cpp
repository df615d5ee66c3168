#include "gui/fonts.h"

#include <QApplication>
#include <QFontInfo>
#include <QStringList>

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

QFont SelectorFont() {
  const QString family = ToQt(gui::kSelectorFontFamily);
  static const bool substituted = [&] {
    QStringList fallbacks;
    for (std::string_view name : gui::kSelectorFontFallbacks) fallbacks << ToQt(name);
    QFont::insertSubstitutions(family, fallbacks);
    return true;
  }();
  (void)substituted;
  // Latin text, the root's "\" above all, comes from a Latin face first:
  // the Japanese Gothic faces draw "\" as a yen sign. Japanese characters
  // come from the Japanese face next in the list.
  QFont font;
  // The list takes the first face it finds: "Arial" itself goes first as
  // the face fontconfig gives for it.
  font.setFamilies({QFontInfo(ArialFont(kSelectorPoints, false)).family(), family});
  font.setPointSizeF(kSelectorPoints);
  font.setBold(false);
  return font;
}

QFont DefaultFont() {
  const QFont desktop = QApplication::font();
  QFont font(desktop.family());
  font.setPointSizeF(desktop.pointSizeF());
  font.setBold(false);
  font.setItalic(false);
  return font;
}

}  // namespace marlgate
