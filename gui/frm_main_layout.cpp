/*
 * Builds the main window's controls: their parents, places, texts, fonts and tab order. setupUi
 * runs the steps in an order that matters, because SetFonts looks up the frames' children that
 * Place has put there and sizes labels to the texts from SetTexts. The starting state has both
 * frames and Pick Up disabled and the first output option chosen. Positions are twips, converted
 * with the window's own resolution.
 */
#include "gui/frm_main_layout.h"

#include <QIcon>
#include <QKeySequence>
#include <QPalette>
#include <QPixmap>
#include <QScrollBar>
#include <algorithm>

#include "core/constants.h"
#include "core/version.h"
#include "gui/closed_list_text.h"
#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/qt_text.h"
#include "gui/translation.h"
#include "gui/twips.h"

namespace marlgate {

namespace {

// At 96 dpi a pixel is 15 twips, so the client area is 305 by 361 pixels.
constexpr int kClientWidth = 4575, kClientHeight = 5415;
constexpr const char* kIconPicture = ":/marlgate/icon.png";
constexpr const char* kSmallIconPicture = ":/marlgate/icon-48.png";

constexpr TwipRect kIconPlace{90, 60, 480, 480};
constexpr TwipRect kTitlePlace{630, 60, 2370, 285};
constexpr TwipRect kCopyrightPlace{1320, 330, 3150, 240};
constexpr TwipRect kPickFromPlace{90, 720, 1500, 270};
constexpr TwipRect kBrowserPlace{1620, 660, 2895, 345};
constexpr TwipRect kTopLevelFramePlace{60, 1050, 4455, 1335};
// Places of controls inside a frame count from that frame's corner, not the window's.
constexpr TwipRect kTogglePlace{120, 270, 105, 960};
constexpr TwipRect kTopLevelListPlace{240, 270, 4125, 960};
constexpr TwipRect kOptionFramePlace{60, 2430, 4455, 2235};
constexpr TwipRect kConvertTypeLabelPlace{150, 300, 1320, 240};
constexpr TwipRect kConvertTypePlace{1500, 300, 2865, 300};
// The index is the output choice used throughout: 0 clipboard, 1 HTML file, 2 folder.
constexpr TwipRect kConvertToPlaces[] = {
    {150, 660, 3135, 210}, {150, 930, 3135, 240}, {150, 1560, 3105, 210}};
// Each path box sits just under its option: the second option ends at 930 + 240 = 1170 and this
// box starts at 1200.
constexpr TwipRect kFileLocationPlace{660, 1200, 2625, 285};
constexpr TwipRect kDirLocationPlace{660, 1800, 2625, 285};
// Index 0 belongs to the file box and 1 to the folder box, one less than the matching option's
// index.
constexpr TwipRect kBrowsePlaces[] = {{3330, 1200, 1005, 315}, {3330, 1800, 1005, 315}};
// The four buttons touch: 90 + 1095 = 1185 is where Help starts, and so on to Exit. A change of
// one width moves the places after it.
constexpr TwipRect kPickUpPlace{90, 4740, 1095, 375};
constexpr TwipRect kHelpPlace{1185, 4740, 1095, 375};
constexpr TwipRect kAboutPlace{2280, 4740, 1095, 375};
constexpr TwipRect kExitPlace{3375, 4740, 1095, 375};
// 5130 + 285 = 5415, so the strip ends exactly at the client area's bottom edge.
constexpr TwipRect kStatusStripPlace{0, 5130, 4575, 285};
// Counts from the inside of the strip's border. The width is not taken from here: Place runs the
// label to the strip's inner right edge.
constexpr TwipRect kStatusPlace{30, 30, 4290, 180};

}  // namespace

int DropDownBelowStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                  QStyleHintReturn* returned) const {
  // 0 makes the list open below the box as a plain drop-down, not as a menu laid over the current
  // entry.
  if (hint == SH_ComboBox_Popup) return 0;
  return QProxyStyle::styleHint(hint, option, widget, returned);
}

