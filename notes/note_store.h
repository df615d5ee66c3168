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

// What the store knows of a page it recorded.
struct PageRecord {
  std::uint64_t area = 0;       // the digest of its link area (LinkAreaDigest)
  std::int64_t generation = 0;  // the store's generation when it was recorded
  // The digest of the links it was written from (LinksDigest) when its link
  // area holds a note for each of them; kNoLinksDigest when not known.
  std::uint64_t links = 0;
  // When it was last written or found as recorded (to the minute: a sight
  // within a minute of the last one is not written).
  std::int64_t seen = 0;
};

class NoteStore {
  struct Opened;

 public:
  // Opens the store at `path`, making it (folder 0700, file 0600) when it is
  // not there. A damaged store is moved aside with its -wal and -shm
  // ("notes.sqlite.damaged-DATE", never over an earlier one; `movedAside`
  // names it) and a new one made; one that cannot be moved aside whole is
  // left as it is. Nothing, with `problem` saying why, when it cannot be used.
  static std::unique_ptr<NoteStore> Open(const std::string& path, std::string& problem,
                                         std::string* movedAside = nullptr);
  NoteStore(Opened&&, std::string path);
  ~NoteStore();
  NoteStore(const NoteStore&) = delete;
  NoteStore& operator=(const NoteStore&) = delete;

  // The note and page of a link; nothing when the store has none. A note
  // its page still held when that page was last seen counts as seen then.
  std::optional<StoredNote> Find(std::string_view address);
  // What the store recorded for the page; nothing when it never did.
  std::optional<PageRecord> FindPage(const std::string& page);
  // The same for many pages at once (a directory's), in their order.
  std::vector<std::optional<PageRecord>> FindPages(const std::vector<std::string>& pages);
  // Counts the changes of the store's notes: a page recorded at the current
  // generation whose area holds what was recorded needs no look-up for its
  // empty notes and placeholders (the store had no note for them when the
  // page was written). -1 when it cannot be read.
  std::int64_t Generation();
  // After a page was written (or found unchanged) with these links: each
  // real note is recorded with the page; an empty note or the placeholder
  // replaces a stored note only when the store names that same page. A page
  // whose digest equals the one recorded last (`known`, when the caller
  // looked it up already) writes none of its notes: only when it was seen,
  // the generation (`generation`: Generation() as read before the page was
  // converted; the current one when not given) and `links`, which wait for
  // FinishRecording (a directory of a thousand such pages costs one write,
  // not a thousand).
  // False, with Problem(), when the store could not be written.
  bool RecordWrittenPage(const std::string& page, std::uint64_t digest,
                         const std::vector<PageNote>& notes, std::uint64_t links = 0,
                         const std::optional<PageRecord>& known = std::nullopt,
                         std::optional<std::int64_t> generation = std::nullopt);
  // Writes what RecordWrittenPage kept back of pages found as recorded, in
  // one transaction (also done before a look-up that shows it, and when the
  // store is closed). False, with Problem(), when the store could not be
  // written.
  bool FinishRecording();
  // Sets the page's `links` (PageRecord) with the next FinishRecording.
  void KeepLinks(const std::string& page, std::uint64_t links);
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
  bool Exec(const char* sql);
  bool Fail();
  // A statement prepared once for the store's life, in `slot`.
  Statement& Prepared(std::unique_ptr<Statement>& slot, const char* sql);
  // A page found as recorded: what FinishRecording writes of it.
  struct Seen {
    std::string page;
    std::int64_t digest, generation, links, when;
  };
  std::vector<Seen> seen_;
  std::vector<std::pair<std::string, std::int64_t>> keptLinks_;
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> db_;
  std::string path_, problem_;
  // Asked once per link or per page: prepared once.
  std::unique_ptr<Statement> find_, findPage_, generation_;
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
// The digest of a list of links, their addresses added one at a time in
// their order, starting from kNoLinksDigest.
inline constexpr std::uint64_t kNoLinksDigest = 0;
std::uint64_t LinksDigest(std::uint64_t digest, std::string_view address);

}  // namespace marlgate
