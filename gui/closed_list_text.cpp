#include "gui/closed_list_text.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace marlgate {

namespace {

// Condensed further than this the text is no longer easy to read; it is
// then cut off as it would be anyway.
constexpr int kNarrowestStretch = 80;

// The width the closed box has for its text: the style's text field, less
// the pixel the label keeps from it on either side.
int TextRoom(const QComboBox& box) {
  QStyleOptionComboBox option;
  option.initFrom(&box);
  option.editable = box.isEditable();
  option.frame = box.hasFrame();
  option.currentText = box.currentText();
  option.subControls = QStyle::SC_All;
  return box.style()
             ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box)
             .width() -
         2;
}

QFont FontThatFits(const QFont& font, const QString& text, int room) {
  if (QFontMetrics(font).horizontalAdvance(text) <= room) return font;
  QFont condensed = font;
  for (int stretch = 99; stretch >= kNarrowestStretch; --stretch) {
    condensed.setStretch(stretch);
    if (QFontMetrics(condensed).horizontalAdvance(text) <= room) break;
  }
  return condensed;
}

}  // namespace

void ShowChosenEntryWhole(QComboBox& box) {
  // The opened list keeps the font the box was given.
  const QFont fitted = FontThatFits(box.view()->font(), box.currentText(), TextRoom(box));
  if (box.font() != fitted) box.setFont(fitted);
}

void KeepChosenEntryWhole(QComboBox& box, const QFont& font) {
  // Unstretched in so many words, or the list would take the box's stretch.
  QFont listFont = font;
  listFont.setStretch(QFont::Unstretched);
  box.view()->setFont(listFont);
  box.setFont(listFont);
  QObject::connect(&box, &QComboBox::currentIndexChanged, &box,
                   [&box] { ShowChosenEntryWhole(box); });
  ShowChosenEntryWhole(box);
}

}  // namespace marlgate
