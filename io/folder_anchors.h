// A cache of open folders to open paths from, for reading a folder tree of
// any depth: paths handed to the system stay short, and however deep the
// tree, only a few descriptors are held, so the rest of the process's stay
// free.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlgate {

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

// Descriptors kept open at once for the folders paths are opened from,
// besides the top folder itself.
inline constexpr std::size_t kOpenAnchors = 32;

class Anchors;

// An open folder that paths are opened from. One that had to be closed to
// keep within kOpenAnchors is opened again from its parent's by its path
// relative to that, and must still be the same folder.
struct Anchor {
  Anchors* owner = nullptr;
  std::shared_ptr<Anchor> parent;  // none for the top folder
  std::string relative;            // from the parent
  FolderId id;
  int fd = -1;
  std::uint64_t lastUse = 0;
  ~Anchor();
};

// The anchors of one walk of a tree and the descriptors they hold.
class Anchors {
 public:
  // The anchor of the top folder, open as `fd` (taken over); it stays open.
  std::shared_ptr<Anchor> Top(int fd, FolderId id);
  // A new anchor for the folder at `relative` below `parent`, or none.
  std::shared_ptr<Anchor> Below(const std::shared_ptr<Anchor>& parent, std::string relative);
  // The anchor's descriptor, opened again when it was closed; -1 when that
  // fails or the folder there is another one now.
  int Fd(Anchor& anchor);
  // openat from the anchor, making room among the kept descriptors first
  // and once more when the process has none left.
  int OpenAt(Anchor& from, const char* path, int flags);
  void Forget(Anchor* anchor);

 private:
  int OpenFolder(Anchor& child);
  void Keep(Anchor& anchor, int fd);
  void Close(Anchor& anchor);
  void CloseLeastUsed(const Anchor& keep);
  void CloseAllBut(const Anchor& keep);

  std::vector<Anchor*> open_;
  const Anchor* top_ = nullptr;
  std::uint64_t clock_ = 0;
};

// A folder as an anchor and a path relative to it ("" for the anchor
// itself), so no path handed to the system grows past what one path can name.
struct Place {
  std::shared_ptr<Anchor> anchor;
  std::string relative;
  const char* Path() const { return relative.empty() ? "." : relative.c_str(); }
  std::string Inside(std::string_view name) const;
};

// Paths relative to an anchor stay below this many bytes; a longer one gets
// an anchor of its own.
inline constexpr std::size_t kAnchorReach = 1024;

// The place of the entry `name` of the folder at `parent`; none when it
// needed an anchor of its own that could not be opened.
std::optional<Place> Enter(Anchors& anchors, const Place& parent, std::string_view name);
// The identity of the folder at `place`; none when it is no folder or
// cannot be reached.
std::optional<FolderId> IdentifyFolder(Anchors& anchors, const Place& place);

}  // namespace marlgate
