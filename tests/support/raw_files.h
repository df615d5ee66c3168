// Raw file access for tests and fuzz checks: bytes as they are, no
// character-set conversion, and none of the program's own file code but
// the descriptor that closes itself.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace marlgate::test {

// Nothing when the file cannot be opened or read.
std::optional<std::string> TryReadBytes(const std::filesystem::path& path);
// Creates or truncates the file; false when any byte did not reach it.
bool TryWriteBytes(const std::filesystem::path& path, std::string_view bytes);

// The empty text when the file cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
// Throws when the file cannot be written.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

// Every file of the folder (not below it), name -> bytes.
std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder);

}  // namespace marlgate::test
