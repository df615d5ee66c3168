// The input as a Wine registry file, and a value written into one.
#include "fuzz/properties.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/checks/check_support.h"
#include "marlgate.h"

namespace marlgate::fuzz {
namespace {

// The code points of the UTF-8 text; invalid bytes and surrogates are left
// out.
std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = CharLengthAt(text, at);
    const auto lead = static_cast<unsigned char>(text[at]);
    char32_t point = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (text[at + i] & 0x3f);
    at += length;
    if (length == 1 && lead >= 0x80) continue;
    if (point >= 0xd800 && point <= 0xdfff) continue;
    points.push_back(point);
  }
  return points;
}

std::string HexUnit(unsigned unit) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\\x";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 15];
  return out;
}

// A value as Wine writes it inside double quotes: "\" and the quote
// escaped, control and non-ASCII characters as "\x" and four hex digits of
// each UTF-16 unit.
std::string RegistryQuoted(const std::vector<char32_t>& points) {
  std::string out = "\"";
  for (char32_t point : points) {
    if (point == '\\' || point == '"') {
      out += '\\';
      out += char(point);
    } else if (point >= 0x20 && point < 0x7f) {
      out += char(point);
    } else if (point < 0x10000) {
      out += HexUnit(point);
    } else {
      out += HexUnit(0xd800 + ((point - 0x10000) >> 10));
      out += HexUnit(0xdc00 + ((point - 0x10000) & 0x3ff));
    }
  }
  return out + "\"";
}

std::string RegistryQuoted(std::string_view text) {
  std::vector<char32_t> points(text.begin(), text.end());
  return RegistryQuoted(points);
}

// Printable ASCII of the input; key names also lose the characters that
// delimit a key in the file.
std::string Printable(std::string_view text, bool keyName) {
  std::string out;
  for (char c : text) {
    if (c < 0x20 || c > 0x7e) continue;
    if (keyName && (c == '\\' || c == '[' || c == ']' || c == '"')) continue;
    out += c;
  }
  return out;
}

std::string RegistryRoundTripProblems(std::string_view input, const std::string& prefix) {
  const auto pieces = Pieces(input, 3);
  const std::string keyName = "Marlgate " + Printable(pieces[0], true);
  const std::string valueName = Printable(pieces[1], false);
  // Any character but NUL, which ends a string value.
  std::vector<char32_t> points = CodePoints(pieces[2]);
  std::erase(points, U'\0');
  std::string value;
  for (char32_t point : points) AppendUtf8(value, point);
  const std::string keyPath = "Software\\Fuzz\\" + keyName;
  const std::string file =
      "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21\n\n"
      "[Software\\\\Fuzz\\\\" +
      keyName + "] 1700000000\n#time=1d9a1b2c3d4e5f6\n" +
      (valueName.empty() ? std::string("@") : RegistryQuoted(valueName)) + "=" +
      RegistryQuoted(points) + "\n";
  if (!test::TryWriteBytes(prefix + "/user.reg", file)) return "cannot write the registry file";
  const std::string upperKey = ToUpperAscii(keyPath);
  if (valueName.empty()) return {};  // the unnamed value has no name to ask for
  for (const std::string& path : {keyPath, upperKey}) {
    const std::string got = ReadRegistryString(RootKey::CurrentUser, path, ToLowerAscii(valueName));
    if (got != value) return Differs("value " + valueName + " of " + path, got, value);
  }
  return {};
}

}  // namespace

std::string CheckRegistry(std::string_view input) {
  const std::string prefix = FreshFolder("wine");
  if (!test::TryWriteBytes(prefix + "/user.reg", input) ||
      !test::TryWriteBytes(prefix + "/system.reg", input))
    return "cannot write the registry files";
  ::setenv("WINEPREFIX", prefix.c_str(), 1);
  State state;
  const auto sources = DetectSources(state);
  for (const auto& source : sources)
    if (source != kSourceNavigator && source != kSourceCommunicator && source != kSourceExplorer &&
        source != kSourceAnyHtml)
      return "unknown source " + Quoted(source);
  if (!sources.empty() && sources.back() != kSourceAnyHtml) return "any HTML File is not last";
  return RegistryRoundTripProblems(input, prefix);
}

}  // namespace marlgate::fuzz
