// Reads plain-string values out of Wine's registry files.
//
// A hive file holds a header line, then one section per key: a line
// "[Path\\To\\Key] 1700000000" followed by "#time=" / "#link" lines and one
// line per value. Only the section of the wanted key is decoded; the file is
// read through a fixed buffer, so a huge or binary file costs no more memory
// than a small one.
#include "platform/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "core/files.h"
#include "core/text.h"

namespace marlgate {
namespace {

constexpr std::string_view kRegistryHeader = "WINE REGISTRY Version 2";
constexpr std::string_view kMachineHiveFile = "system.reg";
constexpr std::string_view kUserHiveFile = "user.reg";
constexpr std::string_view kWin64Option = "#arch=win64";
constexpr std::string_view kSoftwareKey = "Software";
constexpr std::string_view kWow64Key = "Wow6432Node";
constexpr std::string_view kDriveCFolder = "drive_c";
constexpr std::string_view kDosDevicesFolder = "dosdevices";
constexpr char kKeySeparator = '\\';

constexpr std::size_t kReadChunkBytes = 64 * 1024;
// No real value comes near this; a longer line is kept only up to here.
constexpr std::size_t kMaxLineBytes = 4 * 1024 * 1024;

constexpr char16_t kReplacementCharacter = 0xFFFD;

// ---------------------------------------------------------------------------
// Line reading

// Opens only a regular file; O_NONBLOCK keeps a FIFO in its place from
// blocking the start-up.
int OpenRegularFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// LF-terminated lines (a CR before the LF is dropped too) through one fixed
// buffer. A line longer than its limit is handed out cut at the limit and
// its rest is skipped.
class HiveLineReader {
 public:
  explicit HiveLineReader(const std::string& path)
      : file_(OpenRegularFile(path)), buffer_(kReadChunkBytes) {}

  bool IsOpen() const { return file_.get() >= 0; }

  bool Next(std::string_view& line, bool& cut, std::size_t limit = kMaxLineBytes) {
    if (skipRest_ && !SkipRestOfLine()) return false;
    carry_.clear();
    cut = false;
    bool started = false;
    for (;;) {
      if (begin_ < end_) {
        const char* start = buffer_.data() + begin_;
        const std::size_t available = end_ - begin_;
        const auto* lineFeed = static_cast<const char*>(std::memchr(start, '\n', available));
        const std::size_t length = lineFeed ? std::size_t(lineFeed - start) : available;
        if (lineFeed && !started && length <= limit) {
          begin_ += length + 1;
          line = DropCarriageReturn(std::string_view(start, length));
          return true;
        }
        started = true;
        const std::size_t room = limit - carry_.size();
        carry_.append(start, std::min(length, room));
        begin_ += length + (lineFeed ? 1 : 0);
        if (length > room) {
          cut = true;
          skipRest_ = !lineFeed;
          line = carry_;
          return true;
        }
        if (lineFeed) {
          line = DropCarriageReturn(carry_);
          return true;
        }
      }
      if (!Fill()) {
        if (!started) return false;
        line = DropCarriageReturn(carry_);
        return true;
      }
    }
  }

 private:
  static std::string_view DropCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

  bool Fill() {
    if (eof_) return false;
    const ssize_t n = ReadSome(file_.get(), buffer_.data(), buffer_.size());
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    begin_ = 0;
    end_ = std::size_t(n);
    return true;
  }

  bool SkipRestOfLine() {
    for (;;) {
      if (begin_ < end_) {
        const char* start = buffer_.data() + begin_;
        const auto* lineFeed = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
        if (lineFeed) {
          begin_ += std::size_t(lineFeed - start) + 1;
          skipRest_ = false;
          return true;
        }
        begin_ = end_;
      }
      if (!Fill()) return false;
    }
  }

  FileDescriptor file_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
  bool skipRest_ = false;
  std::string carry_;  // a line that spans buffer fills
};

// ---------------------------------------------------------------------------
// Text decoding

// Collects UTF-16 units (joining surrogate pairs) and raw file bytes as UTF-8.
class Utf8Builder {
 public:
  explicit Utf8Builder(std::string& out) : out_(out) {}
  ~Utf8Builder() { Flush(); }
  Utf8Builder(const Utf8Builder&) = delete;
  Utf8Builder& operator=(const Utf8Builder&) = delete;

  void Unit(char16_t unit) {
    if (pendingHigh_) {
      const char16_t high = pendingHigh_;
      pendingHigh_ = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        CodePoint(0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(unit) - 0xDC00));
        return;
      }
      CodePoint(kReplacementCharacter);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      pendingHigh_ = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      CodePoint(kReplacementCharacter);
    } else {
      CodePoint(unit);
    }
  }

  // A byte of the file as it stands (a hand-edited file may hold UTF-8).
  void Byte(char c) {
    Flush();
    out_ += c;
  }

  void Flush() {
    if (!pendingHigh_) return;
    pendingHigh_ = 0;
    CodePoint(kReplacementCharacter);
  }

 private:
  void CodePoint(char32_t cp) { AppendUtf8(out_, cp); }

