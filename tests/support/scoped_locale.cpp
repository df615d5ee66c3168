/*
 * Builds a locale in the scratch folder and points the C library there through LOCPATH, for the
 * whole process.
 */
#include "support/scoped_locale.h"

#include <clocale>
#include <cstdlib>

namespace marlgate::test {

ScopedLocale::~ScopedLocale() {
  // This runs before folder_ is destroyed, so the locale is given up while its files still exist.
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
}

std::string ScopedLocale::Use(std::string_view language, std::string_view charset) {
  const std::string name = std::string(language) + "." + std::string(charset);
  const std::string command = "localedef -i " + std::string(language) + " -f " +
                              std::string(charset) + " " + folder_.File(name) + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return "localedef cannot build a locale here";
  ::setenv("LOCPATH", folder_.path().c_str(), 1);
  // LOCPATH must be set by now.
  if (!std::setlocale(LC_ALL, name.c_str())) return "locale not loadable";
  return {};
}

}  // namespace marlgate::test
