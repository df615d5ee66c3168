// The text escapes of Wine's registry files: "\\", "\"", letter escapes,
// "\x" with up to four hex digits and octal escapes of UTF-16 units, and
// raw UTF-16LE bytes, all turned into UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace marlgate {

// The value of a hex digit, -1 for any other character.
int HexDigitValue(char c);

// Decodes the escaped text that starts at `pos` up to the first unescaped
// `endChar` into `out`. Gives the position of that end character, or npos
// when the line ends first. Bytes that are no escape are kept as they
// stand (a hand-edited file may hold UTF-8); a lone surrogate becomes U+FFFD.
std::size_t DecodeEscaped(std::string_view text, std::size_t pos, char endChar, std::string& out);

// UTF-16LE bytes up to the first NUL unit.
std::string DecodeUtf16Le(const std::vector<unsigned char>& bytes);

}  // namespace marlgate
