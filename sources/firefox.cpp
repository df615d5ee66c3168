// The export this reader matches writes the bookmarks menu's children at
// the top, then the toolbar and the unfiled bookmarks as folders when they
// have children; it leaves out the mobile bookmarks and the tags. It writes
// "&", "<", ">", '"' and "'" as character references in titles and in
// addresses, a separator as "<HR>" (which the Navigator reader drops), and
// one entry a line, so a line break in a title ends what the Navigator
// reader sees of it. Children come in the order of their position.
#include "sources/firefox.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/constants.h"
#include "core/selector.h"
#include "io/sqlite_files.h"
#include "io/text.h"
#include "sources/navigator.h"
#include "sources/private_copy.h"
#include "sources/write_ahead_log.h"

namespace marlgate {

namespace {

constexpr std::string_view kMenuGuid = "menu________";
constexpr std::string_view kToolbarGuid = "toolbar_____";
constexpr std::string_view kUnfiledGuid = "unfiled_____";
constexpr std::string_view kTagsGuid = "tags________";
constexpr sqlite3_int64 kMicrosecondsPerSecond = 1000000;
// The export's titles of the two roots it writes as folders.
constexpr std::string_view kToolbarTitle = "Bookmarks Toolbar";
constexpr std::string_view kUnfiledTitle = "Other Bookmarks";
// Kinds of moz_bookmarks rows; separators (3) add nothing to the tree.
constexpr int kTypeBookmark = 1;
constexpr int kTypeFolder = 2;

constexpr const char* kEntriesQuery =
    "SELECT b.id, b.parent, b.type, b.title, b.fk, b.dateAdded, b.lastModified "
    "FROM moz_bookmarks b ORDER BY b.parent, b.position, b.id";
// The same for a database without the dates (no browser writes one; tools
// and tests may): the dates are then unknown.
constexpr const char* kEntriesWithoutDatesQuery =
    "SELECT b.id, b.parent, b.type, b.title, b.fk FROM moz_bookmarks b "
    "ORDER BY b.parent, b.position, b.id";
// Each address that a bookmark points at, once, however many point at it.
constexpr const char* kAddressesQuery =
    "SELECT p.id, p.url FROM moz_places p WHERE p.url IS NOT NULL AND p.id IN "
    "(SELECT fk FROM moz_bookmarks WHERE type = 1) ORDER BY p.id";
constexpr const char* kRootsQuery =
    "SELECT guid, id FROM moz_bookmarks WHERE parent = "
    "(SELECT id FROM moz_bookmarks WHERE guid = 'root________')";

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// What went wrong, in the user's words.
std::string Reason(int code, sqlite3* db) {
  switch (code & 0xff) {
    case SQLITE_NOTADB:
      return std::string(kMsgNotADatabase);
    case SQLITE_CORRUPT:
      return std::string(kMsgDatabaseDamaged);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return std::string(kMsgDatabaseLocked);
    case SQLITE_NOMEM:
      return std::string(kMsgNoMemory);
    case SQLITE_ERROR:
      // A database of another program: no such table or column.
      return std::string(kMsgNoFirefoxBookmarks);
    default: {
      std::string text(kMsgSqliteReports);
      text += db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
      text += '.';
      return text;
    }
  }
}

// The bytes the export writes as a reference, and the line breaks that end
// what the Navigator reader sees of a title.
constexpr auto kSpecial = [] {
  std::array<bool, 256> special{};
  for (unsigned char c : std::string_view("&<>\"'\r\n")) special[c] = true;
  return special;
}();

// The text as the export writes it, up to its first line break. Runs
// without a reference are appended whole.
void AppendExported(std::string& out, std::string_view raw) {
  std::size_t plain = 0;
  for (std::size_t i = 0;; ++i) {
    while (i < raw.size() && !kSpecial[static_cast<unsigned char>(raw[i])]) ++i;
    out.append(raw.substr(plain, i - plain));
    if (i == raw.size()) return;
    switch (raw[i]) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        return;  // a line break
    }
    plain = i + 1;
  }
}

// An address as the export writes it: non-ASCII bytes percent-encoded, as
// the browser gives an address's text, so that a page made from the profile
// and one made from its export are one page.
void AppendExportedAddress(std::string& out, std::string_view raw) {
  std::size_t high = 0;
  while (high < raw.size() && static_cast<unsigned char>(raw[high]) < 0x80) ++high;
  if (high == raw.size()) return AppendExported(out, raw);
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(raw.size() + 16);
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      encoded += c;
      continue;
    }
    encoded += '%';
    encoded += kHex[byte >> 4];
    encoded += kHex[byte & 0xF];
  }
  AppendExported(out, encoded);
}

