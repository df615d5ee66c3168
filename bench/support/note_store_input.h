// The note store the store benchmarks start from: a million notes of
// addresses no generated page holds, made once per data folder.
#pragma once

#include <cstddef>
#include <string>

namespace marlgate::bench {

inline constexpr std::size_t kStoredNotes = 1'000'000;
// The address and note of stored note `i` (below kStoredNotes).
std::string StoredAddress(std::size_t i);
std::string StoredNoteText(std::size_t i);

// The path of the store in the data folder, made when it is not there yet.
// Throws when it cannot be made.
std::string MillionNoteStore();

}  // namespace marlgate::bench
