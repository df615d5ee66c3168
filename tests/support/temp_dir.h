// Scratch folders for tests and fuzz checks.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace marlgate::test {

// A fresh folder removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace marlgate::test
