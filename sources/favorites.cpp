#include "sources/favorites.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/codepage.h"
#include "core/constants.h"
#include "core/files.h"
#include "core/lines.h"
#include "core/selector.h"
#include "core/text.h"

namespace marlgate {

namespace {

constexpr std::string_view kShortcutExtension = ".URL";
constexpr std::string_view kShortcutSection = "InternetShortcut";
constexpr std::string_view kUrlKey = "URL";
constexpr std::string_view kModifiedMarker = "Modified=";
constexpr std::string_view kLineBlanks = " \t";
constexpr std::string_view kTrailingJunk = "\r\n\t ";

// Identity of a folder, so a folder reached again through a symbolic link
// is recognised whatever path it is reached by.
struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
  std::size_t operator()(const FolderId& id) const {
    return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(id.device) * 1000003u ^
                                      static_cast<std::uint64_t>(id.inode));
  }
};

// A folder as an open folder it is reached from (an anchor) and a path
// relative to that ("" for the anchor itself), so no path handed to the
// system grows past what one path can name.
struct Place {
  std::shared_ptr<const FileDescriptor> anchor;
  std::string relative;
  const char* Path() const { return relative.empty() ? "." : relative.c_str(); }
  std::string Inside(std::string_view name) const {
    return relative.empty() ? std::string(name) : JoinPath(relative, name);
  }
};

// Paths relative to an anchor stay below this many bytes; a longer one gets
// an anchor of its own.
constexpr std::size_t kAnchorReach = 1024;

std::optional<Place> Enter(const Place& parent, std::string_view name) {
  Place child{parent.anchor, parent.Inside(name)};
  if (child.relative.size() <= kAnchorReach) return child;
  const int fd =
      ::openat(parent.anchor->get(), child.relative.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return Place{std::make_shared<const FileDescriptor>(fd), ""};
}

std::optional<FolderId> IdentifyFolder(const Place& place) {
  struct stat info {};
  if (::fstatat(place.anchor->get(), place.Path(), &info, 0) != 0 || !S_ISDIR(info.st_mode))
    return std::nullopt;
  return FolderId{info.st_dev, info.st_ino};
}

struct FolderListing {
  std::vector<std::string> shortcuts;   // native file names
  std::vector<std::string> subfolders;  // native folder names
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

// Folders (also through symbolic links) and shortcuts: files named ".URL" in
// any case. An entry whose target cannot be reached is listed as a shortcut
// and then reported as unreadable; FIFOs, sockets and devices are left out,
// since reading them could block. A folder that cannot be listed gives what
// was listed before the failure (nothing when it cannot be opened at all).
FolderListing ListFolder(const Place& place) {
  FolderListing listing;
  const int fd = ::openat(place.anchor->get(), place.Path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return listing;
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
  if (!dir) {
    ::close(fd);
    return listing;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    const bool reachable = ::fstatat(::dirfd(dir.get()), entry->d_name, &info, 0) == 0;
    if (reachable && S_ISDIR(info.st_mode))
      listing.subfolders.push_back(std::move(name));
    else if (EndsWithNoCase(name, kShortcutExtension) && (!reachable || S_ISREG(info.st_mode)))
      listing.shortcuts.push_back(std::move(name));
  }
  std::sort(listing.shortcuts.begin(), listing.shortcuts.end(), ListsBefore);
  std::sort(listing.subfolders.begin(), listing.subfolders.end(), ListsBefore);
  return listing;
}

std::string_view StripTrailing(std::string_view text) {
  const std::size_t last = text.find_last_not_of(kTrailingJunk);
  return last == npos ? std::string_view{} : text.substr(0, last + 1);
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line.remove_prefix(std::min(line.find_first_not_of(kLineBlanks), line.size()));
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == npos) return std::nullopt;
  return line.substr(1, close - 1);
}

// The value of a "URL=" line (key in any case, blanks around it allowed).
std::optional<std::string_view> UrlLineValue(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == npos) return std::nullopt;
  std::string_view key = line.substr(0, equals);
  key.remove_prefix(std::min(key.find_first_not_of(kLineBlanks), key.size()));
  key = key.substr(0, key.find_last_not_of(kLineBlanks) + 1);
  if (!EqualsNoCase(key, kUrlKey)) return std::nullopt;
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

void ReadShortcut(State& state, const Place& folder, const std::string& fileName,
                  const std::string& parentKey) {
  const std::string shownName = DecodeFromLocale(fileName);
  if (auto text = ReadTextFileAt(folder.anchor->get(), folder.Inside(fileName))) {
    const std::string title = ShortcutTitle(shownName);
    state.tree.Add(parentKey, ShortcutUrl(*text), title);
    SetStatus(state, kStatusReadingItem, title);
  } else {
    SetStatus(state, kStatusReadingItem, shownName);
  }
  Yield(state);
}

// One folder being read: where its contents go and which subfolder is next.
struct Frame {
  Place place;
  std::string key;
  FolderId id;
  std::vector<std::string> subfolders;
  std::size_t nextSubfolder = 0;
};

// Reads the folder's shortcuts and returns the frame that walks its subfolders.
Frame EnterFolder(State& state, Place place, std::string key, FolderId id) {
  FolderListing listing = ListFolder(place);
  for (const std::string& file : listing.shortcuts) ReadShortcut(state, place, file, key);
  return Frame{std::move(place), std::move(key), id, std::move(listing.subfolders), 0};
}

bool IsBeingRead(const std::vector<Frame>& stack, const FolderId& id) {
  return std::any_of(stack.begin(), stack.end(),
                     [&](const Frame& frame) { return frame.id == id; });
}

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

// Depth-first with an explicit stack, so a deep tree cannot exhaust the call
// stack; each subfolder is read completely before the next one begins. A
// link back to a folder being read is not followed (it would never end); a
// folder reached a second time through a link gets its node but is not read
// again, since everything in it is in the tree already.
void ReadFavoritesFolder(State& state, const std::string& path, const std::string& parentKey) {
  if (path.empty()) return;
  const int topFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (topFd < 0) return;
  const Place top{std::make_shared<const FileDescriptor>(topFd), ""};
  const auto topId = IdentifyFolder(top);
  if (!topId) return;
  std::unordered_set<FolderId, FolderIdHash> read{*topId};
  std::vector<Frame> stack;
  stack.push_back(EnterFolder(state, top, parentKey, *topId));
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.nextSubfolder == frame.subfolders.size()) {
      stack.pop_back();
      continue;
    }
    const std::string& name = frame.subfolders[frame.nextSubfolder++];
    auto place = Enter(frame.place, name);
    const auto id = place ? IdentifyFolder(*place) : std::nullopt;
    if (!id || IsBeingRead(stack, *id)) continue;
    const std::string shownName = DecodeFromLocale(name);
    std::string childKey = kFolderKeyPrefix + shownName;
    // A key already in use merges this folder into the node that holds it.
    state.tree.Add(frame.key, childKey, shownName);
    if (!read.insert(*id).second) continue;
    Frame child = EnterFolder(state, std::move(*place), std::move(childKey), *id);
    stack.push_back(std::move(child));  // `frame` is not used past this point
  }
}

void ReadFavorites(State& state) {
  ResetTree(state);
  ReadFavoritesFolder(state, state.favoritesPath, std::string(kRootKey));
  FinishReading(state);
}

}  // namespace marlgate
