/*
 * Keeps a few folders open so that paths can be opened from a nearby one. Enter lengthens a
 * relative path until it passes kAnchorReach, then Below makes that folder an anchor. open_ lists
 * the anchors holding a descriptor; one closed to make room is reopened by Fd through its
 * ancestors, kept alive by the shared pointer to the parent. The Anchors object must outlive open
 * anchors, whose destructors call back into it.
 */
#include "io/folder_anchors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "io/paths.h"

namespace marlgate {

Anchor::~Anchor() {
  if (fd < 0) return;
  ::close(fd);
  owner->Forget(this);
}

std::shared_ptr<Anchor> Anchors::Top(int fd, FolderId id) {
  auto top = std::make_shared<Anchor>();
  top->owner = this;
  top->id = id;
  top->fd = fd;
  open_.push_back(top.get());
  top_ = top.get();
  return top;
}

std::shared_ptr<Anchor> Anchors::Below(const std::shared_ptr<Anchor>& parent,
                                       std::string relative) {
  auto child = std::make_shared<Anchor>();
  child->owner = this;
  child->parent = parent;
  child->relative = std::move(relative);
  const int fd = OpenFolder(*child);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return nullptr;
  }
  child->id = FolderId{info.st_dev, info.st_ino};
  Keep(*child, fd);
  return child;
}

int Anchors::Fd(Anchor& anchor) {
  std::vector<Anchor*> closed;
  // Climbs to the nearest open ancestor, then opens downwards: with B below A and both closed, the
  // list is B, A, and A is opened first.
  for (Anchor* a = &anchor; a && a->fd < 0; a = a->parent.get()) closed.push_back(a);
  for (auto it = closed.rbegin(); it != closed.rend(); ++it) {
    Anchor& a = **it;
    if (!a.parent || a.parent->fd < 0) return -1;
    const int fd = OpenFolder(a);
    if (fd < 0) return -1;
    struct stat info {};
    // The path may lead to another folder by now, for instance after a rename.
    if (::fstat(fd, &info) != 0 || !(FolderId{info.st_dev, info.st_ino} == a.id)) {
      ::close(fd);
      return -1;
    }
    Keep(a, fd);
  }
  anchor.lastUse = ++clock_;
  return anchor.fd;
}

int Anchors::OpenAt(Anchor& from, const char* path, int flags) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int dir = Fd(from);
    if (dir < 0) return -1;
    const int fd = ::openat(dir, path, flags | O_CLOEXEC);
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
    CloseAllBut(from);
  }
  return -1;
}

void Anchors::Forget(Anchor* anchor) { std::erase(open_, anchor); }

int Anchors::OpenFolder(Anchor& child) {
  // open_ counts the top folder too: at 33 entries one is closed before the next opening. The
  // parent is spared, as the child is opened from it.
  if (open_.size() > kOpenAnchors) CloseLeastUsed(*child.parent);
  return OpenAt(*child.parent, child.relative.c_str(), O_RDONLY | O_DIRECTORY);
}

void Anchors::Keep(Anchor& anchor, int fd) {
  anchor.fd = fd;
  anchor.lastUse = ++clock_;
  open_.push_back(&anchor);
}

void Anchors::Close(Anchor& anchor) {
  ::close(anchor.fd);
  anchor.fd = -1;
  Forget(&anchor);
}

// The top folder stays open: every other anchor can be opened again from it.
void Anchors::CloseLeastUsed(const Anchor& keep) {
  Anchor* oldest = nullptr;
  for (Anchor* a : open_)
    if (a != top_ && a != &keep && (!oldest || a->lastUse < oldest->lastUse)) oldest = a;
  if (oldest) Close(*oldest);
}

void Anchors::CloseAllBut(const Anchor& keep) {
  // Walks a copy, because Close erases from open_.
  for (const std::vector<Anchor*> all = open_; Anchor * a : all)
    if (a != top_ && a != &keep) Close(*a);
}

std::string Place::Inside(std::string_view name) const {
  return relative.empty() ? std::string(name) : JoinPath(relative, name);
}

std::optional<Place> Enter(Anchors& anchors, const Place& parent, std::string_view name) {
  Place child{parent.anchor, parent.Inside(name)};
  // A path of 1024 bytes is still kept, unopened and unchecked; at 1025 the folder becomes an
  // anchor and paths below it start empty again.
  if (child.relative.size() <= kAnchorReach) return child;
  auto anchor = anchors.Below(parent.anchor, std::move(child.relative));
  if (!anchor) return std::nullopt;
  return Place{std::move(anchor), ""};
}

std::optional<FolderId> IdentifyFolder(Anchors& anchors, const Place& place) {
  const int dir = anchors.Fd(*place.anchor);
  struct stat info {};
  // Flags of 0 follow symbolic links, so a link to a folder gives its target's identity.
  if (dir < 0 || ::fstatat(dir, place.Path(), &info, 0) != 0 || !S_ISDIR(info.st_mode))
    return std::nullopt;
  return FolderId{info.st_dev, info.st_ino};
}

}  // namespace marlgate
