// A private, consistent copy of a database that its browser may hold open
// and write at any moment, so it can be read without touching the original.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlgate {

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
  std::string folder_, database_;
};

}  // namespace marlgate
