// The main window driven as a user would: controls at start, the states of
// the window, the source list's keyboard rules, the targets end to end,
// the close question and the session end.
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "convert/definitions.h"
#include "core/constants.h"
#include "core/selector.h"
#include "gui/desktop.h"
#include "gui/frm_about.h"
#include "gui/frm_main.h"
#include "gui/qt_text.h"
#include "gui/translation.h"
#include "gui/twips.h"
#include "gui_test_support.h"
#include "io/file_reading.h"
#include "sources/navigator.h"
#include "support/test_support.h"
#include "window_harness.h"

using namespace marlgate;
using namespace marlgate::test;

namespace {

// Row numbers of the entries in the order Harness hands them to AddSources. Tests index the
// drop-down list with them, and the "mouse:N" steps use the same numbers raw, so moving an entry
// there means changing both.
constexpr int kNavigator = 0, kExplorer = 1, kAnyHtml = 2, kFirefox = 3, kExport = 4;

// A window as the start-up leaves it, on the Navigator fixture and a
// Favorites folder of one shortcut, in a program folder of its own.
struct Harness : WindowHarness {
  // Texts passed to statusChanged since the constructor hooked it, in order. Reads() counts
  // finished reads from this list, so a test that replaces statusChanged has to call the earlier
  // callback too if it still needs the count.
  std::vector<std::string> statuses;
  // Snapshots of the window taken whenever a link is shown while reading.
  std::vector<std::pair<bool, QString>> duringRead;

  // Paths and sources go into the state first, then LoadWindowSettings fills the window from it,
  // and the status hook comes last, so texts shown during loading are not recorded. The hook keeps
  // a pointer to this object, so a Harness has to stay where it was built.
  Harness() {
    State& state = window->state();
    state.navigatorBookmarkPath = Fixture("gui/bookmark.htm");
    std::filesystem::create_directory(folder.path() / "favorites");
    WriteBytes(folder.path() / "favorites" / "Example.url",
               "[InternetShortcut]\r\nURL=http://fav.example/\r\n");
    state.favoritesPath = folder.File("favorites");
    // The third member is a path of the entry's own and is set here just for the Firefox profile.
    // Navigator and Favorites get their places from the two state members above, and the remaining
    // two ask with a file dialog.
    AddSources({{"Netscape Navigator", SourceKind::Navigator, {}},
                {"Microsoft Internet Explorer", SourceKind::Favorites, {}},
                {"any HTML File", SourceKind::AnyHtmlFile, {}},
                {"Firefox — default-esr", SourceKind::FirefoxProfile,
                 Fixture("browsers/firefox/quit/places.sqlite")},
                {"Bookmarks export of any browser", SourceKind::BookmarksExport, {}}});
    window->LoadWindowSettings();
    // The old callback is copied before the member is overwritten. A lambda that called
    // state.ui.statusChanged instead would call itself without end.
    auto shown = state.ui.statusChanged;
    state.ui.statusChanged = [this, shown](std::string_view text) {
      statuses.emplace_back(text);
      // rfind with position 0 tests for a prefix: it can match at the start of the text and
      // nowhere else.
      if (text.rfind("[Reading Bookmark] ", 0) == 0)
        duringRead.emplace_back(window->isEnabled(), window->windowTitle());
      // The text is passed on after the snapshot, so duringRead holds the window as it was just
      // before this link was shown.
      shown(text);
    };
  }

  // Looks a control up by its object name. The default type is enough for geometry, tooltip, focus
  // and enabled state; name the real class for anything else.
  template <typename T = QWidget>
  T* Get(const char* name) const {
    return Find<T>(*window, name);
  }
  QComboBox* Sources() const { return Get<QComboBox>("cmbBrowser"); }
  // Counts reads that ran to their end. A cancelled file dialog or a read that failed adds
  // nothing, because neither gets as far as this text.
  int Reads() const {
    return static_cast<int>(std::count(statuses.begin(), statuses.end(), "Reading Complete."));
  }

  // Waits for the activation and not just for the window to appear, because the greeting and the
  // opening of the source list hang on it. A failed check returns from this helper alone; the
  // calling test goes on, already marked as failed.
  void Show() {
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
  }
  // Chooses an entry with the mouse in the dropped-down list.
  void MouseChoose(int row) {
    QComboBox* list = Sources();
    // The list may already be open, since the first activation drops it down by itself.
    if (!list->view()->isVisible()) list->showPopup();
    QAbstractItemView* view = list->view();
    // visualRect answers in coordinates of the viewport, which is why the mouse events below go to
    // the viewport and not to the view.
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    // The pointer moves onto the row before the press, as a real one would, so the highlight is
    // there when the button goes down.
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    // A finished choice closes the list. The read runs inside the click: callers look at Reads()
    // and the selector straight after this helper, without waiting.
    QVERIFY(!view->isVisible());
  }
  // Gives the selector as text, one string per row with its tick in front, for example "[x] Tools"
  // or "[ ] Tools", so that one comparison covers order, names and ticks.
  QStringList TopLevelEntries() const {
    QStringList entries;
    auto* list = Get<QListWidget>("lstTopLevel");
    for (int i = 0; i < list->count(); ++i)
      entries << (list->item(i)->checkState() == Qt::Checked ? "[x] " : "[ ] ") +
                     list->item(i)->text();
    return entries;
  }
  // Reads the Navigator fixture with the mouse.
  void ReadNavigator() {
    MouseChoose(kNavigator);
    // Exactly one, so this helper is for the first read of a test. After an earlier finished read
    // the count would be 2 and the check would fail.
    QCOMPARE(Reads(), 1);
  }
  // Tells the effective state: a control also counts as disabled when its frame or the whole
  // window is. controlsAtStart looks at a control's own setting instead.
  bool Enabled(const char* name) const { return Get(name)->isEnabled(); }
};

// Puts a font into the words used by controlsAtStart_data: "default" when family, size and weight
// are those of the application, otherwise families, size and weight, as in "Arial 9.75 bold".
QString Font(const QWidget& widget) {
  const QFont font = widget.font();
  if (font.family() == QApplication::font().family() &&
      font.pointSizeF() == QApplication::font().pointSizeF() && !font.bold())
    return "default";
  // The face fontconfig gives for "Arial" under its own name.
  QStringList families = font.families();
  // The name found for Arial differs between systems, so it is replaced by fixed words that the
  // expected text can hold. The anchors make the pattern cover a whole list entry, not a part of a
  // longer family name.
  families.replaceInStrings(QRegularExpression("^" + QFontInfo(QFont("Arial")).family() + "$"),
                            "Arial's face");
  return QStringLiteral("%1 %2%3")
      .arg(families.join(", "))
      .arg(font.pointSizeF())
      .arg(font.bold() ? " bold" : "");
}

// QAbstractButton covers push buttons and radio buttons alike. Access key marks stay in the text,
// so Exit reads "e&Xit". Drop-down lists, the selector and plain widgets fall through to the empty
// string, which matches their rows.
QString Caption(const QWidget& widget) {
  if (auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
  if (auto* frame = qobject_cast<const QGroupBox*>(&widget)) return frame->title();
  if (auto* box = qobject_cast<const QLineEdit*>(&widget)) return box->text();
  return {};
}

// Where a frame's style draws its caption.
QRect CaptionPlace(const QGroupBox& frame) {
  // The option is filled by hand because QGroupBox keeps its own initStyleOption protected. Text,
  // alignment and font all take part in where the style puts the label, so each has to agree with
  // the real frame.
  QStyleOptionGroupBox option;
  option.initFrom(&frame);
  option.text = frame.title();
  option.lineWidth = 1;
  option.textAlignment = frame.alignment();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  return frame.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel,
                                       &frame);
}

// The room a closed drop-down list has for the text of its chosen entry.
QRect ClosedTextPlace(const QComboBox& box) {
  // Filled by hand for the same reason as in CaptionPlace. The edit field is what remains of the
  // box after the style has taken off its frame and the arrow button.
  QStyleOptionComboBox option;
  option.initFrom(&box);
  option.editable = box.isEditable();
  option.frame = box.hasFrame();
  option.currentText = box.currentText();
  option.subControls = QStyle::SC_All;
  return box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                     &box);
}

// Writes a rectangle as place and size, for example "10,20 30x40", for the fault messages of
// textsHaveRoomAtTheDescribedSize.
QString Describe(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows of
// the test it is named after. Tests build their own window and folder, so little passes between
// them. What they do share is global: the clipboard, the tooltip, the language and
// readFaultForTesting. A test that changes the last two puts them back with a scope guard, since a
// failed check leaves the function early.
class FrmMainTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsAtStart_data();
  void controlsAtStart();
  void windowAtStart();
  void focusOrderAndAccessKeys();
  void statusLineIsCutAtTheRightEdge();
  void firstActivationGreetsOnce();
  void readingGoesThroughBusyToReady();
  void sourceListKeyboard_data();
  void sourceListKeyboard();
  void anyHtmlFileCancelled();
  void browserSourcesKeepTheirFolders();
  void optionButtonsEnableTheirBoxes_data();
  void optionButtonsEnableTheirBoxes();
  void browseFillsTheBoxes();
  void selectorTicksAndToggle();
  void convertTypeChoosesTheDefinition();
  void pickUpTargets_data();
  void pickUpTargets();
  void pickUpWithNothingReadReportsIt();
  void pagesNoLongerWrittenAreNamedOnce();
  void writingStateLocksTheTree();
  void closeQuestion_data();
  void closeQuestion();
  void closeRefusedWhileReading();
  void sessionEndSavesWithoutAsking();
  void unwritableSettingsAreReportedAndTheWindowCloses();
  void windowPlaceComesBackFromTheSettings();
  void aPlaceOffTheScreenIsMovedBackOnIt();
  void helpOpensThePageOnlyWhenItExists();
  void aboutPlaysTheSoundAndBlocksTheWindow();
  void dialogsHaveTheirTitlesAndMatchAnyCase();
  void selectorShowsItsToolTip();
  void longFolderNamesKeepTheRowsAndShowWhole();
  void dialogsOpenWhereTheUserWas();
  void sourceListOpensBelowItsBox();
  void statusLineStaysReadableWhileReading();
  void statusLineFollowsALongReadAndEndsAtItsLastStatus();
  void aReadFailingHalfWayLeavesItsLastLinkOnTheStatusLine();
  void aboutWhileATargetRunsDoesNotPauseIt();
  void enterPressesTheFocusedButton_data();
  void enterPressesTheFocusedButton();
  void ctrlReturnPressesPickUpFromAnywhere();
  void selectorShowsWhereTheFocusIs();
  void selectorShowsFolderNamesDecoded();
  void textsInBothLanguages_data();
  void textsInBothLanguages();
  void textsHaveRoomAtTheDescribedSize_data();
  void textsHaveRoomAtTheDescribedSize();
  void coreErrorsAreReportedAndTheWindowRuns_data();
  void coreErrorsAreReportedAndTheWindowRuns();
};

