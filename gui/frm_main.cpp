#include "gui/frm_main.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>

#include "convert/convert_tree.h"
#include "core/constants.h"
#include "core/selector.h"
#include "gui/closed_list_text.h"
#include "gui/fonts.h"
#include "gui/frm_about.h"
#include "gui/gui_texts.h"
#include "gui/qt_text.h"
#include "gui/resources.h"
#include "gui/twips.h"
#include "io/files.h"
#include "io/text.h"
#include "settings/settings_file.h"
#include "targets/directory.h"
#include "targets/link_area.h"
#include "targets/target_notes.h"

namespace marlgate {

namespace {

// The window's own place, used where the settings file sets none.
constexpr double kOwnLeft = 1215, kOwnTop = 720;

}  // namespace

FrmMain::FrmMain(Desktop desktop)
    : desktop_(std::move(desktop)),
      sourceListKeys_(ui_.cmbBrowser,
                      {[this](int key) { cmbBrowser_KeyDown(key); },
                       [this] {
                         if (!restoringFocus_) cmbBrowser_GotFocus();
                       },
                       [this] { ShowSourceLastRead(); }, [this] { ShowSourceLastReadSoon(); }}),
      selectorNavigation_(ui_.lstTopLevel, [this](int row) { lstTopLevel_DblClick(row); }) {
  EnsureResources();
  UseLatinFirstFonts();
  ui_.setupUi(*this);
  Connect();
  ConnectUi();
  state_.windowLeft = kOwnLeft;
  state_.windowTop = kOwnTop;
}

void FrmMain::Connect() {
  connect(&ui_.cmbBrowser, &QComboBox::activated, this, [this] { cmbBrowser_Click(); });
  connect(&ui_.lstTopLevel, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    lstTopLevel_ItemCheck(ui_.lstTopLevel.row(item) - RowsBeforeEntries(),
                          item->checkState() == Qt::Checked);
  });
  connect(&ui_.cmdToggleTopLevel, &QPushButton::clicked, this,
          [this] { cmdToggleTopLevel_Click(); });
  connect(&ui_.cmbConvertType, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) state_.selectedDefinition = static_cast<std::size_t>(index);
  });
  for (std::size_t i = 0; i < ui_.optConvertTo.size(); ++i)
    connect(&ui_.optConvertTo[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) optConvertTo_Click(static_cast<int>(i));
    });
  for (std::size_t i = 0; i < ui_.cmdBrowse.size(); ++i)
    connect(&ui_.cmdBrowse[i], &QPushButton::clicked, this,
            [this, i] { cmdBrowse_Click(static_cast<int>(i)); });
  connect(&ui_.txtFileLocation, &QLineEdit::textChanged, this,
          [this] { txtFileLocation_Change(); });
  connect(&ui_.cmdPickUp, &QPushButton::clicked, this, [this] { cmdPickUp_Click(); });
  // "&Pick Up" shares its access key with "&Picking from...", which has it
  // first: Ctrl+Return presses Pick Up from anywhere in the window.
  for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
    pickUpKeys_.push_back(std::make_unique<QShortcut>(QKeySequence(Qt::CTRL | key), this, [this] {
      if (ui_.cmdPickUp.isEnabled() && ui_.cmdPickUp.isVisible()) ui_.cmdPickUp.click();
    }));
  }
  connect(&ui_.cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
  connect(&ui_.cmdAbout, &QPushButton::clicked, this, [this] { cmdAbout_Click(); });
  connect(&ui_.cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
}

void FrmMain::ConnectUi() {
  Ui& ui = state_.ui;
  ui.statusChanged = [this](std::string_view text) { status_.Show(text, Working()); };
  ui.busyChanged = [this](bool busy) { ShowBusy(busy); };
  ui.selectorChanged = [this] { FillTopLevel(); };
  ui.noticeBox = [this](std::string_view text) {
    status_.Flush();
    if (desktop_.informationBox) desktop_.informationBox(this, ToQt(text), ToQt(gui::kAppTitle));
  };
  ui.errorBox = [this](std::string_view text) {
    status_.Flush();
    if (desktop_.errorBox) desktop_.errorBox(this, ToQt(text), ToQt(gui::kAppTitle));
  };
  ui.informationSound = [this] {
    if (desktop_.informationSound) desktop_.informationSound();
  };
  ui.defaultBeep = [this] {
    if (desktop_.defaultBeep) desktop_.defaultBeep();
  };
  ui.yield = [this] { YieldToWindowSystem(); };
  // While the window works, only what is painted is seen: an item read or a
  // comment loaded gets its text when the status line shows it at once and a
  // yield now lets the window paint (both yield right after each item).
  ui.itemRead = [this] { return !Working() || (status_.Due(true) && YieldDue()); };
  ui.commentLoaded = ui.itemRead;
  ui.putOnClipboard = [](std::string_view text) {
    QGuiApplication::clipboard()->setText(ToQt(text));
  };
}

// ---- start-up -----------------------------------------------------------

void FrmMain::FillConvertTypes() {
  const QSignalBlocker quiet(&ui_.cmbConvertType);
  ui_.cmbConvertType.clear();
  for (const Definition& definition : state_.definitions)
    ui_.cmbConvertType.addItem(ToQt(definition.name));
  ui_.cmbConvertType.setCurrentIndex(static_cast<int>(state_.selectedDefinition));
  ShowChosenEntryWhole(ui_.cmbConvertType);
}

// ---- the Ui hooks -------------------------------------------------------

void FrmMain::ShowBusy(bool busy) {
  status_.Flush();
  if (busy) {
    // What the window showed before is no reason to hold the first text back.
    status_.ShowNextAtOnce();
    SaveFocus();
    setWindowTitle(ToQt(gui::kAppTitle) + ToQt(gui::kBusySuffix));
    setEnabled(false);
  } else {
    setEnabled(true);
    setWindowTitle(ToQt(gui::kAppTitle));
    RestoreFocus();
  }
}

bool FrmMain::YieldDue() const {
  return !sinceYield_.isValid() || sinceYield_.elapsed() >= kRepaintIntervalMs;
}

void FrmMain::YieldToWindowSystem() {
  if (!YieldDue()) return;
  // Everything runs, input included: what could change the tree or the
  // targets is disabled meanwhile, and a close request is refused.
  status_.Flush();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  sinceYield_.start();
}

// Disabling a control moves the focus away from it; it comes back when the
// control is enabled again, as if it had never left, so the source list
// does not take this for a new focus.
void FrmMain::SaveFocus() {
  if (!savedFocus_) savedFocus_ = focusWidget();
}

// Also while an error box that just closed has not yet handed the
// activation back: the window's focus is set now and taken up on
// activation, so the next Enter does not land on the control next in line.
void FrmMain::RestoreFocus() {
  QPointer<QWidget> target = savedFocus_;
  savedFocus_ = nullptr;
  if (!target || !target->isEnabled()) return;
  restoringFocus_ = true;
  target->setFocus(Qt::OtherFocusReason);
  restoringFocus_ = false;
}

// ---- window events ------------------------------------------------------

bool FrmMain::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) Form_Activate();
  return QWidget::event(event);
}