void FrmMainLayout::setupUi(QWidget& frmMain) {
  frmMain.setObjectName(QStringLiteral("frmMain"));
  // A fixed single border: close box and system menu, no minimize or maximize.
  frmMain.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint);
  QIcon icon(QString::fromLatin1(kIconPicture));
  // With a second picture in the icon, Qt can pick the one that suits the size asked for.
  icon.addFile(QString::fromLatin1(kSmallIconPicture));
  frmMain.setWindowIcon(icon);
  frmMain.setWindowTitle(ToQt(gui::kAppTitle));
  Place(frmMain);
  SetTexts();
  SetFonts();
  SetFocusOrder(frmMain);
}

void FrmMainLayout::Place(QWidget& frmMain) {
  const double dpi = LogicalDpi(&frmMain);
  const auto place = [dpi](QWidget& widget, QWidget& parent, const TwipRect& rect,
                           const char* name) {
    // setParent moves the widget to (0, 0) of its new parent, so the geometry has to be set after
    // it.
    widget.setParent(&parent);
    widget.setObjectName(QString::fromLatin1(name));
    widget.setGeometry(TwipsToPixels(rect, dpi));
  };
  frmMain.setFixedSize(TwipsToPixels(kClientWidth, dpi), TwipsToPixels(kClientHeight, dpi));

  place(imgIcon, frmMain, kIconPlace, "imgIcon");
  // The picture is scaled to the label, 32 by 32 pixels at 96 dpi, whatever its own size.
  imgIcon.setScaledContents(true);
  imgIcon.setPixmap(QPixmap(QString::fromLatin1(kIconPicture)));
  // Labels size themselves to their text from their top-left corner.
  place(lblTitle, frmMain, kTitlePlace, "lblTitle");
  place(lblCopyright, frmMain, kCopyrightPlace, "lblCopyright");
  place(lblPickFrom, frmMain, kPickFromPlace, "lblPickFrom");
  // The buddy gets the focus when the label's access key is pressed.
  lblPickFrom.setBuddy(&cmbBrowser);
  place(cmbBrowser, frmMain, kBrowserPlace, "cmbBrowser");
  // setStyle takes no ownership: the style object has to live as long as the controls that use it.
  cmbBrowser.setStyle(&dropDownBelow);

  place(fraTopLevel, frmMain, kTopLevelFramePlace, "fraTopLevel");
  fraTopLevel.setStyle(&captionOnBorder);
  // Disabling the frame disables the toggle and the list in it too, with no call for each.
  fraTopLevel.setEnabled(false);
  place(cmdToggleTopLevel, fraTopLevel, kTogglePlace, "cmdToggleTopLevel");
  place(lstTopLevel, fraTopLevel, kTopLevelListPlace, "lstTopLevel");
  // A long folder name would add a scroll bar that takes a row of the four:
  // the bar keeps its range, for scrolling sideways, but takes no height.
  lstTopLevel.horizontalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar { height: 0px; }"));

  place(fraOption, frmMain, kOptionFramePlace, "fraOption");
  fraOption.setStyle(&captionOnBorder);
  fraOption.setEnabled(false);
  place(lblConvertType, fraOption, kConvertTypeLabelPlace, "lblConvertType");
  lblConvertType.setBuddy(&cmbConvertType);
  place(cmbConvertType, fraOption, kConvertTypePlace, "cmbConvertType");
  cmbConvertType.setStyle(&dropDownBelow);
  static constexpr const char* kOptionNames[] = {"optConvertTo0", "optConvertTo1", "optConvertTo2"};
  for (std::size_t i = 0; i < optConvertTo.size(); ++i)
    place(optConvertTo[i], fraOption, kConvertToPlaces[i], kOptionNames[i]);
  // Checked before FrmMain connects the toggled signals, so optConvertTo_Click does not run for
  // it. The path boxes and Browse buttons are therefore disabled by hand below, to match the
  // clipboard option.
  optConvertTo[0].setChecked(true);
  place(txtFileLocation, fraOption, kFileLocationPlace, "txtFileLocation");
  place(txtDirLocation, fraOption, kDirLocationPlace, "txtDirLocation");
  // The boxes take no typing: their paths come from Browse and the settings.
  for (QLineEdit* box : {&txtFileLocation, &txtDirLocation}) {
    box->setReadOnly(true);
    box->setEnabled(false);
  }
  static constexpr const char* kBrowseNames[] = {"cmdBrowse0", "cmdBrowse1"};
  for (std::size_t i = 0; i < cmdBrowse.size(); ++i) {
    place(cmdBrowse[i], fraOption, kBrowsePlaces[i], kBrowseNames[i]);
    cmdBrowse[i].setEnabled(false);
  }

  place(cmdPickUp, frmMain, kPickUpPlace, "cmdPickUp");
  place(cmdHelp, frmMain, kHelpPlace, "cmdHelp");
  place(cmdAbout, frmMain, kAboutPlace, "cmdAbout");
  place(cmdExit, frmMain, kExitPlace, "cmdExit");
  // Enter presses the focused button, as Space does.
  for (QPushButton* button : {&cmdToggleTopLevel, &cmdBrowse[0], &cmdBrowse[1], &cmdPickUp,
                              &cmdHelp, &cmdAbout, &cmdExit})
    button->setAutoDefault(true);
  // The Ctrl+Return shortcut tests this state as well, so it does nothing while the button is
  // disabled.
  cmdPickUp.setEnabled(false);

  // The status strip along the bottom edge; its text is cut off at the
  // inside of the strip's border, never wrapped and never elided.
  place(picStatus, frmMain, kStatusStripPlace, "picStatus");
  picStatus.setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  // The whole window is disabled while a source is read; the status line,
  // the one thing to watch then, keeps its colours.
  QPalette strip = picStatus.palette();
  // Copies the brush of every role from the active group to the disabled one.
  for (int role = 0; role < QPalette::NColorRoles; ++role) {
    const auto colorRole = static_cast<QPalette::ColorRole>(role);
    strip.setBrush(QPalette::Disabled, colorRole, strip.brush(QPalette::Active, colorRole));
  }
  picStatus.setPalette(strip);
  // A child is clipped to its parent, so this inner widget, as large as the strip without its
  // border, is what cuts long texts off before the border. The frame style must be set before
  // contentsRect is read.
  statusClient.setParent(&picStatus);
  statusClient.setGeometry(picStatus.contentsRect());
  lblStatus.setParent(&statusClient);
  lblStatus.setObjectName(QStringLiteral("lblStatus"));
  // Markup characters in a status text are shown as they are, not interpreted.
  lblStatus.setTextFormat(Qt::PlainText);
  lblStatus.setWordWrap(false);
  const QRect status = TwipsToPixels(kStatusPlace, dpi);
  // The height is at least one line of the font: 180 twips are 12 pixels at 96 dpi, so a font 15
  // pixels high makes the label 15.
  lblStatus.setGeometry(status.left(), status.top(), statusClient.width() - status.left(),
                        std::max(status.height(), lblStatus.fontMetrics().height()));
}

