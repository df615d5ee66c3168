/*
 * Looks texts up in Qt's installed translators under one context; with none installed, Qt hands
 * back the source text itself, which is how Japanese is served.
 */
#include "gui/translation.h"

#include <QCoreApplication>
#include <QTranslator>
#include <memory>

namespace marlgate {

namespace {

constexpr const char* kContext = "Marlgate";
constexpr const char* kEnglishCatalog = ":/marlgate/i18n/marlgate_en.qm";

// Qt does not take ownership of an installed translator, so this static keeps it alive after
// UseLanguageOf returns.
std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

}  // namespace

// Only the pointer goes on, so the lookup reads up to the NUL, whatever the view's length.
QString Tr(std::string_view source) { return QCoreApplication::translate(kContext, source.data()); }

void UseLanguageOf(const QLocale& locale) {
  std::unique_ptr<QTranslator>& installed = Installed();
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  if (locale.language() == QLocale::Japanese) return;
  auto english = std::make_unique<QTranslator>();
  // A catalog that cannot be read leaves the source texts: still readable.
  if (english->load(QString::fromLatin1(kEnglishCatalog)) &&
      QCoreApplication::installTranslator(english.get()))
    installed = std::move(english);
}

}  // namespace marlgate