void FrmMain::closeEvent(QCloseEvent* event) {
  if (Form_QueryUnload())
    event->accept();
  else
    event->ignore();
}

// ---- handlers -----------------------------------------------------------

void FrmMain::Form_Activate() {
  if (activatedOnce_) return;
  KeepOnScreen();  // now with the frame the window manager gave it
  Guarded([this] {
    SetStatus(state_, gui::kStatusPleaseSelect);
    PlayDefaultBeep(state_);
  });
  DropDownSourceList();
  activatedOnce_ = true;
}

bool FrmMain::Form_QueryUnload() {
  // The tree must not change, and the window not go, under a read or a
  // conversion: a close request then is refused (a session end closes
  // when the work is done).
  if (Working()) {
    PlayDefaultBeep(state_);  // so the user knows the close was refused
    return false;
  }
  if (!sessionEnding_ && !(desktop_.askYesNo &&
                           desktop_.askYesNo(this, ToQt(gui::kMsgSure), ToQt(gui::kMsgSureTitle))))
    return false;
  // Settings that cannot be saved are reported; the window closes all the same.
  if (!settingsSaved_)
    Guarded([this] {
      KeepWindowPlace();
      SaveSettings(state_);
    });
  return true;
}

void FrmMain::SessionEnding() {
  Guarded([this] {
    KeepWindowPlace();
    SaveSettings(state_);
  });
  settingsSaved_ = true;
  sessionEnding_ = true;
  CloseIfSessionEnded();
}

