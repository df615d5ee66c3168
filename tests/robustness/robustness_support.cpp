/*
 * Runs test code in a forked child under a time and memory limit, mounts small tmpfs file systems,
 * and builds and removes chains of nested folders. The child hands its verdict to the parent
 * through a pipe, and the parent trusts that text only after a normal exit. The folder functions
 * hold one open folder and name its entries relative to it, so the depth of a chain is not bound
 * by the longest path the system accepts.
 */
#include "robustness_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <optional>
#include <thread>

namespace marlgate::test {

namespace {

constexpr rlim_t kChildMemory = rlim_t{1} << 30;

}  // namespace

// Returns what `run` returned, or a text of its own when the child hangs, throws or dies; callers
// take an empty string as success. The pipe is read only after the child has ended, so the result
// must fit in the pipe's buffer. Changes `run` makes to captured variables stay in the child.
std::string RunInChild(std::chrono::seconds limit, const std::function<std::string()>& run) {
  using namespace std::chrono_literals;
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
#ifndef __SANITIZE_ADDRESS__  // its shadow memory alone is far larger
    // Caps the address space at 1 GiB, so a runaway allocation fails in the child alone; the
    // std::bad_alloc it raises is reported below as a thrown exception.
    const rlimit memory{kChildMemory, kChildMemory};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    std::string problem;
    try {
      problem = run();
    } catch (const std::exception& e) {
      problem = std::string("it threw: ") + e.what();
    }
    // A short write becomes exit code 1, so a cut-off verdict is not taken for a whole one. _exit
    // skips the exit handlers and static destructors inherited from the parent.
    const bool written = ::write(pipeEnds[1], problem.data(), problem.size()) ==
                         static_cast<ssize_t>(problem.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  int status = 0;
  for (auto waited = 0ms; ::waitpid(child, &status, WNOHANG) == 0; waited += 20ms) {
    if (waited > limit) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ::close(pipeEnds[0]);
      return "it did not end";
    }
    std::this_thread::sleep_for(20ms);
  }
  std::string problem;
  char piece[4096];
  for (ssize_t got; (got = ::read(pipeEnds[0], piece, sizeof piece)) > 0;)
    problem.append(piece, static_cast<std::size_t>(got));
  ::close(pipeEnds[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "it ended abnormally";
  return problem;
}

SmallFileSystem::SmallFileSystem(const std::string& folder, std::string_view size)
    : folder_(folder) {
  const std::string options = "size=" + std::string(size);
  mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Unmounts only what the constructor mounted, so a refused mount leaves the folder as it was.
SmallFileSystem::~SmallFileSystem() {
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallFileSystem::MakeReadOnly() {
  return mounted_ &&
         ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

namespace {

bool WriteFileAt(int folder, const std::string& name, const std::string& content) {
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, content.data(), content.size()) == ssize_t(content.size());
  // close comes first in the condition, so the descriptor is released even after a failed write.
  return ::close(fd) == 0 && ok;
}

// The first entry of the folder other than "." and "..", with whether it is
// a folder (symbolic links are not followed).
std::optional<std::pair<std::string, bool>> FirstEntry(int folder) {
  // closedir also closes the descriptor it was given, so a copy is handed over and the caller's
  // stays open.
  const int copy = ::dup(folder);
  DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (!dir) return std::nullopt;
  std::optional<std::pair<std::string, bool>> found;
  while (const dirent* entry = ::readdir(dir)) {
    if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
    struct stat st {};
    const bool isFolder =
        ::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    found.emplace(entry->d_name, isFolder);
    break;
  }
  ::closedir(dir);
  return found;
}

// The name under which `parent` holds the folder open as `child`.
std::optional<std::string> NameInParent(int parent, int child) {
  struct stat self {};
  if (::fstat(child, &self) != 0) return std::nullopt;
  const int copy = ::dup(parent);
  DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (!dir) return std::nullopt;
  std::optional<std::string> name;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st {};
    // Inode numbers are unique only within one file system, hence the device is compared too.
    if (std::strcmp(entry->d_name, "..") && std::strcmp(entry->d_name, ".") &&
        ::fstatat(parent, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_ino == self.st_ino && st.st_dev == self.st_dev) {
      name = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return name;
}

}  // namespace

// Each level is created inside the one before it, then filled with its files. False on the first
// failure, which includes a folder that already exists; what was made until then stays.
bool MakeFolderChain(const std::string& top, const std::vector<ChainLevel>& levels) {
  int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool ok = folder >= 0;
  for (const ChainLevel& level : levels) {
    if (!ok) break;
    ok = ::mkdirat(folder, level.folder.c_str(), 0755) == 0;
    const int inner =
        ok ? ::openat(folder, level.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    ::close(folder);
    folder = inner;
    ok = ok && folder >= 0;
    for (const auto& [name, content] : level.files) ok = ok && WriteFileAt(folder, name, content);
  }
  if (folder >= 0) ::close(folder);
  return ok;
}

// Walks down to the first folder that holds no folder, empties it, climbs
// back through "..", and repeats: no path is ever longer than one name.
void RemoveDeepFolder(const std::string& path) {
  int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  std::size_t depth = 0;
  while (folder >= 0) {
    if (const auto entry = FirstEntry(folder)) {
      // A symbolic link counts as no folder, so the link itself is removed and its target is left
      // alone.
      if (!entry->second) {
        if (::unlinkat(folder, entry->first.c_str(), 0) != 0) break;
        continue;
      }
      const int inner =
          ::openat(folder, entry->first.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner < 0) break;
      ::close(folder);
      folder = inner;
      ++depth;
      continue;
    }
    // At depth 0 the top folder is open and empty; climbing further would leave the tree. It is
    // removed by its path at the end.
    if (depth == 0) break;
    // With top/a/b, b is reached at depth 2. Its parent a is opened, b is found there by inode and
    // removed, and the loop goes on in a at depth 1.
    const int parent = ::openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto name = parent >= 0 ? NameInParent(parent, folder) : std::nullopt;
    ::close(folder);
    folder = parent;
    --depth;
    if (!name || ::unlinkat(folder, name->c_str(), AT_REMOVEDIR) != 0) break;
  }
  if (folder >= 0) ::close(folder);
  ::rmdir(path.c_str());
}

}  // namespace marlgate::test
