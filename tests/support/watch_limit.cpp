/*
 * Puts the calling process into a new user namespace and lowers the inotify limits there through
 * /proc. The probe tries this in a forked child, so the test program keeps its own namespace and
 * limits.
 */
#include "support/watch_limit.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <string_view>

namespace marlgate::test {
namespace {

bool WriteAll(const char* path, std::string_view text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // One write must take the whole text, as the kernel accepts an id map in a single write; a short
  // one counts as failure.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

// "ID ID 1": the one id, the same inside as outside.
std::string_view IdentityMap(std::array<char, 64>& text, unsigned id) {
  // Id 1000 gives "1000 1000 1". The result points into text, which must outlive it.
  char* at = text.data();
  for (int i = 0; i < 2; ++i) {
    at = std::to_chars(at, text.data() + text.size(), id).ptr;
    *at++ = ' ';
  }
  *at++ = '1';
  return {text.data(), static_cast<std::size_t>(at - text.data())};
}

// Writes the number into the file of the user namespace's limits.
bool SetLimit(const char* file, int value) {
  // A negative value leaves the limit as it is.
  if (value < 0) return true;
  std::array<char, 32> text{};
  const char* end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  return WriteAll(file, {text.data(), static_cast<std::size_t>(end - text.data())});
}

}  // namespace

bool LimitFolderWatches(WatchLimits limits) {
  std::array<char, 64> uidMap{}, gidMap{};
  // Both ids are read before unshare: in the new namespace they show as the overflow id until the
  // maps are written.
  const std::string_view uids = IdentityMap(uidMap, ::getuid());
  const std::string_view gids = IdentityMap(gidMap, ::getgid());
  // The order matters: an unprivileged process may write gid_map only after setgroups is denied,
  // and the limits must be set inside the new namespace.
  return ::unshare(CLONE_NEWUSER) == 0 && WriteAll("/proc/self/setgroups", "deny") &&
         WriteAll("/proc/self/uid_map", uids) && WriteAll("/proc/self/gid_map", gids) &&
         SetLimit("/proc/sys/user/max_inotify_watches", limits.folders) &&
         SetLimit("/proc/sys/user/max_inotify_instances", limits.watches);
}

bool FolderWatchesCanBeLimited() {
  const pid_t child = ::fork();
  if (child == 0) {
    if (!LimitFolderWatches(1)) ::_exit(1);
    const int fd = ::inotify_init1(IN_CLOEXEC);
    // With one folder allowed, the first watch must succeed and the second fail with ENOSPC, which
    // shows that the limit is enforced and not just accepted.
    const bool limited = fd >= 0 && ::inotify_add_watch(fd, "/", IN_CREATE) >= 0 &&
                         ::inotify_add_watch(fd, "/proc", IN_CREATE) < 0 && errno == ENOSPC;
    ::_exit(limited ? 0 : 1);
  }
  int status = 0;
  // A failed fork gives -1, which waitpid would take as any child.
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace marlgate::test
