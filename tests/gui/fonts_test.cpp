// The window's texts on a Japanese desktop, whose default face (here
// IPAGothic, as fontconfig gives it for a Japanese locale) draws "\" as a
// yen sign: every control, message box and tooltip draws "\" with a Latin
// face and Japanese text with a Japanese one.
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QToolTip>
#include <memory>

#include "gui/frm_main.h"
#include "gui_test_support.h"

using namespace marlgate;
using namespace marlgate::test;

namespace {

// The faces that draw `text` in `font`.
QStringList DrawnBy(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QStringList faces;
  for (const QGlyphRun& run : layout.glyphRuns()) faces << run.rawFont().familyName();
  return faces;
}

bool Japanese(const QString& face) {
  return QFontDatabase::writingSystems(face).contains(QFontDatabase::Japanese);
}

}  // namespace

class FontsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void backslashIsNoYenSign_data();
  void backslashIsNoYenSign();
};

void FontsTest::initTestCase() {
  if (!QFontDatabase::families().contains("IPAGothic"))
    QSKIP("IPAGothic is not installed (tools/install-deps installs fonts-ipafont-gothic)");
  QApplication::setFont(QFont("IPAGothic", 9));
  QToolTip::setFont(QFont("IPAGothic", 9));
}

void FontsTest::backslashIsNoYenSign_data() {
  QTest::addColumn<QString>("what");
  for (const char* what : {"txtFileLocation", "txtDirLocation", "lblStatus", "cmbConvertType",
                           "cmdToggleTopLevel", "lstTopLevel", "message box", "tooltip"})
    QTest::newRow(what) << what;
}

void FontsTest::backslashIsNoYenSign() {
  QFETCH(QString, what);
  FakeDesktop fake;
  FrmMain window(fake.Make());
  QFont font;
  if (what == "message box")
    font = QMessageBox(QMessageBox::Critical, "Marlgate", "Can not write C:\\x").font();
  else if (what == "tooltip")
    font = QToolTip::font();
  else
    font = Find<QWidget>(window, what.toLatin1())->font();
  const QStringList backslash = DrawnBy("\\", font);
  QCOMPARE(backslash.size(), 1);
  QVERIFY2(!Japanese(backslash.front()), qPrintable(backslash.front()));
  const QStringList japanese = DrawnBy("日本語のフォルダ", font);
  QCOMPARE(japanese.size(), 1);
  QVERIFY2(Japanese(japanese.front()), qPrintable(japanese.front()));
}

QTEST_MAIN(FontsTest)
#include "fonts_test.moc"
