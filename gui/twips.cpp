/*
 * Converts layout lengths between twips and pixels at a given DPI, rounding to the nearest whole
 * number, so a round trip may not return the starting value.
 */
#include "gui/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace marlgate {

double LogicalDpi(const QWidget* widget) {
  const QScreen* screen = widget ? widget->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->logicalDotsPerInch() : 96.0;
}

int TwipsToPixels(double twips, double dpi) {
  return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

double PixelsToTwips(int pixels, double dpi) { return std::round(pixels * kTwipsPerInch / dpi); }

QRect TwipsToPixels(const TwipRect& rect, double dpi) {
  // Both edges are rounded, so neighbours that touch in twips touch on screen.
  const int left = TwipsToPixels(rect.left, dpi);
  const int top = TwipsToPixels(rect.top, dpi);
  // At 96 DPI a pixel is 15 twips: left 20 and width 20 give edges 1 and 3, so 2 pixels wide,
  // where the width rounded alone would give 1.
  return QRect(left, top, TwipsToPixels(rect.left + rect.width, dpi) - left,
               TwipsToPixels(rect.top + rect.height, dpi) - top);
}

}  // namespace marlgate
