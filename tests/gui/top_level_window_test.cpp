// Going into a folder of the top-level selector with the mouse and back up,
// in the real window (offscreen): the rows, the frame's caption, the ticks,
// and a directory of the chosen folder's pages that keeps a note.
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "convert/definitions.h"
#include "gui/frm_main.h"
#include "gui_test_support.h"
#include "support/test_support.h"
#include "window_harness.h"

using namespace marlgate;
using namespace marlgate::test;

namespace {

// Starts each test with a single Chromium source and a shown, active window. Activation is awaited
// because the tests look at the focus widget and send keys to the list.
struct Harness : WindowHarness {
  Harness() {
    AddSources({{"Chromium — Your Chromium", SourceKind::ChromiumProfile,
                 Fixture("browsers/chromium/config/chromium/Default/Bookmarks")}});
    window->LoadWindowSettings();
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
  }
  QListWidget* List() const { return Find<QListWidget>(*window, "lstTopLevel"); }
  QString Caption() const { return Find<QGroupBox>(*window, "fraTopLevel")->title(); }
  // Calls the click handler directly, so a second Read reads again even though index 0 is already
  // selected.
  void Read() {
    Find<QComboBox>(*window, "cmbBrowser")->setCurrentIndex(0);
    window->cmbBrowser_Click();
  }
  QStringList Rows() const {
    QStringList rows;
    for (int i = 0; i < List()->count(); ++i) {
      const QListWidgetItem* item = List()->item(i);
      const bool tickable = item->flags() & Qt::ItemIsUserCheckable;
      // A row without a tick box, such as "..", gets no prefix, so the expected lists also check
      // which rows can be ticked.
      rows << (!tickable ? "" : item->checkState() == Qt::Checked ? "[x] " : "[ ] ") + item->text();
    }
    return rows;
  }
  // The middle of a row's text, away from its tick box.
  QPoint TextOf(int row) const {
    const QRect rect = List()->visualRect(List()->model()->index(row, 0));
    return {rect.left() + rect.width() / 2, rect.center().y()};
  }
  // Aims near the left edge, where the tick box is drawn: in a row 20 pixels high that starts at
  // 0, x is 20 / 2 + 2 = 12.
  QPoint TickBoxOf(int row) const {
    const QRect rect = List()->visualRect(List()->model()->index(row, 0));
    return {rect.left() + rect.height() / 2 + 2, rect.center().y()};
  }
  // As the window system delivers one: a click, then the double-click in
  // place of the second press.
  void DoubleClick(int row) {
    // TextOf is worked out anew for each event, since the double-click may have filled the list
    // with other rows before the release.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, TextOf(row));
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, TextOf(row));
    QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, TextOf(row));
  }
};

}  // namespace

class TopLevelWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void doubleClickGoesIntoAFolderAndTheUpRowBack();
  void singleClickStillTicksAndEnterGoesIn();
  void directoryOfTheChosenFolderKeepsANote();
};

void TopLevelWindowTest::doubleClickGoesIntoAFolderAndTheUpRowBack() {
  Harness h;
  h.Read();
  // The top level has no ".." row, so Bookmarks bar is row 1 here; inside a folder ".." takes row
  // 0 and moves the rest down by one.
  const QStringList top{"[x] \\", "[x] Bookmarks bar", "[x] Recettes à essayer"};
  QCOMPARE(h.Rows(), top);
  QCOMPARE(h.Caption(), QString("Top Level Selector"));

  h.DoubleClick(1);
  QCOMPARE(h.Rows(), QStringList({"..", "[x] \\", "[x] News & Weather", "[x] Misc", "[x] Misc"}));
  QCOMPARE(h.Caption(), QString("Top Level Selector: Bookmarks bar"));
  // Refilling the list must leave the focus on it, or the keyboard would stop working there after
  // going in.
  QCOMPARE(QApplication::focusWidget(), h.List());

  h.DoubleClick(2);
  QCOMPARE(h.Rows(), QStringList({"..", "[x] \\", "[x] 日本語のフォルダ"}));
  QCOMPARE(h.Caption(), QString("Top Level Selector: Bookmarks bar/News & Weather"));
  h.DoubleClick(1);  // "\" is the links, no folder: nothing changes
  QCOMPARE(h.Caption(), QString("Top Level Selector: Bookmarks bar/News & Weather"));

  // Two steps up: from News & Weather to Bookmarks bar, then to the top.
  h.DoubleClick(0);
  h.DoubleClick(0);
  QCOMPARE(h.Rows(), top);
  QCOMPARE(h.Caption(), QString("Top Level Selector"));

  // The choice lasts until the next read.
  h.DoubleClick(1);
  h.Read();
  QCOMPARE(h.Rows(), top);
  QCOMPARE(h.Caption(), QString("Top Level Selector"));
  QVERIFY2(h.fake.errors.isEmpty(), qPrintable(h.fake.errors.join('\n')));
}

