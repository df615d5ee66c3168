// The comments read back from pages, and the note store's, by address.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/note_index.h"

namespace marlgate {

// Where a note comes from, in the order a link looks for its note.
enum class NoteTier : std::uint8_t {
  Own,       // a real note on a page the target writes (or a deletion there)
  Carried,   // a real note on a page read since the source was last read
  Stored,    // the note store's
  OwnBlank,  // an empty note or the placeholder on a page the target writes
  Blank,     // the same on any page read since the source was last read
};
inline constexpr std::size_t kNoteTiers = NoteIndex::kTiers;

// Address -> comment. Addresses match by their note key (NoteKey), ignoring
// ASCII case; within a tier the first add of an address wins, and a lookup
// takes the first tier that holds the address.
class CommentsTable {
 public:
  CommentsTable();
  ~CommentsTable();
  CommentsTable(CommentsTable&&) noexcept;
  CommentsTable& operator=(CommentsTable&&) noexcept;

  // An address with its key's hash, for adds of many entries in a row.
  struct HashedUrl {
    std::string_view url;
    std::uint32_t hash = 0;
    std::string decodedKey;  // the key when it is not the address itself
    bool decoded = false;
    std::string_view Key() const { return decoded ? std::string_view(decodedKey) : url; }
  };
  // Keys and hashes the address and starts fetching its index slots from
  // memory, so that an add of it a little later does not wait for it.
  HashedUrl Prepare(std::string_view url) const;

  std::optional<std::string> Find(std::string_view url) const;
  // Same lookup without a copy; the view stays valid until Clear.
  std::optional<std::string_view> Lookup(std::string_view url) const;
  // Looks the addresses up in one batch, their waits for memory overlapped,
  // and keeps the answers for the Lookup of these same views (the same bytes
  // at the same place) that follows: a walk looks ahead at the tree's own
  // keys, which stay put while it runs. An answer kept is dropped by a later
  // batch that needs its place, by ForgetLookAhead and by any change of the
  // table; the views must stay valid and unchanged while kept.
  void LookAhead(std::span<const std::string_view> urls);
  // Addresses LookAhead looks up together: enough to overlap their waits.
  static constexpr std::size_t kLookAheadBatch = 32;
  void ForgetLookAhead();
  // A comment read from a page: a real note is carried over to every later
  // conversion, an empty one or the placeholder only stands where nothing
  // else is found. True when the address was new to its tier.
  bool AddIfAbsent(std::string_view url, std::string_view comment);
  bool AddIfAbsent(const HashedUrl& url, std::string_view comment);
  // A comment read from a page the target writes (its number `page`): as
  // AddIfAbsent, and into the tier of the target's own pages, one copy of it
  // serving both.
  void AddFromOwnPage(const HashedUrl& url, std::string_view comment, std::uint32_t page);
  // A comment into one tier, with the number of the page it came from.
  bool Add(NoteTier, const HashedUrl& url, std::string_view comment, std::uint32_t origin = 0);
  bool Add(NoteTier, std::string_view url, std::string_view comment, std::uint32_t origin = 0);
  // The address's entry in one tier.
  std::optional<NoteIndex::Found> In(NoteTier, std::string_view url) const;
  std::optional<NoteIndex::Found> In(NoteTier, const HashedUrl& url) const;

  // Makes room for `addresses` more addresses, each added to one tier or
  // from a page the target writes (a hint; the table grows as needed).
  void Reserve(std::size_t addresses);
  // Every tier.
  void Clear();
  // Gives back the room set aside for texts and not used, after a load.
  void ReleaseUnused() { index_.ReleaseUnused(); }
  // One tier: a target's own pages and the store's notes are taken anew for
  // each target.
  void Clear(NoteTier);
  // Entries in all tiers.
  std::size_t Size() const;
  // Bytes of the real notes a conversion may write (the tiers of real
  // notes), for the size of its text.
  std::size_t RealNoteBytes() const;

 private:
  struct Ahead;
  struct LookedAhead;
  const Ahead* AheadFor(std::string_view url) const;
  NoteIndex index_;
  // Kept once made: forgetting moves on to the next round of answers.
  std::unique_ptr<LookedAhead> ahead_;
  std::uint64_t aheadRound_ = 1;  // the round the answers kept belong to
};

}  // namespace marlgate