void FrmMainLayout::SetTexts() {
  lblTitle.setText(ToQt(gui::kAppTitle) + ToQt(gui::kTitleLabelPrefix) + ToQt(VersionNumber()));
  lblCopyright.setText(ToQt(gui::kCopyrightNotice));
  lblPickFrom.setText(ToQt(gui::kPickFromCaption));
  fraTopLevel.setTitle(ToQt(gui::kTopLevelFrameCaption));
  fraOption.setTitle(ToQt(gui::kOptionFrameCaption));
  lblConvertType.setText(ToQt(gui::kConvertTypeCaption));
  for (std::size_t i = 0; i < optConvertTo.size(); ++i)
    optConvertTo[i].setText(ToQt(gui::kConvertToCaptions[i]));
  for (QPushButton& browse : cmdBrowse) browse.setText(ToQt(gui::kBrowseCaption));
  cmdPickUp.setText(ToQt(gui::kPickUpCaption));
  cmdHelp.setText(ToQt(gui::kHelpCaption));
  cmdAbout.setText(ToQt(gui::kAboutCaption));
  cmdExit.setText(ToQt(gui::kExitCaption));

  // Tooltips go through Tr, while the captions above are converted directly with ToQt.
  cmbBrowser.setToolTip(Tr(gui::kTipBrowser));
  cmdToggleTopLevel.setToolTip(Tr(gui::kTipToggleTopLevel));
  lstTopLevel.setToolTip(Tr(gui::kTipTopLevel));
  cmbConvertType.setToolTip(Tr(gui::kTipConvertType));
  for (std::size_t i = 0; i < optConvertTo.size(); ++i)
    optConvertTo[i].setToolTip(Tr(gui::kTipConvertTo[i]));
  for (std::size_t i = 0; i < cmdBrowse.size(); ++i)
    cmdBrowse[i].setToolTip(Tr(gui::kTipBrowse[i]));
  // arg() binds to the key hint alone, so a "%1" in the tip itself would not be filled in. The key
  // is named in the platform's own notation.
  cmdPickUp.setToolTip(
      Tr(gui::kTipPickUp) +
      ToQt(gui::kPickUpKeyHint)
          .arg(QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText)));
  cmdHelp.setToolTip(Tr(gui::kTipHelp));
  cmdAbout.setToolTip(Tr(gui::kTipAbout));
  cmdExit.setToolTip(Tr(gui::kTipExit));
}

