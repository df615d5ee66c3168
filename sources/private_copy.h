// A private, consistent copy of a database that its browser may hold open
// and write at any moment, so it can be read without touching the original.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/file_reading.h"

namespace marlgate {

// While one lives, private copies are made in a folder of its own that
// stays from one copy to the next, and a database whose size, time and
// file are those of its last copy is not copied again: only its companions
// are. A browser writes its log on every page visit, while the database
// itself changes only when the log is folded into it.
class CopyReuse {
 public:
  CopyReuse();
  ~CopyReuse();  // removes the folder
  CopyReuse(const CopyReuse&) = delete;
  CopyReuse& operator=(const CopyReuse&) = delete;

 private:
  friend class PrivateCopy;
  std::string folder_;         // empty until the first copy
  std::string database_;       // the original the folder holds a copy of
  FileStamp original_, copy_;  // as they were when the copy was made
  CopyReuse* outer_;
};

class PrivateCopy {
 public:
  // Copies `database` and those of its companion files (`companions`
  // appended to its name, e.g. "-wal") that exist into a new folder only
  // this user can enter (0700). The copy is taken while none of the files
  // changes; a copy that the browser changed meanwhile is taken again. On
  // failure, nothing is returned and `error` says what happened in plain
  // words. The originals are only read.
  static std::optional<PrivateCopy> Make(const std::string& database,
                                         const std::vector<std::string_view>& companions,
                                         std::string& error);
  // Removes the folder and everything in it.
  ~PrivateCopy();
  PrivateCopy(PrivateCopy&&) noexcept;
  PrivateCopy& operator=(PrivateCopy&&) = delete;
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;

  // The copy of the database, beside the copies of its companions.
  const std::string& database() const { return database_; }

 private:
  PrivateCopy(std::string folder, std::string database)
      : folder_(std::move(folder)), database_(std::move(database)) {}
  std::string folder_, database_;  // no folder: a CopyReuse owns it
};

}  // namespace marlgate
