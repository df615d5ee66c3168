// The desktop services the windows use: message boxes, the file and folder
// dialogs, opening a file or address, the two sounds. Tests give the windows
// their own answers through this struct, so no human is needed.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

namespace marlgate {

struct Desktop {
  // Error icon and a single OK button; waits for the user.
  std::function<void(QWidget* owner, const QString& text, const QString& title)> errorBox;
  // Information icon and a single OK button; waits for the user.
  std::function<void(QWidget* owner, const QString& text, const QString& title)> informationBox;
  // Question icon, Yes and No, Yes the default; true for Yes.
  std::function<bool(QWidget* owner, const QString& text, const QString& title)> askYesNo;
  // The chosen HTML file's full path, or the empty text when cancelled;
  // the dialog opens in `startFolder`.
  std::function<QString(QWidget* owner, const QString& startFolder)> chooseHtmlFile;
  // The chosen folder's path, or the empty text when cancelled.
  std::function<QString(QWidget* owner, const QString& startFolder)> chooseFolder;
  // Opens a local file or an address with the desktop's default handler.
  std::function<void(const QString& fileOrAddress)> open;
  std::function<void()> informationSound;
  std::function<void()> defaultBeep;
};

// The real services: Qt dialogs and message boxes, QDesktopServices,
// libcanberra (silent where no sound system runs) and QApplication::beep.
Desktop SystemDesktop();

// The file-open dialog shared by "any HTML File" and the file Browse button.
// Qt's own dialog, so that "*.HTM*" matches names in any letter case.
std::unique_ptr<QFileDialog> MakeHtmlFileDialog(QWidget* owner, const QString& startFolder);
// The folder chooser: folders only, the whole file system.
std::unique_ptr<QFileDialog> MakeFolderDialog(QWidget* owner, const QString& startFolder);

}  // namespace marlgate