  std::string& out_;
  char16_t pendingHigh_ = 0;
};

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The control characters Wine writes as a letter escape.
std::optional<char16_t> LetterEscape(char c) {
  switch (c) {
    case 'a':
      return u'\a';
    case 'b':
      return u'\b';
    case 'e':
      return char16_t(0x1B);
    case 'f':
      return u'\f';
    case 'n':
      return u'\n';
    case 'r':
      return u'\r';
    case 't':
      return u'\t';
    case 'v':
      return u'\v';
    default:
      return std::nullopt;
  }
}

// Decodes the escaped text that starts at `pos` up to the first unescaped
// `endChar` into `out`. Gives the position of that end character, or npos
// when the line ends first.
std::size_t DecodeEscaped(std::string_view text, std::size_t pos, char endChar, std::string& out) {
  Utf8Builder builder(out);
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == endChar) return pos;
    if (c != '\\') {
      builder.Byte(c);
      ++pos;
      continue;
    }
    if (++pos == text.size()) return npos;
    const char escaped = text[pos];
    if (const auto control = LetterEscape(escaped)) {
      builder.Unit(*control);
      ++pos;
    } else if (escaped == 'x' && pos + 1 < text.size() && HexDigitValue(text[pos + 1]) >= 0) {
      unsigned unit = 0;
      ++pos;
      for (int digits = 0; digits < 4 && pos < text.size() && HexDigitValue(text[pos]) >= 0;
           ++digits, ++pos)
        unit = unit * 16 + unsigned(HexDigitValue(text[pos]));
      builder.Unit(char16_t(unit));
    } else if (IsOctalDigit(escaped)) {
      unsigned unit = 0;
      for (int digits = 0; digits < 3 && pos < text.size() && IsOctalDigit(text[pos]);
           ++digits, ++pos)
        unit = unit * 8 + unsigned(text[pos] - '0');
      builder.Unit(char16_t(unit));
    } else {
      builder.Byte(escaped);  // "\\", "\"", "\]", a lone "\x": the character itself
      ++pos;
    }
  }
  return npos;
}

// A string ends at its first NUL, as the C API that reads it would see it.
void CutAtNul(std::string& text) {
  if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
}

std::string DecodeUtf16Le(const std::vector<unsigned char>& bytes) {
  std::string out;
  Utf8Builder builder(out);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = char16_t(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    builder.Unit(unit);
  }
  builder.Flush();
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view SkipBlanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

// ---------------------------------------------------------------------------
// Key paths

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

// ---------------------------------------------------------------------------
// Values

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
      : reader_(hivePath), machineHive_(machineHive), keyPath_(keyPath), valueName_(valueName) {}

  std::string Run() {
    if (!reader_.IsOpen() || !ReadHeader()) return {};
    std::string_view line;
    bool cut = false;
    bool inKeys = false;
    while (reader_.Next(line, cut)) {
      line = SkipBlanks(line);
      if (line.empty()) continue;
      if (line[0] == '[') {
        if (preferred_) break;  // its section is complete
        inKeys = true;
        section_ = ParseKeyLine(line, scratch_) ? Classify(scratch_) : Section::Other;
      } else if (!inKeys) {
        ReadOption(line);
      } else if (section_ != Section::Other && !cut) {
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
    bool cut = false;
    return reader_.Next(line, cut, kRegistryHeader.size() + 1) && !cut && line == kRegistryHeader;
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
  bool ParseHexBytes(std::string_view text, std::vector<unsigned char>& bytes) {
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
      bool cut = false;
      if (!reader_.Next(text, cut) || cut) return false;
    }
  }

  HiveLineReader reader_;
  bool machineHive_;
  std::string_view keyPath_, valueName_;
  std::optional<std::string> redirected_;
  Section section_ = Section::Other;
  std::optional<std::string> preferred_, fallback_;
  std::string scratch_;  // decoded key and value names, reused line after line
};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "X:" alone, or followed by a separator.
bool IsDrivePath(std::string_view path) {
  return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':' &&
         (path.size() == 2 || path[2] == '\\' || path[2] == '/');
}

bool LinkExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The prefix folder of a drive letter: its dosdevices link, or drive_c for C:
// when the prefix has no link for it.
std::string DriveFolder(const std::string& prefix, char letter) {
  const char drive[] = {ToLowerAscii(letter), ':', '\0'};
  std::string link = JoinPath(JoinPath(prefix, kDosDevicesFolder), drive);
  if (drive[0] == 'c' && !LinkExists(link)) return JoinPath(prefix, kDriveCFolder);
  return link;
}

}  // namespace

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16 * 1024);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return {};
}

std::string WinePrefix() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return JoinPath(home, ".wine");
}

std::string ReadRegistryString(RootKey root, std::string_view keyPath, std::string_view valueName) {
  const std::string prefix = WinePrefix();
  if (prefix.empty()) return {};
  const bool machine = root == RootKey::LocalMachine;
  return HiveSearch(JoinPath(prefix, machine ? kMachineHiveFile : kUserHiveFile), machine, keyPath,
                    valueName)
      .Run();
}

std::string NativePath(std::string_view windowsPath) {
  if (!IsDrivePath(windowsPath)) return std::string(windowsPath);
  std::string path = DriveFolder(WinePrefix(), windowsPath[0]);
  for (const char c : windowsPath.substr(2)) path += c == '\\' ? '/' : c;
  return path;
}

}  // namespace marlgate
