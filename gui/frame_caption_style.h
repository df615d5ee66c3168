// Frames with their caption on the top border, the caption breaking the
// line: the controls placed in a frame just below its caption then keep
// clear of it and stay inside the border. Styles that put the caption above
// the border would push the border onto those controls.
#pragma once

#include <QProxyStyle>

namespace marlgate {

class CaptionOnBorderStyle : public QProxyStyle {
 public:
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override;
};

}  // namespace marlgate
