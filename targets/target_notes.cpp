#include "targets/target_notes.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "convert/comments.h"
#include "convert/convert_tree.h"
#include "core/constants.h"
#include "core/note_key.h"
#include "io/arena.h"
#include "io/hash.h"
#include "notes/note_store.h"

namespace marlgate {

TargetNotes::TargetNotes(State& state) : state_(state) {
  if (state.notesStorePath.empty()) return;
  std::string problem, movedAside;
  store_ = NoteStore::Open(state.notesStorePath, problem, &movedAside);
  if (!store_) {
    Report(problem);
    return;
  }
  if (!movedAside.empty()) ShowNotice(state, std::string(kMsgNoteStoreMovedAside) + movedAside);
}

TargetNotes::~TargetNotes() {
  if (!store_) return;
  // A target of several pages: its first page's row says whether a run
  // with these links found every link on the pages as they stand now.
  if (!onePage_ && !firstPage_.empty())
    store_->KeepLinks(firstPage_, foundOnPages_ && allAsRecorded_ ? links_ : kNoLinksDigest);
  if (!store_->FinishRecording()) Report(store_->Problem());
}

void TargetNotes::Report(std::string problem) {
  // `problem` may be the store's own text: taken before the store goes.
  store_.reset();
  if (state_.notesStoreProblemShown) return;
  state_.notesStoreProblemShown = true;
  ShowNotice(state_, std::string(kMsgNoteStoreUnusable) + "\n" + problem);
}

void TargetNotes::TakeStoredNotes(const std::vector<std::string>& ownPages,
                                  const std::vector<std::string_view>& ownAreas) {
  // Without a store no digest is asked for.
  std::vector<std::optional<std::uint64_t>> digests(ownAreas.size());
  for (std::size_t i = 0; store_ && i < ownAreas.size(); ++i)
    if (!ownAreas[i].empty()) digests[i] = LinkAreaDigest(ownAreas[i]);
  TakeStoredNotesOfAreas(ownPages, digests);
}

void TargetNotes::TakeStoredNotesOfAreas(
    const std::vector<std::string>& ownPages,
    const std::vector<std::optional<std::uint64_t>>& ownAreas) {
  state_.comments.Clear(NoteTier::Stored);
  links_ = kNoLinksDigest;
  onePage_ = ownPages.size() == 1;
  firstPage_ = ownPages.empty() ? std::string() : ownPages.front();
  foundOnPages_ = false;
  if (!store_) return;
  const std::int64_t generation = generation_ = store_->Generation();
  std::vector<bool> unchanged(ownPages.size(), false);
  const std::vector<std::string> withAreas(
      ownPages.begin(),
      ownPages.begin() + static_cast<std::ptrdiff_t>(std::min(ownPages.size(), ownAreas.size())));
  std::vector<std::optional<PageRecord>> records = store_->FindPages(withAreas);
  for (std::size_t i = 0; i < withAreas.size(); ++i) {
    if (!ownAreas[i]) continue;
    Looked& page = looked_[ownPages[i]];
    page.record = std::move(records[i]);
    page.areaRead = *ownAreas[i];
    unchanged[i] =
        page.record && page.record->area == page.areaRead && page.record->generation == generation;
  }
  const BookmarkTree& tree = state_.tree;
  std::vector<NodeId> links;
  links.reserve(tree.Count());
  for (NodeId node = 0; node < tree.Count(); ++node) {
    const std::string_view key = tree.KeyView(node);
    if (IsFolderKey(key)) continue;
    links.push_back(node);
    if (!ownPages.empty()) links_ = LinksDigest(links_, key);
  }
  // What several pages hold together is known for that set of pages alone:
  // their names go into the digest, so that one of them on its own (or
  // another set) never takes it for its own.
  if (ownPages.size() > 1)
    for (const std::string& page : ownPages) links_ = LinksDigest(links_, page);
  // Every page holds the area it was recorded with while no note of the
  // store changed since, and the first page's row says that with these
  // links every link finds its own (or its deliberately empty) note on
  // them: none is looked up. One page is known so once its written area
  // was read back; pages of a directory once a run found every link on
  // them as they stand (and there is no page besides them).
  const bool allCurrent = !ownPages.empty() && ownAreas.size() == ownPages.size() &&
                          std::all_of(unchanged.begin(), unchanged.end(), [](bool u) { return u; });
  if (allCurrent && looked_[ownPages[0]].record->links == links_) {
    foundOnPages_ = true;
    return;
  }
  bool allOnPages = true;
  // Links are keyed a few ahead of their look-ups, so that the index slots
  // they need are on their way from memory by then.
  constexpr std::size_t kAhead = 16;
  std::array<CommentsTable::HashedUrl, kAhead> ahead;
  for (std::size_t i = 0; i < kAhead && i < links.size(); ++i)
    ahead[i] = state_.comments.Prepare(tree.KeyView(links[i]));
  for (std::size_t i = 0; i < links.size(); ++i) {
    const CommentsTable::HashedUrl hashed = std::move(ahead[i % kAhead]);
    if (i + kAhead < links.size())
      ahead[i % kAhead] = state_.comments.Prepare(tree.KeyView(links[i + kAhead]));
    const std::string_view url = hashed.url;
    // Either way the link needs no look-up; most links of an unchanged
    // page are blank, so their own-note probe is left out.
    const auto ownBlank = state_.comments.In(NoteTier::OwnBlank, hashed);
    if (ownBlank && ownBlank->origin < unchanged.size() && unchanged[ownBlank->origin]) continue;
    if (state_.comments.In(NoteTier::Own, hashed)) continue;
    allOnPages = false;
    const auto stored = store_->Find(url);
    if (!stored) continue;
    if (ownBlank && ownBlank->origin < ownPages.size() &&
        ownPages[ownBlank->origin] == stored->page) {
      state_.comments.Add(NoteTier::Own, url, ownBlank->comment, ownBlank->origin);
      continue;
    }
    if (IsRealNote(stored->note)) state_.comments.Add(NoteTier::Stored, url, stored->note);
  }
  foundOnPages_ = allCurrent && allOnPages;
}

bool TargetNotes::HoldsEveryLink(const std::vector<PageNote>& notes) const {
  // The notes' keys by their hashes, not as strings: a large area's keys
  // held whole would cost more than the area's notes themselves. A hash
  // found is a key found only once the keys are equal.
  std::vector<std::pair<std::size_t, std::size_t>> held;  // hash, note
  held.reserve(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i)
    held.emplace_back(HashBytes(StoredNoteKey(notes[i].address)), i);
  std::sort(held.begin(), held.end());
  const BookmarkTree& tree = state_.tree;
  for (NodeId node = 0; node < tree.Count(); ++node) {
    if (!IsLinkNode(tree, node)) continue;
    const std::string key = StoredNoteKey(tree.KeyView(node));
    const std::size_t hash = HashBytes(key);
    auto at =
        std::lower_bound(held.begin(), held.end(), std::pair<std::size_t, std::size_t>(hash, 0));
    while (at != held.end() && at->first == hash && StoredNoteKey(notes[at->second].address) != key)
      ++at;
    if (at == held.end() || at->first != hash) return false;
  }
  return true;
}

// An area's notes as RecordWrittenPage takes them. Their text is the area's
// own where it is held whole; an area taken piece by piece has each address
// and note copied here, where it stays put.
class TargetNotes::AreaNotes {
 public:
  std::vector<PageNote> notes;
  void Add(std::string_view address, std::string_view note) { notes.push_back({address, note}); }
  void AddCopy(std::string_view address, std::string_view note) {
    notes.push_back({Copy(address), note == kNoComment ? kNoComment : Copy(note)});
  }
  // The notes of an area held whole.
  void AddAll(std::string_view area) {
    ForEachPageNote(area, [this](std::string_view url, std::string_view note) { Add(url, note); });
  }

