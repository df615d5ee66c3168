// A locale whose character set is not UTF-8, for tests of the conversions:
// built with localedef in a scratch folder, current until the end of the
// scope.
#pragma once

#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace marlgate::test {

class ScopedLocale {
 public:
  ScopedLocale() = default;
  // Back to the C locale.
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  // Builds and sets the locale "language.charset" ("de_DE", "ISO-8859-1");
  // gives why it cannot be had on this system, empty when it is set.
  std::string Use(std::string_view language, std::string_view charset);

 private:
  TempDir folder_;
};

}  // namespace marlgate::test
