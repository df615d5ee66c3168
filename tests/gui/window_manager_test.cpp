// The main window under a real window manager (see under_window_manager.sh):
// keys and clicks sent through the X server with xdotool, the source list's
// popup grabbing the pointer, error boxes taking and handing back the
// activation. What the offscreen platform cannot show: a choice in the open
// source list, Tab out of it, where the focus lands after an error box, and
// a saved place off the screen.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>

#include "convert/definitions.h"
#include "gui/desktop.h"
#include "gui/frm_main.h"
#include "gui_test_support.h"
#include "support/test_support.h"
#include "window_harness.h"

using namespace marlgate;
using namespace marlgate::test;

namespace {

constexpr int kNavigator = 0, kExplorer = 1, kAnyHtml = 2, kFirefox = 3;

// xdotool with its arguments; the events go through the X server to
// whichever window the window manager gave the focus.
void Xdo(const QStringList& arguments) {
  QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

// The direct children of an X window, as "WIDTHxHEIGHT+X+Y" by window id,
// and its parent.
struct XChildren {
  QString parent;
  QList<std::pair<QString, QRect>> children;
};

XChildren ChildrenOf(const QString& window) {
  QProcess info;
  info.start(QStringLiteral("xwininfo"), {"-children", "-id", window});
  info.waitForFinished();
  const QString text = QString::fromLocal8Bit(info.readAllStandardOutput());
  XChildren found;
  const QRegularExpression parent(QStringLiteral("Parent window id: (0x[0-9a-f]+)"));
  found.parent = parent.match(text).captured(1);
  const QRegularExpression child(
      QStringLiteral("^\\s+(0x[0-9a-f]+) .*\\s(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)\\s"),
      QRegularExpression::MultilineOption);
  for (auto it = child.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    found.children.push_back({m.captured(1), QRect(m.captured(4).toInt(), m.captured(5).toInt(),
                                                   m.captured(2).toInt(), m.captured(3).toInt())});
  }
  return found;
}

// The room openbox gives the title in the frame of `window`: its title
// label, the one child inside the title bar neither square (the icon and
// the buttons) nor a thin edge. -1 when there is none.
int TitleLabelWidth(const QWidget& window) {
  const QString id = QStringLiteral("0x%1").arg(window.winId(), 0, 16);
  for (const auto& [bar, barPlace] : ChildrenOf(ChildrenOf(id).parent).children) {
    for (const auto& [part, place] : ChildrenOf(bar).children) {
      (void)part;
      if (place.width() != place.height() && place.width() > 4 && place.height() > 4 &&
          QRect(QPoint(), barPlace.size()).contains(place))
        return place.width();
    }
  }
  return -1;
}

void ClickAt(const QPoint& global) {
  Xdo({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
  Xdo({"click", "1"});
}

struct Harness : WindowHarness {
  int reads = 0;

  explicit Harness(bool realBoxes = false)
      : WindowHarness([realBoxes](Desktop& desktop) {
          if (realBoxes) desktop.errorBox = SystemDesktop().errorBox;
        }) {
    State& state = window->state();
    state.navigatorBookmarkPath = Fixture("gui/bookmark.htm");
    state.favoritesPath = folder.path().string();
    AddSources({{"Netscape Navigator", SourceKind::Navigator, {}},
                {"Microsoft Internet Explorer", SourceKind::Favorites, {}},
                {"any HTML File", SourceKind::AnyHtmlFile, {}},
                {"Firefox — default-esr", SourceKind::FirefoxProfile,
                 Fixture("browsers/firefox/quit/places.sqlite")}});
  }
  void CountReads() {
    auto shown = window->state().ui.statusChanged;
    window->state().ui.statusChanged = [this, shown](std::string_view text) {
      if (text == "Reading Complete.") ++reads;
      shown(text);
    };
  }
  template <typename T = QWidget>
  T* Get(const char* name) const {
    return Find<T>(*window, name);
  }
  QComboBox* Sources() const { return Get<QComboBox>("cmbBrowser"); }
  bool Open() const { return Sources()->view()->isVisible(); }
  void Show() {
    window->LoadWindowSettings();
    CountReads();
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
  }
  // Opens the list with a click on its box, then clicks entry `row`.
  void ClickEntry(int row) {
    if (!Open()) {
      ClickAt(Sources()->mapToGlobal(Sources()->rect().center()));
      QTRY_VERIFY(Open());
    }
    QAbstractItemView* view = Sources()->view();
    const QRect entry = view->visualRect(view->model()->index(row, 0));
    ClickAt(view->viewport()->mapToGlobal(entry.center()));
    QTRY_VERIFY(!Open());
  }
};

}  // namespace

class WindowManagerTest : public QObject {
  Q_OBJECT

 private slots:
  void aClickInTheSourceListReadsWhatItShows();
  void tabLeavesTheOpenSourceList();
  void theFocusGoesBackToPickUpAfterAnErrorBox();
  void aPlaceOffTheScreenIsMovedBackOnIt();
  void theFixedWindowOffersNoMaximize();
  void messageBoxesShowTheirWholeTitle_data();
  void messageBoxesShowTheirWholeTitle();
};

// Escape, an arrow, then a click: the click reads the entry it clicks, and
// a list closed any other way shows the entry last read.
void WindowManagerTest::aClickInTheSourceListReadsWhatItShows() {
  Harness h;
  h.Show();
  QTRY_VERIFY(h.Open());
  Xdo({"key", "Escape"});
  QTRY_VERIFY(!h.Open());
  h.ClickEntry(kExplorer);
  QTRY_COMPARE(h.reads, 1);
  QCOMPARE(h.Sources()->currentIndex(), kExplorer);

  ClickAt(h.Sources()->mapToGlobal(h.Sources()->rect().center()));
  QTRY_VERIFY(h.Open());
  Xdo({"key", "Down"});
  h.ClickEntry(kFirefox);
  QTRY_COMPARE(h.reads, 2);
  QCOMPARE(h.Sources()->currentIndex(), kFirefox);
  QCOMPARE(h.window->state().selector.size(), std::size_t(7));

  ClickAt(h.Sources()->mapToGlobal(h.Sources()->rect().center()));
  QTRY_VERIFY(h.Open());
  Xdo({"key", "Up"});
  Xdo({"key", "Up"});
  Xdo({"key", "Escape"});
  QTRY_VERIFY(!h.Open());
  QTest::qWait(100);
  QCOMPARE(h.reads, 2);
  QCOMPARE(h.Sources()->currentIndex(), kFirefox);

  // Enter reads the highlighted entry, once.
  ClickAt(h.Sources()->mapToGlobal(h.Sources()->rect().center()));
  QTRY_VERIFY(h.Open());
  Xdo({"key", "Up"});
  Xdo({"key", "Up"});
  Xdo({"key", "Return"});
  QTRY_COMPARE(h.reads, 3);
  QTest::qWait(100);
  QCOMPARE(h.reads, 3);
  QCOMPARE(h.Sources()->currentIndex(), kExplorer);
}

// Tab and Shift+Tab leave the open list as they leave any other control.
void WindowManagerTest::tabLeavesTheOpenSourceList() {
  Harness h;
  h.Show();
  QTRY_VERIFY(h.Open());
  Xdo({"key", "Tab"});
  QTRY_VERIFY(!h.Open());
  // The frames and Pick Up wait for a source: Help is next.
  QTRY_COMPARE(QApplication::focusWidget(), h.Get("cmdHelp"));
  Xdo({"key", "shift+Tab"});
  // The box takes the focus and opens its list, which may hold the focus by
  // the time it is looked at: either is the source list.
  QTRY_VERIFY(QApplication::focusWidget() == h.Sources() ||
              QApplication::focusWidget() == h.Sources()->view());
  QTRY_VERIFY(h.Open());
  Xdo({"key", "shift+Tab"});
  QTRY_VERIFY(!h.Open());
  QTRY_COMPARE(QApplication::focusWidget(), h.Get("cmdExit"));
  QCOMPARE(h.reads, 0);
  QCOMPARE(h.Sources()->currentIndex(), -1);
}

// After the error box of a Pick Up the focus is on Pick Up again, so the
// next Enter runs the target once more instead of opening the help page.
void WindowManagerTest::theFocusGoesBackToPickUpAfterAnErrorBox() {
  Harness h(true);
  WriteBytes(h.folder.path() / "Marlgate.HTML", "<p>help</p>");
  h.Show();
  QTRY_VERIFY(h.Open());
  h.ClickEntry(kNavigator);
  QTRY_COMPARE(h.reads, 1);
  // Convert to HTML File with no file chosen: "File not Exist".
  h.Get<QRadioButton>("optConvertTo1")->setChecked(true);
  auto* pickUp = h.Get<QPushButton>("cmdPickUp");
  pickUp->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), pickUp);

  // Each box, once it has the focus, is closed with Enter as a user would.
  QStringList boxes;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isActiveWindow() || box->property("closing").toBool()) return;
    box->setProperty("closing", true);
    boxes << box->text();
    Xdo({"key", "Return"});
  });
  closer.start(100);
  for (int press = 1; press <= 2; ++press) {
    Xdo({"key", "Return"});
    QTRY_COMPARE(boxes.size(), press);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QTRY_VERIFY(h.window->isActiveWindow());
    QTRY_COMPARE(QApplication::focusWidget(), pickUp);
  }
  closer.stop();
  QCOMPARE(boxes, QStringList({"File not Exist", "File not Exist"}));
  QVERIFY2(h.fake.opened.isEmpty(), qPrintable(h.fake.opened.join(", ")));
}

