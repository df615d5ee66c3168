// Folder names shown with their character references decoded, and what is
// not a reference left as written.
#include <QTest>

#include "gui/display_text.h"

using namespace marlgate;

// Qt Test calls the _data slot first and then runs the slot of the same name once for each row.
class DisplayTextTest : public QObject {
  Q_OBJECT

 private slots:
  void decodesReferences_data();
  void decodesReferences();
};

void DisplayTextTest::decodesReferences_data() {
  QTest::addColumn<QByteArray>("written");
  QTest::addColumn<QString>("shown");
  QTest::newRow("named") << QByteArray("News &amp; Media &lt;b&gt; &quot;x&quot; &apos;")
                         << QString("News & Media <b> \"x\" '");
  QTest::newRow("numbers") << QByteArray("&#26085;&#x672C;&#X8A9E;") << QString::fromUtf8("日本語");
  QTest::newRow("beyond the BMP") << QByteArray("&#x1F600;") << QString::fromUtf8("😀");
  QTest::newRow("unknown name") << QByteArray("&bogus; &AMP;") << QString("&bogus; &AMP;");
  QTest::newRow("no semicolon") << QByteArray("Tom & Jerry &amp") << QString("Tom & Jerry &amp");
  // These stay as written: D800 is a surrogate, and 1114112 is hexadecimal 110000, one past the
  // last code point, 10FFFF.
  QTest::newRow("not a character")
      << QByteArray("&#0; &#xD800; &#1114112; &#x; &#12a; &#99999999999999999999;")
      << QString("&#0; &#xD800; &#1114112; &#x; &#12a; &#99999999999999999999;");
  // Decoding is a single pass. The first & stays, "&amp;" becomes &, the semicolon stays, and
  // "&amp;amp;" becomes "&amp;" without being decoded again.
  QTest::newRow("a reference inside a longer run")
      << QByteArray("&&amp;;&amp;amp;") << QString("&&;&amp;");
  QTest::newRow("Japanese around it")
      << QByteArray("日本 &amp; 世界") << QString::fromUtf8("日本 & 世界");
}

void DisplayTextTest::decodesReferences() {
  QFETCH(QByteArray, written);
  QFETCH(QString, shown);
  // The length is passed along, so the view does not depend on a terminating NUL.
  QCOMPARE(DecodedForDisplay(std::string_view(written.constData(), written.size())), shown);
}

QTEST_MAIN(DisplayTextTest)
#include "display_text_test.moc"
