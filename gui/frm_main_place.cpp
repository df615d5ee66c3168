// Where the main window is on the screen: the place the settings file keeps,
// kept on a screen whole, and taken back for the settings file.
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <limits>

#include "gui/frm_main.h"
#include "gui/qt_text.h"
#include "gui/twips.h"
#include "settings/settings_file.h"

namespace marlgate {

void FrmMain::LoadWindowSettings() {
  const double dpi = LogicalDpi(this);
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QSize screenSize = screen ? screen->geometry().size() : QSize();
  const QSize windowSize = frameGeometry().size();
  Guarded([&] {
    LoadSettings(state_, PixelsToTwips(screenSize.width(), dpi),
                 PixelsToTwips(screenSize.height(), dpi), PixelsToTwips(windowSize.width(), dpi),
                 PixelsToTwips(windowSize.height(), dpi));
  });
  const QPoint topLeft(TwipsToPixels(state_.windowLeft, dpi), TwipsToPixels(state_.windowTop, dpi));
  if (screen) move(topLeft + screen->geometry().topLeft());
  KeepOnScreen();
  ui_.txtDirLocation.setText(ToQt(state_.folderBox));
  FillConvertTypes();
}

// A place saved on a larger or another monitor is moved back so that the
// whole window, frame and all, is on a screen: the one it is mostly on, else
// the nearest.
void FrmMain::KeepOnScreen() {
  const QRect frame = frameGeometry();
  const QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) {
    int nearest = std::numeric_limits<int>::max();
    for (const QScreen* candidate : QGuiApplication::screens()) {
      const QRect area = candidate->geometry();
      const QPoint inside(std::clamp(frame.center().x(), area.left(), area.right()),
                          std::clamp(frame.center().y(), area.top(), area.bottom()));
      const int distance = (inside - frame.center()).manhattanLength();
      if (distance < nearest) {
        nearest = distance;
        screen = candidate;
      }
    }
  }
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QPoint place(
      std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())),
      std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
  if (place != frame.topLeft()) move(place);
}

void FrmMain::KeepWindowPlace() {
  const double dpi = LogicalDpi(this);
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QPoint topLeft = pos() - (screen ? screen->geometry().topLeft() : QPoint());
  state_.windowLeft = PixelsToTwips(topLeft.x(), dpi);
  state_.windowTop = PixelsToTwips(topLeft.y(), dpi);
}

}  // namespace marlgate
