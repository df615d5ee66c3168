#include "io/folder_watch.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <utility>

#include "io/paths.h"

namespace marlgate {
namespace {

// Every way an entry's bytes or its presence change: a write (also one the
// writer keeps open, as SQLite keeps its log), a rename to or from, a new
// or removed entry. Attribute changes alone are not looked at.
constexpr std::uint32_t kEntryEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF;

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

int MakeInotify() {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "inotify");
  return fd;
}

int MakeSignalFd() {
  const sigset_t set = StopSignals();
  // Held back in this thread (and the threads it starts), read from the
  // descriptor instead: a signal then never lands in the middle of a write.
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "signalfd");
  return fd;
}

}  // namespace

FolderWatch::FolderWatch() : inotify_(MakeInotify()), signals_(MakeSignalFd()) {}

bool FolderWatch::Watch(const std::string& folder, bool subfolders) {
  if (Watching(folder)) return true;
  if (!AddOne(folder, subfolders, folder)) return false;
  if (subfolders) AddBelow(folder, folder);
  return true;
}

bool FolderWatch::Watching(const std::string& folder) const { return tops_.contains(folder); }

// `renamed`: the folder came by a rename, and may be one of the tree's
// under its old name.
bool FolderWatch::AddOne(const std::string& folder, bool subfolders, const std::string& top,
                         bool renamed) {
  const std::uint32_t mask = kEntryEvents | kSelfEvents | IN_ONLYDIR;
  const int wd = ::inotify_add_watch(inotify_.get(), folder.c_str(), mask);
  if (wd < 0) return false;
  // The same folder reached twice (a link back into the tree) is watched once.
  const auto [at, made] = byDescriptor_.try_emplace(wd, Watched{folder, subfolders, top});
  if (!made && renamed && at->second.folder != folder && !tops_.contains(at->second.folder))
    Rename(at->second, folder, top);
  if (folder == top) tops_[top] = wd;
  return true;
}

// The kernel watches a folder, not its name: a folder of the tree renamed
// inside it keeps its watch, and it and the folders below it take the new
// path.
void FolderWatch::Rename(Watched& watched, const std::string& folder, const std::string& top) {
  const std::string old = watched.folder;
  for (auto& [wd, entry] : byDescriptor_) {
    if (entry.folder != old && !entry.folder.starts_with(old + '/')) continue;
    entry.folder = folder + entry.folder.substr(old.size());
    entry.top = top;
  }
  watched.renamedInside = true;
}

// The folders below one that left the tree are not watched any more; a
// folder given to Watch keeps its own watch.
void FolderWatch::ForgetBelow(const std::string& folder) {
  const std::string below = folder + '/';
  for (auto at = byDescriptor_.begin(); at != byDescriptor_.end();) {
    const auto top = tops_.find(at->second.folder);
    if (!at->second.folder.starts_with(below) || (top != tops_.end() && top->second == at->first)) {
      ++at;
      continue;
    }
    ::inotify_rm_watch(inotify_.get(), at->first);
    at = byDescriptor_.erase(at);
  }
}

// Every folder below `folder`, not through symbolic links (which may lead
// back up the tree).
void FolderWatch::AddBelow(const std::string& folder, const std::string& top) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> below;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = JoinPath(folder, name);
    struct stat st {};
    const bool isFolder =
        entry->d_type == DT_DIR ||
        (entry->d_type == DT_UNKNOWN && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    if (isFolder) below.push_back(std::move(path));
  }
  ::closedir(dir);
  for (const std::string& sub : below)
    if (AddOne(sub, true, top)) AddBelow(sub, top);
}

std::vector<FolderEvent> FolderWatch::Wait(std::optional<std::chrono::milliseconds> timeout) {
  std::vector<FolderEvent> events;
  std::array<pollfd, 2> fds{{{inotify_.get(), POLLIN, 0}, {signals_.get(), POLLIN, 0}}};
  // Longer than poll takes: a wait of weeks ends early and is begun again.
  const int wait =
      timeout ? static_cast<int>(std::clamp<std::int64_t>(timeout->count(), 0, INT_MAX)) : -1;
  const int ready = ::poll(fds.data(), fds.size(), wait);
  if (ready <= 0) return events;  // the time passed, or a signal not held back
  if (fds[1].revents & POLLIN) {
    signalfd_siginfo info{};
    while (::read(signals_.get(), &info, sizeof info) == sizeof info) stopAsked_ = true;
  }
  if (fds[0].revents & POLLIN) Take(events);
  return events;
}

void FolderWatch::Take(std::vector<FolderEvent>& events) {
  alignas(inotify_event) std::array<char, 64 * 1024> buffer;
  while (true) {
    const ssize_t got = ::read(inotify_.get(), buffer.data(), buffer.size());
    if (got <= 0) return;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      inotify_event event{};
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const char* namePtr = buffer.data() + at + sizeof event;
      at += sizeof event + event.len;
      if (event.mask & IN_Q_OVERFLOW) {
        // Events were lost: tell of a change to every watched top folder,
        // and watch the folders made meanwhile, whose making was lost too.
        for (const auto& [top, wd] : tops_) {
          events.push_back({top, {}, true});
          const auto watched = byDescriptor_.find(wd);
          if (watched != byDescriptor_.end() && watched->second.subfolders) AddBelow(top, top);
        }
        continue;
      }
      const auto watched = byDescriptor_.find(event.wd);
      if (watched == byDescriptor_.end()) continue;
      const Watched where = watched->second;
      if (event.mask & IN_IGNORED) {
        // The folder went away (or was moved): it is no longer watched.
        byDescriptor_.erase(watched);
        if (const auto top = tops_.find(where.folder);
            top != tops_.end() && top->second == event.wd) {
          tops_.erase(top);
          events.push_back({where.folder, {}, true});
        }
        continue;
      }
      if (event.mask & IN_MOVE_SELF) {
        if (std::exchange(watched->second.renamedInside, false)) continue;
        // Moved elsewhere: what is there now is not what was asked for.
        ForgetBelow(where.folder);
        ::inotify_rm_watch(inotify_.get(), event.wd);  // IN_IGNORED follows
        continue;
      }
      if (event.mask & IN_DELETE_SELF) continue;  // IN_IGNORED follows
      const std::string name = event.len > 0 ? std::string(namePtr) : std::string();
      const bool isFolder = (event.mask & IN_ISDIR) != 0;
      if (isFolder && where.subfolders && (event.mask & (IN_CREATE | IN_MOVED_TO))) {
        const std::string sub = JoinPath(where.folder, name);
        if (AddOne(sub, true, where.top, (event.mask & IN_MOVED_TO) != 0)) AddBelow(sub, where.top);
      }
      events.push_back({where.folder, name, isFolder});
    }
  }
}

}  // namespace marlgate