// The tag of a row is the control's object name, which controlsAtStart uses to find it. The
// rectangle is misused as four numbers in twips, relative to the control's parent. A twip is
// 1/1440 inch, so at 96 dpi 15 twips make a pixel and {90, 60, 480, 480} is a 32 by 32 square at
// 6,4.
void FrmMainTest::controlsAtStart_data() {
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("toolTip");
  QTest::addColumn<bool>("enabled");  // its own setting; a frame may disable it further
  QTest::addColumn<QString>("font");
  QTest::addColumn<QRect>("twips");
  QTest::addColumn<bool>("sizesItself");

  // Goes through fromUtf8 because the tooltips hold Japanese text in the source's own encoding.
  const auto row = [](const char* name, const char* caption, const char* tip, bool enabled,
                      const char* font, QRect twips, bool sizesItself = false) {
    QTest::newRow(name) << QString::fromUtf8(caption) << QString::fromUtf8(tip) << enabled
                        << QString::fromUtf8(font) << twips << sizesItself;
  };
  row("imgIcon", "", "", true, "default", {90, 60, 480, 480});
  // The last argument marks labels that take their size from text and font. That size depends on
  // the installed face, so the test compares their position and not their size.
  row("lblTitle", "Marlgate Ver.2.00", "", true, "Arial 12 bold", {630, 60, 2370, 285}, true);
  row("lblCopyright", "(C) The Marlgate developers", "", true, "Arial 9.75 bold",
      {1320, 330, 3150, 240}, true);
  row("lblPickFrom", "&Picking from...", "", true, "Arial 11.25 bold", {90, 720, 1500, 270}, true);
  row("cmbBrowser", "", "Bookmarkデータを取得先を選択します", true, "Arial 9",
      {1620, 660, 2895, 345});
  // Both frames start disabled, yet the controls in them have true in this column where nothing
  // disables them directly: they become usable as soon as the frame is.
  row("fraTopLevel", "Top Level Selector", "", false, "Arial 11.25 bold", {60, 1050, 4455, 1335});
  row("cmdToggleTopLevel", "", "チェックを反転させます", true, "default", {120, 270, 105, 960});
  row("lstTopLevel", "", "チェックされているツリーのデータを変換します", true,
      "Arial's face, ＭＳ Ｐゴシック 9.75", {240, 270, 4125, 960});
  row("fraOption", "Convert Option", "", false, "Arial 11.25 bold", {60, 2430, 4455, 2235});
  row("lblConvertType", "Convert &Type:", "", true, "Arial 9.75 bold", {150, 300, 1320, 240}, true);
  row("cmbConvertType", "", "HTMLへの変換形式を指定します", true, "default",
      {1500, 300, 2865, 300});
  row("optConvertTo0", "Convert to &Clipboard", "変換結果をClipBoardにコピーします", true,
      "Arial 9.75 bold", {150, 660, 3135, 210});
  row("optConvertTo1", "Convert to HTML &File", "変換結果を指定したHTMLファイルにコピーします",
      true, "Arial 9.75 bold", {150, 930, 3135, 240});
  // The file and folder boxes and their Browse buttons are disabled on their own account, because
  // the clipboard is the target chosen at start. optionButtonsEnableTheirBoxes covers the change.
  row("txtFileLocation", "", "", false, "default", {660, 1200, 2625, 285});
  row("cmdBrowse0", "&Browse", "変更先のファイルを指定します", false, "Arial 8.25 bold",
      {3330, 1200, 1005, 315});
  row("optConvertTo2", "Convert to &Directory (Folder)", "変換結果を指定したフォルダに展開します",
      true, "Arial 9.75 bold", {150, 1560, 3105, 210});
  row("txtDirLocation", "", "", false, "default", {660, 1800, 2625, 285});
  row("cmdBrowse1", "&Browse", "展開先のフォルダを指定します", false, "Arial 8.25 bold",
      {3330, 1800, 1005, 315});
  // Pick Up starts disabled and stays so until a source has been chosen; even a choice cancelled
  // in the file dialog enables it.
  row("cmdPickUp", "&Pick Up", "コンバートを開始します (Ctrl+Return)", false, "Arial 9.75 bold",
      {90, 4740, 1095, 375});
  row("cmdHelp", "&Help", "ヘルプHTMLファイルを表示します", true, "Arial 9.75 bold",
      {1185, 4740, 1095, 375});
  row("cmdAbout", "&About", "Version情報を表示します", true, "Arial 9.75 bold",
      {2280, 4740, 1095, 375});
  row("cmdExit", "e&Xit", "Marlgateを終了します", true, "Arial 9.75 bold", {3375, 4740, 1095, 375});
  row("picStatus", "", "", true, "default", {0, 5130, 4575, 285});
  row("lblStatus", "", "", true, "default", {30, 30, 4290, 180}, true);
}

void FrmMainTest::controlsAtStart() {
  QFETCH(QString, caption);
  QFETCH(QString, toolTip);
  QFETCH(bool, enabled);
  QFETCH(QString, font);
  QFETCH(QRect, twips);
  QFETCH(bool, sizesItself);
  Harness h;
  const QWidget* control = h.Get(QTest::currentDataTag());
  QCOMPARE(Caption(*control), caption);
  QCOMPARE(control->toolTip(), toolTip);
  // Qt sets WA_ForceDisabled when a widget itself was disabled, not when its parent was.
  // isEnabled() would be false for everything in the two disabled frames and hide the difference.
  QCOMPARE(!control->testAttribute(Qt::WA_ForceDisabled), enabled);
  QCOMPARE(Font(*control), font);
  // The expected pixels come from the window's own resolution, so the table holds on screens of
  // any dpi.
  const QRect expected = TwipsToPixels({twips.x(), twips.y(), twips.width(), twips.height()},
                                       LogicalDpi(h.window.get()));
  if (sizesItself)
    QCOMPARE(control->pos(), expected.topLeft());
  else
    QCOMPARE(control->geometry(), expected);
}

