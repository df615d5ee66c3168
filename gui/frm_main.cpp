#include "gui/frm_main.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include "convert/convert_tree.h"
#include "core/constants.h"
#include "core/selector.h"
#include "core/top_level.h"
#include "gui/display_text.h"
#include "gui/fonts.h"
#include "gui/frm_about.h"
#include "gui/gui_texts.h"
#include "gui/qt_text.h"
#include "gui/resources.h"
#include "gui/twips.h"
#include "io/files.h"
#include "io/text.h"
#include "settings/settings_file.h"
#include "sources/source_reading.h"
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
  ui.putOnClipboard = [](std::string_view text) {
    QGuiApplication::clipboard()->setText(ToQt(text));
  };
}

// ---- start-up -----------------------------------------------------------

void FrmMain::AddSource(const SourceEntry& entry) {
  sources_.push_back(entry);
  ui_.cmbBrowser.addItem(ToQt(entry.text));
  ui_.cmbBrowser.setCurrentIndex(-1);  // nothing chosen until the user chooses
}

void FrmMain::FillConvertTypes() {
  const QSignalBlocker quiet(&ui_.cmbConvertType);
  ui_.cmbConvertType.clear();
  for (const Definition& definition : state_.definitions)
    ui_.cmbConvertType.addItem(ToQt(definition.name));
  ui_.cmbConvertType.setCurrentIndex(static_cast<int>(state_.selectedDefinition));
}

// ---- the Ui hooks -------------------------------------------------------

void FrmMain::ShowBusy(bool busy) {
  status_.Flush();
  if (busy) {
    SaveFocus();
    setWindowTitle(ToQt(gui::kAppTitle) + ToQt(gui::kBusySuffix));
    setEnabled(false);
  } else {
    setEnabled(true);
    setWindowTitle(ToQt(gui::kAppTitle));
    RestoreFocus();
  }
}

int FrmMain::RowsBeforeEntries() const { return state_.topLevel ? 1 : 0; }

void FrmMain::FillTopLevel() {
  const QSignalBlocker quiet(&ui_.lstTopLevel);
  ui_.lstTopLevel.clear();
  QString caption = ToQt(gui::kTopLevelFrameCaption);
  if (state_.topLevel) {
    caption += ToQt(gui::kTopLevelFramePathSeparator);
    caption += ToQt(JoinFolderPath(TopLevelNames(state_)));
    // A row to go back up by, with no tick: it is no entry of the selector.
    ui_.lstTopLevel.addItem(ToQt(gui::kTopLevelUpRow));
    ui_.lstTopLevel.item(0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  }
  ui_.fraTopLevel.setTitle(caption);
  for (const SelectorEntry& entry : state_.selector) {
    ui_.lstTopLevel.addItem(DecodedForDisplay(entry.text));
    QListWidgetItem* item = ui_.lstTopLevel.item(ui_.lstTopLevel.count() - 1);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(entry.ticked ? Qt::Checked : Qt::Unchecked);
    // A name cut off at the list's right edge is shown whole in its
    // tooltip; the others keep the list's own.
    if (ui_.lstTopLevel.fontMetrics().horizontalAdvance(item->text()) > SelectorTextRoom())
      item->setToolTip(item->text());
  }
  // The focus mark needs a current row; being current selects nothing.
  if (ui_.lstTopLevel.count() > 0)
    ui_.lstTopLevel.selectionModel()->setCurrentIndex(ui_.lstTopLevel.model()->index(0, 0),
                                                      QItemSelectionModel::NoUpdate);
  ui_.lstTopLevel.scrollToTop();
}

// The width an entry's text has beside its tick box, with the vertical
// scroll bar shown.
int FrmMain::SelectorTextRoom() const {
  const QListWidget& list = ui_.lstTopLevel;
  const QStyle* style = list.style();
  return list.width() - 2 * list.frameWidth() - style->pixelMetric(QStyle::PM_ScrollBarExtent) -
         style->pixelMetric(QStyle::PM_IndicatorWidth) -
         4 * style->pixelMetric(QStyle::PM_FocusFrameHMargin);
}

void FrmMain::YieldToWindowSystem() {
  if (sinceYield_.isValid() && sinceYield_.elapsed() < kRepaintIntervalMs) return;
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

void FrmMain::DropDownSourceList() {
  // After the event that asked for it, so a mouse press that gave the focus
  // does not close the list again at once.
  QTimer::singleShot(0, this, [this] {
    if (ui_.cmbBrowser.isEnabled() && ui_.cmbBrowser.isVisible() &&
        !ui_.cmbBrowser.view()->isVisible())
      ui_.cmbBrowser.showPopup();
  });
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

void FrmMain::cmbBrowser_GotFocus() { DropDownSourceList(); }

// Keys only move the choice (SourceListKeys): Enter reads it. A click in
// the open list reads what it clicks, whatever keys went before.
void FrmMain::cmbBrowser_KeyDown(int key) {
  if (IsEnterKey(key)) cmbBrowser_Click();
}

void FrmMain::cmbBrowser_Click() {
  if (reading_ || writing_) return;
  const int index = ui_.cmbBrowser.currentIndex();
  // Enter with no entry chosen has nothing to read.
  if (index < 0) return;
  reading_ = true;
  Guarded([&] {
    const SourceEntry& entry = sources_.at(static_cast<std::size_t>(index));
    std::string file;
    if (AsksForFile(entry.kind)) {
      file = FromQt(Choose(desktop_.chooseHtmlFile, QString()));
      if (file.empty()) return;  // cancelled: nothing read
    }
    sourceLastRead_ = index;
    ReadSourceEntry(state_, entry, file);
  });
  reading_ = false;
  ShowSourceLastRead();
  status_.Flush();
  ui_.fraTopLevel.setEnabled(true);
  ui_.fraOption.setEnabled(true);
  ui_.cmdPickUp.setEnabled(true);
  CloseIfSessionEnded();
}

// The box names the source the tree was read from, never one chosen but
// not read (moved to by the arrow keys, or a cancelled file dialog).
void FrmMain::ShowSourceLastRead() {
  if (reading_ || ui_.cmbBrowser.view()->isVisible()) return;
  if (ui_.cmbBrowser.currentIndex() != sourceLastRead_)
    ui_.cmbBrowser.setCurrentIndex(sourceLastRead_);
}

// The list closes before it tells which entry was clicked: the box is set
// once that choice has been handled.
void FrmMain::ShowSourceLastReadSoon() {
  QTimer::singleShot(0, this, [this] { ShowSourceLastRead(); });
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

void FrmMain::lstTopLevel_ItemCheck(int index, bool ticked) {
  if (index < 0) return;
  Guarded(
      [&] { marlgate::lstTopLevel_ItemCheck(state_, static_cast<std::size_t>(index), ticked); });
}

void FrmMain::lstTopLevel_DblClick(int row) {
  if (row < 0 || Working()) return;
  const int entry = row - RowsBeforeEntries();
  Guarded([&] {
    if (entry < 0)
      LeaveTopLevel(state_);
    else
      EnterSelectorEntry(state_, static_cast<std::size_t>(entry));
  });
  ui_.lstTopLevel.setFocus();
}

void FrmMain::cmdToggleTopLevel_Click() {
  Guarded([this] { marlgate::cmdToggleTopLevel_Click(state_); });
  ui_.lstTopLevel.setFocus();
}

}  // namespace marlgate
