// The start-up: a second copy, no browser, and a start that goes through.
#include <sys/wait.h>
#include <unistd.h>
#include <QComboBox>
#include <QLineEdit>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTest>

#include "gui/qt_text.h"
#include "gui/startup.h"
#include "gui/translation.h"
#include "gui_test_support.h"
#include "support/test_support.h"

using namespace marlgate;
using namespace marlgate::test;

namespace {

// The values come back in the assertions: Folder fills the directory box, Left=450 becomes
// windowLeft, and [Mine] joins the convert types.
constexpr const char* kSettings =
    ";Marlgate Version 2.00\r\n;\r\n[SYSTEM]\r\nTop=300\r\nLeft=450\r\nFolder=/out/site\r\n\r\n"
    ";Convert Definition Area [START]\r\n\r\n[Mine]\r\nBefore=<UL>\r\nAfter=</UL>\r\nBegin=\r\n"
    "Finish=\r\nItem=<LI>$title$\r\n\r\n;Convert Definition Area [END]\r\n";

// Member order matters. The paths are derived from dir, so it comes first, and desktop holds
// functions that point into fake, so fake must exist before it. The tests declare their Running
// after the Start, so the window is destroyed while the fake desktop is still there.
struct Start {
  TempDir dir;
  FakeDesktop fake;
  Desktop desktop = fake.Make();
  std::string programFolder = dir.File("program");
  std::string prefix = dir.File("prefix");
  std::string home = dir.File("home");
  QString lock = QString::fromStdString(dir.File("marlgate.lock"));

  // Writes the settings and points the environment at this test's folders, but leaves the registry
  // out: a test calls WritePrefix itself before Run. The environment belongs to the whole process,
  // so the next Start overwrites it.
  Start() {
    std::filesystem::create_directories(programFolder);
    WriteBytes(std::filesystem::path(programFolder) / "Marlgate.INI", kSettings);
    qputenv("WINEPREFIX", QByteArray::fromStdString(prefix));
    // A home of its own: the machine's browsers are not the test's.
    std::filesystem::create_directories(home);
    qputenv("HOME", QByteArray::fromStdString(home));
    // With this variable set, configuration could be looked up outside the temporary home; unset,
    // the XDG default is .config below HOME.
    qunsetenv("XDG_CONFIG_HOME");
  }
  // Separate from the constructor so that a test can first lay out the registry, a browser profile
  // or a lock file.
  Running Run() { return StartMarlgate(desktop, {lock, programFolder, {}}); }
  // Returns the raw bytes, so comparing before and after a refused start shows even a changed line
  // ending.
  std::string Settings() const {
    return ReadBytes(std::filesystem::path(programFolder) / "Marlgate.INI");
  }
};

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void goesThroughToTheShownWindow();
  void refusedWithoutABrowser();
  void startsWithAFirefoxProfileAlone();
  void refusedBesideARunningCopy_data();
  void refusedBesideARunningCopy();
  void aDeadCopysLockDoesNotCount();
  void answersWithoutAWindow_data();
  void answersWithoutAWindow();
};

void StartupTest::goesThroughToTheShownWindow() {
  Start start;
  // Both paths are given, so both browsers are in the registry and both appear in the source list
  // below.
  WritePrefix(start.prefix, Fixture("gui/bookmark.htm"), start.dir.File("favorites"));
  Running running = start.Run();
  QVERIFY(running);
  FrmMain& window = *running.window;
  QVERIFY(window.isVisible());
  QCOMPARE(window.windowTitle(), QString("Marlgate"));
  QVERIFY(start.fake.errors.isEmpty());

  auto* sources = Find<QComboBox>(window, "cmbBrowser");
  QStringList entries;
  for (int i = 0; i < sources->count(); ++i) entries << sources->itemText(i);
  QCOMPARE(entries, QStringList({"Netscape Navigator", "Microsoft Internet Explorer",
                                 "any HTML File", "Bookmarks export of any browser"}));
  QCOMPARE(window.state().navigatorBookmarkPath, Fixture("gui/bookmark.htm"));
  QCOMPARE(window.state().programFolder, start.programFolder);

  auto* types = Find<QComboBox>(window, "cmbConvertType");
  QCOMPARE(types->count(), 4);
  // The order is part of the check: the user's own definition from the settings file stands
  // between the default and the other two types.
  QCOMPARE(types->itemText(0), QString("Marlgate Default"));
  QCOMPARE(types->itemText(1), QString("Mine"));
  QCOMPARE(types->itemText(2), QString("HTML5"));
  QCOMPARE(types->itemText(3), QString("Markdown"));
  QCOMPARE(types->currentIndex(), 0);
  QCOMPARE(Find<QLineEdit>(window, "txtDirLocation")->text(), QString("/out/site"));
  // The number is kept as the settings file has it, not converted to pixels.
  QCOMPARE(window.state().windowLeft, 450.0);

  // The greeting comes with the first activation, after the start.
  QVERIFY(QTest::qWaitForWindowActive(&window));
  QCOMPARE(window.state().status, std::string("Please select [Picking from...]"));
}

void StartupTest::refusedWithoutABrowser() {
  Start start;
  WritePrefix(start.prefix, "", "");
  // Taken before the start, to show that a refusal leaves the settings file as it was.
  const std::string before = start.Settings();
  Running running = start.Run();
  QVERIFY(!running);
  QCOMPARE(start.fake.errors,
           QStringList({"Marlgate|not installed Netscape Navigator/Communicator or MS Internet "
                        "Explorer!!"}));
  QCOMPARE(start.Settings(), before);
  QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
          std::none_of(QApplication::topLevelWidgets().begin(),
                       QApplication::topLevelWidgets().end(),
                       [](QWidget* w) { return w->objectName() == "frmMain"; }));
  // The lock goes with the refused start: a later start is not taken for a second copy.
  QLockFile again(start.lock);
  // A timeout of 0 tries once without waiting, so a lock still held fails here at once.
  QVERIFY(again.tryLock(0));
}