// Looks at the window before it is shown, so nothing here depends on activation: no greeting has
// run yet and the status line is empty.
void FrmMainTest::windowAtStart() {
  Harness h;
  QWidget& window = *h.window;
  QCOMPARE(window.objectName(), QString("frmMain"));
  QVERIFY(!window.isVisible());
  QCOMPARE(window.windowTitle(), QString("Marlgate"));
  const double dpi = LogicalDpi(&window);
  // At 96 dpi this is 305 by 361 pixels, the area inside the window's frame.
  QCOMPARE(window.size(), QSize(TwipsToPixels(4575, dpi), TwipsToPixels(5415, dpi)));
  // Equal limits are what makes the window impossible to resize.
  QCOMPARE(window.minimumSize(), window.maximumSize());
  QVERIFY(!(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
  QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
  QVERIFY(!window.windowIcon().isNull());

  // No entry is preselected, so the user's first choice is a change whatever row it falls on.
  QCOMPARE(h.Sources()->currentIndex(), -1);
  QCOMPARE(h.Sources()->count(), 5);
  QVERIFY(!h.Sources()->isEditable());
  auto* types = h.Get<QComboBox>("cmbConvertType");
  // Without a settings file the list holds the program's own three types. A definition of the user
  // goes in second place, see convertTypeChoosesTheDefinition.
  QCOMPARE(types->count(), 3);
  QCOMPARE(types->currentText(), QString("Marlgate Default"));
  QCOMPARE(types->itemText(1), QString("HTML5"));
  QCOMPARE(types->itemText(2), QString("Markdown"));
  QVERIFY(h.Get<QRadioButton>("optConvertTo0")->isChecked());
  QVERIFY(!h.Get<QRadioButton>("optConvertTo1")->isChecked());
  QVERIFY(h.TopLevelEntries().isEmpty());
  for (const char* box : {"txtFileLocation", "txtDirLocation"}) {
    // Read-only, since the boxes are filled through the Browse buttons and the settings; setText
    // from code still works on them.
    QVERIFY(h.Get<QLineEdit>(box)->isReadOnly());
    QVERIFY(h.Get<QLineEdit>(box)->text().isEmpty());
  }
  QVERIFY(h.Get<QLabel>("lblStatus")->text().isEmpty());

  // In the selector "\\" is drawn by a Latin face (a Japanese one draws a
  // yen sign), Japanese text by a Japanese face.
  const QFont selector = h.Get("lstTopLevel")->font();
  // Lays the text out as one line and names the face of each glyph run. Qt starts a new run when
  // the face changes, so a single name means that one face drew the whole text. There are no glyph
  // runs before the line has been created and the layout ended.
  const auto drawnBy = [&selector](const QString& text) {
    QTextLayout layout(text, selector);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns()) faces << run.rawFont().familyName();
    return faces;
  };
  const QStringList backslash = drawnBy("\\");
  // The size is checked first because front() on an empty list is undefined.
  QCOMPARE(backslash.size(), 1);
  QVERIFY2(!QFontDatabase::writingSystems(backslash.front()).contains(QFontDatabase::Japanese),
           qPrintable(backslash.front()));
  const QStringList japanese = drawnBy("日本語のフォルダ");
  QCOMPARE(japanese.size(), 1);
  QVERIFY2(QFontDatabase::writingSystems(japanese.front()).contains(QFontDatabase::Japanese),
           qPrintable(japanese.front()));
  // The bookmark tree is plain data, not a hidden widget.
  QVERIFY(!window.findChild<QWidget*>("tvwURL"));
  QVERIFY(!window.findChild<QWidget*>("dirFavorite"));
}

// Walks Qt's focus chain once around from the source list. The chain also runs through widgets Qt
// makes for itself, such as viewports and scroll bars, so just the names in the expected list are
// kept.
void FrmMainTest::focusOrderAndAccessKeys() {
  Harness h;
  const QStringList order = {
      "cmbBrowser",    "lstTopLevel",     "cmdToggleTopLevel", "cmbConvertType", "optConvertTo0",
      "optConvertTo1", "cmdBrowse0",      "cmdPickUp",         "cmdHelp",        "cmdAbout",
      "cmdExit",       "txtFileLocation", "optConvertTo2",     "cmdBrowse1",     "txtDirLocation"};
  QStringList chain;
  QWidget* widget = h.Sources();
  // The loop tests at its end because the walk starts on the widget it stops at. The chain is a
  // ring, so it comes back there.
  do {
    if (order.contains(widget->objectName()) && !chain.contains(widget->objectName()))
      chain << widget->objectName();
    widget = widget->nextInFocusChain();
  } while (widget != h.Sources());
  QCOMPARE(chain, order);
  // A label's access key moves the focus to its buddy. Without one, Alt+P and Alt+T would do
  // nothing.
  QCOMPARE(h.Get<QLabel>("lblPickFrom")->buddy(), h.Sources());
  QCOMPARE(h.Get<QLabel>("lblConvertType")->buddy(), h.Get("cmbConvertType"));

  h.Show();
  QCOMPARE(QApplication::focusWidget(), h.Sources());
}

void FrmMainTest::statusLineIsCutAtTheRightEdge() {
  Harness h;
  const QSize windowSize = h.window->size();
  const std::string longText = "[Reading Bookmark] " + std::string(500, 'x');
  // 500 letters are far wider than the strip at any usual font size, so the text has to be cut
  // somewhere.
  SetStatus(h.window->state(), longText);
  auto* status = h.Get<QLabel>("lblStatus");
  QCOMPARE(status->text(), ToQt(longText));  // whole, no dots
  QVERIFY(!status->wordWrap());
  // A label in a layout could push the window wider; a long title of a bookmark must not do that.
  QCOMPARE(h.window->size(), windowSize);
  // What does not fit is clipped inside the strip, whose border stays whole.
  auto* strip = h.Get<QFrame>("picStatus");
  // The label's parent is what clips it, because Qt draws a child no further than its parent's
  // edge. Its rectangle is moved into the strip's coordinates, where contentsRect leaves the
  // border out.
  const QRect shown =
      QRect(status->parentWidget()->mapTo(strip, QPoint()), status->parentWidget()->size());
  QVERIFY(strip->contentsRect().contains(shown));
  QCOMPARE(strip->width(), h.window->width());
}

void FrmMainTest::firstActivationGreetsOnce() {
  Harness h;
  h.Show();
  // The state and the label are checked apart: the state is what the core sees, the label what the
  // user sees.
  QCOMPARE(h.window->state().status, std::string("Please select [Picking from...]"));
  QCOMPARE(h.Get<QLabel>("lblStatus")->text(), QString("Please select [Picking from...]"));
  QCOMPARE(h.fake.beeps, 1);
  // The list drops down through the event loop some time after the activation, so the check
  // retries. It is closed again so that the other window can become active.
  QTRY_VERIFY(h.Sources()->view()->isVisible());
  h.Sources()->hidePopup();

  // Leaving the window and coming back changes nothing.
  SetStatus(h.window->state(), "something else");
  QWidget other;
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  h.window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
  QCOMPARE(h.fake.beeps, 1);
  QCOMPARE(h.window->state().status, std::string("something else"));
}

// The harness records the window at each link shown, so the busy state can be checked afterwards
// although the read is over when the click returns.
void FrmMainTest::readingGoesThroughBusyToReady() {
  Harness h;
  h.Show();
  h.ReadNavigator();
  // Busy: the whole window disabled, the caption says so.
  QVERIFY(!h.duringRead.empty());
  for (const auto& [enabled, caption] : h.duringRead) {
    QVERIFY(!enabled);
    QCOMPARE(caption, QString("Marlgate(working now)"));
  }
  // Ready.
  QVERIFY(h.window->isEnabled());
  QCOMPARE(h.window->windowTitle(), QString("Marlgate"));
  for (const char* name : {"fraTopLevel", "fraOption", "cmdPickUp", "cmdExit", "cmbBrowser"})
    QVERIFY2(h.Enabled(name), name);
  // The root comes first, written as a backslash, then the top-level folders in reading order,
  // each ticked after a read.
  QCOMPARE(h.TopLevelEntries(), QStringList({"[x] \\", "[x] Tools", "[x] 日本語のフォルダ"}));
  QCOMPARE(h.Get<QLabel>("lblStatus")->text(), QString("Reading Complete."));
  QCOMPARE(h.fake.informationSounds, 1);
  // The focus stays where it was, and is not taken for a new one.
  QCOMPARE(QApplication::focusWidget(), h.Sources());
  QVERIFY(!h.Sources()->view()->isVisible());

  // The next choice reads again, from the start.
  h.MouseChoose(kExplorer);
  QCOMPARE(h.Reads(), 2);
  // A single row, since the Favorites folder holds one shortcut and no subfolder. The rows of the
  // first source are gone: a read replaces the tree and does not add to it.
  QCOMPARE(h.TopLevelEntries(), QStringList({"[x] \\"}));
}

void FrmMainTest::sourceListKeyboard_data() {
  // Steps: "down"/"up"/"enter"/"esc"/"tab" are keys where the focus is (the
  // open list when it is dropped down), "mouse:N" chooses entry N with the
  // mouse, "open" drops the list down, "refocus" moves the focus away and
  // back with Tab. `chosen` is the entry the box shows at the end: always
  // the one last read.
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<int>("reads");
  QTest::addColumn<int>("chosen");
  QTest::newRow("arrows move, Enter reads once")
      << QStringList{"down", "down", "up", "enter"} << 1 << 1;
  QTest::newRow("a fresh focus reads a mouse choice at once") << QStringList{"mouse:1"} << 1 << 1;
  QTest::newRow("a click after the arrows reads what it clicks")
      << QStringList{"down", "mouse:1"} << 1 << 1;
  QTest::newRow("a click after Esc reads what it clicks")
      << QStringList{"esc", "mouse:0"} << 1 << 0;
  QTest::newRow("a click after a read and an arrow reads what it clicks")
      << QStringList{"mouse:0", "open", "down", "mouse:3"} << 2 << 3;
  QTest::newRow("the focus coming back")
      << QStringList{"down", "esc", "refocus", "mouse:0"} << 1 << 0;
  QTest::newRow("Enter, then a click") << QStringList{"down", "enter", "mouse:0"} << 2 << 0;
  QTest::newRow("Enter in the closed list reads the choice")
      << QStringList{"esc", "down", "enter"} << 1 << 0;
  QTest::newRow("Enter with nothing chosen reads nothing")
      << QStringList{"esc", "enter"} << 0 << -1;
  QTest::newRow("Esc after moving the highlight shows the entry last read")
      << QStringList{"mouse:1", "open", "down", "down", "esc"} << 1 << 1;
  QTest::newRow("arrows in the closed list, then Tab, show the entry last read")
      << QStringList{"mouse:1", "down", "down", "tab"} << 1 << 1;
  QTest::newRow("Tab leaves the open list, showing the entry last read")
      << QStringList{"mouse:0", "open", "down", "tab"} << 1 << 0;
  QTest::newRow("a cancelled file dialog shows the entry last read")
      << QStringList{"mouse:1", "mouse:2"} << 1 << 1;
}

void FrmMainTest::sourceListKeyboard() {
  QFETCH(QStringList, steps);
  QFETCH(int, reads);
  QFETCH(int, chosen);
  Harness h;
  h.Show();
  // The steps assume the open list of the first activation. Without the wait the first key could
  // arrive while the list is still closed, where the arrows count from another row.
  QTRY_VERIFY(h.Sources()->view()->isVisible());
  const std::map<QString, Qt::Key> keys = {{"down", Qt::Key_Down},
                                           {"up", Qt::Key_Up},
                                           {"enter", Qt::Key_Return},
                                           {"esc", Qt::Key_Escape},
                                           {"tab", Qt::Key_Tab}};
  for (const QString& step : steps) {
    if (keys.count(step)) {
      // With a null widget Qt Test sends the key to the open popup if there is one, otherwise to
      // the focus. The cast picks the QWidget overload, as a bare nullptr would fit QWindow too.
      QTest::keyClick(static_cast<QWidget*>(nullptr), keys.at(step));
    } else if (step == "open") {
      h.Sources()->showPopup();
      QTRY_VERIFY(h.Sources()->view()->isVisible());
    } else if (step == "refocus") {
      QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
      // Tab has to have left the list, or Backtab would not bring a fresh focus and the list would
      // have no reason to open again.
      QVERIFY(!h.Sources()->hasFocus());
      QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Backtab);
      QVERIFY(h.Sources()->hasFocus());
      QTRY_VERIFY(h.Sources()->view()->isVisible());
    } else {
      // "mouse:" has six characters, so mid(6) of "mouse:3" is "3".
      h.MouseChoose(step.mid(6).toInt());
    }
  }
  QCOMPARE(h.Reads(), reads);
  // Holds at once for sequences that do not end with Tab. For the others it waits until the popup
  // has closed.
  QTRY_VERIFY(!h.Sources()->view()->isVisible() || !steps.endsWith("tab"));
  // Retried because the box may be set back to the entry last read only after the key has been
  // handled.
  QTRY_COMPARE(h.Sources()->currentIndex(), chosen);
  if (steps.endsWith("tab")) QVERIFY(!h.Sources()->hasFocus());
}

// An empty fileAnswer stands for a cancelled dialog. Cancelling leaves the tree without even a
// root, yet the frames and Pick Up are enabled, so Pick Up can be pressed with nothing to convert;
// pickUpWithNothingReadReportsIt deals with that.
void FrmMainTest::anyHtmlFileCancelled() {
  Harness h;
  h.Show();
  h.MouseChoose(kAnyHtml);
  QCOMPARE(h.fake.fileDialogs, 1);
  QCOMPARE(h.Reads(), 0);
  QCOMPARE(h.window->state().tree.Count(), std::size_t(0));  // nothing read, not even a root
  for (const char* name : {"fraTopLevel", "fraOption", "cmdPickUp"})
    QVERIFY2(h.Enabled(name), name);
  QCOMPARE(h.window->windowTitle(), QString("Marlgate"));

  // A chosen file is read.
  TempDir dir;
  WriteBytes(dir.path() / "page.html", "<A HREF=\"http://one.example/\">One</A>\n");
  // The answer stays set for later dialogs until it is cleared.
  h.fake.fileAnswer = QString::fromStdString(dir.File("page.html"));
  h.MouseChoose(kAnyHtml);
  QCOMPARE(h.Reads(), 1);
  QCOMPARE(h.TopLevelEntries(), QStringList({"[x] \\"}));
}

// The reader goes with the entry, not with its first letter: a Firefox
// profile and a browser's export both keep their folders.
void FrmMainTest::browserSourcesKeepTheirFolders() {
  Harness h;
  h.Show();
  // "Misc" stands here twice on purpose: two folders of the same name are two rows and are not
  // merged. "Reise & Küche" shows the decoded "&".
  const QStringList topLevel = {
      "[x] \\",   "[x] Mozilla Firefox",   "[x] Reise & Küche",  "[x] Misc",
      "[x] Misc", "[x] Bookmarks Toolbar", "[x] Other Bookmarks"};
  h.MouseChoose(kFirefox);
  QCOMPARE(h.Reads(), 1);
  QCOMPARE(h.TopLevelEntries(), topLevel);
  // The profile's path came with the entry, so no dialog is needed. The export below has none and
  // has to ask.
  QCOMPARE(h.fake.fileDialogs, 0);

  h.MouseChoose(kExport);  // cancelled: nothing read
  QCOMPARE(h.fake.fileDialogs, 1);
  QCOMPARE(h.Reads(), 1);
  h.fake.fileAnswer = QString::fromStdString(Fixture("browsers/firefox/bookmarks.html"));
  h.MouseChoose(kExport);
  QCOMPARE(h.Reads(), 2);
  // The database and the exported page have to give the same rows in the same order.
  QCOMPARE(h.TopLevelEntries(), topLevel);
  QVERIFY(h.fake.errors.isEmpty());
}

// One row per option button. At most one box is enabled at a time, and with the clipboard neither
// is.
void FrmMainTest::optionButtonsEnableTheirBoxes_data() {
  QTest::addColumn<int>("option");
  QTest::addColumn<bool>("fileBox");
  QTest::addColumn<bool>("folderBox");
  QTest::newRow("clipboard") << 0 << false << false;
  QTest::newRow("HTML file") << 1 << true << false;
  QTest::newRow("directory") << 2 << false << true;
}

