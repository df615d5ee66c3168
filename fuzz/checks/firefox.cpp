// The Firefox reader over a database in memory: the input itself when it is
// an SQLite database (the seeds are real profiles, so mutations reach every
// table and page of one), else a places.sqlite whose bookmark rows the input
// describes: any types, parents (unknown ones, loops, the roots), equal
// positions, any bytes in titles and addresses. Read from memory, without
// the private copy of a file, each input takes what SQLite takes.
#include <sqlite3.h>

#include <string>

#include "fuzz/checks/check_support.h"
#include "fuzz/properties.h"
#include "marlgate.h"

namespace marlgate::fuzz {
namespace {

constexpr int kFirstRow = 5;  // after the root, the menu, the toolbar and the unfiled root
constexpr std::size_t kMaxRows = 2000;

struct Db {
  sqlite3* db = nullptr;
  ~Db() { sqlite3_close(db); }
};

// Takes `n` bytes from the front of the input (fewer at its end).
std::string_view Take(std::string_view& input, std::size_t n) {
  const std::string_view piece = input.substr(0, n);
  input.remove_prefix(piece.size());
  return piece;
}

constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

// The image of a database made from the input's rows; empty on failure.
std::string MakeDatabase(std::string_view input, std::size_t& rows) {
  Db db;
  if (sqlite3_open(":memory:", &db.db) != SQLITE_OK) return {};
  if (sqlite3_exec(db.db,
                   "PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;"
                   "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT);"
                   "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, "
                   "parent INTEGER, position INTEGER, title TEXT, guid TEXT);"
                   "INSERT INTO moz_bookmarks VALUES (1, 2, NULL, 0, 0, '', 'root________'),"
                   "(2, 2, NULL, 1, 0, 'menu', 'menu________'),"
                   "(3, 2, NULL, 1, 1, 'toolbar', 'toolbar_____'),"
                   "(4, 2, NULL, 1, 3, 'unfiled', 'unfiled_____'); BEGIN;",
                   nullptr, nullptr, nullptr) != SQLITE_OK)
    return {};
  sqlite3_stmt* place = nullptr;
  sqlite3_stmt* item = nullptr;
  sqlite3_prepare_v2(db.db, "INSERT INTO moz_places VALUES (?, ?)", -1, &place, nullptr);
  sqlite3_prepare_v2(db.db, "INSERT INTO moz_bookmarks VALUES (?, ?, ?, ?, ?, ?, ?)", -1, &item,
                     nullptr);
  const std::size_t total = std::min(kMaxRows, input.size() / 4);
  for (rows = 0; rows < total && input.size() >= 4; ++rows) {
    const auto* head = reinterpret_cast<const unsigned char*>(Take(input, 4).data());
    const int id = kFirstRow + static_cast<int>(rows);
    const std::string_view title = Take(input, head[3] % 16);
    const std::string_view url = Take(input, head[3] / 16);
    sqlite3_bind_int(place, 1, id);
    sqlite3_bind_text(place, 2, url.data(), static_cast<int>(url.size()), SQLITE_TRANSIENT);
    sqlite3_step(place);
    sqlite3_reset(place);
    sqlite3_bind_int(item, 1, id);
    sqlite3_bind_int(item, 2, head[0] % 4);
    if (head[0] & 4)
      sqlite3_bind_null(item, 3);
    else
      sqlite3_bind_int(item, 3, id);
    sqlite3_bind_int(item, 4, head[1] % static_cast<int>(total + kFirstRow));
    sqlite3_bind_int(item, 5, head[2] % 8);
    sqlite3_bind_text(item, 6, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(item, 7, std::to_string(id).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(item);
    sqlite3_reset(item);
  }
  sqlite3_finalize(place);
  sqlite3_finalize(item);
  if (sqlite3_exec(db.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return {};
  sqlite3_int64 size = 0;
  unsigned char* bytes = sqlite3_serialize(db.db, "main", &size, 0);
  std::string image(reinterpret_cast<const char*>(bytes),
                    bytes ? static_cast<std::size_t>(size) : 0);
  sqlite3_free(bytes);
  return image;
}

}  // namespace

std::string CheckFirefoxRead(std::string_view input) {
  const std::string name = "places.sqlite";
  const bool given = input.starts_with(kSqliteHeader);
  std::size_t rows = 0;
  const std::string image = given ? std::string(input) : MakeDatabase(input, rows);
  if (image.empty()) return "cannot make the database";
  State state;
  std::vector<std::string> errors;
  state.ui.errorBox = [&errors](std::string_view text) { errors.emplace_back(text); };
  const Outcome outcome = TryReadFirefoxPlacesImage(state, image, name);
  if (!given && !outcome.Succeeded())
    return "a made database was refused: " + outcome.Messages().front();
  if (!errors.empty()) return "an error box instead of an outcome";
  if (outcome.Succeeded()) {
    if (auto problems = AfterReadProblems(state); !problems.empty()) return problems;
    // The root, the toolbar and unfiled folders, and at most one node a row.
    if (!given && state.tree.Count() > rows + 3) return "more nodes than rows";
  } else {
    if (state.tree.Count() > 1) return "a failed read left nodes";
    if (state.busy) return "the busy state did not end";
  }
  State again;
  const Outcome second = TryReadFirefoxPlacesImage(again, image, name);
  if (second.Succeeded() != outcome.Succeeded()) return "a second read ended otherwise";
  return TreeDiffers("a second read", again, state);
}

}  // namespace marlgate::fuzz
