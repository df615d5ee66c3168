/*
 * Keeps link notes in an SQLite database, with a digest of each recorded page, so that a page
 * whose digest did not change costs no note writes. Opening prepares the folder and file, probes
 * the database read-only and replaces a damaged one before a NoteStore exists. Recording compares
 * digests: a changed page is written at once in one transaction, an unchanged one is queued in
 * memory until FinishRecording. Changes to the notes raise a generation counter, which is stored
 * with each page for later comparison. Statements borrow the connection and must be gone before it
 * closes.
 */
#include "notes/note_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/constants.h"
#include "core/note_key.h"
#include "io/paths.h"
#include "io/sqlite_files.h"
#include "notes/store_files.h"
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace marlgate {

// A prepared statement, finalized at the end of its scope.
class NoteStore::Statement {
 public:
  // A failed preparation leaves stmt_ null, which operator bool reports; callers test that before
  // they bind or step.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return stmt_ != nullptr; }
  Statement& Bind(int index, std::string_view text) {
    // SQLITE_STATIC makes SQLite keep the pointer without a copy, so the text must outlive the
    // step that uses it. That is why callers hold the key in a named string.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    return *this;
  }
  Statement& Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  int Step() { return sqlite3_step(stmt_); }
  // Runs it to its end and makes it ready for the next bindings.
  bool Run() {
    // One step is enough for the writes run here, as they give no rows. The code is taken before
    // the reset, which leaves the bindings in place.
    const int code = sqlite3_step(stmt_);
    sqlite3_reset(stmt_);
    return code == SQLITE_DONE || code == SQLITE_ROW;
  }
  void Reset() { sqlite3_reset(stmt_); }
  std::string Text(int column) const {
    // The text is asked for before its byte count, because the first call may convert the value
    // and the count must belong to the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  sqlite3_stmt* Get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

namespace {

using Statement = NoteStore::Statement;

constexpr std::string_view kStoreFileName = "notes.sqlite";
// A second run that holds the store is waited for this long, then reported.
constexpr int kBusyTimeoutMs = 3000;

// Run at every opening, so each statement has to bear repetition: the tables and index are made
// only when absent, and the counter's single row is inserted once and ignored after that.
constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "CREATE TABLE IF NOT EXISTS notes(key TEXT PRIMARY KEY, address TEXT NOT NULL, note TEXT "
    "NOT NULL, page TEXT NOT NULL, first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL, "
    "held INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS notes_by_page ON notes(page);"
    // `written`: when the page was last written or found as recorded.
    "CREATE TABLE IF NOT EXISTS pages(path TEXT PRIMARY KEY, digest INTEGER NOT NULL, "
    "written INTEGER NOT NULL, generation INTEGER NOT NULL DEFAULT 0, links INTEGER NOT NULL "
    "DEFAULT 0) WITHOUT ROWID;"
    // Counts the changes of the notes, so a page recorded since the last
    // one can be known to need no look-ups.
    "CREATE TABLE IF NOT EXISTS generation(one INTEGER PRIMARY KEY CHECK (one = 1), value "
    "INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO generation VALUES (1, 0);";
constexpr const char* kBumpGeneration = "UPDATE generation SET value = value + 1";
// The columns a store made before them lacks; adding one that is there fails.
constexpr const char* kLaterColumns[] = {
    "ALTER TABLE pages ADD COLUMN generation INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE pages ADD COLUMN links INTEGER NOT NULL DEFAULT 0",
};
// A row of the notes, its last sight that of its page while the page held it.
constexpr std::string_view kNoteColumns =
    "SELECT n.address, n.note, n.page, n.first_seen, CASE WHEN n.held AND p.written > "
    "n.last_seen THEN p.written ELSE n.last_seen END, n.held FROM notes n LEFT JOIN pages p ON "
    "p.path = n.page ";
// A page found as recorded again within this many seconds of its last
// sight is not written for it: a watch that regenerates a folder of a
// thousand pages every few seconds would write them all each time.
constexpr std::int64_t kSeenToTheMinute = 60;

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool IsDamage(int code) {
  // The low byte is the primary code; the bits above it carry the extended one.
  // SQLITE_CORRUPT_VTAB, 267, becomes 267 & 0xFF = 11, which is SQLITE_CORRUPT.
  code &= 0xFF;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// The store's code when it is looked at without a write, so that a damaged
// store's log is neither replayed into it nor removed before it is moved
// aside.
int CheckReadOnly(const std::string& path) {
  struct stat info {};
  // MakeStoreFile leaves a new store as an empty file, which has nothing to check yet.
  if (stat(path.c_str(), &info) != 0 || info.st_size == 0) return SQLITE_OK;
  sqlite3* opened = nullptr;
  int code =
      sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(opened, sqlite3_close);
  if (code == SQLITE_OK) {
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    // The schema is read whole; a check of every page would cost a second
    // on a store of a million notes at every conversion.
    code = sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
  }
  return code;
}

using Database = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

Database OpenDatabase(const std::string& path, int& code) {
  // Only damage stops here, with a null database and the code for the caller. After any other
  // result of the probe, the read-write open below decides.
  code = CheckReadOnly(path);
  if (IsDamage(code)) return Database(nullptr, sqlite3_close);
  sqlite3* opened = nullptr;
  // Without SQLITE_OPEN_CREATE the file must exist already; MakeStoreFile has made it with its
  // restricted mode.
  code = sqlite3_open_v2(path.c_str(), &opened,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
                         nullptr);
  // Closed whatever the outcome: a failed open still gives a handle.
  Database db(opened, sqlite3_close);
  if (code == SQLITE_OK) {
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    sqlite3_extended_result_codes(db.get(), 1);
    code = sqlite3_exec(db.get(), kSchema, nullptr, nullptr, nullptr);
    // The results are not put into `code`, so the error for a column that is already there does
    // not fail the opening; only the schema's own result counts.
    for (const char* column : kLaterColumns)
      sqlite3_exec(db.get(), column, nullptr, nullptr, nullptr);
  }
  if (code != SQLITE_OK) db.reset();
  return db;
}

}  // namespace

std::string DefaultNoteStorePath() {
  const std::string folder = ProgramUserFolder(UserFolder::Data);
  return folder.empty() ? std::string() : JoinPath(folder, kStoreFileName);
}

// The value is kept in pages.digest between runs. Another hash or seed would make the recorded
// pages look changed and have their notes written again.
std::uint64_t LinkAreaDigest(std::string_view area) {
  return XXH3_64bits(area.data(), area.size());
}

LinkAreaDigester::LinkAreaDigester() : state_(XXH3_createState()) {
  if (!state_) throw std::bad_alloc();
  // A created state must be reset before the first update. This reset uses no seed, like the
  // one-shot hash in LinkAreaDigest, so both agree on the same bytes.
  XXH3_64bits_reset(static_cast<XXH3_state_t*>(state_));
}

LinkAreaDigester::~LinkAreaDigester() { XXH3_freeState(static_cast<XXH3_state_t*>(state_)); }

void LinkAreaDigester::Add(std::string_view piece) {
  XXH3_64bits_update(static_cast<XXH3_state_t*>(state_), piece.data(), piece.size());
}

std::uint64_t LinkAreaDigester::Digest() const {
  return XXH3_64bits_digest(static_cast<const XXH3_state_t*>(state_));
}

std::uint64_t LinksDigest(std::uint64_t digest, std::string_view address) {
  // Seeded with the digest so far: the order and the bounds of the
  // addresses count. Never kNoLinksDigest, which stands for "not known".
  const std::uint64_t next = XXH3_64bits_withSeed(address.data(), address.size(), digest);
  // A hash of 0 becomes 1, so a list with at least one address never reads as "not known". An
  // empty list stays at kNoLinksDigest.
  return next == kNoLinksDigest ? 1 : next;
}

// Private to NoteStore, while the constructor taking it is public for std::make_unique: other code
// cannot name the type, which leaves Open as the way in.
struct NoteStore::Opened {
  Database db;
};

NoteStore::NoteStore(Opened&& opened, std::string path)
    : db_(std::move(opened.db)), path_(std::move(path)) {}

// The statements are finalized before the database is closed.
NoteStore::~NoteStore() {
  // Pages still queued in memory would be lost with the object. A failure has no way to be
  // reported from here.
  FinishRecording();
  // sqlite3_close refuses with SQLITE_BUSY while a prepared statement remains, and the connection
  // would stay open.
  find_.reset();
  findPage_.reset();
  generation_.reset();
}

// `sql` matters only on the first call for a slot, so a slot must always be used with the same
// text.
NoteStore::Statement& NoteStore::Prepared(std::unique_ptr<Statement>& slot, const char* sql) {
  if (!slot) slot = std::make_unique<Statement>(db_.get(), sql);
  return *slot;
}

std::unique_ptr<NoteStore> NoteStore::Open(const std::string& path, std::string& problem,
                                           std::string* movedAside) {
  if (path.empty()) {
    problem = "no data folder";
    return nullptr;
  }
  if (!MakeStoreFolder(path, problem) || !MakeStoreFile(path, problem)) return nullptr;
  int code = SQLITE_OK;
  Database db = OpenDatabase(path, code);
  // Only damage moves the files aside. A store that is busy or may not be opened stays where it is
  // and is reported below.
  if (!db && IsDamage(code)) {
    const std::optional<std::string> aside = MoveStoreAside(path, problem);
    if (!aside) return nullptr;
    if (movedAside) *movedAside = *aside;
    // The move left no file at `path`, and OpenDatabase does not create one.
    if (!MakeStoreFile(path, problem)) return nullptr;
    db = OpenDatabase(path, code);
  }
  if (!db) {
    // The message comes from the code alone, since the failed opening has already closed its
    // handle.
    problem = path + ": " + sqlite3_errstr(code);
    return nullptr;
  }
  return std::make_unique<NoteStore>(Opened{std::move(db)}, path);
}

bool NoteStore::Exec(const char* sql) {
  // On failure this has already rolled back and set the problem, so callers can return false
  // directly.
  return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK || Fail();
}

bool NoteStore::Fail() {
  // The message is copied before the rollback, which would replace it with its own result. Outside
  // a transaction the rollback merely fails, and that is ignored.
  problem_ = path_ + ": " + sqlite3_errmsg(db_.get());
  sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

std::optional<StoredNote> NoteStore::Find(std::string_view address) {
  // The last sight of a held note comes from its page's `written`, which queued pages have not
  // updated yet. With a note last seen at 1000 and its page at 1600, the row gives 1600. Queued
  // links alone do not show in a StoredNote, so they force no write.
  if (!seen_.empty()) FinishRecording();
  Statement& find = Prepared(find_, (std::string(kNoteColumns) + "WHERE n.key = ?").c_str());
  if (!find) return std::nullopt;
  const std::string key = StoredNoteKey(address);
  find.Bind(1, key);
  std::optional<StoredNote> found;
  if (find.Step() == SQLITE_ROW)
    found = StoredNote{find.Text(0), find.Text(1), find.Text(2),
                       find.Int(3),  find.Int(4),  find.Int(5) != 0};
  // Ends the read, so that the statement kept for later calls does not hold a snapshot of the
  // database open between them.
  find.Reset();
  return found;
}

std::int64_t NoteStore::Generation() {
  Statement& current = Prepared(generation_, "SELECT value FROM generation");
  const std::int64_t value = current && current.Step() == SQLITE_ROW ? current.Int(0) : -1;
  // Also reached when the preparation failed; sqlite3_reset does nothing on a null statement.
  current.Reset();
  return value;
}

// Reads the table as it is, without writing the queue first: until FinishRecording, a page found
// unchanged still shows its former generation, links and time. Its digest is right either way, as
// the queue never changes it.
std::optional<PageRecord> NoteStore::FindPage(const std::string& page) {
  Statement& known =
      Prepared(findPage_, "SELECT digest, generation, links, written FROM pages WHERE path = ?");
  if (!known) return std::nullopt;
  std::optional<PageRecord> found;
  if (known.Bind(1, page).Step() == SQLITE_ROW)
    found = PageRecord{static_cast<std::uint64_t>(known.Int(0)), known.Int(1),
                       static_cast<std::uint64_t>(known.Int(2)), known.Int(3)};
  known.Reset();
  return found;
}

std::vector<std::optional<PageRecord>> NoteStore::FindPages(const std::vector<std::string>& pages) {
  std::vector<std::optional<PageRecord>> found(pages.size());
  // A look-up each costs more than one pass over every page ever recorded
  // once the pages are many.
  constexpr std::size_t kLookedUpAlone = 16;
  // 16 pages are looked up one by one; from 17 on, a single pass over the table serves them all.
  if (pages.size() <= kLookedUpAlone) {
    for (std::size_t i = 0; i < pages.size(); ++i) found[i] = FindPage(pages[i]);
    return found;
  }
  // The keys are views into `pages`, which stays unchanged during the call.
  std::unordered_map<std::string_view, std::size_t> wanted;
  for (std::size_t i = 0; i < pages.size(); ++i) wanted.emplace(pages[i], i);
  Statement all(db_.get(), "SELECT path, digest, generation, links, written FROM pages");
  if (!all) return found;
  while (all.Step() == SQLITE_ROW) {
    // Compared in place, without a string for each row of the table. The pointer holds only until
    // the next Step.
    const auto* path = reinterpret_cast<const char*>(sqlite3_column_text(all.Get(), 0));
    const std::string_view name(
        path ? path : "", path ? static_cast<std::size_t>(sqlite3_column_bytes(all.Get(), 0)) : 0);
    const auto at = wanted.find(name);
    if (at == wanted.end()) continue;
    found[at->second] = PageRecord{static_cast<std::uint64_t>(all.Int(1)), all.Int(2),
                                   static_cast<std::uint64_t>(all.Int(3)), all.Int(4)};
  }
  return found;
}

bool NoteStore::RecordWrittenPage(const std::string& page, std::uint64_t digest,
                                  const std::vector<PageNote>& notes, std::uint64_t links,
                                  const std::optional<PageRecord>& known,
                                  std::optional<std::int64_t> converted) {
  // SQLite integers are signed, so the 64 bits are stored as they stand and cast back on reading:
  // a digest of 0xFFFFFFFFFFFFFFFF is stored as -1 and comes back whole.
  const auto digestValue = static_cast<std::int64_t>(digest);
  const auto linksValue = static_cast<std::int64_t>(links);
  const std::int64_t now = Now();
  const std::optional<PageRecord> recorded = known ? known : FindPage(page);
  if (recorded && recorded->area == digest) {
    // Written from the notes as the store holds them now: its notes stay as
    // they are, the page was seen.
    const std::int64_t generation = converted ? *converted : Generation();
    // With generation and links unchanged, a page last seen at 1000 is not queued at 1059 but is
    // at 1060.
    if (recorded->generation != generation || recorded->links != links ||
        now - recorded->seen >= kSeenToTheMinute)
      seen_.push_back({page, digestValue, generation, linksValue, now});
    return true;
  }
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
  // not halfway through. The counter is raised first because the page's row reads it below: from 7
  // it goes to 8, and the page is recorded at 8.
  if (!Exec("BEGIN IMMEDIATE") || !Exec(kBumpGeneration)) return false;
  // Lets go of all notes of the page first; the loop below takes back those it still has. What
  // remains at held = 0 is an orphan, its note kept.
  Statement unheld(db_.get(), "UPDATE notes SET held = 0 WHERE page = ?");
  // A link known from another page moves to this one. The update leaves first_seen out, so the
  // first sight survives.
  Statement upsert(db_.get(),
                   "INSERT INTO notes VALUES (?1, ?2, ?3, ?4, ?5, ?5, 1) ON CONFLICT(key) DO "
                   "UPDATE SET address = ?2, note = ?3, page = ?4, last_seen = ?5, held = 1");
  Statement blank(db_.get(),
                  "UPDATE notes SET address = ?2, note = ?3, last_seen = ?5, held = 1 "
                  "WHERE key = ?1 AND page = ?4");
  Statement record(db_.get(),
                   "INSERT OR REPLACE INTO pages(path, digest, written, generation, links) "
                   "VALUES (?, ?, ?, (SELECT value FROM generation), ?)");
  // The statements are all tested before the first of them writes.
  if (!unheld || !upsert || !blank || !record || !unheld.Bind(1, page).Run()) return Fail();
  // Declared outside the loop to reuse its memory; it has to keep its value until Run returns, as
  // the binding only points to it.
  std::string key;
  for (const PageNote& link : notes) {
    key = StoredNoteKey(link.address);
    Statement& statement = IsRealNote(link.note) ? upsert : blank;
    // Both statements number their parameters alike, so one chain of bindings fits either.
    statement.Bind(1, key).Bind(2, link.address).Bind(3, link.note).Bind(4, page).Bind(5, now);
    if (!statement.Run()) return Fail();
  }
  // The digest is committed together with the notes. If it were stored without them, the next
  // recording would take the page as unchanged and never write them.
  if (!record.Bind(1, page).Bind(2, digestValue).Bind(3, now).Bind(4, linksValue).Run())
    return Fail();
  return Exec("COMMIT");
}

void NoteStore::KeepLinks(const std::string& page, std::uint64_t links) {
  // Only queued. Entries are written in order, so the last one for a page wins.
  keptLinks_.emplace_back(page, static_cast<std::int64_t>(links));
}

bool NoteStore::FinishRecording() {
  if (seen_.empty() && keptLinks_.empty()) return true;
  std::vector<Seen> seen;
  // The queues are emptied before the write, so entries of a transaction that fails are not tried
  // again.
  seen.swap(seen_);
  std::vector<std::pair<std::string, std::int64_t>> kept;
  kept.swap(keptLinks_);
  if (!Exec("BEGIN IMMEDIATE")) return false;
  // Only while the page's row still holds the area it was seen with.
  Statement update(db_.get(),
                   "UPDATE pages SET generation = ?, links = ?, written = ? WHERE path = ? AND "
                   "digest = ?");
  if (!update) return Fail();
  for (const Seen& page : seen)
    if (!update.Bind(1, page.generation)
             .Bind(2, page.links)
             .Bind(3, page.when)
             .Bind(4, page.page)
             .Bind(5, page.digest)
             .Run())
      return Fail();
  // Runs after the updates above, so a value from KeepLinks replaces the one queued with the same
  // page's sight. ?1 is the first parameter again, which skips rows that already hold the value.
  Statement links(db_.get(), "UPDATE pages SET links = ? WHERE path = ? AND links != ?1");
  if (!links) return Fail();
  for (const auto& [page, value] : kept)
    if (!links.Bind(1, value).Bind(2, page).Run()) return Fail();
  return Exec("COMMIT");
}

bool NoteStore::RecordReadPage(const std::string& page, const std::vector<PageNote>& notes,
                               bool replace) {
  if (!Exec("BEGIN IMMEDIATE")) return false;
  const std::int64_t now = Now();
  // A page that was only read does not hold its notes: new rows start with held = 0 and count as
  // orphans until a write takes them up. With `replace` they are held at once.
  Statement add(db_.get(), replace
                               ? "INSERT INTO notes VALUES (?1, ?2, ?3, ?4, ?5, ?5, 1) ON "
                                 "CONFLICT(key) DO UPDATE SET address = ?2, note = ?3, page = ?4, "
                                 "last_seen = ?5, held = 1"
                               : "INSERT OR IGNORE INTO notes VALUES (?1, ?2, ?3, ?4, ?5, ?5, 0)");
  if (!add) return Fail();
  // An ignored insert changes no row. If all links of the page are stored already, the total stays
  // equal and the generation is not raised, so recorded pages stay current.
  const int changesBefore = sqlite3_total_changes(db_.get());
  std::string key;
  for (const PageNote& link : notes) {
    if (!IsRealNote(link.note)) continue;
    key = StoredNoteKey(link.address);
    if (!add.Bind(1, key).Bind(2, link.address).Bind(3, link.note).Bind(4, page).Bind(5, now).Run())
      return Fail();
  }
  if (sqlite3_total_changes(db_.get()) != changesBefore && !Exec(kBumpGeneration)) return false;
  return Exec("COMMIT");
}

std::vector<StoredNote> NoteStore::List(bool orphansOnly) {
  // Writes the queued sights first, so that the times listed include them.
  FinishRecording();
  std::vector<StoredNote> rows;
  // A blank note or the placeholder is no note (kNoComment, bound as ?1).
  const std::string sql =
      std::string(kNoteColumns) + (orphansOnly ? "WHERE n.held = 0 AND n.note NOT IN ('', ?1) "
                                                 "ORDER BY n.key"
                                               : "WHERE n.note NOT IN ('', ?1) ORDER BY n.key");
  Statement list(db_.get(), sql.c_str());
  if (list) list.Bind(1, kNoComment);
  if (!list) return rows;
  // An error ends the loop just as the last row does, leaving the rows read so far.
  while (list.Step() == SQLITE_ROW)
    rows.push_back(StoredNote{list.Text(0), list.Text(1), list.Text(2), list.Int(3), list.Int(4),
                              list.Int(5) != 0});
  return rows;
}

bool NoteStore::Forget(std::string_view address) {
  Statement forget(db_.get(), "DELETE FROM notes WHERE key = ?");
  const std::string key = StoredNoteKey(address);
  if (!forget || !forget.Bind(1, key).Run()) return Fail();
  // The key is the primary key, so this is 0 or 1. Without a deleted row the generation stays as
  // it is; Problem() is set only by a failure.
  if (sqlite3_changes(db_.get()) == 0) return false;
  return Exec(kBumpGeneration);
}

std::size_t NoteStore::ForgetOrphans() {
  if (!Exec("DELETE FROM notes WHERE held = 0")) return 0;
  // Read before the counter is raised, since that update would set sqlite3_changes to its own
  // count.
  const auto forgotten = static_cast<std::size_t>(sqlite3_changes(db_.get()));
  if (forgotten > 0) Exec(kBumpGeneration);
  return forgotten;
}

}  // namespace marlgate
