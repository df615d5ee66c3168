#include "notes/note_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>

#include "core/constants.h"
#include "core/note_key.h"
#include "io/paths.h"
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace marlgate {

// A prepared statement, finalized at the end of its scope.
class NoteStore::Statement {
 public:
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return stmt_ != nullptr; }
  Statement& Bind(int index, std::string_view text) {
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
    const int code = sqlite3_step(stmt_);
    sqlite3_reset(stmt_);
    return code == SQLITE_DONE || code == SQLITE_ROW;
  }
  void Reset() { sqlite3_reset(stmt_); }
  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

namespace {

using Statement = NoteStore::Statement;

constexpr std::string_view kStoreFileName = "notes.sqlite";
constexpr std::string_view kDamagedSuffix = ".damaged-";
// A second run that holds the store is waited for this long, then reported.
constexpr int kBusyTimeoutMs = 3000;
constexpr mode_t kFolderMode = 0700, kFileMode = 0600;

constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "CREATE TABLE IF NOT EXISTS notes(key TEXT PRIMARY KEY, address TEXT NOT NULL, note TEXT "
    "NOT NULL, page TEXT NOT NULL, first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL, "
    "held INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS notes_by_page ON notes(page);"
    "CREATE TABLE IF NOT EXISTS pages(path TEXT PRIMARY KEY, digest INTEGER NOT NULL, "
    "written INTEGER NOT NULL, generation INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;"
    // Counts the changes of the notes, so a page recorded since the last
    // one can be known to need no look-ups.
    "CREATE TABLE IF NOT EXISTS generation(one INTEGER PRIMARY KEY CHECK (one = 1), value "
    "INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO generation VALUES (1, 0);";
constexpr const char* kBumpGeneration = "UPDATE generation SET value = value + 1";

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool IsDamage(int code) {
  code &= 0xFF;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The folder of the store, made for the user alone when it is not there.
bool MakeFolder(const std::string& folder, std::string& problem) {
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) return true;
  const std::string parent = FolderOf(folder);
  if (parent != folder && !MakeFolder(parent, problem)) return false;
  if (mkdir(folder.c_str(), parent == FolderOf(parent) ? 0755 : kFolderMode) != 0 &&
      errno != EEXIST) {
    problem = folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// The file, made readable by the user alone before SQLite opens it (its
// -wal and -shm take the same bits).
bool MakeFile(const std::string& path, std::string& problem) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode);
  if (fd < 0) {
    problem = path + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  return true;
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d-%H%M%S", &local);
  return date;
}

// Moves the store and its -wal and -shm aside under one new name.
std::string MoveAside(const std::string& path) {
  const std::string aside = path + std::string(kDamagedSuffix) + Today();
  for (const char* part : {"", "-wal", "-shm"}) {
    const std::string from = path + part, to = aside + part;
    std::rename(from.c_str(), to.c_str());
  }
  return aside;
}

// The store's code when it is looked at without a write, so that a damaged
// store's log is neither replayed into it nor removed before it is moved
// aside.
int CheckReadOnly(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || info.st_size == 0) return SQLITE_OK;
  sqlite3* db = nullptr;
  int code =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (code == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // The schema is read whole; a check of every page would cost a second
    // on a store of a million notes at every conversion.
    code = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  return code;
}

sqlite3* OpenDatabase(const std::string& path, int& code) {
  code = CheckReadOnly(path);
  if (IsDamage(code)) return nullptr;
  sqlite3* db = nullptr;
  code = sqlite3_open_v2(path.c_str(), &db,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
                         nullptr);
  if (code == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    code = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    // A store made before pages kept their generation (fails when it has it).
    sqlite3_exec(db, "ALTER TABLE pages ADD COLUMN generation INTEGER NOT NULL DEFAULT 0", nullptr,
                 nullptr, nullptr);
  }
  if (code != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

}  // namespace

std::string DefaultNoteStorePath() {
  const std::string folder = ProgramUserFolder(UserFolder::Data);
  return folder.empty() ? std::string() : JoinPath(folder, kStoreFileName);
}

std::uint64_t LinkAreaDigest(std::string_view area) {
  return XXH3_64bits(area.data(), area.size());
}

LinkAreaDigester::LinkAreaDigester() : state_(XXH3_createState()) {
  if (!state_) throw std::bad_alloc();
  XXH3_64bits_reset(static_cast<XXH3_state_t*>(state_));
}

LinkAreaDigester::~LinkAreaDigester() { XXH3_freeState(static_cast<XXH3_state_t*>(state_)); }

void LinkAreaDigester::Add(std::string_view piece) {
  XXH3_64bits_update(static_cast<XXH3_state_t*>(state_), piece.data(), piece.size());
}

std::uint64_t LinkAreaDigester::Digest() const {
  return XXH3_64bits_digest(static_cast<const XXH3_state_t*>(state_));
}

NoteStore::NoteStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

NoteStore::~NoteStore() {
  find_.reset();
  sqlite3_close(db_);
}

std::unique_ptr<NoteStore> NoteStore::Open(const std::string& path, std::string& problem,
                                           std::string* movedAside) {
  if (path.empty()) {
    problem = "no data folder";
    return nullptr;
  }
  if (!MakeFolder(FolderOf(path), problem) || !MakeFile(path, problem)) return nullptr;
  int code = SQLITE_OK;
  sqlite3* db = OpenDatabase(path, code);
  if (!db && IsDamage(code)) {
    const std::string aside = MoveAside(path);
    if (movedAside) *movedAside = aside;
    if (!MakeFile(path, problem)) return nullptr;
    db = OpenDatabase(path, code);
  }
  if (!db) {
    problem = path + ": " + sqlite3_errstr(code);
    return nullptr;
  }
  return std::unique_ptr<NoteStore>(new NoteStore(db, path));
}

bool NoteStore::Exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK || Fail();
}

bool NoteStore::Fail() {
  problem_ = path_ + ": " + sqlite3_errmsg(db_);
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

std::optional<StoredNote> NoteStore::Find(std::string_view address) {
  if (!find_)
    find_ = std::make_unique<Statement>(
        db_, "SELECT address, note, page, first_seen, last_seen, held FROM notes WHERE key = ?");
  Statement& find = *find_;
  if (!find) return std::nullopt;
  const std::string key = StoredNoteKey(address);
  find.Bind(1, key);
  std::optional<StoredNote> found;
  if (find.Step() == SQLITE_ROW)
    found = StoredNote{find.Text(0), find.Text(1), find.Text(2),
                       find.Int(3),  find.Int(4),  find.Int(5) != 0};
  find.Reset();
  return found;
}

std::int64_t NoteStore::Generation() {
  Statement current(db_, "SELECT value FROM generation");
  return current && current.Step() == SQLITE_ROW ? current.Int(0) : -1;
}

bool NoteStore::PageUnchanged(const std::string& page, std::uint64_t digest) {
  Statement known(db_, "SELECT digest, generation FROM pages WHERE path = ?");
  if (!known || known.Bind(1, page).Step() != SQLITE_ROW) return false;
  return known.Int(0) == static_cast<std::int64_t>(digest) && known.Int(1) == Generation();
}

bool NoteStore::PageRecordedAs(const std::string& page, std::uint64_t digest) {
  Statement known(db_, "SELECT digest FROM pages WHERE path = ?");
  return known && known.Bind(1, page).Step() == SQLITE_ROW &&
         known.Int(0) == static_cast<std::int64_t>(digest);
}

bool NoteStore::RecordWrittenPage(const std::string& page, std::uint64_t digest,
                                  const std::vector<PageNote>& notes) {
  const auto digestValue = static_cast<std::int64_t>(digest);
  {
    Statement known(db_, "SELECT digest, generation FROM pages WHERE path = ?");
    if (known && known.Bind(1, page).Step() == SQLITE_ROW && known.Int(0) == digestValue) {
      // Written from the notes as the store holds them now.
      const std::int64_t generation = Generation();
      if (known.Int(1) == generation) return true;
      Statement seen(db_, "UPDATE pages SET generation = ? WHERE path = ?");
      return (seen && seen.Bind(1, generation).Bind(2, page).Run()) || Fail();
    }
  }
  if (!Exec("BEGIN IMMEDIATE") || !Exec(kBumpGeneration)) return false;
  const std::int64_t now = Now();
  Statement unheld(db_, "UPDATE notes SET held = 0 WHERE page = ?");
  Statement upsert(db_,
                   "INSERT INTO notes VALUES (?1, ?2, ?3, ?4, ?5, ?5, 1) ON CONFLICT(key) DO "
                   "UPDATE SET address = ?2, note = ?3, page = ?4, last_seen = ?5, held = 1");
  Statement blank(db_,
                  "UPDATE notes SET address = ?2, note = ?3, last_seen = ?5, held = 1 "
                  "WHERE key = ?1 AND page = ?4");
  Statement recorded(db_,
                     "INSERT OR REPLACE INTO pages VALUES (?, ?, ?, (SELECT value FROM "
                     "generation))");
  if (!unheld || !upsert || !blank || !recorded || !unheld.Bind(1, page).Run()) return Fail();
  std::string key;
  for (const PageNote& link : notes) {
    key = StoredNoteKey(link.address);
    Statement& statement = IsRealNote(link.note) ? upsert : blank;
    statement.Bind(1, key).Bind(2, link.address).Bind(3, link.note).Bind(4, page).Bind(5, now);
    if (!statement.Run()) return Fail();
  }
  if (!recorded.Bind(1, page).Bind(2, digestValue).Bind(3, now).Run()) return Fail();
  return Exec("COMMIT");
}

bool NoteStore::RecordReadPage(const std::string& page, const std::vector<PageNote>& notes,
                               bool replace) {
  if (!Exec("BEGIN IMMEDIATE")) return false;
  const std::int64_t now = Now();
  Statement add(db_, replace ? "INSERT INTO notes VALUES (?1, ?2, ?3, ?4, ?5, ?5, 1) ON "
                               "CONFLICT(key) DO UPDATE SET address = ?2, note = ?3, page = ?4, "
                               "last_seen = ?5, held = 1"
                             : "INSERT OR IGNORE INTO notes VALUES (?1, ?2, ?3, ?4, ?5, ?5, 0)");
  if (!add) return Fail();
  const int changesBefore = sqlite3_total_changes(db_);
  std::string key;
  for (const PageNote& link : notes) {
    if (!IsRealNote(link.note)) continue;
    key = StoredNoteKey(link.address);
    if (!add.Bind(1, key).Bind(2, link.address).Bind(3, link.note).Bind(4, page).Bind(5, now).Run())
      return Fail();
  }
  if (sqlite3_total_changes(db_) != changesBefore && !Exec(kBumpGeneration)) return false;
  return Exec("COMMIT");
}

std::vector<StoredNote> NoteStore::List(bool orphansOnly) {
  std::vector<StoredNote> rows;
  // A blank note or the placeholder is no note (kNoComment, bound as ?1).
  Statement list(db_, orphansOnly ? "SELECT address, note, page, first_seen, last_seen, held "
                                    "FROM notes WHERE held = 0 AND note NOT IN ('', ?1) ORDER "
                                    "BY key"
                                  : "SELECT address, note, page, first_seen, last_seen, held "
                                    "FROM notes WHERE note NOT IN ('', ?1) ORDER BY key");
  if (list) list.Bind(1, kNoComment);
  if (!list) return rows;
  while (list.Step() == SQLITE_ROW)
    rows.push_back(StoredNote{list.Text(0), list.Text(1), list.Text(2), list.Int(3), list.Int(4),
                              list.Int(5) != 0});
  return rows;
}

bool NoteStore::Forget(std::string_view address) {
  Statement forget(db_, "DELETE FROM notes WHERE key = ?");
  const std::string key = StoredNoteKey(address);
  if (!forget || !forget.Bind(1, key).Run()) return Fail();
  if (sqlite3_changes(db_) == 0) return false;
  return Exec(kBumpGeneration);
}

std::size_t NoteStore::ForgetOrphans() {
  if (!Exec("DELETE FROM notes WHERE held = 0")) return 0;
  const auto forgotten = static_cast<std::size_t>(sqlite3_changes(db_));
  if (forgotten > 0) Exec(kBumpGeneration);
  return forgotten;
}

}  // namespace marlgate