 private:
  std::string_view Copy(std::string_view text) {
    // Never a view without bytes: the store would take it for NULL.
    if (text.empty()) return kEmpty;
    return {texts_.Store(text, {}), text.size()};
  }
  static constexpr std::string_view kEmpty = "";
  TextArena texts_;
};

void TargetNotes::RecordWritten(const std::string& page, std::string_view area,
                                bool foundUnchanged) {
  Record(
      page, std::nullopt, [area] { return area; }, [area](AreaNotes& notes) { notes.AddAll(area); },
      foundUnchanged);
}

void TargetNotes::RecordWritten(const std::string& page, std::uint64_t digest,
                                const std::function<std::string_view()>& area) {
  Record(
      page, digest, area, [&area](AreaNotes& notes) { notes.AddAll(area()); }, false);
}

void TargetNotes::RecordStreamed(const std::string& page, std::uint64_t digest,
                                 const std::function<void(OutputSink&)>& convertInto) {
  // The notes of the conversion's pieces, as they are handed over.
  class NotesSink final : public OutputSink {
   public:
    explicit NotesSink(AreaNotes& notes)
        : pieces_([&notes](std::string_view url, std::string_view note) {
            notes.AddCopy(url, note);
          }) {}
    void End() { pieces_.End(); }

   protected:
    void Take(std::string_view piece) override { pieces_.Add(piece); }

   private:
    PageNotesOfPieces pieces_;
  };
  Record(
      page, digest, [] { return std::string_view(); },
      [&convertInto](AreaNotes& notes) {
        NotesSink sink(notes);
        convertInto(sink);
        sink.End();
      },
      false);
}

void TargetNotes::Record(const std::string& page, std::optional<std::uint64_t> digest,
                         const std::function<std::string_view()>& area,
                         const std::function<void(AreaNotes&)>& readNotes, bool foundUnchanged) {
  if (!store_) return;
  std::optional<PageRecord> known;
  if (const auto found = looked_.find(page); found != looked_.end()) {
    known = found->second.record;
    // The file holds the area it was read with: its digest is known.
    if (!digest && foundUnchanged) digest = found->second.areaRead;
    looked_.erase(found);
  } else {
    known = store_->FindPage(page);
  }
  if (!digest) digest = LinkAreaDigest(area());
  const bool asRecorded = known && known->area == *digest;
  // Whether the area holds a note for each link is known for the area and
  // links recorded; otherwise it is looked at.
  const bool linksKnown = asRecorded && known->links == links_;
  allAsRecorded_ = allAsRecorded_ && asRecorded;
  const bool checkLinks = onePage_ && links_ != kNoLinksDigest;
  AreaNotes read;
  if (!asRecorded || (checkLinks && !linksKnown)) readNotes(read);
  std::vector<PageNote>& notes = read.notes;
  // A directory's first page gets its links when the run ends.
  const std::uint64_t links =
      checkLinks && (linksKnown || HoldsEveryLink(notes)) ? links_ : kNoLinksDigest;
  if (asRecorded) notes.clear();
  // A page found as recorded is up to date with the store as it was read
  // for its conversion, not with what another program may have put in since.
  const std::optional<std::int64_t> converted =
      generation_ >= 0 ? std::optional<std::int64_t>(generation_) : std::nullopt;
  if (!store_->RecordWrittenPage(page, *digest, notes, links, known, converted))
    Report(store_->Problem());
}

void TargetNotes::RecordRead(const std::string& page, std::string_view pageText) {
  if (!store_) return;
  std::vector<PageNote> notes;
  ForEachPageNote(pageText, [&notes](std::string_view url, std::string_view note) {
    if (IsRealNote(note)) notes.push_back({url, note});
  });
  if (!notes.empty() && !store_->RecordReadPage(page, notes)) Report(store_->Problem());
}

std::string PageIdentity(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::weakly_canonical(path, ec);
  if (ec) return std::filesystem::absolute(path, ec).lexically_normal().string();
  return absolute.string();
}

void TakeStoredNotesForOutput(State& state) {
  if (!RootNode(state)) return;
  ClearOwnNotes(state);
  TargetNotes(state).TakeStoredNotes({});
}

}  // namespace marlgate
