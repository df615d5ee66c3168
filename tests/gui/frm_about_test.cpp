// The About window: its text, pictures and links, and the three ways it closes.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/constants.h"
#include "gui/frm_about.h"
#include "gui/gui_texts.h"
#include "gui/twips.h"
#include "gui_test_support.h"

using namespace marlgate;
using namespace marlgate::test;

class FrmAboutTest : public QObject {
  Q_OBJECT

 private slots:
  void versionText_data();
  void versionText();
  void showsVersionPicturesAndLinks();
  void linkButtonsOpenTheirAddressesAndStay();
  void closes_data();
  void closes();
  void centredOverTheMainWindow();
};

// The minor number counts hundredths and is padded to two digits. In the last row 105 hundredths
// are one whole and 5 over, so 2 and 105 give 3.05.
void FrmAboutTest::versionText_data() {
  QTest::addColumn<int>("major");
  QTest::addColumn<int>("minor");
  QTest::addColumn<QString>("text");
  QTest::newRow("2.00") << 2 << 0 << "Version 2.00";
  QTest::newRow("2.05") << 2 << 5 << "Version 2.05";
  QTest::newRow("2.10") << 2 << 10 << "Version 2.10";
  QTest::newRow("carries") << 2 << 105 << "Version 3.05";
}

void FrmAboutTest::versionText() {
  QFETCH(int, major);
  QFETCH(int, minor);
  QFETCH(QString, text);
  QCOMPARE(VersionText(major, minor), text);
}

void FrmAboutTest::showsVersionPicturesAndLinks() {
  FakeDesktop fake;
  // Made from the fake, which records opened addresses instead of starting a browser; the fake is
  // declared first so that it outlives the window.
  const Desktop desktop = fake.Make();
  FrmAbout about(nullptr, desktop);
  QCOMPARE(about.objectName(), QString("frmAbout"));
  QVERIFY(about.windowFlags() & Qt::FramelessWindowHint);
  QVERIFY(about.isModal());
  // A twip is 1/1440 inch, so sizes depend on the screen. At 96 dpi a pixel is 15 twips, and 2460
  // by 3990 twips make 164 by 266 pixels.
  const double dpi = LogicalDpi(&about);
  QCOMPARE(about.size(), QSize(TwipsToPixels(2460, dpi), TwipsToPixels(3990, dpi)));

  auto* version = Find<QLabel>(about, "lblVersion");
  QCOMPARE(version->text(), QString("Version 2.00"));
  // QFont reports the family that was asked for, not the face that was found, so this passes on a
  // machine without Arial.
  const QFont font = version->font();
  QCOMPARE(font.family(), QString("Arial"));
  QCOMPARE(font.pointSizeF(), 11.25);
  QVERIFY(font.bold() && font.italic() && font.underline());
  QCOMPARE(version->parentWidget()->objectName(), QString("picLogo"));

  QCOMPARE(Find<QLabel>(about, "picLogo")->pixmap().size(), QSize(160, 240));

  const QString tips[] = {
      QString::fromUtf8(gui::kHomePageAddress.data(), gui::kHomePageAddress.size()),
      QString::fromUtf8(gui::kContactMailAddress.data(), gui::kContactMailAddress.size())};
  QVERIFY(tips[1].startsWith("mailto:"));
  // The number in the object name is also the index into tips, so cmdURL0 is the home page and
  // cmdURL1 the mail address.
  for (int i = 0; i < 2; ++i) {
    auto* link = Find<QPushButton>(about, QStringLiteral("cmdURL%1").arg(i).toLatin1());
    QCOMPARE(link->toolTip(), tips[i]);
    QVERIFY(link->text().isEmpty());
    QVERIFY(!link->icon().isNull());
    QCOMPARE(link->iconSize(), QSize(32, 32));
  }

  auto* ok = Find<QPushButton>(about, "cmdOK");
  QCOMPARE(ok->text(), QString("Thanks for your use :-)"));
  QCOMPARE(ok->font().family(), QString("Arial"));
  QCOMPARE(ok->font().pointSizeF(), 9.0);
  QVERIFY(ok->font().bold());
  QVERIFY(ok->isDefault());
  QCOMPARE(ok->geometry(), TwipsToPixels({0, 3660, 2460, 345}, dpi));
}

void FrmAboutTest::linkButtonsOpenTheirAddressesAndStay() {
  FakeDesktop fake;
  const Desktop desktop = fake.Make();
  FrmAbout about(nullptr, desktop);
  about.show();
  // The window has to be on screen before clicks are sent to its buttons.
  QVERIFY(QTest::qWaitForWindowExposed(&about));
  QTest::mouseClick(Find<QPushButton>(about, "cmdURL0"), Qt::LeftButton);
  QTest::mouseClick(Find<QPushButton>(about, "cmdURL1"), Qt::LeftButton);
  // Compares the whole list, so the order of the clicks counts and an address opened twice would
  // fail.
  QCOMPARE(fake.opened, QStringList({QString::fromUtf8(gui::kHomePageAddress.data()),
                                     QString::fromUtf8(gui::kContactMailAddress.data())}));
  QVERIFY(about.isVisible());
}

void FrmAboutTest::closes_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("Enter") << "enter";
  QTest::newRow("Esc") << "esc";
  QTest::newRow("the button") << "click";
  // Enter has to close the window even after a click on a link button, which could otherwise keep
  // the focus and take the key for itself.
  QTest::newRow("Enter after a link button") << "link, enter";
}

void FrmAboutTest::closes() {
  QFETCH(QString, how);
  FakeDesktop fake;
  const Desktop desktop = fake.Make();
  FrmAbout about(nullptr, desktop);
  about.show();
  // Waits for the window to be active and not just exposed, because key handling depends on focus.
  QVERIFY(QTest::qWaitForWindowActive(&about));
  // "link, enter" matches both this test and the next, so it clicks first and then presses the
  // key; "enter" matches only the second.
  if (how.startsWith("link"))
    QTest::mouseClick(Find<QPushButton>(about, "cmdURL0"), Qt::LeftButton);
  if (how.endsWith("enter"))
    QTest::keyClick(&about, Qt::Key_Return);
  else if (how == "esc")
    QTest::keyClick(&about, Qt::Key_Escape);
  else
    QTest::mouseClick(Find<QPushButton>(about, "cmdOK"), Qt::LeftButton);
  QVERIFY(!about.isVisible());
}

void FrmAboutTest::centredOverTheMainWindow() {
  FakeDesktop fake;
  const Desktop desktop = fake.Make();
  QWidget owner;
  owner.setGeometry(200, 150, 305, 361);
  owner.show();
  // The frame around the owner is known only once the window is shown, and both centres below are
  // taken from frame geometry.
  QVERIFY(QTest::qWaitForWindowExposed(&owner));
  FrmAbout about(&owner, desktop);
  about.show();
  QVERIFY(QTest::qWaitForWindowExposed(&about));
  const QPoint offset = about.frameGeometry().center() - owner.frameGeometry().center();
  // Leaves room for rounding to whole pixels: one pixel off in each direction adds up to 2 and
  // passes, while 2 and 1 add up to 3 and fail.
  QVERIFY2(offset.manhattanLength() <= 2,
           qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
}

QTEST_MAIN(FrmAboutTest)
#include "frm_about_test.moc"
