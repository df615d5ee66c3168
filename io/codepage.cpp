#include "io/codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "io/text.h"

namespace marlgate {

namespace {

std::string LocaleCharset() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset ? codeset : "";
}

bool IsPassThroughCharset(std::string_view charset) {
  return charset.empty() || EqualsNoCase(charset, "UTF-8") || EqualsNoCase(charset, "UTF8") ||
         EqualsNoCase(charset, "ANSI_X3.4-1968") || EqualsNoCase(charset, "ASCII") ||
         EqualsNoCase(charset, "US-ASCII") || charset == "646";
}

class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts everything; an input sequence that cannot be converted becomes
  // "?" and the scan goes on behind it (`skip` gives its length in bytes).
  template <typename Skip>
  std::string Run(std::string_view input, Skip skip) {
    std::string out;
    out.reserve(input.size() + input.size() / 2 + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char chunk[4096];
    while (inLeft > 0) {
      char* dst = chunk;
      std::size_t dstLeft = sizeof chunk;
      const std::size_t rc = iconv(cd_, &in, &inLeft, &dst, &dstLeft);
      out.append(chunk, static_cast<std::size_t>(dst - chunk));
      if (rc != static_cast<std::size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (an incomplete sequence at the end): replace and go on.
      const std::size_t bad = std::min(inLeft, skip(std::string_view(in, inLeft)));
      out += '?';
      in += bad;
      inLeft -= bad;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

bool LocaleIsPassThrough() { return IsPassThroughCharset(LocaleCharset()); }

std::string PageCharsetName(std::string_view codeset) {
  // Bytes that pass through are what the readers give, and every reader
  // gives UTF-8; ASCII is UTF-8 as well, while declaring "ANSI_X3.4-1968"
  // would make a browser read every byte above 127 as Windows Latin 1.
  if (IsPassThroughCharset(codeset)) return "UTF-8";
  // The C library's spellings that browsers do not take as they are.
  static constexpr std::pair<std::string_view, std::string_view> kBrowserNames[] = {
      {"SHIFT_JIS", "Shift_JIS"}, {"WINDOWS-31J", "Shift_JIS"}, {"EUC-JP-MS", "EUC-JP"},
      {"BIG5", "Big5"},           {"BIG5-HKSCS", "Big5-HKSCS"}, {"CP949", "EUC-KR"},
  };
  for (const auto& [name, browserName] : kBrowserNames)
    if (EqualsNoCase(codeset, name)) return std::string(browserName);
  // Any other name is declared as it is; one that could end the attribute
  // or the tag names no character set.
  const bool plain = std::all_of(codeset.begin(), codeset.end(), [](char c) {
    return IsAsciiAlphanumeric(c) || std::string_view("-_.:()+").find(c) != std::string_view::npos;
  });
  return plain ? std::string(codeset) : std::string();
}

std::string LocalePageCharset() { return PageCharsetName(LocaleCharset()); }

std::string DecodeFromLocale(std::string_view bytes) {
  const std::string charset = LocaleCharset();
  if (IsPassThroughCharset(charset)) return std::string(bytes);
  Converter converter("UTF-8", charset);
  if (!converter.ok()) return std::string(bytes);
  return converter.Run(bytes, [](std::string_view) { return std::size_t{1}; });
}

std::string EncodeToLocale(std::string_view utf8) {
  const std::string charset = LocaleCharset();
  if (IsPassThroughCharset(charset)) return std::string(utf8);
  Converter converter(charset, "UTF-8");
  if (!converter.ok()) return std::string(utf8);
  return converter.Run(utf8, [](std::string_view rest) { return CharLengthAt(rest, 0); });
}

}  // namespace marlgate