constexpr std::size_t kNoAddress = SIZE_MAX;

struct Entry {
  sqlite3_int64 id, parent;
  int type;
  std::size_t title, titleLength;  // in Places::text
  std::size_t address;             // in Places::addresses, or kNoAddress
  NodeDates dates;
};

struct Address {
  sqlite3_int64 place;
  std::size_t url, urlLength;  // in Places::text
};

// Every row of moz_bookmarks, sorted by parent and position, with titles and
// addresses already as the export writes them; each address once, by its
// place's id.
struct Places {
  std::vector<Entry> entries;
  std::vector<Address> addresses;
  std::string text;
  std::optional<sqlite3_int64> menu, toolbar, unfiled, tags;

  std::string_view Title(const Entry& e) const { return {text.data() + e.title, e.titleLength}; }
  std::string_view Url(const Entry& e) const {
    const Address& a = addresses[e.address];
    return {text.data() + a.url, a.urlLength};
  }
  std::size_t AddressOf(sqlite3_int64 place) const {
    const auto less = [](const Address& a, sqlite3_int64 id) { return a.place < id; };
    const auto at = std::lower_bound(addresses.begin(), addresses.end(), place, less);
    return at != addresses.end() && at->place == place
               ? static_cast<std::size_t>(at - addresses.begin())
               : kNoAddress;
  }
  // The children of a folder, in order.
  std::pair<std::size_t, std::size_t> Children(sqlite3_int64 parent) const {
    const auto less = [](const Entry& e, sqlite3_int64 id) { return e.parent < id; };
    const auto first = std::lower_bound(entries.begin(), entries.end(), parent, less);
    auto last = first;
    while (last != entries.end() && last->parent == parent) ++last;
    return {static_cast<std::size_t>(first - entries.begin()),
            static_cast<std::size_t>(last - entries.begin())};
  }
};

