// Helpers of the robustness suite: a small file system of its own, folder
// trees deeper than the longest path, and a recorder-backed state.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace marlgate::test {

// A tmpfs of the given size mounted on `folder` (which must exist) for the
// scope; mounted() is false where mounting needs privileges we lack.
// `readOnly` mounts it read-only after `prepare` has put files in it.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& folder, std::string_view size);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }
  // Remounts read-only; false when that is refused.
  bool MakeReadOnly();

 private:
  std::string folder_;
  bool mounted_ = false;
};

// Runs `run` in a child process, which must end within `limit`, so a case
// that hangs or floods memory (beyond 1 GiB, outside the sanitizer build)
// fails instead of taking the suite or the machine with it. Gives what
// `run` gave, or what went wrong with the child.
std::string RunInChild(std::chrono::seconds limit, const std::function<std::string()>& run);

// One level of a folder chain: the folder's name and the files in it.
struct ChainLevel {
  std::string folder;
  std::vector<std::pair<std::string, std::string>> files;  // name, content
};

// Creates the levels nested one inside the other below `top`, through
// descriptors, so the chain may go deeper than any path can name.
bool MakeFolderChain(const std::string& top, const std::vector<ChainLevel>& levels);
// Removes a folder and everything in it, however deep.
void RemoveDeepFolder(const std::string& path);

}  // namespace marlgate::test
