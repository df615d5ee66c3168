// Renders the main window, after it has read the first Netscape source the
// registry offers, and the About window into PNG files, in the language of
// the locale:
//   marlgate_screenshot OUTPUT_FOLDER [SUFFIX]
// writes mainSUFFIX.png, aboutSUFFIX.png and tooltipSUFFIX.png (the screen
// with the selector's tooltip shown as a hover shows it). No dialog is
// shown and nothing is written beside the program.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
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
#include "gui/translation.h"

namespace {

using marlgate::Desktop;

Desktop QuietDesktop() {
  Desktop desktop;
  desktop.errorBox = [](QWidget*, const QString& text, const QString& title) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
  };
  desktop.askYesNo = [](QWidget*, const QString&, const QString&) { return false; };
  desktop.chooseHtmlFile = [](QWidget*, const QString&) { return QString(); };
  desktop.chooseFolder = [](QWidget*, const QString&) { return QString(); };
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
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [SUFFIX]\n", argv[0]);
    return 2;
  }
  marlgate::UseLanguageOf(QLocale::system());
  const QDir output(QString::fromLocal8Bit(argv[1]));
  const QString suffix = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
  const auto name = [&suffix](const char* base) {
    return QString::fromLatin1(base) + suffix + QStringLiteral(".png");
  };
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
  bool saved = Save(window, output, name("main"));

  // The selector's tooltip, asked for as the mouse resting on its empty
  // area asks for it, and the screen around it.
  auto* selector = window.findChild<QListWidget*>(QStringLiteral("lstTopLevel"));
  QWidget* area = selector->viewport();
  const QPoint at(area->width() / 2, area->height() - 4);
  QHelpEvent hover(QEvent::ToolTip, at, area->mapToGlobal(at));
  QApplication::sendEvent(area, &hover);
  Settle();
  if (QWidget* tip = ToolTipWindow()) {
    const QRect around = window.frameGeometry().united(tip->geometry()).adjusted(-8, -8, 8, 8);
    const QString path = output.filePath(name("tooltip"));
    const bool grabbed =
        window.screen()
            ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
            .save(path);
    if (!grabbed) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    saved = grabbed && saved;
  } else {
    std::fprintf(stderr, "the selector showed no tooltip\n");
    saved = false;
  }
  QToolTip::hideText();

  marlgate::FrmAbout about(&window, desktop);
  about.show();
  (void)QTest::qWaitForWindowExposed(&about);
  Settle();
  saved = Save(about, output, name("about")) && saved;
  about.close();
  return saved ? 0 : 1;
}
