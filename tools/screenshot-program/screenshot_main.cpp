// Renders the main window, after it has read the first Netscape source the
// registry offers, and the About window into PNG files:
//   marlgate_screenshot OUTPUT_FOLDER
// writes main.png, about.png and tooltip.png (the source list's tooltip).
// No dialog is shown and nothing is written beside the program.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <clocale>
#include <cstdio>

#include "core/constants.h"
#include "gui/frm_about.h"
#include "gui/frm_main.h"
#include "gui/qt_text.h"
#include "gui/startup.h"

namespace {

using marlgate::Desktop;

Desktop QuietDesktop() {
  Desktop desktop;
  desktop.errorBox = [](QWidget*, const QString& text, const QString& title) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
  };
  desktop.askYesNo = [](QWidget*, const QString&, const QString&) { return false; };
  desktop.chooseHtmlFile = [](QWidget*) { return QString(); };
  desktop.chooseFolder = [](QWidget*) { return QString(); };
  desktop.open = [](const QString&) {};
  desktop.informationSound = [] {};
  desktop.defaultBeep = [] {};
  return desktop;
}

void Settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QTest::qWait(20);
  }
}

bool Save(QWidget& widget, const QDir& folder, const QString& name) {
  const QString path = folder.filePath(name);
  if (widget.grab().save(path)) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

QWidget* ToolTipWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->inherits("QTipLabel") && widget->isVisible()) return widget;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const QDir output(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(output.path());

  const QTemporaryDir programFolder;
  const Desktop desktop = QuietDesktop();
  marlgate::Running running = marlgate::StartMarlgate(
      desktop,
      {programFolder.filePath(QStringLiteral("lock")), marlgate::FromQt(programFolder.path())});
  if (!running) return 1;
  marlgate::FrmMain& window = *running.window;
  (void)QTest::qWaitForWindowExposed(&window);
  Settle();

  auto* sources = window.findChild<QComboBox*>(QStringLiteral("cmbBrowser"));
  sources->hidePopup();
  for (int i = 0; i < sources->count(); ++i) {
    if (sources->itemText(i).startsWith(QStringLiteral("Netscape"))) {
      sources->setCurrentIndex(i);
      window.cmbBrowser_Click();
      break;
    }
  }
  Settle();
  bool saved = Save(window, output, QStringLiteral("main.png"));

  QToolTip::showText(sources->mapToGlobal(QPoint(8, sources->height() + 4)), sources->toolTip(),
                     sources);
  Settle();
  if (QWidget* tip = ToolTipWindow())
    saved = Save(*tip, output, QStringLiteral("tooltip.png")) && saved;
  QToolTip::hideText();

  marlgate::FrmAbout about(&window, desktop);
  about.show();
  (void)QTest::qWaitForWindowExposed(&about);
  Settle();
  saved = Save(about, output, QStringLiteral("about.png")) && saved;
  about.close();
  return saved ? 0 : 1;
}