void FrmMain::CloseIfSessionEnded() {
  if (sessionEnding_ && !Working()) close();
}

void FrmMain::optConvertTo_Click(int index) {
  ui_.txtFileLocation.setEnabled(index == 1);
  ui_.cmdBrowse[0].setEnabled(index == 1);
  ui_.txtDirLocation.setEnabled(index == 2);
  ui_.cmdBrowse[1].setEnabled(index == 2);
}

void FrmMain::cmdBrowse_Click(int index) {
  if (index == 0) {
    const QString path = Choose(desktop_.chooseHtmlFile, ui_.txtFileLocation.text());
    if (!path.isEmpty()) ui_.txtFileLocation.setText(path);
  } else {
    const QString folder = Choose(desktop_.chooseFolder, ui_.txtDirLocation.text());
    if (folder.isEmpty()) return;
    Guarded([&] { state_.folderBox = FromQt(folder); });
    ui_.txtDirLocation.setText(folder);
  }
}

// A dialog opens at the file or folder in its box, else at the one chosen
// last, else in the home folder: never in the program's working folder.
QString FrmMain::Choose(const std::function<QString(QWidget*, const QString&)>& dialog,
                        const QString& boxText) {
  if (!dialog) return {};
  QString start = QDir::homePath();
  for (const QString& candidate : {boxText, lastChosen_}) {
    const QFileInfo chosen(candidate);
    if (candidate.isEmpty() || !chosen.isAbsolute()) continue;
    const QString folder = chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath();
    if (QFileInfo(folder).isDir()) {
      start = folder;
      break;
    }
  }
  const QString path = dialog(this, start);
  if (!path.isEmpty()) lastChosen_ = path;
  return path;
}

void FrmMain::txtFileLocation_Change() {
  ui_.txtFileLocation.setToolTip(ui_.txtFileLocation.text());
}

void FrmMain::ShowWriting(bool writing) {
  status_.Flush();
  writing_ = writing;
  if (writing) SaveFocus();
  for (QWidget* control :
       {static_cast<QWidget*>(&ui_.cmbBrowser), static_cast<QWidget*>(&ui_.fraTopLevel),
        static_cast<QWidget*>(&ui_.fraOption), static_cast<QWidget*>(&ui_.cmdPickUp),
        static_cast<QWidget*>(&ui_.cmdExit)})
    control->setEnabled(!writing);
  if (!writing) RestoreFocus();
}

void FrmMain::cmdPickUp_Click() {
  if (writing_ || reading_) return;
  ShowWriting(true);
  Guarded([this] {
    if (ui_.optConvertTo[0].isChecked()) {
      TakeStoredNotesForOutput(state_);
      ConvertToClipboard(state_);
    } else if (ui_.optConvertTo[1].isChecked())
      WriteLinkArea(state_, FromQt(ui_.txtFileLocation.text()), true);
    else
      ConvertToDirectory(state_, state_.folderBox);
  });
  ShowWriting(false);
  Guarded([this] { PlayInformationSound(state_); });
  CloseIfSessionEnded();
}

void FrmMain::cmdHelp_Click() {
  // A missing page is not reported, and no handler is asked to show it.
  Guarded([this] {
    const std::string page = HelpPagePath(state_.programFolder);
    if (FileExists(page) && desktop_.open) desktop_.open(ToQt(page));
  });
}

void FrmMain::cmdAbout_Click() {
  Guarded([this] { PlayInformationSound(state_); });
  // Modal to this window, but without a loop of its own: a conversion that
  // yields meanwhile goes on. Discarded once it has closed.
  about_ = std::make_unique<FrmAbout>(this, desktop_);
  connect(about_.get(), &QDialog::finished, this, [this] { about_.release()->deleteLater(); });
  about_->open();
}

void FrmMain::cmdExit_Click() { close(); }

}  // namespace marlgate