void FrmMainLayout::SetFonts() {
  lblTitle.setFont(ArialFont(12, true));
  // The frames' captions take their font from the frame itself, which is why it has to be undone
  // for the children next.
  for (QWidget* widget : {static_cast<QWidget*>(&lblPickFrom), static_cast<QWidget*>(&fraTopLevel),
                          static_cast<QWidget*>(&fraOption)})
    widget->setFont(ArialFont(11.25, true));
  // A frame's font would pass to its children; they keep the default font.
  for (QGroupBox* frame : {&fraTopLevel, &fraOption})
    for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      child->setFont(DefaultFont());
  // Has to follow the loop above, which gives every direct child of the frames the default font
  // and would overwrite the convert type label's and the options' own fonts. The same holds for
  // the Browse buttons below.
  for (QWidget* widget :
       {static_cast<QWidget*>(&lblCopyright), static_cast<QWidget*>(&lblConvertType),
        static_cast<QWidget*>(&optConvertTo[0]), static_cast<QWidget*>(&optConvertTo[1]),
        static_cast<QWidget*>(&optConvertTo[2]), static_cast<QWidget*>(&cmdPickUp),
        static_cast<QWidget*>(&cmdHelp), static_cast<QWidget*>(&cmdAbout),
        static_cast<QWidget*>(&cmdExit)})
    widget->setFont(ArialFont(9.75, true));
  for (QPushButton& browse : cmdBrowse) browse.setFont(ArialFont(8.25, true));
  KeepChosenEntryWhole(cmbBrowser, ArialFont(9, false));
  KeepChosenEntryWhole(cmbConvertType, DefaultFont());
  lstTopLevel.setFont(SelectorFont());
  // Last, because the size depends on both the text and the final font.
  for (QLabel* label : {&lblTitle, &lblCopyright, &lblPickFrom, &lblConvertType})
    label->adjustSize();
}

void FrmMainLayout::SetFocusOrder(QWidget& frmMain) {
  // This is not the order on screen: the path boxes and the folder option come after Exit. Tab
  // passes over controls that are disabled.
  QWidget* const order[] = {
      &cmbBrowser,      &lstTopLevel,     &cmdToggleTopLevel, &cmbConvertType, &optConvertTo[0],
      &optConvertTo[1], &cmdBrowse[0],    &cmdPickUp,         &cmdHelp,        &cmdAbout,
      &cmdExit,         &txtFileLocation, &optConvertTo[2],   &cmdBrowse[1],   &txtDirLocation};
  // Links neighbours pairwise, from the first pair on, so the 15 controls form one chain.
  for (std::size_t i = 1; i < std::size(order); ++i) frmMain.setTabOrder(order[i - 1], order[i]);
  cmbBrowser.setFocus();
}

}  // namespace marlgate
