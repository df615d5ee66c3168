/*
 * Answers which comment belongs to an address by turning the address into its note key, hashing
 * that and asking one shared index, where every tier lives. Adds pick a tier and pass through the
 * same keying, so an address is found however it was prepared. In front of the index sits a small
 * direct-mapped cache that LookAhead fills in batches and Lookup consults first. Its answers are
 * recognised by where the address lies in memory, not by its text, and count only while their
 * round number is the current one. Code that changes the index therefore has to move the round on.
 */
#include "core/comments_table.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/note_key.h"

namespace marlgate {
namespace {

std::uint32_t HashOf(std::string_view key) { return NoteIndex::Hash(key); }

// Answers kept from look-aheads: a walk keeps those of a few nested folders
// at once, a batch at a time each.
constexpr std::size_t kAheadBits = 9;
// 512 places, room for sixteen batches of 32. AheadPlace takes the top kAheadBits bits of its
// product, so the count has to stay that power of two.
constexpr std::size_t kAheadSlots = std::size_t{1} << kAheadBits;
constexpr std::size_t kBatch = CommentsTable::kLookAheadBatch;

// The place of a view's answer: views of one tree's keys lie a few dozen
// bytes apart, which the multiplication spreads over every place.
std::size_t AheadPlace(std::string_view url) {
  const auto at = reinterpret_cast<std::uintptr_t>(url.data()) ^ url.size();
  // The shift by 55 leaves the top nine bits, a place from 0 to 511.
  return static_cast<std::size_t>((at * UINT64_C(0x9E3779B97F4A7C15)) >> (64 - kAheadBits));
}

}  // namespace

struct CommentsTable::Ahead {
  const char* url = nullptr;
  std::size_t length = 0;
  // 0 matches no lookup, as the table's rounds start at 1: a place never filled is a miss.
  std::uint64_t round = 0;  // the round of look-aheads it was taken in
  // Empty is an answer too: the address was looked up and has no comment.
  std::optional<std::string_view> comment;
};

// The answers, and the keys of a batch where they are not the addresses
// themselves, in memory kept from batch to batch.
struct CommentsTable::LookedAhead {
  std::array<Ahead, kAheadSlots> answers{};
  std::array<std::string, kBatch> keys;
};

CommentsTable::CommentsTable() = default;
CommentsTable::~CommentsTable() = default;
CommentsTable::CommentsTable(CommentsTable&&) noexcept = default;
CommentsTable& CommentsTable::operator=(CommentsTable&&) noexcept = default;

CommentsTable::HashedUrl CommentsTable::Prepare(std::string_view url) const {
  HashedUrl hashed;
  hashed.url = url;
  const std::string_view key = NoteKey(url, hashed.decodedKey);
  // NoteKey hands back either the address itself or a view of the scratch string. Only this flag
  // is kept, since a view into decodedKey could dangle once the struct is moved; Key() makes the
  // view afresh.
  hashed.decoded = key.data() != url.data();
  hashed.hash = HashOf(key);
  index_.Prefetch(hashed.hash);
  return hashed;
}

std::optional<std::string> CommentsTable::Find(std::string_view url) const {
  const auto comment = Lookup(url);
  return comment ? std::optional<std::string>(*comment) : std::nullopt;
}

const CommentsTable::Ahead* CommentsTable::AheadFor(std::string_view url) const {
  if (!ahead_) return nullptr;
  const Ahead& ahead = ahead_->answers[AheadPlace(url)];
  // Places are shared, so pointer and length must both match; a mismatch just sends Lookup to the
  // index.
  return ahead.round == aheadRound_ && ahead.url == url.data() && ahead.length == url.size()
             ? &ahead
             : nullptr;
}

std::optional<std::string_view> CommentsTable::Lookup(std::string_view url) const {
  if (Size() == 0) return std::nullopt;
  if (const Ahead* ahead = AheadFor(url)) return ahead->comment;
  std::string scratch;
  const std::string_view key = NoteKey(url, scratch);
  const auto found = index_.First(key, HashOf(key));
  return found ? std::optional<std::string_view>(found->comment) : std::nullopt;
}

void CommentsTable::LookAhead(std::span<const std::string_view> urls) {
  if (Size() == 0) return;
  if (!ahead_) ahead_ = std::make_unique<LookedAhead>();
  std::array<NoteIndex::Asked, kBatch> asked;
  std::array<std::optional<NoteIndex::Found>, kBatch> found;
  for (std::size_t start = 0; start < urls.size(); start += kBatch) {
    const std::size_t count = std::min(kBatch, urls.size() - start);
    for (std::size_t i = 0; i < count; ++i) {
      // Each address of the batch has its own scratch string, because the keys in `asked` may
      // point into them until FirstOfMany has run. 70 addresses go in batches of 32, 32 and 6.
      const std::string_view key = NoteKey(urls[start + i], ahead_->keys[i]);
      asked[i] = NoteIndex::Asked{key, HashOf(key)};
    }
    index_.FirstOfMany(std::span(asked.data(), count), std::span(found.data(), count));
    for (std::size_t i = 0; i < count; ++i) {
      const std::string_view url = urls[start + i];
      Ahead& ahead = ahead_->answers[AheadPlace(url)];
      // Overwrites whatever held the place, and records a miss as well, so that Lookup need not
      // search the index again for an address without a comment.
      ahead = Ahead{url.data(), url.size(), aheadRound_, std::nullopt};
      if (found[i]) ahead.comment = found[i]->comment;
    }
  }
}

// Outdates all 512 answers at once without touching them; their memory is reused by the next
// LookAhead.
void CommentsTable::ForgetLookAhead() { ++aheadRound_; }

bool CommentsTable::AddIfAbsent(std::string_view url, std::string_view comment) {
  return AddIfAbsent(Prepare(url), comment);
}

bool CommentsTable::AddIfAbsent(const HashedUrl& url, std::string_view comment) {
  return Add(IsRealNote(comment) ? NoteTier::Carried : NoteTier::Blank, url, comment);
}

void CommentsTable::AddFromOwnPage(const HashedUrl& url, std::string_view comment,
                                   std::uint32_t page) {
  // Comes before the add whether or not it stores anything: a kept "no comment" would otherwise
  // hide the new entry from Lookup.
  ForgetLookAhead();
  const bool real = IsRealNote(comment);
  // A real note goes to Carried and Own, an empty one or the placeholder to Blank and OwnBlank, so
  // clearing the target's own tiers leaves the carried entry in place.
  index_.AddToTwoTiers(static_cast<std::size_t>(real ? NoteTier::Carried : NoteTier::Blank),
                       static_cast<std::size_t>(real ? NoteTier::Own : NoteTier::OwnBlank),
                       url.Key(), url.hash, comment, page);
}

bool CommentsTable::Add(NoteTier tier, const HashedUrl& url, std::string_view comment,
                        std::uint32_t origin) {
  ForgetLookAhead();
  return index_.AddIfAbsent(static_cast<std::size_t>(tier), url.Key(), url.hash, comment, origin);
}

bool CommentsTable::Add(NoteTier tier, std::string_view url, std::string_view comment,
                        std::uint32_t origin) {
  return Add(tier, Prepare(url), comment, origin);
}

std::optional<NoteIndex::Found> CommentsTable::In(NoteTier tier, std::string_view url) const {
  // Spares the keying and hashing when the tier is empty. Kept answers are no help here, as they
  // do not tell which tier they came from.
  if (index_.Size(static_cast<std::size_t>(tier)) == 0) return std::nullopt;
  std::string scratch;
  const std::string_view key = NoteKey(url, scratch);
  return index_.In(static_cast<std::size_t>(tier), key, HashOf(key));
}

std::optional<NoteIndex::Found> CommentsTable::In(NoteTier tier, const HashedUrl& url) const {
  return index_.In(static_cast<std::size_t>(tier), url.Key(), url.hash);
}

void CommentsTable::Reserve(std::size_t addresses) { index_.Reserve(addresses); }

void CommentsTable::Clear() {
  ForgetLookAhead();
  index_.Clear();
}

void CommentsTable::Clear(NoteTier tier) {
  // For the same reason, clearing one tier drops the answers of all of them.
  ForgetLookAhead();
  index_.Clear(static_cast<std::size_t>(tier));
}

std::size_t CommentsTable::Size() const { return index_.Size(); }

std::size_t CommentsTable::RealNoteBytes() const {
  std::size_t bytes = 0;
  // OwnBlank and Blank are left out, so placeholders do not swell the figure.
  for (const NoteTier tier : {NoteTier::Own, NoteTier::Carried, NoteTier::Stored})
    bytes += index_.CommentBytes(static_cast<std::size_t>(tier));
  return bytes;
}

}  // namespace marlgate