void TopLevelWindowTest::singleClickStillTicksAndEnterGoesIn() {
  Harness h;
  h.Read();
  h.DoubleClick(1);
  // Row 3 is the first of two folders named Misc; the second must keep its tick, so rows cannot be
  // told apart by name.
  QTest::mouseClick(h.List()->viewport(), Qt::LeftButton, {}, h.TickBoxOf(3));
  QCOMPARE(h.Rows(), QStringList({"..", "[x] \\", "[x] News & Weather", "[ ] Misc", "[x] Misc"}));
  // The selector has no entry for "..", so row 3 of the list is entry 2.
  QVERIFY(!h.window->state().selector[2].ticked);
  // One click on the text, away from the tick box, must not go into the folder, so the caption
  // stays.
  QTest::mouseClick(h.List()->viewport(), Qt::LeftButton, {}, h.TextOf(2));
  QCOMPARE(h.Caption(), QString("Top Level Selector: Bookmarks bar"));

  h.List()->setCurrentRow(2);
  QTest::keyClick(h.List(), Qt::Key_Return);
  QCOMPARE(h.Caption(), QString("Top Level Selector: Bookmarks bar/News & Weather"));
  h.List()->setCurrentRow(0);
  QTest::keyClick(h.List(), Qt::Key_Return);
  QCOMPARE(h.Caption(), QString("Top Level Selector: Bookmarks bar"));
}

void TopLevelWindowTest::directoryOfTheChosenFolderKeepsANote() {
  Harness h;
  TempDir site;
  // Set before Browse is clicked, because the folder dialog of the fake desktop returns this value
  // at once.
  h.fake.folderAnswer = QString::fromStdString(site.path().string());
  h.window->cmdBrowse_Click(1);
  h.Read();
  // Going in before Pick Up makes Bookmarks bar the root of the output: its subfolders get pages
  // of their own, while it gets none and the index stands for it.
  h.DoubleClick(1);
  QTest::mouseClick(Find<QRadioButton>(*h.window, "optConvertTo2"), Qt::LeftButton);
  h.window->cmdPickUp_Click();
  QVERIFY2(h.fake.errors.isEmpty(), qPrintable(h.fake.errors.join('\n')));
  QCOMPARE(Find<QLabel>(*h.window, "lblStatus")->text(),
           QString("Converting to Directory Complete."));
  // The ampersand is written as an entity in the file name itself, so the name on disk contains
  // "&amp;".
  QVERIFY(std::filesystem::exists(site.path() / "News &amp; Weather.html"));
  QVERIFY(!std::filesystem::exists(site.path() / "Bookmarks bar.html"));
  const std::string index = ReadBytes(site.path() / "index.html");
  QVERIFY(index.find("https://www.debian.org/") != std::string::npos);
  QVERIFY(index.find("http://neverssl.com/") == std::string::npos);

  std::string page = ReadBytes(site.path() / "Misc.html");
  const std::size_t slot = page.find("Comment Area");
  QVERIFY(slot != std::string::npos);
  // 12 is the length of "Comment Area", so just the placeholder gives way to the note and the
  // markers around it stay.
  WriteBytes(site.path() / "Misc.html", page.replace(slot, 12, "my note"));
  h.Read();
  // The second read put the selector back at the top, so the folder has to be entered again to
  // write the same pages.
  h.DoubleClick(1);
  h.window->cmdPickUp_Click();
  // The second Pick Up has to carry the note over from the page already in the directory; a page
  // written from nothing would have lost it.
  QVERIFY(ReadBytes(site.path() / "Misc.html").find("<!--FROM-->my note<!--END-->") !=
          std::string::npos);
}

QTEST_MAIN(TopLevelWindowTest)
#include "top_level_window_test.moc"
