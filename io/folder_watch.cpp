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

#include "io/io_texts.h"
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
  // The kernel says "Too many open files" for its limit of instances too.
  if (fd < 0)
    throw WatchUnavailable(errno == EMFILE ? std::string(kMsgWatchesLimitReached)
                                           : std::generic_category().message(errno));
  return fd;
}

int MakeSignalFd() {
  const sigset_t set = StopSignals();
  // Held back in this thread (and the threads it starts), read from the
  // descriptor instead: a signal then never lands in the middle of a write.
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) throw WatchUnavailable(std::generic_category().message(errno));
  return fd;
}

}  // namespace

FolderWatch::FolderWatch() : inotify_(MakeInotify()), signals_(MakeSignalFd()) {}

bool FolderWatch::Watch(const std::string& folder, bool subfolders,
                        std::vector<std::string> linksInto) {
  if (Watching(folder)) return true;
  if (!AddOne(folder, subfolders, folder)) return false;
  if (!linksInto.empty()) linksInto_[folder] = std::move(linksInto);
  if (subfolders) AddBelow(folder, folder);
  return true;
}

bool FolderWatch::Watching(const std::string& folder) const { return tops_.contains(folder); }

// A folder that is not there (or is no folder) is no fault of the watch:
// the caller waits for it. Any other reason is told once.
void FolderWatch::Unwatchable(const std::string& folder, int error) {
  if (error == ENOENT || error == ENOTDIR || !toldUnwatched_.insert(folder).second) return;
  // The kernel says "No space left on device" for its limit of watches.
  unwatched_.push_back({folder, error == ENOSPC ? std::string(kMsgWatchLimitReached)
                                                : std::generic_category().message(error)});
}

FolderWatch::Watched* FolderWatch::PlaceOf(int wd, const std::string& top) {
  const auto at = byDescriptor_.find(wd);
  if (at == byDescriptor_.end()) return nullptr;
  for (Watched& place : at->second)
    if (place.top == top) return &place;
  return nullptr;
}

bool FolderWatch::AddOne(const std::string& folder, bool subfolders, const std::string& top,
                         std::vector<FolderEvent>* moves, bool* made) {
  if (made) *made = false;
  const std::uint32_t mask = kEntryEvents | kSelfEvents | IN_ONLYDIR;
  const int wd = ::inotify_add_watch(inotify_.get(), folder.c_str(), mask);
  if (wd < 0) {
    Unwatchable(folder, errno);
    return false;
  }
  if (Watched* place = PlaceOf(wd, top)) {
    // The same folder reached twice in one tree (a link back into it) is
    // watched once; one renamed inside the tree takes its new path.
    if (moves && place->folder != folder) Rename(*place, folder, *moves);
  } else {
    std::vector<Watched>& places = byDescriptor_[wd];
    // Moved here while watched for another folder given to Watch: the
    // kernel tells of this move next, and it is no move away from here.
    const bool movedWatched = moves && !places.empty();
    places.push_back({folder, subfolders, top, movedWatched});
    if (made) *made = true;
  }
  if (folder == top) tops_[top] = wd;
  return true;
}

// The kernel watches a folder, not its name: a folder of the tree renamed
// inside it keeps its watch, and it and the folders below it take the new
// path. A folder given to Watch on its own that was there is no longer at
// the path asked for.
void FolderWatch::Rename(Watched& watched, const std::string& folder,
                         std::vector<FolderEvent>& events) {
  const std::string old = watched.folder, top = watched.top;
  watched.renamedInside = true;
  for (auto& [wd, places] : byDescriptor_)
    for (Watched& place : places)
      if (place.top == top && (place.folder == old || place.folder.starts_with(old + '/')))
        place.folder = folder + place.folder.substr(old.size());
  ForgetTopsAt(old, events);
}

// The place of one folder given to Watch; the kernel's watch goes with the
// last place of a folder.
void FolderWatch::Forget(int wd, const std::string& top) {
  const auto at = byDescriptor_.find(wd);
  if (at == byDescriptor_.end()) return;
  std::erase_if(at->second, [&](const Watched& place) { return place.top == top; });
  if (!at->second.empty()) return;
  byDescriptor_.erase(at);
  ::inotify_rm_watch(inotify_.get(), wd);  // its IN_IGNORED finds nothing
}

// The folders of one tree below one that left it are not watched for it
// any more.
void FolderWatch::ForgetBelow(const std::string& folder, const std::string& top) {
  const std::string below = folder + '/';
  std::vector<int> left;
  for (const auto& [wd, places] : byDescriptor_)
    for (const Watched& place : places)
      if (place.top == top && place.folder.starts_with(below)) left.push_back(wd);
  for (const int wd : left) Forget(wd, top);
}