// A place saved on a larger monitor: 12500 by 9000 twips on 800 by 600
// pixels would leave a corner of the window on the screen.
void WindowManagerTest::aPlaceOffTheScreenIsMovedBackOnIt() {
  Harness h;
  WriteBytes(h.folder.path() / "Marlgate.INI",
             ";Marlgate Version 2.00\r\n;\r\n[SYSTEM]\r\nTop=9000\r\nLeft=12500\r\n");
  h.Show();
  const QRect screen = h.window->screen()->availableGeometry();
  QTRY_VERIFY2(screen.contains(h.window->frameGeometry()),
               qPrintable(QStringLiteral("window at %1,%2 %3x%4")
                              .arg(h.window->frameGeometry().x())
                              .arg(h.window->frameGeometry().y())
                              .arg(h.window->frameGeometry().width())
                              .arg(h.window->frameGeometry().height())));
}

// The window manager takes the window for fixed: no maximize, no resize.
// (Openbox still draws its maximize button, disabled, beside the minimize
// button, which no window can give up.)
void WindowManagerTest::theFixedWindowOffersNoMaximize() {
  Harness h;
  h.Show();
  QProcess property;
  property.start(QStringLiteral("xprop"),
                 {"-id", QString::number(h.window->winId()), "_NET_WM_ALLOWED_ACTIONS"});
  QVERIFY(property.waitForFinished());
  const QString actions = QString::fromLatin1(property.readAllStandardOutput());
  QVERIFY2(actions.contains("_NET_WM_ACTION_CLOSE"), qPrintable(actions));
  for (const char* offered : {"MAXIMIZE", "_NET_WM_ACTION_RESIZE"})
    QVERIFY2(!actions.contains(offered), qPrintable(actions));
}

