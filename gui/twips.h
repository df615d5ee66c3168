// Twips (1/1440 inch) of the window layout, converted with the screen's
// logical DPI.
#pragma once

#include <QRect>

class QWidget;

namespace marlgate {

inline constexpr double kTwipsPerInch = 1440.0;

struct TwipRect {
  int left, top, width, height;
};

// The logical DPI of the screen the widget is on (the primary screen before
// it is placed).
double LogicalDpi(const QWidget* widget);
int TwipsToPixels(double twips, double dpi);
double PixelsToTwips(int pixels, double dpi);
QRect TwipsToPixels(const TwipRect& rect, double dpi);

}  // namespace marlgate
