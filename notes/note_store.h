// The note store: the memory behind the pages. Per link (by its note key) it
// keeps the note last written for it into a page, that page, and when it was
// first and last seen, in an SQLite database the user owns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace marlgate {

// $XDG_DATA_HOME/marlgate/notes.sqlite (default ~/.local/share/marlgate/);
// empty when there is no data folder.
std::string DefaultNoteStorePath();

// One link of a page and the note it holds there.
struct PageNote {
  std::string_view address, note;
};

// A row of the store.
struct StoredNote {
  std::string address, note, page;
  std::int64_t firstSeen = 0, lastSeen = 0;  // seconds since 1970
  bool held = true;                          // the last write of its page held the link
};

class NoteStore {
 public:
  // Opens the store at `path`, making it (folder 0700, file 0600) when it is
  // not there. A damaged store is moved aside with its -wal and -shm
  // ("notes.sqlite.damaged-DATE"; `movedAside` names it) and a new one made.
  // Nothing, with `problem` saying why, when it cannot be used.
  static std::unique_ptr<NoteStore> Open(const std::string& path, std::string& problem,
                                         std::string* movedAside = nullptr);
  ~NoteStore();
  NoteStore(const NoteStore&) = delete;
  NoteStore& operator=(const NoteStore&) = delete;

  // The note and page of a link; nothing when the store has none.
  std::optional<StoredNote> Find(std::string_view address);
  // True when the page was last recorded with this digest and no note of
  // the store changed since: its empty notes and placeholders then need no
  // look-up (the store had no note for them when the page was written).
  bool PageUnchanged(const std::string& page, std::uint64_t digest);
  // True when the page was last recorded with this digest: its notes need
  // not be taken again (RecordWrittenPage would write nothing).
  bool PageRecordedAs(const std::string& page, std::uint64_t digest);
  // After a page was written (or found unchanged) with these links: each
  // real note is recorded with the page; an empty note or the placeholder
  // replaces a stored note only when the store names that same page. A page
  // whose digest equals the one recorded last writes nothing. False, with
  // Problem(), when the store could not be written.
  bool RecordWrittenPage(const std::string& page, std::uint64_t digest,
                         const std::vector<PageNote>& notes);
  // The real notes of a page that is not written: only for links the store
  // holds no note of (`replace`: recorded whatever the store holds).
  bool RecordReadPage(const std::string& page, const std::vector<PageNote>& notes,
                      bool replace = false);
  // Every row with a real note, in address order.
  std::vector<StoredNote> List(bool orphansOnly);
  // Deletes a link's row; false when there was none.
  bool Forget(std::string_view address);
  // Deletes the notes that no page written last holds; their number.
  std::size_t ForgetOrphans();
  const std::string& Problem() const { return problem_; }

  class Statement;

 private:
  NoteStore(sqlite3* db, std::string path);
  bool Exec(const char* sql);
  std::int64_t Generation();
  bool Fail();
  sqlite3* db_;
  std::string path_, problem_;
  std::unique_ptr<Statement> find_;
};

// Digest of a written link area, for RecordWrittenPage.
std::uint64_t LinkAreaDigest(std::string_view area);
// The same digest over an area given piece by piece, as a page is written.
class LinkAreaDigester {
 public:
  LinkAreaDigester();
  ~LinkAreaDigester();
  LinkAreaDigester(const LinkAreaDigester&) = delete;
  LinkAreaDigester& operator=(const LinkAreaDigester&) = delete;
  void Add(std::string_view piece);
  std::uint64_t Digest() const;

 private:
  void* state_;
};

}  // namespace marlgate