void FrmMainTest::optionButtonsEnableTheirBoxes() {
  QFETCH(int, option);
  QFETCH(bool, fileBox);
  QFETCH(bool, folderBox);
  Harness h;
  h.Show();
  h.MouseChoose(kAnyHtml);  // cancelled: the frames are enabled all the same
  // Set from code, which a read-only box allows, to see that switching the target keeps both
  // texts.
  h.Get<QLineEdit>("txtFileLocation")->setText("/kept/file.html");
  h.Get<QLineEdit>("txtDirLocation")->setText("/kept/folder");
  // Go through another option first, so each row sees a change.
  QTest::mouseClick(h.Get(option == 1 ? "optConvertTo2" : "optConvertTo1"), Qt::LeftButton);
  QTest::mouseClick(h.Get(QStringLiteral("optConvertTo%1").arg(option).toLatin1()), Qt::LeftButton);
  QVERIFY(
      h.Get<QRadioButton>(QStringLiteral("optConvertTo%1").arg(option).toLatin1())->isChecked());
  QCOMPARE(h.Enabled("txtFileLocation"), fileBox);
  QCOMPARE(h.Enabled("cmdBrowse0"), fileBox);
  QCOMPARE(h.Enabled("txtDirLocation"), folderBox);
  QCOMPARE(h.Enabled("cmdBrowse1"), folderBox);
  QCOMPARE(h.Get<QLineEdit>("txtFileLocation")->text(), QString("/kept/file.html"));
  QCOMPARE(h.Get<QLineEdit>("txtDirLocation")->text(), QString("/kept/folder"));
}

// Calls the Browse handlers directly on a window that was never shown; index 0 is the file, 1 the
// folder.
void FrmMainTest::browseFillsTheBoxes() {
  Harness h;
  auto* fileBox = h.Get<QLineEdit>("txtFileLocation");
  const QString longPath = "/a/rather/long/folder/name/that/does/not/fit/in/the/box/page.html";
  h.fake.fileAnswer = longPath;
  h.window->cmdBrowse_Click(0);
  QCOMPARE(fileBox->text(), longPath);
  // A path too long for the box is whole in its tooltip. The short folder below gets none.
  QCOMPARE(fileBox->toolTip(), longPath);
  h.fake.fileAnswer.clear();  // cancelled: the box keeps its text
  h.window->cmdBrowse_Click(0);
  QCOMPARE(fileBox->text(), longPath);

  h.fake.folderAnswer = "/some/folder";
  h.window->cmdBrowse_Click(1);
  QCOMPARE(h.Get<QLineEdit>("txtDirLocation")->text(), QString("/some/folder"));
  // The folder is held in the state as well as in the box, and a cancelled dialog has to leave
  // both alone.
  QCOMPARE(h.window->state().folderBox, std::string("/some/folder"));
  QVERIFY(h.Get("txtDirLocation")->toolTip().isEmpty());
  h.fake.folderAnswer.clear();
  h.window->cmdBrowse_Click(1);
  QCOMPARE(h.window->state().folderBox, std::string("/some/folder"));
  // Two dialogs each: a cancelled one counts as opened too.
  QCOMPARE(h.fake.fileDialogs, 2);
  QCOMPARE(h.fake.folderDialogs, 2);
}

void FrmMainTest::selectorTicksAndToggle() {
  Harness h;
  h.Show();
  h.ReadNavigator();
  auto* list = h.Get<QListWidget>("lstTopLevel");
  // The tick is set from code, not with the mouse. The change still has to reach the state, where
  // the entry has the same index as its row.
  list->item(1)->setCheckState(Qt::Unchecked);
  QVERIFY(!h.window->state().selector[1].ticked);
  // Two ticks are left, so there is no warning. That comes when the last one goes, at the end of
  // this test.
  QCOMPARE(h.window->state().status, std::string("Reading Complete."));

  QTest::mouseClick(h.Get("cmdToggleTopLevel"), Qt::LeftButton);
  // Each row is inverted by itself: ticked, unticked, ticked becomes unticked, ticked, unticked.
  // Tools is now the only ticked row, which the last step needs.
  QCOMPARE(h.TopLevelEntries(), QStringList({"[ ] \\", "[x] Tools", "[ ] 日本語のフォルダ"}));
  QCOMPARE(QApplication::focusWidget(), list);

  // Taken now because the greeting has already beeped; what counts is the difference of one.
  const int beeps = h.fake.beeps;
  list->item(1)->setCheckState(Qt::Unchecked);  // the last tick goes
  QCOMPARE(h.window->state().status, std::string("Target not Exist!!"));
  QCOMPARE(h.fake.beeps, beeps + 1);
}

void FrmMainTest::convertTypeChoosesTheDefinition() {
  Harness h;
  State& state = h.window->state();
  // The definition goes into the state first, and loading again refills the drop-down list from
  // it.
  AddDefinition(state, "Mine");
  h.window->LoadWindowSettings();  // shows the list again (no settings file)
  auto* types = h.Get<QComboBox>("cmbConvertType");
  QCOMPARE(types->count(), 4);  // "HTML5" and "Markdown" follow the user's
  types->setCurrentIndex(1);
  // Row and definition share their number: row 1 is "Mine", after the default and before the two
  // fixed types.
  QCOMPARE(state.selectedDefinition, std::size_t(1));
}

void FrmMainTest::pickUpTargets_data() {
  QTest::addColumn<int>("option");
  QTest::addColumn<QString>("complete");
  QTest::newRow("clipboard") << 0 << "Converting to ClipBoard Complete.";
  QTest::newRow("HTML file") << 1 << "Converting to HTML File Complete.";
  QTest::newRow("directory") << 2 << "Converting to Directory Complete.";
}

// Runs each target with both boxes filled, so output that went to the wrong target would be
// noticed: the clipboard, the page and the folder are each checked for a change or for the lack of
// one.
void FrmMainTest::pickUpTargets() {
  QFETCH(int, option);
  QFETCH(QString, complete);
  Harness h;
  TempDir out;
  const auto page = out.path() / "links.html";
  // The page has text before, between and after the two marker lines. The file target may replace
  // just what stands between them.
  WriteBytes(page,
             "<HTML>kept before\r\n<!--Marlgate Link Area [START]-->\r\nold links\r\n"
             "<!--Marlgate Link Area [END]-->\r\nkept after</HTML>\r\n");
  // The clipboard belongs to the whole process and may hold the result of an earlier test, so it
  // starts from a known text.
  QGuiApplication::clipboard()->setText("untouched");
  h.fake.fileAnswer = QString::fromStdString(page.string());
  h.window->cmdBrowse_Click(0);
  h.fake.folderAnswer = QString::fromStdString((out.path() / "site").string());
  std::filesystem::create_directory(out.path() / "site");
  h.window->cmdBrowse_Click(1);
  h.Show();
  h.ReadNavigator();
  QTest::mouseClick(h.Get(QStringLiteral("optConvertTo%1").arg(option).toLatin1()), Qt::LeftButton);
  // Counted after the read, which has played its own sound.
  const int sounds = h.fake.informationSounds;
  QTest::mouseClick(h.Get("cmdPickUp"), Qt::LeftButton);

  QVERIFY2(h.fake.errors.isEmpty(), qPrintable(h.fake.errors.join('\n')));
  QCOMPARE(h.Get<QLabel>("lblStatus")->text(), complete);
  QCOMPARE(h.fake.informationSounds, sounds + 1);
  for (const char* name : {"cmdPickUp", "cmdExit", "cmbBrowser", "fraTopLevel", "fraOption"})
    QVERIFY2(h.Enabled(name), name);

  const QString clipboard = QGuiApplication::clipboard()->text();
  const std::string pageText = ReadBytes(page);
  switch (option) {
    case 0:
      QVERIFY(clipboard.contains("http://tools.example/a"));
      QVERIFY(clipboard.contains("日本のページ"));
      break;
    case 1:
      QCOMPARE(clipboard, QString("untouched"));
      QVERIFY(pageText.find("https://deep.example/") != std::string::npos);
      QVERIFY(pageText.find("old links") == std::string::npos);
      // A prefix test: the first line has to be untouched, line ending included.
      QVERIFY(pageText.rfind("<HTML>kept before\r\n", 0) == 0);
      QVERIFY(pageText.find("kept after</HTML>") != std::string::npos);
      break;
    default: {
      const std::string index = ReadBytes(out.path() / "site" / "index.html");
      QVERIFY(index.find("http://top.example/") != std::string::npos);
      QStringList pages;
      // A directory iterator gives names in no fixed order, hence the sort below. QStringList
      // sorts by character code, so capitals come before "index.html" and the Japanese name is
      // last.
      for (const auto& entry : std::filesystem::directory_iterator(out.path() / "site"))
        pages << QString::fromStdString(entry.path().filename().string());
      pages.sort();
      // One page per top-level folder, the Japanese name intact.
      QCOMPARE(pages,
               QStringList({"Empty.html", "Tools.html", "index.html", "日本語のフォルダ.html"}));
      QVERIFY(pageText.find("old links") != std::string::npos);
    }
  }
}

// Tries each target against a tree with no root. The core refuses with a message instead of
// writing an empty result, and Pick Up stays usable.
void FrmMainTest::pickUpWithNothingReadReportsIt() {
  Harness h;
  h.Show();
  h.MouseChoose(kAnyHtml);  // cancelled: Pick Up is enabled, the tree has no root
  for (int option : {0, 1, 2}) {
    h.fake.errors.clear();
    h.Get<QRadioButton>(QStringLiteral("optConvertTo%1").arg(option).toLatin1())->setChecked(true);
    h.window->cmdPickUp_Click();
    // The fake desktop stores a message as title, bar, text.
    QCOMPARE(h.fake.errors, QStringList({"Marlgate|Please select [Picking from...]"}));
    QVERIFY(h.Enabled("cmdPickUp"));
  }
}

void FrmMainTest::pagesNoLongerWrittenAreNamedOnce() {
  Harness h;
  TempDir out;
  // A page of a folder renamed in the browser since the last run.
  const std::string old =
      "<HTML>mine\r\n<!--Marlgate Link Area [START]-->\r\n"
      "<!--Marlgate Link Area [END]-->\r\n</HTML>\r\n";
  WriteBytes(out.path() / "Old.html", old);
  h.fake.folderAnswer = QString::fromStdString(out.path().string());
  h.window->cmdBrowse_Click(1);
  h.Show();
  h.ReadNavigator();
  QTest::mouseClick(h.Get("optConvertTo2"), Qt::LeftButton);
  // The constant is passed with its length because a view need not end in a zero byte.
  const QString named = QStringLiteral("Marlgate|") +
                        QString::fromUtf8(kMsgPagesNoLongerWritten.data(),
                                          qsizetype(kMsgPagesNoLongerWritten.size())) +
                        "\nOld.html";
  QTest::mouseClick(h.Get("cmdPickUp"), Qt::LeftButton);
  QCOMPARE(h.fake.notices, QStringList({named}));
  QVERIFY2(h.fake.errors.isEmpty(), qPrintable(h.fake.errors.join('\n')));
  QCOMPARE(h.Get<QLabel>("lblStatus")->text(), QString("Converting to Directory Complete."));
  QCOMPARE(ReadBytes(out.path() / "Old.html"), old);

  // The same set again is not named again; the page is still left alone.
  QTest::mouseClick(h.Get("cmdPickUp"), Qt::LeftButton);
  // The list still holds the one notice from the first run, so the second run added none.
  QCOMPARE(h.fake.notices, QStringList({named}));
  QCOMPARE(ReadBytes(out.path() / "Old.html"), old);
}

