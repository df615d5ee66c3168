// The files SQLite keeps beside a database, each named by the database's
// name with a suffix.
#pragma once

#include <array>
#include <string_view>

namespace marlgate {

inline constexpr std::string_view kSqliteLogSuffix = "-wal";  // the write-ahead log
inline constexpr std::string_view kSqliteSharedMemorySuffix = "-shm";
inline constexpr std::string_view kSqliteJournalSuffix = "-journal";
// A database in WAL mode as it lies on the disk: the file, its log and the
// log's index.
inline constexpr std::array<std::string_view, 3> kSqliteWalFiles = {"", kSqliteLogSuffix,
                                                                    kSqliteSharedMemorySuffix};

}  // namespace marlgate
