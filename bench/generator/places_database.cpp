// A Firefox places.sqlite of many bookmarks: the schema of the database
// firefox-esr made for the tests, filled with links in nested folders of the
// menu, the toolbar and the unfiled bookmarks, with separators between.
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "content.h"
#include "random.h"
#include "writers.h"

namespace marlgate::bench {

namespace {

// The root counts as a level, so at most eight folders are nested below it.
constexpr std::size_t kMaxDepth = 9;

class Database {
 public:
  explicit Database(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Fail("open");
  }
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
  }
  // The caller owns the statement and must finalize it before the Database closes.
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) Fail(sql);
    return statement;
  }
  // Only for statements that return no rows. The reset makes the statement ready for the next set
  // of bindings.
  void Run(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) Fail("insert");
    sqlite3_reset(statement);
  }
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("places database: " + what + ": " + sqlite3_errmsg(db_));
  }

 private:
  sqlite3* db_ = nullptr;
};

// Pads to 12 characters: Guid('p', 42) is "p00000000042". The number may have at most 11 digits.
std::string Guid(char kind, std::size_t n) {
  std::string digits = std::to_string(n);
  return kind + std::string(11 - digits.size(), '0') + digits;
}

}  // namespace

void WritePlacesDatabase(const std::string& path, const std::string& schemaFrom, std::size_t links,
                         std::uint64_t seed) {
  // copy_file throws if the target exists, so an earlier result must go first. A leftover -wal
  // file would otherwise sit beside the fresh copy as its log.
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::copy_file(schemaFrom, path);
  Database db(path);
  // The journal mode is set before BEGIN because SQLite cannot leave WAL mode inside a
  // transaction. One transaction around all inserts avoids a commit for each row.
  db.Exec("PRAGMA journal_mode = DELETE; BEGIN;");
  sqlite3_stmt* place = db.Prepare("INSERT INTO moz_places (id, url, guid) VALUES (?, ?, ?)");
  sqlite3_stmt* item = db.Prepare(
      "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES "
      "(?, ?, ?, ?, ?, ?, ?)");
  constexpr sqlite3_int64 kFirstId = 1'000'000;  // above the rows the browser made
  sqlite3_int64 nextId = kFirstId;
  const char* roots[] = {"menu________", "toolbar_____", "unfiled_____"};
  sqlite3_int64 rootIds[3] = {};
  // The ids of the root folders are looked up by their fixed guids, and a schema database without
  // one of them stops the run.
  for (int i = 0; i < 3; ++i) {
    sqlite3_stmt* find = db.Prepare("SELECT id FROM moz_bookmarks WHERE guid = ?");
    sqlite3_bind_text(find, 1, roots[i], -1, SQLITE_STATIC);
    if (sqlite3_step(find) != SQLITE_ROW) db.Fail("no root");
    rootIds[i] = sqlite3_column_int64(find, 0);
    sqlite3_finalize(find);
  }

  Random random(seed);
  // A folder on the path from the root to the current one; children is the position its next entry
  // gets.
  struct Open {
    sqlite3_int64 id;
    int children;
  };
  std::vector<Open> open{{rootIds[0], 1000}};  // after the browser's own rows
  // Adds an entry to the innermost open folder and returns its id. Type 1 is a link, 2 a folder
  // and 3 a separator; an fk of 0 is stored as NULL, as only links point to a place.
  const auto add = [&](int type, sqlite3_int64 fk, const std::string& title) {
    const sqlite3_int64 id = nextId++;
    sqlite3_bind_int64(item, 1, id);
    sqlite3_bind_int(item, 2, type);
    if (fk)
      sqlite3_bind_int64(item, 3, fk);
    else
      sqlite3_bind_null(item, 3);
    sqlite3_bind_int64(item, 4, open.back().id);
    sqlite3_bind_int(item, 5, open.back().children++);
    // SQLITE_TRANSIENT makes SQLite copy the text, so the strings need not outlive the binding.
    sqlite3_bind_text(item, 6, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
    const std::string guid = Guid('b', static_cast<std::size_t>(id));
    sqlite3_bind_text(item, 7, guid.data(), -1, SQLITE_TRANSIENT);
    db.Run(item);
    return id;
  };
  for (std::size_t i = 0; i < links; ++i) {
    // The toolbar and the unfiled bookmarks get their share at the end.
    if (open.size() == 1 && (i == links * 8 / 10 || i == links * 95 / 100))
      open[0] = {rootIds[i == links * 8 / 10 ? 1 : 2], 0};
    if (open.size() < kMaxDepth && random.Percent(4)) {
      // add runs before push_back, so the new folder's row still names the outer folder as its
      // parent.
      open.push_back({add(2, 0, FolderName(random)), 0});
    } else if (open.size() > 1 && random.Percent(4)) {
      open.pop_back();
    }
    if (random.Percent(2)) add(3, 0, "");
    const std::string url = LinkUrl(i);
    // Link 0 gets place 1,000,000, link 1 gets 1,000,001. Bookmark ids start at the same number
    // but belong to another table and also count folders and separators.
    const sqlite3_int64 placeId = static_cast<sqlite3_int64>(kFirstId + i);
    sqlite3_bind_int64(place, 1, placeId);
    sqlite3_bind_text(place, 2, url.data(), static_cast<int>(url.size()), SQLITE_TRANSIENT);
    const std::string guid = Guid('p', i);
    sqlite3_bind_text(place, 3, guid.data(), -1, SQLITE_TRANSIENT);
    db.Run(place);
    add(1, placeId, LinkTitle(i));
  }
  // Both statements must be finalized before the connection closes, or sqlite3_close would refuse
  // with SQLITE_BUSY.
  sqlite3_finalize(place);
  sqlite3_finalize(item);
  // As the browser leaves it after a clean quit.
  db.Exec("COMMIT; PRAGMA journal_mode = WAL;");
}

}  // namespace marlgate::bench