// The directory target calls yield while it works, which lets the window handle events. This test
// puts its checks into that moment and tries what a user could do then: close the window and
// choose another source.
void FrmMainTest::writingStateLocksTheTree() {
  Harness h;
  TempDir out;
  h.fake.folderAnswer = QString::fromStdString(out.path().string());
  h.window->cmdBrowse_Click(1);
  h.Show();
  h.ReadNavigator();
  h.Get<QRadioButton>("optConvertTo2")->setChecked(true);

  // Look at the window while the target yields, and try to disturb it.
  State& state = h.window->state();
  int looks = 0;
  // A copy of the real callback, held by value in the new one, so events are still handled after
  // the checks.
  auto yield = state.ui.yield;
  state.ui.yield = [&, yield] {
    ++looks;
    for (const char* name : {"cmbBrowser", "fraTopLevel", "fraOption", "cmdPickUp", "cmdExit"})
      QVERIFY2(!h.Enabled(name), name);
    // Help and About stay usable during a target because they do not touch the tree. That differs
    // from a read, where the whole window is disabled.
    QVERIFY(h.Enabled("cmdHelp") && h.Enabled("cmdAbout"));
    QVERIFY(h.window->isEnabled());
    QCOMPARE(h.window->windowTitle(), QString("Marlgate"));
    QVERIFY(!h.window->close());
    h.window->cmbBrowser_Click();  // a source choice cannot reset the tree now
    yield();
  };
  // Changing the index from code does not read by itself. It puts another source in the box, so
  // the cmbBrowser_Click in the callback would reset the tree to Favorites if it were not ignored.
  h.Sources()->setCurrentIndex(kExplorer);
  h.window->cmdPickUp_Click();
  // Without a single call the checks inside the callback would have passed unseen.
  QVERIFY(looks > 0);
  // The refused close asked nothing: it is turned down before the question.
  QVERIFY(h.fake.questions.isEmpty());
  QVERIFY(h.window->isVisible());
  // Still the one read from ReadNavigator, so the click on the source list during the target had
  // no effect.
  QCOMPARE(h.Reads(), 1);
  QCOMPARE(h.Get<QLabel>("lblStatus")->text(), QString("Converting to Directory Complete."));
  for (const char* name : {"cmbBrowser", "fraTopLevel", "fraOption", "cmdPickUp", "cmdExit"})
    QVERIFY2(h.Enabled(name), name);
}

void FrmMainTest::closeQuestion_data() {
  QTest::addColumn<bool>("yes");
  QTest::addColumn<bool>("throughExit");
  QTest::newRow("e&Xit, Yes") << true << true;
  QTest::newRow("e&Xit, No") << false << true;
  QTest::newRow("close box, Yes") << true << false;
  QTest::newRow("close box, No") << false << false;
}

// The button and the window's close box have to lead to the same question, asked once. Yes saves
// the settings and closes; No does neither.
void FrmMainTest::closeQuestion() {
  QFETCH(bool, yes);
  QFETCH(bool, throughExit);
  Harness h;
  h.Show();
  h.fake.answerYes = yes;
  if (throughExit)
    QTest::mouseClick(h.Get("cmdExit"), Qt::LeftButton);
  else
    h.window->close();
  QCOMPARE(h.fake.questions, QStringList({"Quit|Sure?"}));
  QCOMPARE(h.window->isVisible(), !yes);
  const auto settings = h.folder.path() / "Marlgate.INI";
  QCOMPARE(std::filesystem::exists(settings), yes);
  // The version line has to be the very start of the file.
  if (yes) QVERIFY(ReadBytes(settings).rfind(";Marlgate Version 2.00\r\n", 0) == 0);
}

void FrmMainTest::closeRefusedWhileReading() {
  Harness h;
  h.Show();
  State& state = h.window->state();
  bool refused = false;
  auto shown = state.ui.statusChanged;
  state.ui.statusChanged = [&, shown](std::string_view text) {
    // One try is enough and more would spoil the count: each refused close beeps, and the check
    // below expects one beep in all.
    if (state.busy && !refused) refused = !h.window->close();
    shown(text);
  };
  const int beeps = h.fake.beeps;
  h.MouseChoose(kNavigator);
  QVERIFY(refused);
  QCOMPARE(h.fake.beeps, beeps + 1);  // refused, and the user hears it
  QVERIFY(h.fake.questions.isEmpty());
  QVERIFY(h.window->isVisible());
}

// The end of a session leaves no time for a question, so the settings are saved and the window
// closes at once.
void FrmMainTest::sessionEndSavesWithoutAsking() {
  Harness h;
  h.Show();
  h.window->SessionEnding();
  QVERIFY(h.fake.questions.isEmpty());
  QVERIFY(!h.window->isVisible());
  QVERIFY(std::filesystem::exists(h.folder.path() / "Marlgate.INI"));
}

void FrmMainTest::unwritableSettingsAreReportedAndTheWindowCloses() {
  Harness h;
  // A folder of that name makes the write fail for every user, while a read-only file would not
  // stop root.
  std::filesystem::create_directory(h.folder.path() / "Marlgate.INI");  // cannot be a file now
  h.Show();
  h.window->close();
  // The failed save is reported once and does not keep the window open.
  QCOMPARE(h.fake.errors.size(), 1);
  QVERIFY2(h.fake.errors.front().startsWith("Marlgate|Can not write "),
           qPrintable(h.fake.errors.front()));
  QVERIFY(!h.window->isVisible());
}

// Builds the window by hand, because a Harness loads its settings in the constructor, before a
// test could place a file in its folder.
void FrmMainTest::windowPlaceComesBackFromTheSettings() {
  TempDir folder;
  const std::string settingsPath = (folder.path() / "Marlgate.INI").string();
  WriteBytes(settingsPath,
             ";Marlgate Version 2.00\r\n;\r\n[SYSTEM]\r\nTop=1500\r\nLeft=3000\r\n"
             "Folder=/out/site\r\n\r\n;Convert Definition Area [START]\r\n\r\n[Mine]\r\n"
             "Before=<UL>\r\nAfter=</UL>\r\nBegin=\r\nFinish=\r\nItem=<LI>$title$\r\n\r\n"
             ";Convert Definition Area [END]\r\n");
  FakeDesktop fake;
  FrmMain window(fake.Make());
  window.state().programFolder = folder.path().string();
  // The built-in definitions have to be there before loading, which adds the user's "[Mine]" to
  // them in second place.
  SeedDefinitions(window.state());
  window.LoadWindowSettings();
  const double dpi = LogicalDpi(&window);
  const QPoint screen = window.screen()->geometry().topLeft();
  // The saved place counts from the corner of the screen, which need not be at 0,0. At 96 dpi,
  // Left=3000 and Top=1500 are 200 and 100 pixels.
  QCOMPARE(window.pos() - screen, QPoint(TwipsToPixels(3000, dpi), TwipsToPixels(1500, dpi)));
  QCOMPARE(Find<QLineEdit>(window, "txtDirLocation")->text(), QString("/out/site"));
  auto* types = Find<QComboBox>(window, "cmbConvertType");
  QCOMPARE(types->count(), 4);
  QCOMPARE(types->itemText(1), QString("Mine"));
  QCOMPARE(types->currentIndex(), 0);

  // Moved by the user, then closed: the new place is written in twips.
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // At 96 dpi this is 40,30 in pixels, which times 15 gives back the 600 and 450 twips expected in
  // the file.
  window.move(screen + QPoint(TwipsToPixels(600, dpi), TwipsToPixels(450, dpi)));
  window.close();
  QVERIFY(!window.isVisible());
  const std::string written = ReadBytes(settingsPath);
  QVERIFY2(written.find("Top=450\r\nLeft=600\r\n") != std::string::npos, written.c_str());
}

// A place saved on a larger monitor (here 12500 by 9000 twips, on a screen
// of some 800 by 600 pixels) is moved back so the whole window is on it.
void FrmMainTest::aPlaceOffTheScreenIsMovedBackOnIt() {
  TempDir folder;
  WriteBytes(folder.path() / "Marlgate.INI",
             ";Marlgate Version 2.00\r\n;\r\n[SYSTEM]\r\nTop=9000\r\nLeft=12500\r\n");
  FakeDesktop fake;
  FrmMain window(fake.Make());
  window.state().programFolder = folder.path().string();
  SeedDefinitions(window.state());
  window.LoadWindowSettings();
  // The available area leaves out panels and docks, and frameGeometry includes the title bar, so
  // the window has to fit with its decoration.
  const QRect screen = window.screen()->availableGeometry();
  QVERIFY2(screen.contains(window.frameGeometry()),
           qPrintable(QStringLiteral("window at %1,%2 %3x%4 on a screen of %5x%6")
                          .arg(window.frameGeometry().x())
                          .arg(window.frameGeometry().y())
                          .arg(window.frameGeometry().width())
                          .arg(window.frameGeometry().height())
                          .arg(screen.width())
                          .arg(screen.height())));
  // The window is moved by no more than needed: it ends in the corner nearest to the saved place
  // and is not centred.
  QCOMPARE(window.frameGeometry().bottomRight(), screen.bottomRight());
}

void FrmMainTest::helpOpensThePageOnlyWhenItExists() {
  Harness h;
  h.Show();
  QTest::mouseClick(h.Get("cmdHelp"), Qt::LeftButton);
  // With no page there is silence: nothing opens, and neither an error nor a dialog comes.
  QVERIFY(h.fake.opened.isEmpty());
  QVERIFY(h.fake.errors.isEmpty());
  QVERIFY(QApplication::activeModalWidget() == nullptr);

  WriteBytes(h.folder.path() / "Marlgate.HTML", "<HTML></HTML>");
  QTest::mouseClick(h.Get("cmdHelp"), Qt::LeftButton);
  QCOMPARE(h.fake.opened, QStringList({QString::fromStdString(h.folder.File("Marlgate.HTML"))}));

  // Installed: the program in bin/, the page in share/marlgate/.
  h.fake.opened.clear();
  // The page written above still lies in the parent of bin, but the lookup goes to share/marlgate
  // beside bin. The path is compared as text, so it has to arrive without a "bin/.." in it.
  h.window->state().programFolder = h.folder.File("bin");
  std::filesystem::create_directories(h.folder.path() / "bin");
  std::filesystem::create_directories(h.folder.path() / "share" / "marlgate");
  WriteBytes(h.folder.path() / "share" / "marlgate" / "Marlgate.HTML", "<HTML></HTML>");
  QTest::mouseClick(h.Get("cmdHelp"), Qt::LeftButton);
  QCOMPARE(h.fake.opened,
           QStringList({QString::fromStdString(h.folder.File("share/marlgate/Marlgate.HTML"))}));
}