std::string_view ColumnText(sqlite3_stmt* statement, int column) {
  const auto* bytes = sqlite3_column_text(statement, column);
  if (!bytes) return {};
  return {reinterpret_cast<const char*>(bytes),
          static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

// Reads the copy; an error text when it cannot.
std::optional<std::string> LoadFrom(const Database& db, Places& places);

std::optional<std::string> Load(const std::string& path, Places& places) {
  sqlite3* raw = nullptr;
  // One thread uses the connection: no locking for each column fetched.
  const int opened =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  const Database db(raw);
  if (opened != SQLITE_OK) return Reason(opened, raw);
  return LoadFrom(db, places);
}

// The same over a database's bytes in memory. SQLite reads an image only in
// the rollback-journal mode: a profile's header says WAL (bytes 18 and 19).
std::optional<std::string> LoadImage(std::string_view image, Places& places) {
  constexpr std::size_t kWriteVersion = 18, kReadVersion = 19;
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(
      ":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX, nullptr);
  const Database db(raw);
  if (opened != SQLITE_OK) return Reason(opened, raw);
  auto* bytes =
      static_cast<unsigned char*>(sqlite3_malloc64(std::max<std::size_t>(image.size(), 1)));
  if (!bytes) return Reason(SQLITE_NOMEM, db.get());
  std::memcpy(bytes, image.data(), image.size());
  for (const std::size_t at : {kWriteVersion, kReadVersion})
    if (at < image.size() && bytes[at] == 2) bytes[at] = 1;
  const auto size = static_cast<sqlite3_int64>(image.size());
  const int loaded =
      sqlite3_deserialize(db.get(), "main", bytes, size, size,
                          SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
  if (loaded != SQLITE_OK) return Reason(loaded, db.get());
  return LoadFrom(db, places);
}

std::optional<std::string> LoadFrom(const Database& db, Places& places) {
  sqlite3_stmt* rawStatement = nullptr;
  int code = sqlite3_prepare_v2(db.get(), kRootsQuery, -1, &rawStatement, nullptr);
  Statement roots(rawStatement);
  if (code != SQLITE_OK) return Reason(code, db.get());
  while ((code = sqlite3_step(roots.get())) == SQLITE_ROW) {
    const std::string_view guid = ColumnText(roots.get(), 0);
    const sqlite3_int64 id = sqlite3_column_int64(roots.get(), 1);
    if (guid == kMenuGuid) places.menu = id;
    if (guid == kToolbarGuid) places.toolbar = id;
    if (guid == kUnfiledGuid) places.unfiled = id;
    if (guid == kTagsGuid) places.tags = id;
  }
  if (code != SQLITE_DONE) return Reason(code, db.get());
  if (!places.menu) return Reason(SQLITE_ERROR, db.get());

  code = sqlite3_prepare_v2(db.get(), kAddressesQuery, -1, &rawStatement, nullptr);
  Statement addresses(rawStatement);
  if (code != SQLITE_OK) return Reason(code, db.get());
  while ((code = sqlite3_step(addresses.get())) == SQLITE_ROW) {
    Address a{sqlite3_column_int64(addresses.get(), 0), places.text.size(), 0};
    AppendExportedAddress(places.text, ColumnText(addresses.get(), 1));
    a.urlLength = places.text.size() - a.url;
    places.addresses.push_back(a);
  }
  if (code != SQLITE_DONE) return Reason(code, db.get());

  code = sqlite3_prepare_v2(db.get(), kEntriesQuery, -1, &rawStatement, nullptr);
  const bool withDates = code == SQLITE_OK;
  if (code == SQLITE_ERROR)
    code = sqlite3_prepare_v2(db.get(), kEntriesWithoutDatesQuery, -1, &rawStatement, nullptr);
  Statement rows(rawStatement);
  if (code != SQLITE_OK) return Reason(code, db.get());
  while ((code = sqlite3_step(rows.get())) == SQLITE_ROW) {
    sqlite3_stmt* row = rows.get();
    Entry e{sqlite3_column_int64(row, 0),
            sqlite3_column_int64(row, 1),
            sqlite3_column_int(row, 2),
            places.text.size(),
            0,
            kNoAddress,
            {}};
    if (withDates)
      e.dates = {sqlite3_column_int64(row, 5) / kMicrosecondsPerSecond,
                 sqlite3_column_int64(row, 6) / kMicrosecondsPerSecond};
    if (sqlite3_column_type(row, 4) != SQLITE_NULL)
      e.address = places.AddressOf(sqlite3_column_int64(row, 4));
    AppendExported(places.text, ColumnText(row, 3));
    e.titleLength = places.text.size() - e.title;
    places.entries.push_back(e);
  }
  if (code != SQLITE_DONE) return Reason(code, db.get());
  return std::nullopt;
}

// The tags of each address (by its index in Places::addresses): a tag is a
// folder under the tags root, which holds a bookmark of every address it is
// given to. Sorted as the browser shows them (letter case ignored), joined
// by ", ", written as the export writes titles. Empty when no tag is used.
std::vector<std::string> CollectTags(const Places& places) {
  std::vector<std::string> joined;
  if (!places.tags) return joined;
  std::vector<std::vector<std::string_view>> tags;
  const auto [first, last] = places.Children(*places.tags);
  for (std::size_t folder = first; folder < last; ++folder) {
    const Entry& tag = places.entries[folder];
    if (tag.type != kTypeFolder || tag.titleLength == 0) continue;
    const auto [from, to] = places.Children(tag.id);
    for (std::size_t at = from; at < to; ++at) {
      const std::size_t address = places.entries[at].address;
      if (address == kNoAddress) continue;
      if (tags.empty()) tags.resize(places.addresses.size());
      tags[address].push_back(places.Title(tag));
    }
  }
  if (tags.empty()) return joined;
  joined.resize(tags.size());
  for (std::size_t address = 0; address < tags.size(); ++address) {
    std::vector<std::string_view>& names = tags[address];
    std::sort(names.begin(), names.end(), [](std::string_view a, std::string_view b) {
      const std::string la = ToLowerAscii(a), lb = ToLowerAscii(b);
      return la != lb ? la < lb : a < b;
    });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (std::string_view name : names)
      joined[address].append(joined[address].empty() ? "" : kTagSeparator).append(name);
  }
  return joined;
}

// What the tree was given so far: rows, and addresses; the tags of each.
struct Given {
  std::vector<bool> rows, addresses;
  std::vector<std::string> tags;
};

// The entries of one folder and everything below it, in the export's order.
// A loop, not a recursion, so a deep tree cannot exhaust the stack; a row
// reached twice (a damaged parent chain) is taken once. An address given
// before is in the tree already, or was refused, and would be again: a
// repeat shows its title and copies nothing, however long the address.
void AddContents(const Places& places, sqlite3_int64 folder, NavigatorTree& tree, Given& given) {
  std::vector<std::pair<std::size_t, std::size_t>> open{places.Children(folder)};
  while (!open.empty()) {
    auto& [next, end] = open.back();
    if (next == end) {
      open.pop_back();
      if (!open.empty()) tree.CloseFolder();
      continue;
    }
    const std::size_t at = next++;
    if (given.rows[at]) continue;
    given.rows[at] = true;
    const Entry& e = places.entries[at];
    if (e.type == kTypeFolder) {
      tree.OpenFolder(places.Title(e), e.dates);
      open.push_back(places.Children(e.id));
    } else if (e.type == kTypeBookmark && e.address != kNoAddress) {
      if (given.addresses[e.address]) {
        tree.RepeatLink(places.Title(e));
      } else {
        given.addresses[e.address] = true;
        LinkDetails details{e.dates, {}};
        if (!given.tags.empty()) details.tags = given.tags[e.address];
        tree.AddLink(places.Url(e), places.Title(e), details);
      }
    }
  }
}

void Build(State& state, const Places& places) {
  state.tree.Reserve(places.entries.size());
  NavigatorTree tree(state);
  Given given{std::vector<bool>(places.entries.size()), std::vector<bool>(places.addresses.size()),
              CollectTags(places)};
  AddContents(places, *places.menu, tree, given);
  const std::pair<std::optional<sqlite3_int64>, std::string_view> folders[] = {
      {places.toolbar, kToolbarTitle}, {places.unfiled, kUnfiledTitle}};
  for (const auto& [id, title] : folders) {
    if (!id) continue;
    const auto [first, last] = places.Children(*id);
    if (first == last) continue;
    tree.OpenFolder(title);
    AddContents(places, *id, tree, given);
    tree.CloseFolder();
  }
  tree.Finish();
}

}  // namespace

void ReadFirefoxPlaces(State& state, const std::string& placesSqlite) {
  ShowOutcome(state, TryReadFirefoxPlaces(state, placesSqlite));
}

Outcome TryReadFirefoxPlacesImage(State& state, std::string_view image, const std::string& name) {
  ResetTree(state);
  Places places;
  if (const auto failed = LoadImage(image, places))
    return DropFailedRead(state, CanNotRead(name, *failed));
  Build(state, places);
  FinishReading(state);
  return Outcome::Done();
}

Outcome TryReadFirefoxPlaces(State& state, const std::string& placesSqlite) {
  ResetTree(state);
  std::string reason;
  std::optional<std::string> failed;
  Places places;
  if (const auto copy = PrivateCopy::Make(placesSqlite, {kSqliteLogSuffix}, reason)) {
    // What SQLite would drop without a word is told before it reads.
    if (LogDamagedBeforeItsEnd(copy->database() + std::string(kSqliteLogSuffix)))
      failed = std::string(kMsgLogDamaged);
    else
      failed = Load(copy->database(), places);
  } else {
    failed = reason;
  }
  if (failed) return DropFailedRead(state, CanNotRead(placesSqlite, *failed));
  Build(state, places);
  FinishReading(state);
  return Outcome::Done();
}

}  // namespace marlgate