// Without Wine, a Firefox profile is reason enough to start.
void StartupTest::startsWithAFirefoxProfileAlone() {
  Start start;
  // Two empty paths leave registry files that name no browser, so the profile below is the only
  // one to be found.
  WritePrefix(start.prefix, "", "");
  const std::filesystem::path folder = std::filesystem::path(start.home) / ".mozilla/firefox";
  std::filesystem::create_directories(folder / "p.default-release");
  // IsRelative=1 makes Path count from the folder of profiles.ini, so it leads to the
  // p.default-release folder created above. The source list shows the Name, default-release, and
  // not the folder's name.
  WriteBytes(folder / "profiles.ini",
             "[Profile0]\nName=default-release\nIsRelative=1\nPath=p.default-release\n");
  // A copy in the temporary home keeps whatever the start does with the database away from the
  // shared fixture.
  std::filesystem::copy_file(Fixture("browsers/firefox/quit/places.sqlite"),
                             folder / "p.default-release/places.sqlite");
  Running running = start.Run();
  QVERIFY(running);
  QVERIFY(start.fake.errors.isEmpty());
  auto* sources = Find<QComboBox>(*running.window, "cmbBrowser");
  QStringList entries;
  for (int i = 0; i < sources->count(); ++i) entries << sources->itemText(i);
  QCOMPARE(entries, QStringList({"any HTML File", "Firefox — default-release",
                                 "Bookmarks export of any browser"}));
}

// Each row pairs a locale with the one error box expected, in the "title|text" form the fake
// desktop records.
void StartupTest::refusedBesideARunningCopy_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("error");
  QTest::newRow("ja_JP") << "ja_JP"
                         << "Error!!|Marlgateは既に起動しています。";
  QTest::newRow("en_US") << "en_US"
                         << "Error!!|Marlgate is already running.";
}

void StartupTest::refusedBesideARunningCopy() {
  QFETCH(QString, locale);
  QFETCH(QString, error);
  UseLanguageOf(QLocale(locale));
  // A failing QVERIFY or QCOMPARE returns from the function at once; the guard still switches the
  // language back, so later tests do not run in this row's language.
  const auto japaneseAgain = qScopeGuard([] { UseLanguageOf(QLocale(QLocale::Japanese)); });
  Start start;
  WritePrefix(start.prefix, Fixture("gui/bookmark.htm"), "");
  QLockFile running(start.lock);
  // The test plays the running copy by holding the lock through its own QLockFile, which must
  // succeed before the refusal means anything.
  QVERIFY(running.tryLock(0));
  const std::string before = start.Settings();
  QVERIFY(!start.Run());
  QCOMPARE(start.fake.errors, QStringList{error});
  QCOMPARE(start.Settings(), before);
  // The refused start must not have taken the lock away from its holder.
  QVERIFY(running.isLocked());
}

void StartupTest::aDeadCopysLockDoesNotCount() {
  Start start;
  WritePrefix(start.prefix, Fixture("gui/bookmark.htm"), "");
  // A lock left behind by a copy that crashed: its process is gone.
  const pid_t child = fork();
  // The child leaves with _exit, which skips the exit handlers and buffers it inherited from the
  // test process.
  if (child == 0) _exit(0);
  // Reaping the child matters: until then it is a zombie whose process id still counts as
  // existing, and the lock would look alive.
  waitpid(child, nullptr, 0);
  // QLockFile's own layout: process id, application name and host name, one per line. The host
  // must be this machine, because a process id can only be checked on the machine it belongs to.
  WriteBytes(start.lock.toStdString(), std::to_string(child) + "\nmarlgate\n" +
                                           QSysInfo::machineHostName().toStdString() + "\n");
  Running running = start.Run();
  QVERIFY(running);
  QVERIFY(start.fake.errors.isEmpty());
}

// An empty out or err means that stream must stay empty; other text only has to be its beginning,
// so the usage text after "Usage: marlgate " is free to change.
void StartupTest::answersWithoutAWindow_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("out");
  QTest::addColumn<QString>("err");
  QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: marlgate "
                          << "";
  QTest::newRow("--version") << QStringList{"--version"} << 0 << "marlgate 2.00\n"
                             << "";
  QTest::newRow("no display") << QStringList{} << 1 << ""
                              << "marlgate: there is no display to show the window on";
}

// The program itself, started as a user would start it, without a display.
void StartupTest::answersWithoutAWindow() {
  QFETCH(QStringList, arguments);
  QFETCH(int, status);
  QFETCH(QString, out);
  QFETCH(QString, err);
  TempDir home;
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // With these gone, the program finds neither an X nor a Wayland display, and no platform such as
  // offscreen inherited from the test run.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(name);
  environment.insert("HOME", QString::fromStdString(home.path().string()));
  program.setProcessEnvironment(environment);
  program.start(MARLGATE_PROGRAM, arguments);
  QVERIFY(program.waitForStarted());
  // The limit of 20 seconds turns a program stuck on an invisible dialog into a failure instead of
  // a hanging test.
  QVERIFY2(program.waitForFinished(20000), "the program waits for something nobody can see");
  // Checked before the exit code, which means nothing after a crash.
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), status);
  const QString stdOut = QString::fromUtf8(program.readAllStandardOutput());
  const QString stdErr = QString::fromUtf8(program.readAllStandardError());
  QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
  QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.startsWith(err), qPrintable(stdErr));
}

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
