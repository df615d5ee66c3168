#include "sources/favorites.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/codepage.h"
#include "core/constants.h"
#include "core/files.h"
#include "core/lines.h"
#include "core/selector.h"
#include "core/text.h"

namespace marlgate {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kShortcutExtension = ".URL";
constexpr std::string_view kShortcutSection = "InternetShortcut";
constexpr std::string_view kUrlKey = "URL";
constexpr std::string_view kModifiedMarker = "Modified=";
constexpr std::string_view kLineBlanks = " \t";
constexpr std::string_view kTrailingJunk = "\r\n\t ";

// Identity of a folder, so a symbolic link that leads back to a folder being
// read is recognised whatever path it is reached by.
struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

std::optional<FolderId> IdentifyFolder(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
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

// A name ending in ".URL" that is not a folder: a regular file, or an entry
// whose target cannot be reached (it is then reported as not readable).
// FIFOs, sockets and devices are never opened: reading them could block.
bool IsShortcutEntry(const fs::directory_entry& entry, const std::string& name) {
  if (!EndsWithNoCase(name, kShortcutExtension)) return false;
  std::error_code ec;
  const fs::file_status status = entry.status(ec);
  if (ec) return true;  // a dangling or looping link: listed, then reported as unreadable
  return status.type() == fs::file_type::regular;
}

// Never throws: a folder that cannot be listed gives what was listed before
// the failure (nothing when it cannot be opened at all).
FolderListing ListFolder(const std::string& path) {
  FolderListing listing;
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().native();
    std::error_code typeError;
    if (it->is_directory(typeError))
      listing.subfolders.push_back(std::move(name));
    else if (IsShortcutEntry(*it, name))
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

std::string StatusFor(std::string_view item) {
  std::string status(kStatusReadingItem);
  status += item;
  return status;
}

void ReadShortcut(State& state, const std::string& folder, const std::string& fileName,
                  const std::string& parentKey) {
  const std::string shownName = DecodeFromLocale(fileName);
  if (auto text = ReadTextFile(JoinPath(folder, fileName))) {
    const std::string title = ShortcutTitle(shownName);
    state.tree.Add(parentKey, ShortcutUrl(*text), title);
    SetStatus(state, StatusFor(title));
  } else {
    SetStatus(state, StatusFor(shownName));
  }
  Yield(state);
}

// One folder being read: where its contents go and which subfolder is next.
struct Frame {
  std::string path;
  std::string key;
  FolderId id;
  std::vector<std::string> subfolders;
  std::size_t nextSubfolder = 0;
};

// Reads the folder's shortcuts and returns the frame that walks its subfolders.
Frame EnterFolder(State& state, std::string path, std::string key, FolderId id) {
  FolderListing listing = ListFolder(path);
  for (const std::string& file : listing.shortcuts) ReadShortcut(state, path, file, key);
  return Frame{std::move(path), std::move(key), id, std::move(listing.subfolders), 0};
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
// stack; each subfolder is read completely before the next one begins.
void ReadFavoritesFolder(State& state, const std::string& path, const std::string& parentKey) {
  const auto rootId = IdentifyFolder(path);
  if (!rootId) return;
  std::vector<Frame> stack;
  stack.push_back(EnterFolder(state, path, parentKey, *rootId));
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.nextSubfolder == top.subfolders.size()) {
      stack.pop_back();
      continue;
    }
    const std::string& name = top.subfolders[top.nextSubfolder++];
    std::string childPath = JoinPath(top.path, name);
    const auto childId = IdentifyFolder(childPath);
    if (!childId || IsBeingRead(stack, *childId)) continue;
    const std::string shownName = DecodeFromLocale(name);
    std::string childKey = kFolderKeyPrefix + shownName;
    // A key already in use merges this folder into the node that holds it.
    state.tree.Add(top.key, childKey, shownName);
    Frame child = EnterFolder(state, std::move(childPath), std::move(childKey), *childId);
    stack.push_back(std::move(child));  // `top` is not used past this point
  }
}

void ReadFavorites(State& state) {
  ResetTree(state);
  ReadFavoritesFolder(state, state.favoritesPath, std::string(kRootKey));
  FinishReading(state);
}

}  // namespace marlgate
