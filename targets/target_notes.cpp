#include "targets/target_notes.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "convert/comments.h"
#include "convert/convert_tree.h"
#include "core/constants.h"
#include "core/note_key.h"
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

TargetNotes::~TargetNotes() = default;

void TargetNotes::Report(std::string problem) {
  // `problem` may be the store's own text: taken before the store goes.
  store_.reset();
  if (state_.notesStoreProblemShown) return;
  state_.notesStoreProblemShown = true;
  ShowNotice(state_, std::string(kMsgNoteStoreUnusable) + "\n" + problem);
}

void TargetNotes::TakeStoredNotes(const std::vector<std::string>& ownPages,
                                  const std::vector<std::string_view>& ownAreas) {
  state_.comments.Clear(NoteTier::Stored);
  if (!store_) return;
  std::vector<bool> unchanged(ownPages.size(), false);
  for (std::size_t i = 0; i < ownPages.size() && i < ownAreas.size(); ++i)
    unchanged[i] =
        !ownAreas[i].empty() && store_->PageUnchanged(ownPages[i], LinkAreaDigest(ownAreas[i]));
  const BookmarkTree& tree = state_.tree;
  std::vector<NodeId> links;
  links.reserve(tree.Count());
  for (NodeId node = 0; node < tree.Count(); ++node)
    if (!IsFolderKey(tree.KeyView(node))) links.push_back(node);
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
    const auto stored = store_->Find(url);
    if (!stored) continue;
    if (ownBlank && ownBlank->origin < ownPages.size() &&
        ownPages[ownBlank->origin] == stored->page) {
      state_.comments.Add(NoteTier::Own, url, ownBlank->comment, ownBlank->origin);
      continue;
    }
    if (IsRealNote(stored->note)) state_.comments.Add(NoteTier::Stored, url, stored->note);
  }
}

void TargetNotes::RecordWritten(const std::string& page, std::string_view area) {
  if (!store_) return;
  RecordWritten(page, LinkAreaDigest(area), [area] { return area; });
}

void TargetNotes::RecordWritten(const std::string& page, std::uint64_t digest,
                                const std::function<std::string_view()>& area) {
  if (!store_) return;
  std::vector<PageNote> notes;
  // A page written as last recorded gives the same notes: they are not
  // read again (the store then only notes that it is up to date).
  if (!store_->PageRecordedAs(page, digest))
    ForEachPageNote(area(), [&notes](std::string_view url, std::string_view note) {
      notes.push_back({url, note});
    });
  if (!store_->RecordWrittenPage(page, digest, notes)) Report(store_->Problem());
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