// The folders given to Watch at `folder` or below it, when it moved: they
// are no longer at their paths, and are told as gone.
void FolderWatch::ForgetTopsAt(const std::string& folder, std::vector<FolderEvent>& events) {
  std::vector<std::string> moved;
  for (const auto& [top, wd] : tops_)
    if (top == folder || top.starts_with(folder + '/')) moved.push_back(top);
  for (const std::string& top : moved) {
    const int wd = tops_.at(top);
    tops_.erase(top);
    ForgetBelow(top, top);
    Forget(wd, top);
    events.push_back({top, {}, true});
  }
}

bool FolderWatch::LeadsIn(const std::string& path, const std::string& top) const {
  const auto roots = linksInto_.find(top);
  if (roots == linksInto_.end()) return false;
  std::array<char, PATH_MAX> real{};
  struct stat st {};
  if (::realpath(path.c_str(), real.data()) == nullptr || ::stat(real.data(), &st) != 0 ||
      !S_ISDIR(st.st_mode))
    return false;
  const std::string_view target = real.data();
  return std::any_of(roots->second.begin(), roots->second.end(),
                     [&](const std::string& root) { return LiesInside(target, root, true); });
}

void FolderWatch::AddLinked(const std::string& path, const std::string& top) {
  // A folder the tree has already (a link back up it) is not walked again:
  // the walk ends.
  bool made = false;
  if (AddOne(path, true, top, nullptr, &made) && made) AddBelow(path, top);
}

// Every folder below `folder`: those that symbolic links lead to only when
// they lead into the tree's `linksInto`, and once.
void FolderWatch::AddBelow(const std::string& folder, const std::string& top) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    Unwatchable(folder, errno);
    return;
  }
  std::vector<std::string> below, linked;
  const bool followsLinks = linksInto_.contains(top);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = JoinPath(folder, name);
    struct stat st {};
    const bool known = entry->d_type != DT_UNKNOWN || ::lstat(path.c_str(), &st) == 0;
    const bool isFolder =
        entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && known && S_ISDIR(st.st_mode));
    const bool isLink =
        entry->d_type == DT_LNK || (entry->d_type == DT_UNKNOWN && known && S_ISLNK(st.st_mode));
    if (isFolder)
      below.push_back(std::move(path));
    else if (isLink && followsLinks)
      linked.push_back(std::move(path));
  }
  ::closedir(dir);
  for (const std::string& sub : below)
    if (AddOne(sub, true, top)) AddBelow(sub, top);
  for (const std::string& link : linked)
    if (LeadsIn(link, top)) AddLinked(link, top);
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
        const auto tops = tops_;
        for (const auto& [top, wd] : tops) {
          events.push_back({top, {}, true});
          const Watched* place = PlaceOf(wd, top);
          if (place && place->subfolders) AddBelow(top, top);
        }
        continue;
      }
      const auto watched = byDescriptor_.find(event.wd);
      if (watched == byDescriptor_.end()) continue;
      // A copy: what is done for one place may add or drop watches.
      const std::vector<Watched> places = watched->second;
      if (event.mask & IN_IGNORED) {
        // The folder went away (or was moved): it is no longer watched.
        byDescriptor_.erase(watched);
        for (const Watched& place : places)
          if (const auto top = tops_.find(place.top);
              top != tops_.end() && top->second == event.wd && place.folder == place.top) {
            tops_.erase(top);
            events.push_back({place.folder, {}, true});
          }
        continue;
      }
      if (event.mask & IN_MOVE_SELF) {
        for (const Watched& place : places) {
          Watched* live = PlaceOf(event.wd, place.top);
          if (live == nullptr || std::exchange(live->renamedInside, false)) continue;
          // Moved elsewhere: what is there now is not what was asked for.
          ForgetBelow(place.folder, place.top);
          Forget(event.wd, place.top);
          ForgetTopsAt(place.folder, events);
        }
        continue;
      }
      if (event.mask & IN_DELETE_SELF) continue;  // IN_IGNORED follows
      const std::string name = event.len > 0 ? std::string(namePtr) : std::string();
      const bool isFolder = (event.mask & IN_ISDIR) != 0;
      const std::size_t first = events.size();
      for (const Watched& place : places) {
        if (place.subfolders && (event.mask & (IN_CREATE | IN_MOVED_TO))) {
          const std::string sub = JoinPath(place.folder, name);
          if (isFolder) {
            if (AddOne(sub, true, place.top, (event.mask & IN_MOVED_TO) ? &events : nullptr))
              AddBelow(sub, place.top);
          } else if (LeadsIn(sub, place.top)) {
            AddLinked(sub, place.top);
          }
        }
        // Places of one folder under one path tell of it once.
        const bool told = std::any_of(
            events.begin() + first, events.end(),
            [&](const FolderEvent& e) { return e.folder == place.folder && e.name == name; });
        if (!told) events.push_back({place.folder, name, isFolder});
      }
    }
  }
}

}  // namespace marlgate
