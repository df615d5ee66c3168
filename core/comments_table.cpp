#include "core/comments_table.h"

#include "core/note_key.h"
#include "io/hash.h"

namespace marlgate {
namespace {

std::uint32_t HashOf(std::string_view key) { return static_cast<std::uint32_t>(HashNoCase(key)); }

}  // namespace

CommentsTable::HashedUrl CommentsTable::Prepare(std::string_view url) const {
  HashedUrl hashed;
  hashed.url = url;
  const std::string_view key = NoteKey(url, hashed.decodedKey);
  hashed.decoded = key.data() != url.data();
  hashed.hash = HashOf(key);
  for (const NoteIndex& tier : tiers_) tier.Prefetch(hashed.hash);
  return hashed;
}

std::optional<std::string> CommentsTable::Find(std::string_view url) const {
  const auto comment = Lookup(url);
  return comment ? std::optional<std::string>(*comment) : std::nullopt;
}

std::optional<std::string_view> CommentsTable::Lookup(std::string_view url) const {
  if (Size() == 0) return std::nullopt;
  std::string scratch;
  const std::string_view key = NoteKey(url, scratch);
  const std::uint32_t hash = HashOf(key);
  for (const NoteIndex& tier : tiers_)
    if (tier.Size() > 0)
      if (const auto found = tier.Lookup(key, hash)) return found->comment;
  return std::nullopt;
}

bool CommentsTable::AddIfAbsent(std::string_view url, std::string_view comment) {
  return AddIfAbsent(Prepare(url), comment);
}

bool CommentsTable::AddIfAbsent(const HashedUrl& url, std::string_view comment) {
  return Add(IsRealNote(comment) ? NoteTier::Carried : NoteTier::Blank, url, comment);
}

bool CommentsTable::Add(NoteTier tier, const HashedUrl& url, std::string_view comment,
                        std::uint32_t origin) {
  return Index(tier).AddIfAbsent(url.Key(), url.hash, comment, origin);
}

bool CommentsTable::Add(NoteTier tier, std::string_view url, std::string_view comment,
                        std::uint32_t origin) {
  return Add(tier, Prepare(url), comment, origin);
}

std::optional<NoteIndex::Found> CommentsTable::In(NoteTier tier, std::string_view url) const {
  const NoteIndex& index = Index(tier);
  if (index.Size() == 0) return std::nullopt;
  std::string scratch;
  const std::string_view key = NoteKey(url, scratch);
  return index.Lookup(key, HashOf(key));
}

std::optional<NoteIndex::Found> CommentsTable::In(NoteTier tier, const HashedUrl& url) const {
  const NoteIndex& index = Index(tier);
  if (index.Size() == 0) return std::nullopt;
  return index.Lookup(url.Key(), url.hash);
}

void CommentsTable::Reserve(std::size_t entries) { Index(NoteTier::Carried).Reserve(entries); }

void CommentsTable::Clear() {
  for (NoteIndex& tier : tiers_) tier.Clear();
}

void CommentsTable::Clear(NoteTier tier) { Index(tier).Clear(); }

std::size_t CommentsTable::Size() const {
  std::size_t size = 0;
  for (const NoteIndex& tier : tiers_) size += tier.Size();
  return size;
}

}  // namespace marlgate
