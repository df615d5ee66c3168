#include "gui/desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QUrl>
#include <QWindow>
#include <memory>

#include "gui/gui_texts.h"
#include "gui/qt_text.h"
#include "gui/sounds.h"
#include "gui/translation.h"

namespace marlgate {

namespace {

// Title bars hold an icon and up to three buttons beside the title, each
// about as wide as the bar is high, with room around them.
constexpr int kTitleBarHeightsBesideTitle = 6;

// A box with a short text is wide enough for its title in the window
// manager's title bar, whose height the owner's frame tells; Qt leaves only
// a little room beside the title, in which "Marlgate" is cut short.
void MakeRoomForTitle(QMessageBox& box, const QWidget* owner) {
  QFont titleFont = QApplication::font();
  titleFont.setBold(true);
  const QFontMetrics metrics(titleFont);
  int barHeight = 0;
  if (owner && owner->window()->windowHandle())
    barHeight = owner->window()->windowHandle()->frameMargins().top();
  if (barHeight <= 0) barHeight = metrics.height() * 3 / 2;
  const int width =
      metrics.horizontalAdvance(box.windowTitle()) + kTitleBarHeightsBesideTitle * barHeight;
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  // In the buttons' row, so the box grows in width only.
  grid->addItem(
      std::make_unique<QSpacerItem>(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed).release(),
      grid->rowCount() - 1, 0, 1, grid->columnCount());
}

// A box owned by a disabled window would itself be disabled (a busy read
// may report an error), so the box enables itself explicitly.
int RunMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& text, const QString& title,
                  QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, title, text, buttons, owner);
  MakeRoomForTitle(box, owner);
  box.setDefaultButton(defaultButton);
  box.setEnabled(true);
  return box.exec();
}

QString RunDialog(QFileDialog& dialog) {
  dialog.setEnabled(true);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

}  // namespace

std::unique_ptr<QFileDialog> MakeHtmlFileDialog(QWidget* owner, const QString& startFolder) {
  auto dialog = std::make_unique<QFileDialog>(owner, ToQt(gui::kFileDialogTitle), startFolder);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setNameFilter(ToQt(gui::kFileDialogFilter));
  dialog->setDefaultSuffix(ToQt(gui::kFileDialogDefaultSuffix));
  // Names match the pattern in any letter case, as the filter reads.
  dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
  return dialog;
}

std::unique_ptr<QFileDialog> MakeFolderDialog(QWidget* owner, const QString& startFolder) {
  auto dialog = std::make_unique<QFileDialog>(owner, Tr(gui::kFolderDialogTitle), startFolder);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  return dialog;
}

Desktop SystemDesktop() {
  Desktop desktop;
  desktop.errorBox = [](QWidget* owner, const QString& text, const QString& title) {
    RunMessageBox(owner, QMessageBox::Critical, text, title, QMessageBox::Ok, QMessageBox::Ok);
  };
  desktop.informationBox = [](QWidget* owner, const QString& text, const QString& title) {
    RunMessageBox(owner, QMessageBox::Information, text, title, QMessageBox::Ok, QMessageBox::Ok);
  };
  desktop.askYesNo = [](QWidget* owner, const QString& text, const QString& title) {
    return RunMessageBox(owner, QMessageBox::Question, text, title,
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
  };
  desktop.chooseHtmlFile = [](QWidget* owner, const QString& startFolder) {
    return RunDialog(*MakeHtmlFileDialog(owner, startFolder));
  };
  desktop.chooseFolder = [](QWidget* owner, const QString& startFolder) {
    return QDir::toNativeSeparators(RunDialog(*MakeFolderDialog(owner, startFolder)));
  };
  desktop.open = [](const QString& fileOrAddress) {
    const bool isFile = QFileInfo(fileOrAddress).isAbsolute();
    QDesktopServices::openUrl(isFile ? QUrl::fromLocalFile(fileOrAddress) : QUrl(fileOrAddress));
  };
  desktop.informationSound = [] { PlayInformationEvent(); };
  desktop.defaultBeep = [] { QApplication::beep(); };
  return desktop;
}

}  // namespace marlgate