void WindowManagerTest::messageBoxesShowTheirWholeTitle_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("text");
  QTest::newRow("error") << "error"
                         << "Marlgate"
                         << "File not Exist";
  QTest::newRow("question") << "question"
                            << "Quit"
                            << "Sure?";
  QTest::newRow("information") << "information"
                               << "Marlgate"
                               << "OK";
}

// A box with a short text is still wide enough for its title beside the
// window manager's icon and buttons ("File not Exist" had "M...te").
void WindowManagerTest::messageBoxesShowTheirWholeTitle() {
  QFETCH(QString, kind);
  QFETCH(QString, title);
  QFETCH(QString, text);
  Harness h;
  h.Show();
  QTRY_VERIFY(h.Open());
  Xdo({"key", "Escape"});
  QTRY_VERIFY(!h.Open());
  // Openbox's own title font, as its default configuration names it.
  const int whole = QFontMetrics(QFont("sans", 8, QFont::Bold)).horizontalAdvance(title);
  int shown = -1, looks = 0;
  QTimer looker;
  QObject::connect(&looker, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isActiveWindow()) return;
    // A few looks later the window manager has framed the box.
    if (++looks < 3) return;
    shown = TitleLabelWidth(*box);
    box->done(0);
  });
  looker.start(100);
  const Desktop desktop = SystemDesktop();
  if (kind == "error") desktop.errorBox(h.window.get(), text, title);
  if (kind == "question") desktop.askYesNo(h.window.get(), text, title);
  if (kind == "information") desktop.informationBox(h.window.get(), text, title);
  looker.stop();
  QVERIFY2(shown >= whole,
           qPrintable(QStringLiteral("the title takes %1 px, the title bar has %2 for it")
                          .arg(whole)
                          .arg(shown)));
}

QTEST_MAIN(WindowManagerTest)
#include "window_manager_test.moc"
