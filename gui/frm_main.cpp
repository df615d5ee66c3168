#include "gui/frm_main.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

#include "convert/convert_tree.h"
#include "core/constants.h"
#include "core/files.h"
#include "core/selector.h"
#include "core/text.h"
#include "core/version.h"
#include "gui/frm_about.h"
#include "gui/gui_texts.h"
#include "gui/qt_text.h"
#include "gui/resources.h"
#include "gui/twips.h"
#include "settings/settings_file.h"
#include "sources/favorites.h"
#include "sources/html_harvester.h"
#include "sources/navigator.h"
#include "targets/directory.h"
#include "targets/link_area.h"

namespace marlgate {

namespace {

constexpr int kClientWidth = 4575, kClientHeight = 5415;
// The window's own place, used where the settings file sets none.
constexpr double kOwnLeft = 1215, kOwnTop = 720;
// A read of 100,000 links must not be slowed down by repaints.
constexpr qint64 kYieldIntervalMs = 15;
constexpr const char* kIconPicture = ":/marlgate/icon.png";
constexpr const char* kSmallIconPicture = ":/marlgate/icon-48.png";

constexpr TwipRect kIconPlace{90, 60, 480, 480};
constexpr TwipRect kTitlePlace{630, 60, 2370, 285};
constexpr TwipRect kCopyrightPlace{1320, 330, 3150, 240};
constexpr TwipRect kPickFromPlace{90, 720, 1500, 270};
constexpr TwipRect kBrowserPlace{1620, 660, 2895, 345};
constexpr TwipRect kTopLevelFramePlace{60, 1050, 4455, 1335};
constexpr TwipRect kTogglePlace{120, 270, 105, 960};
constexpr TwipRect kTopLevelListPlace{240, 270, 4125, 960};
constexpr TwipRect kOptionFramePlace{60, 2430, 4455, 2235};
constexpr TwipRect kConvertTypeLabelPlace{150, 300, 1320, 240};
constexpr TwipRect kConvertTypePlace{1500, 300, 2865, 300};
constexpr TwipRect kConvertToPlaces[] = {
    {150, 660, 3135, 210}, {150, 930, 3135, 240}, {150, 1560, 3105, 210}};
constexpr TwipRect kFileLocationPlace{660, 1200, 2625, 285};
constexpr TwipRect kDirLocationPlace{660, 1800, 2625, 285};
constexpr TwipRect kBrowsePlaces[] = {{3330, 1200, 1005, 315}, {3330, 1800, 1005, 315}};
constexpr TwipRect kPickUpPlace{90, 4740, 1095, 375};
constexpr TwipRect kHelpPlace{1185, 4740, 1095, 375};
constexpr TwipRect kAboutPlace{2280, 4740, 1095, 375};
constexpr TwipRect kExitPlace{3375, 4740, 1095, 375};
constexpr TwipRect kStatusStripPlace{0, 5130, 4575, 285};
constexpr TwipRect kStatusPlace{30, 30, 4290, 180};

QFont ArialFont(double points, bool bold) {
  QFont font(ToQt(gui::kWindowFontFamily));
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

// The Japanese Gothic font of the selector, through whatever fontconfig
// offers where it is not installed under its own name.
QFont SelectorFont() {
  const QString family = ToQt(gui::kSelectorFontFamily);
  static const bool substituted = [&] {
    QStringList fallbacks;
    for (std::string_view name : gui::kSelectorFontFallbacks) fallbacks << ToQt(name);
    QFont::insertSubstitutions(family, fallbacks);
    return true;
  }();
  (void)substituted;
  QFont font(family);
  font.setPointSizeF(9.75);
  font.setBold(false);
  return font;
}

// The desktop's own font, set on a control so that its frame's font does
// not pass down to it: every attribute spelled out.
QFont DefaultFont() {
  const QFont desktop = QApplication::font();
  QFont font(desktop.family());
  font.setPointSizeF(desktop.pointSizeF());
  font.setBold(false);
  font.setItalic(false);
  return font;
}

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

FrmMain::FrmMain(Desktop desktop) : desktop_(std::move(desktop)) {
  EnsureResources();
  setObjectName(QStringLiteral("frmMain"));
  // A fixed single border: close box and system menu, no minimize or maximize.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  QIcon icon(QString::fromLatin1(kIconPicture));
  icon.addFile(QString::fromLatin1(kSmallIconPicture));
  setWindowIcon(icon);
  setWindowTitle(ToQt(kAppTitle));
  BuildControls();
  SetFonts();
  SetToolTips();
  SetFocusOrder();
  Connect();
  ConnectUi();
  state_.windowLeft = kOwnLeft;
  state_.windowTop = kOwnTop;
}

// The controls go before the window; their last events must not reach the
// window's filter while they are half gone.
FrmMain::~FrmMain() {
  cmbBrowser_.removeEventFilter(this);
  sourceListView_->removeEventFilter(this);
}

void FrmMain::BuildControls() {
  const double dpi = LogicalDpi(this);
  const auto place = [dpi](QWidget& widget, const TwipRect& rect) {
    widget.setGeometry(TwipsToPixels(rect, dpi));
  };
  // Labels size themselves to their text from their top-left corner.
  const auto placeLabel = [dpi](QLabel& label, const TwipRect& rect, std::string_view text) {
    label.setText(ToQt(text));
    label.move(TwipsToPixels(rect, dpi).topLeft());
  };
  setFixedSize(TwipsToPixels(kClientWidth, dpi), TwipsToPixels(kClientHeight, dpi));

  imgIcon_.setObjectName(QStringLiteral("imgIcon"));
  place(imgIcon_, kIconPlace);
  imgIcon_.setScaledContents(true);
  imgIcon_.setPixmap(QPixmap(QString::fromLatin1(kIconPicture)));

  lblTitle_.setObjectName(QStringLiteral("lblTitle"));
  placeLabel(lblTitle_, kTitlePlace,
             FromQt(ToQt(kAppTitle) + ToQt(gui::kTitleLabelPrefix) + ToQt(VersionNumber())));
  lblCopyright_.setObjectName(QStringLiteral("lblCopyright"));
  placeLabel(lblCopyright_, kCopyrightPlace, gui::kCopyrightNotice);
  lblPickFrom_.setObjectName(QStringLiteral("lblPickFrom"));
  placeLabel(lblPickFrom_, kPickFromPlace, gui::kPickFromCaption);
  lblPickFrom_.setBuddy(&cmbBrowser_);

  cmbBrowser_.setObjectName(QStringLiteral("cmbBrowser"));
  place(cmbBrowser_, kBrowserPlace);

  fraTopLevel_.setObjectName(QStringLiteral("fraTopLevel"));
  fraTopLevel_.setTitle(ToQt(gui::kTopLevelFrameCaption));
  place(fraTopLevel_, kTopLevelFramePlace);
  fraTopLevel_.setEnabled(false);
  cmdToggleTopLevel_.setObjectName(QStringLiteral("cmdToggleTopLevel"));
  place(cmdToggleTopLevel_, kTogglePlace);
  lstTopLevel_.setObjectName(QStringLiteral("lstTopLevel"));
  place(lstTopLevel_, kTopLevelListPlace);

  fraOption_.setObjectName(QStringLiteral("fraOption"));
  fraOption_.setTitle(ToQt(gui::kOptionFrameCaption));
  place(fraOption_, kOptionFramePlace);
  fraOption_.setEnabled(false);
  lblConvertType_.setObjectName(QStringLiteral("lblConvertType"));
  placeLabel(lblConvertType_, kConvertTypeLabelPlace, gui::kConvertTypeCaption);
  lblConvertType_.setBuddy(&cmbConvertType_);
  cmbConvertType_.setObjectName(QStringLiteral("cmbConvertType"));
  place(cmbConvertType_, kConvertTypePlace);
  for (std::size_t i = 0; i < optConvertTo_.size(); ++i) {
    optConvertTo_[i].setObjectName(QStringLiteral("optConvertTo%1").arg(i));
    optConvertTo_[i].setText(ToQt(gui::kConvertToCaptions[i]));
    place(optConvertTo_[i], kConvertToPlaces[i]);
  }
  optConvertTo_[0].setChecked(true);
  for (std::size_t i = 0; i < cmdBrowse_.size(); ++i) {
    cmdBrowse_[i].setObjectName(QStringLiteral("cmdBrowse%1").arg(i));
    cmdBrowse_[i].setText(ToQt(gui::kBrowseCaption));
    place(cmdBrowse_[i], kBrowsePlaces[i]);
    cmdBrowse_[i].setEnabled(false);
  }
  // The boxes take no typing: their paths come from Browse and the settings.
  for (QLineEdit* box : {&txtFileLocation_, &txtDirLocation_}) {
    box->setReadOnly(true);
    box->setEnabled(false);
  }
  txtFileLocation_.setObjectName(QStringLiteral("txtFileLocation"));
  place(txtFileLocation_, kFileLocationPlace);
  txtDirLocation_.setObjectName(QStringLiteral("txtDirLocation"));
  place(txtDirLocation_, kDirLocationPlace);

  const std::pair<QPushButton*, std::pair<const char*, const TwipRect*>> buttons[] = {
      {&cmdPickUp_, {"cmdPickUp", &kPickUpPlace}},
      {&cmdHelp_, {"cmdHelp", &kHelpPlace}},
      {&cmdAbout_, {"cmdAbout", &kAboutPlace}},
      {&cmdExit_, {"cmdExit", &kExitPlace}}};
  for (const auto& [button, nameAndPlace] : buttons) {
    button->setObjectName(QString::fromLatin1(nameAndPlace.first));
    place(*button, *nameAndPlace.second);
    button->setAutoDefault(false);
  }
  cmdPickUp_.setText(ToQt(gui::kPickUpCaption));
  cmdHelp_.setText(ToQt(gui::kHelpCaption));
  cmdAbout_.setText(ToQt(gui::kAboutCaption));
  cmdExit_.setText(ToQt(gui::kExitCaption));
  cmdPickUp_.setEnabled(false);

  // The status strip along the bottom edge; its text is cut off at the
  // inside of the strip's border, never wrapped and never elided.
  picStatus_.setObjectName(QStringLiteral("picStatus"));
  picStatus_.setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  place(picStatus_, kStatusStripPlace);
  statusClient_.setGeometry(picStatus_.contentsRect());
  lblStatus_.setObjectName(QStringLiteral("lblStatus"));
  lblStatus_.setTextFormat(Qt::PlainText);
  lblStatus_.setWordWrap(false);
  const QRect status = TwipsToPixels(kStatusPlace, dpi);
  lblStatus_.setGeometry(status.left(), status.top(), statusClient_.width() - status.left(),
                         std::max(status.height(), lblStatus_.fontMetrics().height()));
}

void FrmMain::SetFonts() {
  lblTitle_.setFont(ArialFont(12, true));
  for (QWidget* widget : {static_cast<QWidget*>(&lblPickFrom_),
                          static_cast<QWidget*>(&fraTopLevel_), static_cast<QWidget*>(&fraOption_)})
    widget->setFont(ArialFont(11.25, true));
  // A frame's font would pass to its children; they keep the default font.
  for (QWidget* child : fraTopLevel_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    child->setFont(DefaultFont());
  for (QWidget* child : fraOption_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    child->setFont(DefaultFont());
  for (QWidget* widget :
       {static_cast<QWidget*>(&lblCopyright_), static_cast<QWidget*>(&lblConvertType_),
        static_cast<QWidget*>(&optConvertTo_[0]), static_cast<QWidget*>(&optConvertTo_[1]),
        static_cast<QWidget*>(&optConvertTo_[2]), static_cast<QWidget*>(&cmdPickUp_),
        static_cast<QWidget*>(&cmdHelp_), static_cast<QWidget*>(&cmdAbout_),
        static_cast<QWidget*>(&cmdExit_)})
    widget->setFont(ArialFont(9.75, true));
  for (QPushButton& browse : cmdBrowse_) browse.setFont(ArialFont(8.25, true));
  cmbBrowser_.setFont(ArialFont(9, false));
  lstTopLevel_.setFont(SelectorFont());
  for (QLabel* label : {&lblTitle_, &lblCopyright_, &lblPickFrom_, &lblConvertType_})
    label->adjustSize();
}

void FrmMain::SetToolTips() {
  cmbBrowser_.setToolTip(ToQt(gui::kTipBrowser));
  cmdToggleTopLevel_.setToolTip(ToQt(gui::kTipToggleTopLevel));
  lstTopLevel_.setToolTip(ToQt(gui::kTipTopLevel));
  cmbConvertType_.setToolTip(ToQt(gui::kTipConvertType));
  for (std::size_t i = 0; i < optConvertTo_.size(); ++i)
    optConvertTo_[i].setToolTip(ToQt(gui::kTipConvertTo[i]));
  for (std::size_t i = 0; i < cmdBrowse_.size(); ++i)
    cmdBrowse_[i].setToolTip(ToQt(gui::kTipBrowse[i]));
  cmdPickUp_.setToolTip(ToQt(gui::kTipPickUp));
  cmdHelp_.setToolTip(ToQt(gui::kTipHelp));
  cmdAbout_.setToolTip(ToQt(gui::kTipAbout));
  cmdExit_.setToolTip(ToQt(gui::kTipExit));
}

void FrmMain::SetFocusOrder() {
  QWidget* const order[] = {&cmbBrowser_,      &lstTopLevel_,     &cmdToggleTopLevel_,
                            &cmbConvertType_,  &optConvertTo_[0], &optConvertTo_[1],
                            &cmdBrowse_[0],    &cmdPickUp_,       &cmdHelp_,
                            &cmdAbout_,        &cmdExit_,         &txtFileLocation_,
                            &optConvertTo_[2], &cmdBrowse_[1],    &txtDirLocation_};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  cmbBrowser_.setFocus();
}

void FrmMain::Connect() {
  connect(&cmbBrowser_, &QComboBox::activated, this, [this] { cmbBrowser_Click(); });
  sourceListView_ = cmbBrowser_.view();
  cmbBrowser_.installEventFilter(this);
  sourceListView_->installEventFilter(this);
  connect(&lstTopLevel_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    lstTopLevel_ItemCheck(lstTopLevel_.row(item), item->checkState() == Qt::Checked);
  });
  connect(&cmdToggleTopLevel_, &QPushButton::clicked, this, [this] { cmdToggleTopLevel_Click(); });
  connect(&cmbConvertType_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) state_.selectedDefinition = static_cast<std::size_t>(index);
  });
  for (std::size_t i = 0; i < optConvertTo_.size(); ++i)
    connect(&optConvertTo_[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) optConvertTo_Click(static_cast<int>(i));
    });
  for (std::size_t i = 0; i < cmdBrowse_.size(); ++i)
    connect(&cmdBrowse_[i], &QPushButton::clicked, this,
            [this, i] { cmdBrowse_Click(static_cast<int>(i)); });
  connect(&txtFileLocation_, &QLineEdit::textChanged, this, [this] { txtFileLocation_Change(); });
  connect(&cmdPickUp_, &QPushButton::clicked, this, [this] { cmdPickUp_Click(); });
  connect(&cmdHelp_, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
  connect(&cmdAbout_, &QPushButton::clicked, this, [this] { cmdAbout_Click(); });
  connect(&cmdExit_, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
}

void FrmMain::ConnectUi() {
  Ui& ui = state_.ui;
  ui.statusChanged = [this](std::string_view text) { ShowStatus(text); };
  ui.busyChanged = [this](bool busy) { ShowBusy(busy); };
  ui.selectorChanged = [this] { FillTopLevel(); };
  ui.errorBox = [this](std::string_view text) {
    FlushStatus();
    if (desktop_.errorBox) desktop_.errorBox(this, ToQt(text), ToQt(kAppTitle));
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

void FrmMain::AddSource(const std::string& entry) {
  cmbBrowser_.addItem(ToQt(entry));
  cmbBrowser_.setCurrentIndex(-1);  // nothing chosen until the user chooses
}

void FrmMain::LoadWindowSettings() {
  const double dpi = LogicalDpi(this);
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QSize screenSize = screen ? screen->geometry().size() : QSize();
  const QSize windowSize = frameGeometry().size();
  LoadSettings(state_, PixelsToTwips(screenSize.width(), dpi),
               PixelsToTwips(screenSize.height(), dpi), PixelsToTwips(windowSize.width(), dpi),
               PixelsToTwips(windowSize.height(), dpi));
  const QPoint topLeft(TwipsToPixels(state_.windowLeft, dpi), TwipsToPixels(state_.windowTop, dpi));
  if (screen) move(topLeft + screen->geometry().topLeft());
  txtDirLocation_.setText(ToQt(state_.folderBox));
  FillConvertTypes();
}

void FrmMain::KeepWindowPlace() {
  const double dpi = LogicalDpi(this);
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QPoint topLeft = pos() - (screen ? screen->geometry().topLeft() : QPoint());
  state_.windowLeft = PixelsToTwips(topLeft.x(), dpi);
  state_.windowTop = PixelsToTwips(topLeft.y(), dpi);
}

void FrmMain::FillConvertTypes() {
  const QSignalBlocker quiet(&cmbConvertType_);
  cmbConvertType_.clear();
  for (const Definition& definition : state_.definitions)
    cmbConvertType_.addItem(ToQt(definition.name));
  cmbConvertType_.setCurrentIndex(static_cast<int>(state_.selectedDefinition));
}

// ---- the Ui hooks -------------------------------------------------------

// A reader sets the status once per link, far more often than a screen
// shows anything. While work runs, the label takes a new text at most once a
// yield interval; the latest text is shown whenever the work yields or ends.
void FrmMain::ShowStatus(std::string_view text) {
  if (Working() && sinceStatus_.isValid() && sinceStatus_.elapsed() < kYieldIntervalMs) {
    statusPending_ = true;
    return;
  }
  lblStatus_.setText(ToQt(text));
  statusPending_ = false;
  sinceStatus_.start();
}

void FrmMain::FlushStatus() {
  if (!statusPending_) return;
  lblStatus_.setText(ToQt(state_.status));
  statusPending_ = false;
  sinceStatus_.start();
}

void FrmMain::ShowBusy(bool busy) {
  FlushStatus();
  if (busy) {
    SaveFocus();
    setWindowTitle(ToQt(kAppTitle) + ToQt(kBusySuffix));
    setEnabled(false);
  } else {
    setEnabled(true);
    setWindowTitle(ToQt(kAppTitle));
    RestoreFocus();
  }
}

void FrmMain::FillTopLevel() {
  const QSignalBlocker quiet(&lstTopLevel_);
  lstTopLevel_.clear();
  for (const SelectorEntry& entry : state_.selector) {
    lstTopLevel_.addItem(ToQt(entry.text));
    QListWidgetItem* item = lstTopLevel_.item(lstTopLevel_.count() - 1);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(entry.ticked ? Qt::Checked : Qt::Unchecked);
  }
}

void FrmMain::YieldToWindowSystem() {
  if (sinceYield_.isValid() && sinceYield_.elapsed() < kYieldIntervalMs) return;
  // Everything runs, input included: what could change the tree or the
  // targets is disabled meanwhile, and a close request is refused.
  FlushStatus();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  sinceYield_.start();
}

// Disabling a control moves the focus away from it; it comes back when the
// control is enabled again, as if it had never left, so the source list
// does not take this for a new focus.
void FrmMain::SaveFocus() {
  if (!savedFocus_) savedFocus_ = focusWidget();
}

void FrmMain::RestoreFocus() {
  QPointer<QWidget> target = savedFocus_;
  savedFocus_ = nullptr;
  if (!target || !target->isEnabled() || !isActiveWindow()) return;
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

bool FrmMain::eventFilter(QObject* watched, QEvent* event) {
  const bool fromOpenList = watched == sourceListView_;
  if (watched == &cmbBrowser_ || fromOpenList) {
    if (event->type() == QEvent::KeyPress)
      return SourceListKey(static_cast<QKeyEvent*>(event), fromOpenList);
    if (watched == &cmbBrowser_ && event->type() == QEvent::FocusIn) {
      // The list's own drop-down and the window's activation hand the
      // focus back; only a real move of the focus counts.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
          !restoringFocus_)
        cmbBrowser_GotFocus();
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Keys in the source list, closed or dropped down. Enter takes the entry
// under the cursor of the open list as the choice and is not passed on, so
// the list itself does not choose a second time.
bool FrmMain::SourceListKey(QKeyEvent* key, bool fromOpenList) {
  if (!IsEnterKey(key->key())) {
    cmbBrowser_KeyDown(key->key());
    return false;
  }
  if (fromOpenList) {
    const int row = cmbBrowser_.view()->currentIndex().row();
    if (row >= 0) cmbBrowser_.setCurrentIndex(row);
    cmbBrowser_.hidePopup();
  }
  cmbBrowser_KeyDown(key->key());
  return true;
}

void FrmMain::DropDownSourceList() {
  // After the event that asked for it, so a mouse press that gave the focus
  // does not close the list again at once.
  QTimer::singleShot(0, this, [this] {
    if (cmbBrowser_.isEnabled() && cmbBrowser_.isVisible() && !cmbBrowser_.view()->isVisible())
      cmbBrowser_.showPopup();
  });
}

// ---- handlers -----------------------------------------------------------

void FrmMain::Form_Activate() {
  if (activatedOnce_) return;
  SetStatus(state_, kStatusPleaseSelect);
  PlayDefaultBeep(state_);
  DropDownSourceList();
  activatedOnce_ = true;
}

bool FrmMain::Form_QueryUnload() {
  // The tree must not change, and the window not go, under a read or a
  // conversion: a close request then is refused (a session end closes
  // when the work is done).
  if (Working()) return false;
  if (!sessionEnding_ &&
      !(desktop_.askYesNo && desktop_.askYesNo(this, ToQt(kMsgSure), ToQt(kMsgSureTitle))))
    return false;
  if (!settingsSaved_) {
    KeepWindowPlace();
    SaveSettings(state_);
  }
  return true;
}

void FrmMain::SessionEnding() {
  KeepWindowPlace();
  SaveSettings(state_);
  settingsSaved_ = true;
  sessionEnding_ = true;
  CloseIfSessionEnded();
}

void FrmMain::CloseIfSessionEnded() {
  if (sessionEnding_ && !Working()) close();
}

void FrmMain::cmbBrowser_GotFocus() {
  keyboardFlag_ = false;
  DropDownSourceList();
}

void FrmMain::cmbBrowser_KeyDown(int key) {
  keyboardFlag_ = true;
  if (IsEnterKey(key)) {
    keyboardFlag_ = false;
    cmbBrowser_Click();
  }
}

void FrmMain::cmbBrowser_Click() {
  if (keyboardFlag_ || reading_ || writing_) return;
  const int index = cmbBrowser_.currentIndex();
  // Enter with no entry chosen has nothing to read.
  if (index < 0) return;
  reading_ = true;
  const std::string entry = FromQt(cmbBrowser_.itemText(index));
  switch (entry.empty() ? '\0' : ToUpperAscii(entry.front())) {
    case 'N':
      ReadNavigatorBookmarks(state_);
      break;
    case 'M':
      ReadFavorites(state_);
      break;
    case 'A': {
      const QString path = desktop_.chooseHtmlFile ? desktop_.chooseHtmlFile(this) : QString();
      if (!path.isEmpty()) ReadAnyHtmlFile(state_, FromQt(path));
      break;
    }
    default:
      break;
  }
  reading_ = false;
  FlushStatus();
  fraTopLevel_.setEnabled(true);
  fraOption_.setEnabled(true);
  cmdPickUp_.setEnabled(true);
  CloseIfSessionEnded();
}

void FrmMain::optConvertTo_Click(int index) {
  txtFileLocation_.setEnabled(index == 1);
  cmdBrowse_[0].setEnabled(index == 1);
  txtDirLocation_.setEnabled(index == 2);
  cmdBrowse_[1].setEnabled(index == 2);
}

void FrmMain::cmdBrowse_Click(int index) {
  if (index == 0) {
    const QString path = desktop_.chooseHtmlFile ? desktop_.chooseHtmlFile(this) : QString();
    if (!path.isEmpty()) txtFileLocation_.setText(path);
  } else {
    const QString folder = desktop_.chooseFolder ? desktop_.chooseFolder(this) : QString();
    if (folder.isEmpty()) return;
    state_.folderBox = FromQt(folder);
    txtDirLocation_.setText(folder);
  }
}

void FrmMain::txtFileLocation_Change() { txtFileLocation_.setToolTip(txtFileLocation_.text()); }

void FrmMain::ShowWriting(bool writing) {
  FlushStatus();
  writing_ = writing;
  if (writing) SaveFocus();
  for (QWidget* control : {static_cast<QWidget*>(&cmbBrowser_),
                           static_cast<QWidget*>(&fraTopLevel_), static_cast<QWidget*>(&fraOption_),
                           static_cast<QWidget*>(&cmdPickUp_), static_cast<QWidget*>(&cmdExit_)})
    control->setEnabled(!writing);
  if (!writing) RestoreFocus();
}

void FrmMain::cmdPickUp_Click() {
  if (writing_ || reading_) return;
  ShowWriting(true);
  if (optConvertTo_[0].isChecked())
    ConvertToClipboard(state_);
  else if (optConvertTo_[1].isChecked())
    WriteLinkArea(state_, FromQt(txtFileLocation_.text()), true);
  else
    ConvertToDirectory(state_, state_.folderBox);
  ShowWriting(false);
  PlayInformationSound(state_);
  CloseIfSessionEnded();
}

void FrmMain::cmdHelp_Click() {
  // A missing page is not reported, and no handler is asked to show it.
  const std::string page = JoinPath(state_.programFolder, kHelpFileName);
  if (FileExists(page) && desktop_.open) desktop_.open(ToQt(page));
}

void FrmMain::cmdAbout_Click() {
  PlayInformationSound(state_);
  FrmAbout about(this, desktop_);
  about.exec();
}

void FrmMain::cmdExit_Click() { close(); }

void FrmMain::lstTopLevel_ItemCheck(int index, bool ticked) {
  if (index >= 0) marlgate::lstTopLevel_ItemCheck(state_, static_cast<std::size_t>(index), ticked);
}

void FrmMain::cmdToggleTopLevel_Click() {
  marlgate::cmdToggleTopLevel_Click(state_);
  lstTopLevel_.setFocus();
}

}  // namespace marlgate
