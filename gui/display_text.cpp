#include "gui/display_text.h"

#include <array>
#include <utility>

#include "gui/qt_text.h"

namespace marlgate {

namespace {

// The references bookmark files use; a longer table would be HTML's own.
constexpr std::array<std::pair<std::string_view, char32_t>, 6> kNamed{{{"amp", U'&'},
                                                                       {"lt", U'<'},
                                                                       {"gt", U'>'},
                                                                       {"quot", U'"'},
                                                                       {"apos", U'\''},
                                                                       {"nbsp", U'\u00A0'}}};
constexpr std::size_t kLongestReference = 10;  // "#x10FFFF" and some room

// The code point of a reference's name ("amp", "#38", "#x26"), or 0.
char32_t Referenced(std::string_view name) {
  if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    char32_t value = 0;
    for (char c : digits) {
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return 0;
      value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
      if (value > 0x10FFFF) return 0;
    }
    // No NUL, no half of a surrogate pair: those cannot be shown.
    return (value >= 0xD800 && value <= 0xDFFF) ? 0 : value;
  }
  for (const auto& [named, value] : kNamed)
    if (name == named) return value;
  return 0;
}

}  // namespace

QString DecodedForDisplay(std::string_view text) {
  QString shown;
  std::size_t done = 0;
  for (std::size_t amp = text.find('&'); amp != std::string_view::npos;
       amp = text.find('&', amp + 1)) {
    const std::size_t semicolon = text.find(';', amp + 1);
    if (semicolon == std::string_view::npos) break;
    if (semicolon - amp - 1 > kLongestReference) continue;
    const char32_t value = Referenced(text.substr(amp + 1, semicolon - amp - 1));
    if (value == 0) continue;
    shown += ToQt(text.substr(done, amp - done));
    shown += QString::fromUcs4(&value, 1);
    done = semicolon + 1;
    amp = semicolon;
  }
  shown += ToQt(text.substr(done));
  return shown;
}

}  // namespace marlgate
