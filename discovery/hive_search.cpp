#include "discovery/hive_search.h"

#include <optional>
#include <vector>

#include "discovery/registry_escapes.h"
#include "io/lines.h"
#include "io/text.h"

namespace marlgate {
namespace {

constexpr std::string_view kRegistryHeader = "WINE REGISTRY Version 2";
constexpr std::string_view kWin64Option = "#arch=win64";
constexpr std::string_view kSoftwareKey = "Software";
constexpr std::string_view kWow64Key = "Wow6432Node";
constexpr char kKeySeparator = '\\';

// Wine writes LF line ends and its own escapes, never the locale's
// character set. No real value comes near the line limit; a longer line is
// kept only up to there.
constexpr LineReaderOptions kHiveLines{
    .lfOnly = true, .raw = true, .maxLineBytes = std::size_t{4} * 1024 * 1024};

// A string ends at its first NUL, as the C API that reads it would see it.
void CutAtNul(std::string& text) {
  if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view SkipBlanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

// Key paths compare piece by piece without regard to case; empty pieces (a
// doubled, leading or trailing backslash) do not count, as Wine's server
// skips them when it opens a key.
class KeyPieces {
 public:
  explicit KeyPieces(std::string_view path) : path_(path) {}
  bool Next(std::string_view& piece) {
    while (pos_ < path_.size() && path_[pos_] == kKeySeparator) ++pos_;
    if (pos_ >= path_.size()) return false;
    const std::size_t end = std::min(path_.find(kKeySeparator, pos_), path_.size());
    piece = path_.substr(pos_, end - pos_);
    pos_ = end;
    return true;
  }

 private:
  std::string_view path_;
  std::size_t pos_ = 0;
};

bool SameKeyPath(std::string_view a, std::string_view b) {
  KeyPieces left(a), right(b);
  std::string_view l, r;
  for (;;) {
    const bool hasLeft = left.Next(l), hasRight = right.Next(r);
    if (hasLeft != hasRight) return false;
    if (!hasLeft) return true;
    if (!EqualsNoCase(l, r)) return false;
  }
}

// A 32-bit program on a 64-bit prefix sees HKLM\Software through the
// Wow6432Node key; that view comes first, the plain one is the fallback.
std::optional<std::string> RedirectedPath(std::string_view keyPath) {
  KeyPieces pieces(keyPath);
  std::string_view first, second;
  if (!pieces.Next(first) || !EqualsNoCase(first, kSoftwareKey)) return std::nullopt;
  if (pieces.Next(second) && EqualsNoCase(second, kWow64Key)) return std::nullopt;
  const std::size_t rest = std::size_t(first.data() - keyPath.data()) + first.size();
  std::string redirected(first);
  redirected += kKeySeparator;
  redirected += kWow64Key;
  redirected += keyPath.substr(rest);
  return redirected;
}

// The value's name at the start of a value line ("name"= or @=) and the
// offset of its data; nothing for a line that is no value line.
std::optional<std::size_t> ParseValueName(std::string_view line, std::string& name) {
  name.clear();
  if (!line.empty() && line[0] == '@') {  // the default value has the empty name
    return line.size() > 1 && line[1] == '=' ? std::optional<std::size_t>(2) : std::nullopt;
  }
  if (line.empty() || line[0] != '"') return std::nullopt;
  const std::size_t close = DecodeEscaped(line, 1, '"', name);
  if (close == npos || close + 1 >= line.size() || line[close + 1] != '=') return std::nullopt;
  return close + 2;
}

// The key named by a key line "[Escaped\\Path] 1700000000"; false when the
// name has no closing bracket.
bool ParseKeyLine(std::string_view line, std::string& name) {
  name.clear();
  return DecodeEscaped(line, 1, ']', name) != npos;
}

std::string ParseQuotedString(std::string_view text) {
  std::string value;
  if (DecodeEscaped(text, 0, '"', value) == npos) return {};
  CutAtNul(value);
  return value;
}

// One lookup in one hive file: reads lines until the wanted key's section
// holding the value has ended.
class HiveSearch {
 public:
  HiveSearch(const std::string& hivePath, bool machineHive, std::string_view keyPath,
             std::string_view valueName)
      : reader_(hivePath, kHiveLines),
        machineHive_(machineHive),
        keyPath_(keyPath),
        valueName_(valueName) {}

  std::string Run() {
    if (!reader_.IsOpen() || !ReadHeader()) return {};
    std::string_view line;
    bool inKeys = false;
    while (reader_.Next(line)) {
      line = SkipBlanks(line);
      if (line.empty()) continue;
      if (line[0] == '[') {
        if (preferred_) break;  // its section is complete
        inKeys = true;
        section_ = ParseKeyLine(line, scratch_) ? Classify(scratch_) : Section::Other;
      } else if (!inKeys) {
        ReadOption(line);
      } else if (section_ != Section::Other && !reader_.LastLineCut()) {
        ReadValueLine(line);
      }
    }
    if (preferred_) return *preferred_;
    return fallback_.value_or(std::string());
  }

 private:
  // Which of the looked-for keys a section belongs to.
  enum class Section { Other, Preferred, Fallback };

  bool ReadHeader() {
    std::string_view line;
    return reader_.Next(line) && line == kRegistryHeader;
  }

  void ReadOption(std::string_view line) {
    if (machineHive_ && line == kWin64Option) redirected_ = RedirectedPath(keyPath_);
  }

  Section Classify(std::string_view key) const {
    if (redirected_ && SameKeyPath(key, *redirected_)) return Section::Preferred;
    if (!SameKeyPath(key, keyPath_)) return Section::Other;
    return redirected_ ? Section::Fallback : Section::Preferred;
  }

  // A value set twice in a key keeps its last setting, as when Wine loads it.
  void ReadValueLine(std::string_view line) {
    const auto dataStart = ParseValueName(line, scratch_);
    if (!dataStart || !EqualsNoCase(scratch_, valueName_)) return;
    (section_ == Section::Preferred ? preferred_ : fallback_) = ParseData(line.substr(*dataStart));
  }

  // A plain string's text; "" for any other type or malformed data.
  std::string ParseData(std::string_view data) {
    constexpr std::string_view kString = "\"", kTypedString = "str:\"", kHexTyped = "hex(";
    if (data.starts_with(kString)) return ParseQuotedString(data.substr(kString.size()));
    if (data.starts_with(kTypedString)) return ParseQuotedString(data.substr(kTypedString.size()));
    if (data.starts_with(kHexTyped)) return ParseHexTyped(data.substr(kHexTyped.size()));
    return {};  // str(2):, str(7):, hex:, dword:, anything unknown
  }

  // "1):41,00,..." — a plain string kept as raw UTF-16LE bytes.
  std::string ParseHexTyped(std::string_view text) {
    std::size_t pos = 0;
    unsigned long type = 0;
    while (pos < text.size() && HexDigitValue(text[pos]) >= 0 && type <= 0xFFFFFFFFul)
      type = type * 16 + unsigned(HexDigitValue(text[pos++]));
    if (pos == 0 || type != 1 || text.substr(pos, 2) != "):") return {};
    std::vector<unsigned char> bytes;
    if (!ParseHexBytes(text.substr(pos + 2), bytes)) return {};
    return DecodeUtf16Le(bytes);
  }

  // Comma-separated bytes; a trailing "\" continues them on the next line.
  // Its lines together are held to the bound of one line, as every other
  // value is: a longer value counts as missing.
  bool ParseHexBytes(std::string_view text, std::vector<unsigned char>& bytes) {
    std::size_t taken = text.size();
    for (;;) {
      text = SkipBlanks(text);
      while (!text.empty() && HexDigitValue(text[0]) >= 0) {
        unsigned value = 0;
        std::size_t digits = 0;
        for (; digits < text.size() && HexDigitValue(text[digits]) >= 0; ++digits) {
          value = value * 16 + unsigned(HexDigitValue(text[digits]));
          if (value > 0xFF) return false;
        }
        bytes.push_back(static_cast<unsigned char>(value));
        text = SkipBlanks(text.substr(digits));
        if (!text.empty() && text[0] == ',') text = SkipBlanks(text.substr(1));
      }
      if (text.empty()) return true;
      if (text != "\\") return false;
      if (!reader_.Next(text) || reader_.LastLineCut()) return false;
      taken += text.size();
      if (taken > kHiveLines.maxLineBytes) return false;
    }
  }

  LineReader reader_;
  bool machineHive_;
  std::string_view keyPath_, valueName_;
  std::optional<std::string> redirected_;
  Section section_ = Section::Other;
  std::optional<std::string> preferred_, fallback_;
  std::string scratch_;  // decoded key and value names, reused line after line
};

}  // namespace

std::string FindHiveString(const std::string& hivePath, bool machineHive, std::string_view keyPath,
                           std::string_view valueName) {
  return HiveSearch(hivePath, machineHive, keyPath, valueName).Run();
}

}  // namespace marlgate