void FrmMainTest::aboutPlaysTheSoundAndBlocksTheWindow() {
  Harness h;
  h.Show();
  bool seen = false;
  // Set up before the click so that it runs once the event loop turns with the dialog open,
  // whether or not the click returns before the dialog is closed. Escape then ends the dialog.
  QTimer::singleShot(0, [&] {
    QWidget* about = QApplication::activeModalWidget();
    QVERIFY(about);
    QCOMPARE(about->objectName(), QString("frmAbout"));
    QCOMPARE(h.fake.informationSounds, 1);
    QVERIFY(about->isModal());
    seen = true;
    QTest::keyClick(about, Qt::Key_Escape);
  });
  QTest::mouseClick(h.Get("cmdAbout"), Qt::LeftButton);
  // Waits for the timer; without it the checks inside might never have run.
  QTRY_VERIFY(seen);
  QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void FrmMainTest::dialogsHaveTheirTitlesAndMatchAnyCase() {
  TempDir dir;
  // Three names match *.HTM* in different case. "e.shtml" must not: the pattern wants the dot
  // directly before "htm".
  for (const char* name : {"a.htm", "B.HTML", "c.Htm", "d.txt", "e.shtml"})
    WriteBytes(dir.path() / name, "");
  const auto files = MakeHtmlFileDialog(nullptr, QString::fromStdString(dir.path().string()));
  QCOMPARE(files->directory().absolutePath(), QString::fromStdString(dir.path().string()));
  QCOMPARE(files->windowTitle(), QString("Please select file"));
  QCOMPARE(files->nameFilters(), QStringList({"HTML File(*.HTM*)"}));
  QCOMPARE(files->fileMode(), QFileDialog::ExistingFile);
  files->setDirectory(QString::fromStdString(dir.path().string()));
  files->show();
  // "listView" is the object name Qt gives the file list inside its own dialog, so this needs Qt's
  // dialog and not one of the desktop.
  auto* shown = files->findChild<QListView*>("listView");
  QVERIFY(shown);
  // Qt's file model reads the folder in the background, so the rows turn up after a while.
  QTRY_COMPARE(shown->model()->rowCount(shown->rootIndex()), 3);
  QStringList names;
  for (int row = 0; row < 3; ++row)
    names << shown->model()->index(row, 0, shown->rootIndex()).data().toString();
  // Sorted here so that the test does not depend on the order the dialog uses.
  names.sort(Qt::CaseInsensitive);
  QCOMPARE(names, QStringList({"a.htm", "B.HTML", "c.Htm"}));

  const auto folders = MakeFolderDialog(nullptr, QString::fromStdString(dir.path().string()));
  QCOMPARE(folders->directory().absolutePath(), QString::fromStdString(dir.path().string()));
  QCOMPARE(folders->windowTitle(), QString("ﾌｫﾙﾀﾞを選択してください"));
  QCOMPARE(folders->fileMode(), QFileDialog::Directory);
  QVERIFY(folders->testOption(QFileDialog::ShowDirsOnly));
}

// Each dialog notes the folder it started in, and the seven calls give the seven entries compared
// at the end. The start is the place in the target's own box, else the folder chosen last, else
// home. A cancelled dialog moves nothing.
void FrmMainTest::dialogsOpenWhereTheUserWas() {
  Harness h;
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "pages");
  std::filesystem::create_directories(dir.path() / "site");
  WriteBytes(dir.path() / "pages" / "links.html", "");
  const QString pages = QString::fromStdString(dir.File("pages"));
  const QString site = QString::fromStdString(dir.File("site"));
  h.window->cmdBrowse_Click(0);  // nothing chosen yet: home
  h.fake.fileAnswer = pages + "/links.html";
  h.window->cmdBrowse_Click(0);  // home again; the box now holds the file
  h.fake.fileAnswer.clear();
  h.window->cmdBrowse_Click(0);  // the box's file's folder
  h.window->cmdBrowse_Click(1);  // an empty folder box: the file chosen last
  h.fake.folderAnswer = site;
  // The box is still empty when this dialog opens, so it starts in pages; its answer fills the box
  // for the next one.
  h.window->cmdBrowse_Click(1);
  h.window->cmdBrowse_Click(1);  // the folder in the box
  h.Show();
  h.MouseChoose(kAnyHtml);  // the folder chosen last
  const QString home = QDir::homePath();
  QCOMPARE(h.fake.startFolders, QStringList({home, home, pages, pages, pages, site, site}));
}

void FrmMainTest::selectorShowsItsToolTip() {
  Harness h;
  h.Show();
  h.MouseChoose(kExplorer);  // one entry: the rest of the list is empty
  auto* list = h.Get<QListWidget>("lstTopLevel");
  QWidget* area = list->viewport();
  const QPoint overEntry = list->visualItemRect(list->item(0)).center();
  // In the middle, four pixels above the lower edge, where the next line makes sure that no row
  // lies.
  const QPoint belowEntries(area->width() / 2, area->height() - 4);
  QVERIFY(!list->itemAt(belowEntries));
  // A row without a tooltip of its own must show that of the list, just as the empty area below
  // the rows does.
  for (const QPoint& at : {overEntry, belowEntries}) {
    QToolTip::hideText();
    // The event is sent directly, which spares the hover delay and does not depend on where the
    // real pointer is.
    QHelpEvent hover(QEvent::ToolTip, at, area->mapToGlobal(at));
    QApplication::sendEvent(area, &hover);
    QTRY_COMPARE(QToolTip::text(), QString("チェックされているツリーのデータを変換します"));
  }
  QToolTip::hideText();
}

// A long folder name takes no row for a scroll bar: four rows stay in
// view and the name is whole in its tooltip; the list keeps its sideways
// range.
void FrmMainTest::longFolderNamesKeepTheRowsAndShowWhole() {
  Harness h;
  h.Show();
  State& state = h.window->state();
  const std::string longName =
      "A folder whose name is far longer than the selector is wide, as browsers let it be";
  // The tree is filled by hand in the shape a reader leaves: a folder under "_top" with a key of
  // its own, then a link under that key. The lengths of the three names differ, so the link
  // addresses do too.
  ResetTree(state);
  for (const std::string& name : {longName, std::string("Tools"), std::string("Misc")}) {
    state.tree.Add(std::string("_top"), "_" + name, name);
    state.tree.Add("_" + name, "http://" + std::to_string(name.size()) + ".example/", "x");
  }
  // Ends the read as a reader would, which fills the selector. The root and three folders make the
  // four rows.
  FinishReading(state);
  h.Get("fraTopLevel")->setEnabled(true);  // as after a source was read
  auto* list = h.Get<QListWidget>("lstTopLevel");
  QCOMPARE(list->count(), 4);
  // The rows get their places when pending layout events have run.
  QApplication::processEvents();
  // A range above zero means that the long name can still be scrolled into view with the keys,
  // even without a bar.
  QTRY_VERIFY(list->horizontalScrollBar()->maximum() > 0);
  QVERIFY(!list->horizontalScrollBar()->isVisible() || list->horizontalScrollBar()->height() == 0);
  // Every row of the four in view, whole in height.
  for (int row = 0; row < 4; ++row) {
    // visualItemRect is relative to the viewport, so a row is whole when its top is not above 0
    // and its bottom not below the last pixel line.
    const QRect shown = list->visualItemRect(list->item(row));
    QVERIFY2(shown.top() >= 0 && shown.bottom() <= list->viewport()->rect().bottom(),
             qPrintable(QString::number(row)));
  }
  // Just the name that is cut gets its own tooltip. A short one leaves it empty, and the tooltip
  // of the list shows through.
  QCOMPARE(list->item(1)->toolTip(), QString::fromStdString(longName));
  QCOMPARE(list->item(2)->toolTip(), QString());  // "Tools": the list's own tooltip
}

void FrmMainTest::sourceListOpensBelowItsBox() {
  Harness h;
  h.Show();
  QTRY_VERIFY(h.Sources()->view()->isVisible());
  // The popup is a window of its own, so its place is in screen coordinates and the box is mapped
  // to them as well.
  const QRect open = h.Sources()->view()->window()->geometry();
  const QRect box(h.Sources()->mapToGlobal(QPoint()), h.Sources()->size());
  QVERIFY2(
      open.top() >= box.bottom(),
      qPrintable(QStringLiteral("list at %1, box ends at %2").arg(open.top()).arg(box.bottom())));
  QCOMPARE(open.left(), box.left());
}

// During a read the window is disabled, and a disabled label would usually be drawn grey. The test
// compares the drawn strip pixel by pixel with the same text in the ready window.
void FrmMainTest::statusLineStaysReadableWhileReading() {
  Harness h;
  h.Show();
  State& state = h.window->state();
  auto* status = h.Get<QLabel>("lblStatus");
  QString shownText;
  QImage whileReading;
  bool inputBlocked = false;
  auto shown = state.ui.statusChanged;
  state.ui.statusChanged = [&, shown](std::string_view text) {
    // Passed on first, so the picture below is taken with the new text in place. Just the first
    // text of the read is kept.
    shown(text);
    if (!state.busy || !whileReading.isNull()) return;
    shownText = status->text();
    whileReading = h.Get("picStatus")->grab().toImage();
    inputBlocked = !h.Get("cmbBrowser")->isEnabled() && !h.Get("cmdAbout")->isEnabled();
  };
  h.MouseChoose(kNavigator);
  QVERIFY(!whileReading.isNull());
  QVERIFY(inputBlocked);
  // The same text in the ready window looks the same.
  state.ui.statusChanged = shown;
  SetStatus(state, FromQt(shownText));
  QCOMPARE(h.Get("picStatus")->grab().toImage(), whileReading);
}

