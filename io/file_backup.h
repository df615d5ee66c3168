// The backup of a file written in place: its old bytes kept until the new
// ones are whole on disk, under one name per file so the next run finds it.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "io/file_replace.h"

namespace marlgate {

// The backup a killed write left for the file at `target` in `folder`, if
// any: beside it, or in the user's cache folder.
std::optional<std::string> FoundBackup(const std::filesystem::path& target,
                                       const std::filesystem::path& folder);
// Removes the backup and flushes its folder.
void RemoveBackup(const std::string& name);
// Whether a name in a folder is one a write puts beside a file there: a
// temporary file (".NAME.XXXXXX") or a backup (".NAME.backup~").
bool IsWritersName(std::string_view name);

// Writes the bytes of the file open at `newBytes` (all of it, from its
// start) into the file in place, a backup of its old bytes kept until the
// new ones are flushed (see ReplaceFileBytes); `keptBackup` as there.
ReplaceResult WriteInPlace(const std::filesystem::path& target, const std::filesystem::path& folder,
                           bool folderWritable, int newBytes, const FileStamp* expected,
                           std::string* keptBackup);

}  // namespace marlgate
