// The note store as a target uses it: its notes put into the comments
// table's lowest tier before the conversion, each page written recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace marlgate {

class NoteStore;

class TargetNotes {
 public:
  // Opens the store that state.notesStorePath names; with none, or one that
  // cannot be used (told once per run of the program), every call does
  // nothing and the pages alone keep the notes.
  explicit TargetNotes(State&);
  ~TargetNotes();
  TargetNotes(const TargetNotes&) = delete;
  TargetNotes& operator=(const TargetNotes&) = delete;

  // The store's notes of the tree's links that the target's own pages hold
  // no real note for; `ownPages[i]` is the page the comments table's own
  // tiers number i. An empty note or the placeholder on an own page is the
  // user's deletion when the store names that same page for the link.
  // `ownAreas[i]` is the link area page i holds now: a page recorded with
  // that area while no note of the store changed since needs no look-up for
  // its empty notes and placeholders.
  void TakeStoredNotes(const std::vector<std::string>& ownPages,
                       const std::vector<std::string_view>& ownAreas = {});
  // After a page was written or found unchanged with this link area.
  void RecordWritten(const std::string& page, std::string_view area);
  // The same for an area written piece by piece, known by its digest
  // (LinkAreaDigest); `area` gives it whole only where its notes are read.
  void RecordWritten(const std::string& page, std::uint64_t digest,
                     const std::function<std::string_view()>& area);
  // A page read but not written: its notes for links the store holds none of.
  void RecordRead(const std::string& page, std::string_view pageText);

 private:
  void Report(std::string problem);
  State& state_;
  std::unique_ptr<NoteStore> store_;
};

// The name a page is recorded under: its absolute path.
std::string PageIdentity(const std::string& path);

// The store's notes for a conversion to the clipboard or standard output,
// which writes no page: nothing is recorded.
void TakeStoredNotesForOutput(State&);

}  // namespace marlgate
