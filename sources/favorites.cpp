#include "sources/favorites.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/constants.h"
#include "core/reading_status.h"
#include "core/selector.h"
#include "io/codepage.h"
#include "io/files.h"
#include "io/folder_anchors.h"
#include "io/lines.h"
#include "io/paths.h"
#include "io/text.h"

namespace marlgate {

namespace {

constexpr std::string_view kShortcutExtension = ".URL";
constexpr std::string_view kShortcutSection = "InternetShortcut";
constexpr std::string_view kUrlKey = "URL";
constexpr std::string_view kModifiedMarker = "Modified=";
constexpr std::string_view kTrailingJunk = "\r\n\t ";

struct FolderListing {
  std::vector<std::string> shortcuts;   // native file names
  std::vector<std::string> subfolders;  // native folder names
  std::vector<std::string> unreadable;  // entries that are neither and are listed
  // The folders of the subfolders reached through a link, as they were
  // checked: one found elsewhere when it is entered is not followed.
  std::unordered_map<std::string, FolderId> linkedFolders;
  bool complete = false;
};

// Case-insensitive as NTFS lists names (upper-case folding, so "_" sorts after
// the letters); equal names fall back to their bytes so the order is total.
bool ListsBefore(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto ca = static_cast<unsigned char>(ToUpperAscii(a[i]));
    const auto cb = static_cast<unsigned char>(ToUpperAscii(b[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Closes the listing at the end of the scope.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The path the kernel has for the descriptor's file; empty when it has none.
std::string RealPathOf(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
  target.resize(static_cast<std::size_t>(length));
  return target;
}

// A real path, or empty.
std::string RealPath(const char* path) {
  std::string real;
  if (!path) return real;
  if (char* resolved = ::realpath(path, nullptr)) {
    real = resolved;
    std::free(resolved);
  }
  return real;
}

}  // namespace

std::vector<std::string> FavoritesLinkRoots(const std::string& path) {
  std::vector<std::string> roots;
  if (std::string favorites = RealPath(path.c_str()); !favorites.empty())
    roots.push_back(std::move(favorites));
  if (std::string home = RealPath(AbsolutePathIn("HOME")); !home.empty() && home != "/")
    roots.push_back(std::move(home));
  return roots;
}

namespace {

// Where folder links may lead (FavoritesLinkRoots).
struct LinkRoots {
  std::vector<std::string> roots;
  bool Allow(std::string_view folder) const {
    for (const std::string& root : roots)
      if (LiesInside(folder, root, true)) return true;
    return false;
  }
};

// Folders and shortcuts: files named ".URL" in any case. A folder reached
// through a symbolic link is one only when `roots` allows where it lies. A
// shortcut whose target cannot be reached is listed as a shortcut and then
// reported as unreadable; every other entry that is neither a folder nor a
// plain file (a link that cannot be followed or leads out of the roots, a
// FIFO, a socket, a device) is listed as unreadable without being opened,
// since opening could block. A folder that cannot be listed whole gives
// what was listed before the failure (nothing when it cannot be opened at
// all), and `complete` false.
FolderListing ListFolder(Anchors& anchors, const Place& place, const LinkRoots& roots) {
  FolderListing listing;
  const int fd = anchors.OpenAt(*place.anchor, place.Path(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return listing;
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
  if (!dir) {
    ::close(fd);
    return listing;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      listing.complete = errno == 0;
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const int folderFd = ::dirfd(dir.get());
    struct stat info {};
    bool linked = entry->d_type == DT_LNK;
    if (entry->d_type == DT_UNKNOWN)
      linked = ::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISLNK(info.st_mode);
    const bool reachable = ::fstatat(folderFd, entry->d_name, &info, 0) == 0;
    const bool shortcutName = EndsWithNoCase(name, kShortcutExtension);
    if (reachable && S_ISDIR(info.st_mode)) {
      if (linked) {
        FileDescriptor linkedFolder(
            ::openat(folderFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat checked {};
        if (linkedFolder.get() < 0 || !roots.Allow(RealPathOf(linkedFolder.get())) ||
            ::fstat(linkedFolder.get(), &checked) != 0) {
          listing.unreadable.push_back(std::move(name));
          continue;
        }
        listing.linkedFolders[name] = FolderId{checked.st_dev, checked.st_ino};
      }
      listing.subfolders.push_back(std::move(name));
    } else if (reachable && S_ISREG(info.st_mode)) {
      if (shortcutName) listing.shortcuts.push_back(std::move(name));
    } else if (!reachable && shortcutName) {
      listing.shortcuts.push_back(std::move(name));
    } else if (reachable || linked) {
      listing.unreadable.push_back(std::move(name));
    }
  }
  std::sort(listing.shortcuts.begin(), listing.shortcuts.end(), ListsBefore);
  std::sort(listing.subfolders.begin(), listing.subfolders.end(), ListsBefore);
  std::sort(listing.unreadable.begin(), listing.unreadable.end(), ListsBefore);
  return listing;
}

std::string_view StripTrailing(std::string_view text) {
  const std::size_t last = text.find_last_not_of(kTrailingJunk);
  return last == npos ? std::string_view{} : text.substr(0, last + 1);
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = TrimSpacesAndTabs(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == npos) return std::nullopt;
  return line.substr(1, close - 1);
}

// The value of a "URL=" line (key in any case, blanks around it allowed).
std::optional<std::string_view> UrlLineValue(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == npos) return std::nullopt;
  if (!EqualsNoCase(TrimSpacesAndTabs(line.substr(0, equals)), kUrlKey)) return std::nullopt;
  return line.substr(equals + 1);
}

std::optional<std::string_view> InternetShortcutUrl(std::string_view fileText) {
  LineSplitter lines(fileText);
  bool inShortcutSection = false;
  for (std::string_view line; lines.Next(line);) {
    if (auto section = SectionName(line)) {
      inShortcutSection = EqualsNoCase(*section, kShortcutSection);
    } else if (inShortcutSection) {
      if (auto value = UrlLineValue(line)) return value;
    }
  }
  return std::nullopt;
}

// For files without a URL line: everything after the first "=" of the text
// before "Modified=".
std::string_view FallbackUrl(std::string_view fileText) {
  std::string_view kept = fileText.substr(0, fileText.find(kModifiedMarker));
  const std::size_t equals = kept.find('=');
  if (equals != npos) kept.remove_prefix(equals + 1);
  return kept;
}

// One folder being read: where its contents go and which subfolder is next.
struct Frame {
  Place place;
  std::string key;
  FolderId id;
  std::string name;  // native, for the path shown when something fails
  std::vector<std::string> subfolders;
  std::unordered_map<std::string, FolderId> linkedFolders;
  std::size_t nextSubfolder = 0;
};

// One read of a Favorites tree. Depth-first with an explicit stack, so a
// deep tree cannot exhaust the call stack; each subfolder is read completely
// before the next one begins. What cannot be read is collected and shown in
// one error box at the end.
class FavoritesReader {
 public:
  FavoritesReader(State& state, const std::string& path)
      : state_(state),
        path_(path),
        favorites_(RealPath(path.c_str())),
        roots_{FavoritesLinkRoots(path)} {}

  void Read(const std::string& parentKey) {
    struct stat info {};
    if (path_.empty() || ::stat(path_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      missing_ = true;
      return;
    }
    const int topFd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (topFd < 0) return Unreadable(path_);
    const FolderId topId{info.st_dev, info.st_ino};
    Place top{anchors_.Top(topFd, topId), ""};
    std::unordered_set<FolderId, FolderIdHash> read{topId};
    EnterFolder(std::move(top), parentKey, topId, "");
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      if (frame.nextSubfolder == frame.subfolders.size()) {
        stack_.pop_back();
        continue;
      }
      const std::string& name = frame.subfolders[frame.nextSubfolder++];
      auto place = Enter(anchors_, frame.place, name);
      const auto id = place ? IdentifyFolder(anchors_, *place) : std::nullopt;
      const auto checked = frame.linkedFolders.find(name);
      if (!id || (checked != frame.linkedFolders.end() && checked->second != *id)) {
        Unreadable(PathOf(name));
        continue;
      }
      if (IsBeingRead(*id)) continue;  // a link back up: it would never end
      const std::string shownName = DecodeFromLocale(name);
      std::string childKey = kFolderKeyPrefix + shownName;
      // A key already in use merges this folder into the node that holds it.
      state_.tree.Add(frame.key, childKey, shownName);
      // A folder reached a second time through a link gets its node but is
      // not read again: everything in it is in the tree already.
      if (!read.insert(*id).second) continue;
      EnterFolder(std::move(*place), std::move(childKey), *id, name);  // `frame` may move
    }
    status_.ShowLast();
  }

  // Missing for a Favorites folder that is not there; else one message for
  // everything that could not be read: the first few paths, then how many
  // more.
  Outcome Told() const {
    if (missing_) return SourceNotThere(path_);
    if (unreadableCount_ == 0) return Outcome::Done();
    std::string message(kMsgCanNotRead);
    message += std::to_string(unreadableCount_);
    message += unreadableCount_ == 1 ? kMsgFavoritesEntry : kMsgFavoritesEntries;
    for (const std::string& path : unreadableShown_) {
      message += '\n';
      message += path;
    }
    AppendAndMore(message, unreadableCount_ - unreadableShown_.size());
    return Outcome::Partial(std::move(message));
  }

 private:
  static constexpr std::size_t kUnreadableShown = 5;
  // A shortcut is a few hundred bytes; anything far larger is no shortcut.
  static constexpr std::size_t kLargestShortcut = 64 * 1024;

  // Reads the folder's shortcuts and pushes the frame that walks its
  // subfolders.
  void EnterFolder(Place place, std::string key, FolderId id, const std::string& name) {
    FolderListing listing = ListFolder(anchors_, place, roots_);
    stack_.push_back(Frame{std::move(place), std::move(key), id, name, {}, {}, 0});
    if (!listing.complete) Unreadable(PathOf(""));
    for (const std::string& entry : listing.unreadable) Unreadable(PathOf(entry));
    Frame& frame = stack_.back();
    for (const std::string& file : listing.shortcuts) ReadShortcut(frame, file);
    frame.subfolders = std::move(listing.subfolders);
    frame.linkedFolders = std::move(listing.linkedFolders);
  }

  bool IsBeingRead(const FolderId& id) const {
    return std::any_of(stack_.begin(), stack_.end(),
                       [&](const Frame& frame) { return frame.id == id; });
  }

  void ReadShortcut(const Frame& folder, const std::string& fileName) {
    const std::string shownName = DecodeFromLocale(fileName);
    if (auto text = ReadShortcutFile(folder.place, fileName)) {
      const std::string title = ShortcutTitle(shownName);
      state_.tree.Add(folder.key, ShortcutUrl(*text), title);
      status_.ReadPassing(title);
    } else {
      Unreadable(PathOf(fileName));
      status_.ReadPassing(shownName);
    }
    Yield(state_);
  }

  // The text of a shortcut: a regular file of at most kLargestShortcut
  // bytes that, when its name is a symbolic link, lies inside the Favorites
  // folder or is itself named as a shortcut (people keep shortcuts in
  // folders of their own; a link to any other file would put that file into
  // the page).
  std::optional<std::string> ReadShortcutFile(const Place& folder, const std::string& fileName) {
    const std::string relative = folder.Inside(fileName);
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
    // Most shortcuts are no link: one open tells, and the link test is of
    // the very name that was opened.
    int opened = anchors_.OpenAt(*folder.anchor, relative.c_str(), kFlags | O_NOFOLLOW);
    const bool linked = opened < 0 && errno == ELOOP;
    if (linked) opened = anchors_.OpenAt(*folder.anchor, relative.c_str(), kFlags);
    FileDescriptor fd(opened);
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > static_cast<off_t>(kLargestShortcut))
      return std::nullopt;
    if (linked) {
      const std::string real = RealPathOf(fd.get());
      if (!LiesInside(real, favorites_) && !EndsWithNoCase(real, kShortcutExtension))
        return std::nullopt;
    }
    // One byte more than the file holds tells whether it grew meanwhile.
    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ReadSome(fd.get(), bytes.data() + got, bytes.size() - got);
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == bytes.size()) return std::nullopt;  // it grew while being read
    bytes.resize(got);
    if (LocaleIsPassThrough()) return bytes;
    return DecodeFromLocale(bytes);
  }

  // The path of an entry of the folder on top of the stack, as the user
  // knows it: the Favorites folder's path and the names below it.
  std::string PathOf(std::string_view entry) const {
    if (unreadableCount_ >= kUnreadableShown) return {};  // only counted
    std::string path = path_;
    for (const Frame& frame : stack_)
      if (!frame.name.empty()) path = JoinPath(path, DecodeFromLocale(frame.name));
    return entry.empty() ? path : JoinPath(path, DecodeFromLocale(std::string(entry)));
  }

  void Unreadable(std::string path) {
    if (unreadableShown_.size() < kUnreadableShown) unreadableShown_.push_back(std::move(path));
    ++unreadableCount_;
  }

  State& state_;
  ReadingStatus status_{state_};
  const std::string path_;
  const std::string favorites_;  // its real path
  const LinkRoots roots_;
  Anchors anchors_;
  std::vector<Frame> stack_;
  std::vector<std::string> unreadableShown_;
  std::size_t unreadableCount_ = 0;
  bool missing_ = false;
};

}  // namespace

std::string ShortcutUrl(std::string_view fileText) {
  const auto value = InternetShortcutUrl(fileText);
  return std::string(StripTrailing(value ? *value : FallbackUrl(fileText)));
}

std::string ShortcutTitle(std::string_view fileName) {
  const std::string_view title = DropLastChars(fileName, kShortcutExtension.size());
  if (TrimBlanks(title).empty()) return std::string(kUntitledWebSite);
  return std::string(title);
}

Outcome TryReadFavoritesFolder(State& state, const std::string& path,
                               const std::string& parentKey) {
  FavoritesReader reader(state, path);
  reader.Read(parentKey);
  return reader.Told();
}

void ReadFavoritesFolder(State& state, const std::string& path, const std::string& parentKey) {
  ShowOutcomeUnlessMissing(state, TryReadFavoritesFolder(state, path, parentKey));
}

Outcome TryReadFavorites(State& state, const std::string& path) {
  ResetTree(state);
  Outcome outcome = TryReadFavoritesFolder(state, path, std::string(kRootKey));
  FinishReading(state);
  return outcome;
}

void ReadFavorites(State& state) {
  ShowOutcomeUnlessMissing(state, TryReadFavorites(state, state.favoritesPath));
}

}  // namespace marlgate
