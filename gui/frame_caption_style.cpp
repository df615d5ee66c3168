/*
 * Lays out and paints group boxes so that the caption sits across the top border line. Drawing
 * asks subControlRect for the border and caption rectangles, so layout and painting agree on one
 * geometry. Other controls, and options that are not a group box's, go to the base style.
 */
#include "gui/frame_caption_style.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QRegion>
#include <QStyleOptionGroupBox>

#include <algorithm>

namespace marlgate {

namespace {

// An etched border: a shadow line with a light line inside it.
constexpr int kBorderWidth = 2;
// The caption starts this many caption heights in from the frame's left
// edge, with a blank on either side of its text where the line breaks.
constexpr double kCaptionIndent = 0.4;
constexpr int kCaptionBlank = 2;

}  // namespace

QRect CaptionOnBorderStyle::subControlRect(ComplexControl control,
                                           const QStyleOptionComplex* option, SubControl part,
                                           const QWidget* widget) const {
  const auto* frame = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  if (control != CC_GroupBox || !frame)
    return QProxyStyle::subControlRect(control, option, part, widget);
  const QRect whole = frame->rect;
  // An empty caption counts as height 0, so the border then starts at the very top.
  const int captionHeight = frame->text.isEmpty() ? 0 : frame->fontMetrics.height();
  switch (part) {
    case SC_GroupBoxFrame:
      // Half the caption height puts the line behind the middle of the text: for a height of 15 it
      // starts 7 pixels down.
      return whole.adjusted(0, captionHeight / 2, 0, 0);
    case SC_GroupBoxContents:
      // Contents begin below the whole caption, or just inside the border when there is none.
      return whole.adjusted(kBorderWidth, std::max(captionHeight, kBorderWidth), -kBorderWidth,
                            -kBorderWidth);
    case SC_GroupBoxLabel: {
      if (frame->text.isEmpty()) return {};
      const int indent = static_cast<int>(captionHeight * kCaptionIndent);
      const int width =
          frame->fontMetrics.size(Qt::TextShowMnemonic, frame->text).width() + 2 * kCaptionBlank;
      // A long caption is cut at the frame's right edge.
      return QRect(whole.left() + indent, whole.top(), std::min(width, whole.width() - indent),
                   captionHeight);
    }
    default:
      // Other parts, the check box included, get an empty rectangle.
      return {};
  }
}

void CaptionOnBorderStyle::drawComplexControl(ComplexControl control,
                                              const QStyleOptionComplex* option, QPainter* painter,
                                              const QWidget* widget) const {
  const auto* frame = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  if (control != CC_GroupBox || !frame) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  const QRect border = subControlRect(CC_GroupBox, frame, SC_GroupBoxFrame, widget);
  const QRect caption = subControlRect(CC_GroupBox, frame, SC_GroupBoxLabel, widget);
  painter->save();
  // Clipping the caption out of the region is what breaks the line; restore() lifts the clip
  // before the text is drawn.
  QRegion around(border);
  if (!caption.isEmpty()) around -= QRegion(caption);
  painter->setClipRegion(around);
  // One pixel each of shadow and light, no middle line: together kBorderWidth.
  qDrawShadeRect(painter, border, frame->palette, true, 1, 0);
  painter->restore();
  if (caption.isEmpty()) return;
  int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
  if (!proxy()->styleHint(SH_UnderlineShortcut, frame, widget)) flags |= Qt::TextHideMnemonic;
  proxy()->drawItemText(painter, caption, flags, frame->palette, frame->state & State_Enabled,
                        frame->text, QPalette::WindowText);
}

}  // namespace marlgate
