// The building blocks of the crash-safe replace and its backups: whole
// writes, flushed folders, and the names of temporary files.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "io/file_reading.h"

namespace marlgate {

// The folder a file at `path` lies in: "." for a bare name.
std::filesystem::path FolderOf(const std::filesystem::path& path);
// True when the replace's test seam makes the named stage fail.
bool FaultAt(std::string_view stage);
// The file a write to `path` lands in: symbolic links followed to their
// target as the kernel's protected-symlinks rule would, which must exist (a
// dangling link never makes a file).
std::optional<std::filesystem::path> WriteTarget(const std::filesystem::path& path);
inline constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
// Read-only means read-only, also for root: a file or folder without any
// write permission bit is not written.
bool Writable(const std::filesystem::path& path, const struct stat& st);
// The permission bits of a new file under the process's umask.
mode_t DefaultFileMode();

// Every part, in order, with as few calls as the kernel allows.
bool WriteAll(int fd, std::span<const std::string_view> parts);
// Copies everything from one descriptor to another, from the start, and
// flushes it.
bool CopyAll(int from, int to);
void SyncFolder(const std::filesystem::path& folder);
// The stamp of the file there now (none when there is no file).
FileStamp CurrentStamp(const std::filesystem::path& target);
// True when the file is still the version the caller read (or when the
// caller asked for no such check).
bool Unchanged(const FileStamp* expected, const std::filesystem::path& target);

// Temporary files are named ".NAME.XXXXXX" beside the page: the name is cut
// at a character boundary so that it fits wherever the page's name does.
// This is also the pattern by which leftovers are known.
inline constexpr std::size_t kRandomPart = 6;
inline constexpr std::string_view kRandomTemplate = "XXXXXX";

// The first bytes of `name` that fit in `room`, cut behind a whole
// character (UTF-8 continuation bytes are 10xxxxxx).
std::string_view CutName(std::string_view name, std::size_t room);
// ".NAME." with room behind it for an ending of `ending` bytes.
std::string TemporaryStem(const std::filesystem::path& target, std::size_t ending = kRandomPart);
// A mkstemp template in `folder` for the stem.
std::string TemporaryName(const std::filesystem::path& folder, const std::string& stem);
// Whether `text` is the random part mkstemp puts in.
bool IsRandomPart(std::string_view text);

}  // namespace marlgate
