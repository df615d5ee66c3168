// What the operations are measured against: reading the same file with
// plain tools, and where the generated inputs are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace marlgate::bench {

// Reads the file line by line with C getline; gives the number of lines
// (-1 cast to size_t when it cannot be opened).
std::size_t GetlineScan(const std::string& path);
// Reads the file in large blocks and throws them away, as cat to /dev/null
// does; gives the number of bytes.
std::size_t BlockRead(const std::string& path);
// Reads every file below the folder in blocks; gives the number of bytes.
std::size_t BlockReadTree(const std::string& folder);

// Writes `bytes` to a new file beside `path`, flushes it to the disk and
// renames it over `path`: the plain tools' share of a crash-safe replace.
bool WriteFlushRename(const std::string& path, std::string_view bytes);

std::uintmax_t FileBytes(const std::string& path);

// The full path of a generated input in the data folder; throws when the
// data folder is not set.
std::string DataPath(std::string_view name);

}  // namespace marlgate::bench