// A read that outlasts several repaints: the window builds the texts of only
// some links, yet every paint shows a link of this read (never what the line
// showed just before it), and the read ends at its last link, then at
// "Reading Complete.".
void FrmMainTest::statusLineFollowsALongReadAndEndsAtItsLastStatus() {
  Harness h;
  h.Show();
  TempDir dir;
  std::string page;
  constexpr int kLinks = 60;
  // Gives the titles t0 to t59 in this order, so the last link is known by name.
  for (int i = 0; i < kLinks; ++i)
    page +=
        "<A HREF=\"http://s.example/" + std::to_string(i) + "\">t" + std::to_string(i) + "</A>\n";
  WriteBytes(dir.path() / "page.html", page);
  h.fake.fileAnswer = QString::fromStdString(dir.File("page.html"));
  State& state = h.window->state();
  auto* status = h.Get<QLabel>("lblStatus");
  QStringList painted;
  std::vector<bool> answers;
  std::string lastReading;
  const auto itemRead = state.ui.itemRead;
  // itemRead is asked for each link whether the window wants its text built now. The answer is
  // recorded and handed on unchanged.
  state.ui.itemRead = [&, itemRead] { return answers.emplace_back(itemRead()); };
  const auto yield = state.ui.yield;
  state.ui.yield = [&, yield] {
    // The label is read after the real yield, since the events handled there may repaint the line.
    yield();
    painted << status->text();
    // Sixty links at 2 ms or more take at least 120 ms, long enough for several repaints on a fast
    // machine too.
    QTest::qSleep(2);  // the next link takes a while
  };
  const auto shown = state.ui.statusChanged;
  state.ui.statusChanged = [&, shown](std::string_view text) {
    if (text.starts_with(kStatusReadingItem)) lastReading = text;
    shown(text);
  };
  SetStatus(state, "shown just before the read");
  h.MouseChoose(kAnyHtml);
  QCOMPARE(h.Reads(), 1);
  QCOMPARE(answers.size(), std::size_t(kLinks));
  // The first link has to be shown, or the line would keep the text from before the read until the
  // next repaint.
  QVERIFY(answers.front());
  // Some links shown and some skipped: with all true the saving would be gone, with just the first
  // true the line would stand still.
  QVERIFY(std::count(answers.begin(), answers.end(), true) > 1);
  QVERIFY(std::count(answers.begin(), answers.end(), false) > 0);
  QCOMPARE(painted.size(), kLinks);
  for (const QString& text : painted)
    QVERIFY2(text.startsWith("[Reading Bookmark] t"), qPrintable(text));
  // This is t59. Its text has to come out even when the window had declined that link.
  QCOMPARE(lastReading, "[Reading Bookmark] t" + std::to_string(kLinks - 1));
  QCOMPARE(status->text(), QString("Reading Complete."));
  QCOMPARE(state.status, std::string("Reading Complete."));
}

// The window builds the texts of few links of a quick read; one that fails
// after its first piece still shows the last link it read, as a read without
// a window leaves it, when its error box comes and after.
void FrmMainTest::aReadFailingHalfWayLeavesItsLastLinkOnTheStatusLine() {
  Harness h;
  h.Show();
  TempDir dir;
  std::string text = "<DL><p>\n";
  // The text fills at least three pieces, so the read has something left to fail on after the
  // first.
  for (int i = 0; text.size() < 3 * kFileReadPiece; ++i)
    text += "    <DT><A HREF=\"http://host/" + std::to_string(i) + "\">link " + std::to_string(i) +
            "</A>\n";
  WriteBytes(dir.path() / "bookmarks.html", text + "</DL><p>\n");
  h.fake.fileAnswer = QString::fromStdString(dir.File("bookmarks.html"));
  // lseek with 0 from the current place tells the position without moving it. The hook gives true
  // while the position is below one piece: the first piece, at position 0, is read, and the next
  // attempt fails.
  readFaultForTesting = [](int fd) { return ::lseek(fd, 0, SEEK_CUR) < off_t{kFileReadPiece}; };
  // The hook is global. Left set, it would break the reads of later tests, and a failed check
  // returns early, so a guard clears it.
  const auto noFault = qScopeGuard([] { readFaultForTesting = nullptr; });
  // A state without a window goes through the same file under the same fault. Its last status is
  // the measure for the window, which avoids working out which link ends the first piece.
  State headless;
  ReadNavigatorFile(headless, dir.File("bookmarks.html"));
  QVERIFY(headless.status.starts_with("[Reading Bookmark] link "));

  State& state = h.window->state();
  auto* status = h.Get<QLabel>("lblStatus");
  int declined = 0;
  QString atTheBox;
  const auto itemRead = state.ui.itemRead;
  state.ui.itemRead = [&, itemRead] {
    const bool shown = itemRead();
    // Adds one for each link whose text the window did not want.
    declined += !shown;
    return shown;
  };
  const auto errorBox = state.ui.errorBox;
  state.ui.errorBox = [&, errorBox](std::string_view message) {
    errorBox(message);
    // Read after the box was passed on, so it is what the user would see in the status line next
    // to the error.
    atTheBox = status->text();
  };
  h.MouseChoose(kExport);
  QCOMPARE(h.fake.errors.size(), 1);
  // With no link declined the status would be right by itself and the test would show nothing.
  QVERIFY(declined > 0);
  QCOMPARE(state.status, headless.status);
  QCOMPARE(atTheBox, QString::fromStdString(headless.status));
  QCOMPARE(status->text(), QString::fromStdString(headless.status));
}

// About opens without running a loop that holds up its caller, so the target goes on beneath it.
// The test clicks it from the target's first yield and finds both: the target finished and the
// dialog still open.
void FrmMainTest::aboutWhileATargetRunsDoesNotPauseIt() {
  Harness h;
  TempDir out;
  h.fake.folderAnswer = QString::fromStdString(out.path().string());
  h.window->cmdBrowse_Click(1);
  h.Show();
  h.ReadNavigator();
  h.Get<QRadioButton>("optConvertTo2")->setChecked(true);
  State& state = h.window->state();
  // Should About hold the target up, it is closed after a while, so the
  // test ends all the same.
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  bool opened = false;
  auto yield = state.ui.yield;
  state.ui.yield = [&, yield] {
    if (!opened) {
      // Set before the click: handling the click can run events, and a second yield must not open
      // another dialog.
      opened = true;
      giveUp.start(1000);
      QTest::mouseClick(h.Get("cmdAbout"), Qt::LeftButton);
    }
    yield();
  };
  h.window->cmdPickUp_Click();
  QVERIFY(opened);
  QCOMPARE(h.Get<QLabel>("lblStatus")->text(), QString("Converting to Directory Complete."));
  // The target ran to its end while About was open, and About still is.
  QWidget* about = QApplication::activeModalWidget();
  // Had About held up the target, the timer would have closed it and no modal window would be left
  // here.
  QVERIFY(about);
  QCOMPARE(about->objectName(), QString("frmAbout"));
  // Stopped so that the timer cannot close the dialog in place of the Escape below.
  giveUp.stop();
  QTest::keyClick(about, Qt::Key_Escape);
  QTRY_VERIFY(!QApplication::activeModalWidget());
}

void FrmMainTest::enterPressesTheFocusedButton_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("option");  // selected first, so the button is enabled
  QTest::addColumn<int>("key");
  // Seven buttons with two keys each make 14 rows. Qt tells the main Return key from Enter on the
  // keypad, and a button has to answer to both.
  for (const auto& [button, option] :
       std::initializer_list<std::pair<const char*, int>>{{"cmdToggleTopLevel", 0},
                                                          {"cmdBrowse0", 1},
                                                          {"cmdBrowse1", 2},
                                                          {"cmdPickUp", 0},
                                                          {"cmdHelp", 0},
                                                          {"cmdAbout", 0},
                                                          {"cmdExit", 0}}) {
    QTest::addRow("%s, Return", button) << button << option << int(Qt::Key_Return);
    QTest::addRow("%s, Enter", button) << button << option << int(Qt::Key_Enter);
  }
}

void FrmMainTest::enterPressesTheFocusedButton() {
  QFETCH(QString, button);
  QFETCH(int, option);
  QFETCH(int, key);
  Harness h;
  h.fake.answerYes = false;  // e&Xit asks; the window stays
  h.Show();
  h.ReadNavigator();
  // Selects the target that enables the button: a Browse button works just with its own option,
  // and a disabled button takes no focus.
  h.Get<QRadioButton>(QStringLiteral("optConvertTo%1").arg(option).toLatin1())->setChecked(true);
  auto* pressed = h.Get<QPushButton>(button.toLatin1());
  QSignalSpy clicks(pressed, &QPushButton::clicked);
  pressed->setFocus();
  QVERIFY(pressed->hasFocus());
  QTest::keyClick(pressed, Qt::Key(key));
  // Exactly one: the key must not also reach a default button or a shortcut that presses it again.
  QCOMPARE(clicks.count(), 1);
  // About leaves a modal window open, which would block the input of the next test.
  if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
}

// Alt+P goes to "&Picking from...", which has the key first; Ctrl+Return
// presses Pick Up wherever the focus is, and only while Pick Up can be pressed.
void FrmMainTest::ctrlReturnPressesPickUpFromAnywhere() {
  Harness h;
  h.Show();
  auto* pickUp = h.Get<QPushButton>("cmdPickUp");
  QSignalSpy clicks(pickUp, &QPushButton::clicked);
  // The list is open after the first activation and would take the key for itself.
  h.Sources()->hidePopup();
  QTest::keyClick(h.Sources(), Qt::Key_Return, Qt::ControlModifier);
  QCOMPARE(clicks.count(), 0);  // nothing read yet: Pick Up is disabled
  h.ReadNavigator();
  for (const char* where :
       {"cmbBrowser", "lstTopLevel", "cmbConvertType", "optConvertTo0", "cmdHelp", "cmdExit"}) {
    // The places include Exit and Help, which answer to a plain Return. With Ctrl the key belongs
    // to Pick Up, so Exit asks no question here.
    QWidget* control = h.Get(where);
    control->setFocus();
    QVERIFY2(control->hasFocus(), where);
    // Focus on the source list drops it down again, and the open popup would swallow the shortcut.
    h.Sources()->hidePopup();
    QTest::keyClick(control, Qt::Key_Return, Qt::ControlModifier);
  }
  // One press for each of the six places; the try before the read added none.
  QCOMPARE(clicks.count(), 6);
  QCOMPARE(h.Get<QLabel>("lblStatus")->text(), QString("Converting to ClipBoard Complete."));
}

void FrmMainTest::selectorShowsWhereTheFocusIs() {
  Harness h;
  h.Show();
  h.ReadNavigator();
  auto* list = h.Get<QListWidget>("lstTopLevel");
  list->setFocus(Qt::TabFocusReason);
  QVERIFY(list->hasFocus());
  // The current row carries the focus mark; nothing is selected by it.
  QCOMPARE(list->currentRow(), 0);
  QVERIFY(list->selectedItems().isEmpty());
  // Two pictures of the same list, with and without the focus. They have to differ, or a keyboard
  // user could not tell where the focus is.
  const QImage focused = list->grab().toImage();
  list->clearFocus();
  QVERIFY(list->grab().toImage() != focused);
  // Space ticks the current row, the arrows move it.
  list->setFocus();
  // From row 0 the arrow goes to row 1, so Space takes the tick off Tools and leaves the other
  // two.
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Space);
  QCOMPARE(h.TopLevelEntries(), QStringList({"[x] \\", "[ ] Tools", "[x] 日本語のフォルダ"}));
}

void FrmMainTest::selectorShowsFolderNamesDecoded() {
  Harness h;
  // Firefox's own export writes "&" in a folder name as "&amp;".
  h.window->state().navigatorBookmarkPath = Fixture("browsers/firefox/bookmarks.html");
  h.Show();
  h.ReadNavigator();
  const QStringList entries = h.TopLevelEntries();
  QVERIFY2(entries.contains("[x] Reise & Küche"), qPrintable(entries.join(", ")));
  // Only the display: the selector's texts and the page names stay as written.
  const auto& selector = h.window->state().selector;
  // The state keeps "Reise &amp; Küche" while the row above shows the plain "&". Code that
  // compares or writes names has to use the state's text, not that of the list.
  QVERIFY(std::any_of(selector.begin(), selector.end(),
                      [](const SelectorEntry& e) { return e.text == "Reise &amp; Küche"; }));
}

