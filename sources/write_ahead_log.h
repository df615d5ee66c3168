// A look at an SQLite write-ahead log before SQLite reads it. SQLite takes
// a log's frames up to the first one that fails its check and drops that
// frame and every later one without a word: right for a frame cut off by a
// crash at the end, but a damaged frame in the middle would cost every
// bookmark written after it.
#pragma once

#include <string>

namespace marlgate {

// True when the log at `path` holds a frame that fails its check (salts,
// checksum) while a frame of the same log, by its salts, follows it, or a
// damaged header with frames behind it. A frame cut off at the end, and
// frames of an earlier log left behind its frames (other salts), are what
// SQLite is meant to drop. A log too short for one frame is no damage.
bool LogDamagedBeforeItsEnd(const std::string& path);

}  // namespace marlgate
