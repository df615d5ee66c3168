// The note store's files as files: its folder and file made for the user
// alone, and a damaged store moved aside with its log.
#pragma once

#include <optional>
#include <string>

namespace marlgate {

// The folder `path` lies in, made for the user alone when it is not there.
bool MakeStoreFolder(const std::string& path, std::string& problem);

// The file, made readable by the user alone before SQLite opens it (its
// -wal and -shm take the same bits).
bool MakeStoreFile(const std::string& path, std::string& problem);

// Moves the store and its -wal and -shm aside under one new name that none
// of them has yet, and gives that name; or nothing, with `problem` saying
// why, and every part where it was.
std::optional<std::string> MoveStoreAside(const std::string& path, std::string& problem);

}  // namespace marlgate
