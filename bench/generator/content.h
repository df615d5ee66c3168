// The pieces every generated input is made of: addresses, titles, folder
// names and running text, in English and Japanese.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "random.h"

namespace marlgate::bench {

// The address of link number `index`: unique per index, the same in every
// input, so a page generated for N links holds the links of the bookmark
// file of N links.
std::string LinkUrl(std::uint64_t index);
// The title of link number `index`: English words, Japanese words, or a mix,
// sometimes with a character reference; now and then empty.
std::string LinkTitle(std::uint64_t index);
// A folder name; about half come from a small set of common names, so the
// same name recurs many times in a large file.
std::string FolderName(Random& random);
// A run of English and Japanese words separated by blanks.
std::string Sentence(Random& random, std::size_t words);
// The base64 text of a small inline icon.
std::string IconData(Random& random);
// A date stamp in seconds, growing with the index.
unsigned long long Stamp(std::uint64_t index);

}  // namespace marlgate::bench
