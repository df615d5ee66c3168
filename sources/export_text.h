// Texts as a browser's own HTML export writes them, for the readers of a
// browser's store that feed the tree what the export would hold.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "io/char_references.h"

namespace marlgate {

// Whether any of eight bytes is one that ReferenceFor writes otherwise.
inline bool HoldsMarkup(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  const auto anyByteIs = [word](char c) {
    const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
    return (x - kOnes) & ~x & kHighs;
  };
  return (anyByteIs('&') | anyByteIs('<') | anyByteIs('>') | anyByteIs('"') | anyByteIs('\'')) != 0;
}

// Text as the export writes it between tags; most titles hold no markup
// and are passed over eight bytes at a time.
inline void AppendEscapedText(std::string& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (std::uint64_t word; at + sizeof word <= text.size()) {
      std::memcpy(&word, text.data() + at, sizeof word);
      if (!HoldsMarkup(word)) {
        at += sizeof word;
        continue;
      }
    }
    const std::string_view reference = ReferenceFor(text[at++]);
    if (reference.empty()) continue;
    out.append(text.substr(from, at - 1 - from)).append(reference);
    from = at;
  }
  out.append(text.substr(from));  // most titles in one piece
}

// An address as the export writes it in its HREF attribute.
inline void AppendEscapedAddress(std::string& out, std::string_view url) {
  for (std::size_t from = 0;;) {
    const std::size_t at = url.find('"', from);
    out.append(url.substr(from, at - from));
    if (at == std::string_view::npos) return;
    out += "&quot;";
    from = at + 1;
  }
}

}  // namespace marlgate