// Each string is a control's object name, a bar and the expected tooltip. textsInBothLanguages
// builds the same strings from the window and compares the two lists whole.
void FrmMainTest::textsInBothLanguages_data() {
  // Tooltips of the main window by control, then the folder dialog's title.
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QStringList>("texts");
  QTest::newRow("ja_JP") << "ja_JP"
                         << QStringList{
                                "cmbBrowser|Bookmarkデータを取得先を選択します",
                                "cmdToggleTopLevel|チェックを反転させます",
                                "lstTopLevel|チェックされているツリーのデータを変換します",
                                "cmbConvertType|HTMLへの変換形式を指定します",
                                "optConvertTo0|変換結果をClipBoardにコピーします",
                                "optConvertTo1|変換結果を指定したHTMLファイルにコピーします",
                                "optConvertTo2|変換結果を指定したフォルダに展開します",
                                "cmdBrowse0|変更先のファイルを指定します",
                                "cmdBrowse1|展開先のフォルダを指定します",
                                "cmdPickUp|コンバートを開始します (Ctrl+Return)",
                                "cmdHelp|ヘルプHTMLファイルを表示します",
                                "cmdAbout|Version情報を表示します",
                                "cmdExit|Marlgateを終了します",
                                "folder dialog|ﾌｫﾙﾀﾞを選択してください"};
  QTest::newRow("en_US") << "en_US"
                         << QStringList{
                                "cmbBrowser|Chooses where the bookmarks are read from",
                                "cmdToggleTopLevel|Inverts every tick",
                                "lstTopLevel|The ticked folders of the tree are converted",
                                "cmbConvertType|Chooses how the bookmarks are written as HTML",
                                "optConvertTo0|Copies the result to the clipboard",
                                "optConvertTo1|Writes the result into the chosen HTML file",
                                "optConvertTo2|Writes the result as pages into the chosen folder",
                                "cmdBrowse0|Chooses the file to write into",
                                "cmdBrowse1|Chooses the folder to write the pages into",
                                "cmdPickUp|Starts the conversion (Ctrl+Return)",
                                "cmdHelp|Shows the help page",
                                "cmdAbout|Shows the version information",
                                "cmdExit|Quits Marlgate",
                                "folder dialog|Please select a folder"};
}

void FrmMainTest::textsInBothLanguages() {
  QFETCH(QString, locale);
  QFETCH(QStringList, texts);
  // Set before the window is built, so its tooltips are made in this language.
  UseLanguageOf(QLocale(locale));
  // The language is global and the tables of other tests expect Japanese, so it goes back even
  // when a check fails.
  const auto japaneseAgain = qScopeGuard([] { UseLanguageOf(QLocale(QLocale::Japanese)); });
  Harness h;
  QStringList shown;
  for (const QString& row : texts) {
    const QString name = row.section('|', 0, 0);
    // The folder dialog is no control of the window, so its title is taken from a new dialog that
    // is never shown.
    shown << name + '|' +
                 (name == "folder dialog" ? MakeFolderDialog(nullptr, QString())->windowTitle()
                                          : h.Get(name.toLatin1())->toolTip());
  }
  QCOMPARE(shown, texts);
  // The captions are English in every language.
  QCOMPARE(h.Get<QPushButton>("cmdPickUp")->text(), QString("&Pick Up"));
}

void FrmMainTest::textsHaveRoomAtTheDescribedSize_data() {
  QTest::addColumn<QString>("locale");
  QTest::newRow("en_US") << "en_US";
  QTest::newRow("ja_JP") << "ja_JP";
}

// At the described places and fonts: a frame's caption clears the controls
// below it, every control of a frame is inside the frame's border, and each
// entry of a closed drop-down list is shown whole.
void FrmMainTest::textsHaveRoomAtTheDescribedSize() {
  QFETCH(QString, locale);
  UseLanguageOf(QLocale(locale));
  const auto japaneseAgain = qScopeGuard([] { UseLanguageOf(QLocale(QLocale::Japanese)); });
  Harness h;
  h.Show();
  h.ReadNavigator();
  QStringList faults;
  for (const char* name : {"fraTopLevel", "fraOption"}) {
    auto* frame = h.Get<QGroupBox>(name);
    const QRect caption = CaptionPlace(*frame);
    // Measured by the height of the font from the top of the label, so a flat label rectangle of
    // some style cannot hide an overlap.
    const int captionBottom = caption.top() + frame->fontMetrics().height();
    for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // A child hidden on purpose takes no room. The question is put relative to the frame, so it
      // does not depend on the window being on screen.
      if (!child->isVisibleTo(frame)) continue;
      const QRect place = child->geometry();
      // Touching counts as a fault: with the caption ending at 17, a control has to start at 18 or
      // lower.
      if (place.top() <= captionBottom)
        faults << QStringLiteral("%1 at %2 touches the caption of %3, which ends at %4")
                      .arg(child->objectName(), Describe(place), name)
                      .arg(captionBottom);
      // The child's geometry and the contents rectangle are both in the frame's coordinates, so
      // they compare directly.
      if (!frame->contentsRect().contains(place))
        faults << QStringLiteral("%1 at %2 is not inside the border of %3 (%4)")
                      .arg(child->objectName(), Describe(place), name,
                           Describe(frame->contentsRect()));
    }
  }
  for (const char* name : {"cmbBrowser", "cmbConvertType"}) {
    auto* box = h.Get<QComboBox>(name);
    const int chosen = box->currentIndex();
    for (int i = 0; i < box->count(); ++i) {
      // Makes each entry the chosen one, as the room is measured on the closed box with that text.
      // The index is put back after the loop.
      box->setCurrentIndex(i);
      // The label is drawn a pixel inside the field on either side.
      const int room = ClosedTextPlace(*box).width() - 2;
      // The advance is the width of the text in the box's own font. With a field of 100 pixels, 98
      // are left for it.
      const int needed = box->fontMetrics().horizontalAdvance(box->itemText(i));
      if (needed > room)
        faults << QStringLiteral("\"%1\" needs %2 px in %3, which has %4")
                      .arg(box->itemText(i))
                      .arg(needed)
                      .arg(name)
                      .arg(room);
    }
    box->setCurrentIndex(chosen);
  }
  QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

void FrmMainTest::coreErrorsAreReportedAndTheWindowRuns_data() {
  // Where the core throws: "read" while a source is read, "target" while
  // the directory target works; what it throws: "memory" or "error".
  QTest::addColumn<QString>("where");
  QTest::addColumn<QString>("what");
  QTest::addColumn<QString>("error");
  // The expected texts start with the title of the box, as the fake desktop records it.
  const QString memory =
      "Marlgate|There is not enough memory to finish this. No file was left half-written.";
  const QString error =
      "Marlgate|This could not be finished (broken table). No file was left half-written.";
  QTest::newRow("read, out of memory") << "read"
                                       << "memory" << memory;
  QTest::newRow("read, error") << "read"
                               << "error" << error;
  QTest::newRow("target, out of memory") << "target"
                                         << "memory" << memory;
  QTest::newRow("target, error") << "target"
                                 << "error" << error;
}

void FrmMainTest::coreErrorsAreReportedAndTheWindowRuns() {
  QFETCH(QString, where);
  QFETCH(QString, what);
  QFETCH(QString, error);
  Harness h;
  TempDir out;
  // index.html is a page the directory target would rewrite, with old text between the markers, so
  // any write before the failure would show.
  const std::string page =
      "<HTML>mine\r\n<!--Marlgate Link Area [START]-->\r\nold\r\n"
      "<!--Marlgate Link Area [END]-->\r\n</HTML>\r\n";
  WriteBytes(out.path() / "index.html", page);
  h.fake.folderAnswer = QString::fromStdString(out.path().string());
  h.window->cmdBrowse_Click(1);
  h.Show();
  State& state = h.window->state();
  // A target needs a tree, so the source is read before the failing callback is put in. For "read"
  // the failure has to meet the first read.
  if (where == "target") {
    h.ReadNavigator();
    h.Get<QRadioButton>("optConvertTo2")->setChecked(true);
  }
  const int sounds = h.fake.informationSounds;
  // The core fails at its first progress text ("[Reading Bookmark] …",
  // "[Loading Comment] …"), as a failed allocation deep inside would.
  const auto shown = state.ui.statusChanged;
  // Progress texts start with a bracket. Others are passed on, so the window can still show its
  // own messages after the error.
  state.ui.statusChanged = [what, shown](std::string_view text) {
    if (text.rfind('[', 0) == 0) {
      if (what == "memory") throw std::bad_alloc();
      throw std::runtime_error("broken table");
    }
    shown(text);
  };
  if (where == "read") {
    // The index alone starts no read, so the handler is called after it.
    h.Sources()->setCurrentIndex(kNavigator);
    h.window->cmbBrowser_Click();
  } else {
    h.window->cmdPickUp_Click();
  }
  // One message, not one from each layer the exception passes through.
  QCOMPARE(h.fake.errors, QStringList{error});
  // Nothing is left half-done: no tree from a half read, no page touched,
  // every control back as after a normal end.
  QCOMPARE(ReadBytes(out.path() / "index.html"), page);
  // Counts the files in the folder. The one is index.html, so no new page and no temporary file
  // was left behind.
  QCOMPARE(std::distance(std::filesystem::directory_iterator(out.path()), {}), 1);
  QVERIFY(h.window->isVisible());
  QVERIFY(h.window->isEnabled());
  QVERIFY(!state.busy);
  QCOMPARE(h.window->windowTitle(), QString("Marlgate"));
  for (const char* name : {"cmbBrowser", "fraTopLevel", "fraOption", "cmdPickUp", "cmdExit"})
    QVERIFY2(h.Enabled(name), name);
  // Text built up before the failure must not be left to turn up in the next result.
  QVERIFY(state.output.empty());
  if (where == "read") {
    QCOMPARE(state.tree.Count(), std::size_t(0));
    QVERIFY(h.TopLevelEntries().isEmpty());
  } else {
    // A failed target still plays its one closing sound, but its line must not claim completion.
    QCOMPARE(h.fake.informationSounds, sounds + 1);
    QVERIFY(h.Get<QLabel>("lblStatus")->text() != "Converting to Directory Complete.");
  }

  // The window goes on working.
  state.ui.statusChanged = shown;
  h.fake.errors.clear();
  if (where == "read") {
    h.window->cmbBrowser_Click();
    QCOMPARE(h.TopLevelEntries().size(), 3);
  } else {
    h.window->cmdPickUp_Click();
    QCOMPARE(h.Get<QLabel>("lblStatus")->text(), QString("Converting to Directory Complete."));
  }
  QVERIFY2(h.fake.errors.isEmpty(), qPrintable(h.fake.errors.join('\n')));
}

// Makes the QApplication and runs the tests. The moc output is included below because the class
// with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(FrmMainTest)
#include "frm_main_test.moc"
