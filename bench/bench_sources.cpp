// The readers and the folder-key maker, beside the plain reads of the
// same inputs.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/constants.h"
#include "discovery/browser_profiles.h"
#include "io/sqlite_files.h"
#include "sources/chromium.h"
#include "sources/favorites.h"
#include "sources/firefox.h"
#include "sources/html_harvester.h"
#include "sources/navigator.h"
#include "support/baseline.h"
#include "support/bench_common.h"
#include "support/inputs.h"

namespace marlgate::bench {

namespace {

// Both folder-key benchmarks add this many folders, so their times can be set side by side.
constexpr std::size_t kFolderKeyCount = 10'000;

// Counts what the read left in the tree, for the inputs whose number of items is taken from the
// result and not from the input table.
std::size_t TreeNodes(const State& state) { return state.tree.Count(); }

void RegisterNavigatorReads() {
  for (const NavigatorInput& input : kNavigatorInputs) {
    RegisterBaselines(input.file);
    const std::string path = DataPath(input.file);
    // The lambdas hold copies of the path and the link count, not references, so they stay valid
    // after the loop that registers them has moved on.
    RegisterFreshRead(
        "ReadNavigatorBookmarks/" + std::string(input.file), path,
        [path](State& state) {
          // The Navigator reader takes its path from the state, not as an argument as the Chromium
          // reader does, so the path has to be set before the call.
          state.navigatorBookmarkPath = path;
          ReadNavigatorBookmarks(state);
        },
        [links = input.links](const State&) { return links; });
  }
}

void RegisterChromiumReads() {
  RegisterBaselines(kChromium100k.file);
  const std::string path = DataPath(kChromium100k.file);
  RegisterFreshRead(
      "ReadChromiumBookmarks/" + std::string(kChromium100k.file), path,
      [path](State& state) { ReadChromiumBookmarks(state, path); },
      [](const State&) { return kChromium100k.links; });
}

void RegisterHarvests() {
  for (const HarvestInput& input : kHarvestInputs) {
    RegisterBaselines(input.file);
    const std::string path = DataPath(input.file);
    RegisterFreshRead(
        "ReadAnyHtmlFile/" + std::string(input.file), path,
        [path](State& state) { ReadAnyHtmlFile(state, path); }, TreeNodes);
  }
}

// The crafted addresses beside ordinary ones of the same size and shape.
void RegisterFloodReads() {
  // Two inputs with two files each make four benchmarks. The kind of the input picks both the name
  // prefix and the reader, so each lands beside the other benchmarks of its reader.
  for (const FloodInput& input : {kFloodNavigator, kFloodHarvest}) {
    for (const std::string_view file : {input.crafted, input.ordinary}) {
      const std::string path = DataPath(file);
      const bool navigator = input.kind == FloodKind::Navigator;
      RegisterFreshRead(
          std::string(navigator ? "ReadNavigatorBookmarks/" : "ReadAnyHtmlFile/") +
              std::string(file),
          path,
          [path, navigator](State& state) {
            state.navigatorBookmarkPath = path;
            if (navigator)
              ReadNavigatorBookmarks(state);
            else
              ReadAnyHtmlFile(state, path);
          },
          TreeNodes);
    }
  }
}

// The input is a folder and not one file, so its plain read is registered here with BlockReadTree
// in place of RegisterBaselines, and RegisterFreshRead gets an empty path.
void RegisterFavorites() {
  for (const FavoritesInput& input : kFavoritesInputs) {
    const std::string folder = DataPath(input.folder);
    Register("read-tree/" + std::string(input.folder), [folder](benchmark::State& bench) {
      for (auto _ : bench) benchmark::DoNotOptimize(BlockReadTree(folder));
    });
    RegisterFreshRead(
        "ReadFavorites/" + std::string(input.folder), {},
        [folder](State& state) {
          state.favoritesPath = folder;
          ReadFavorites(state);
        },
        [shortcuts = input.shortcuts](const State&) { return shortcuts; });
  }
}

// What any reader of a running browser's places.sqlite must do: copy the
// database and its log into a private folder, run one query for every
// bookmark with its address over the copy, remove the copy.
void CopyAndQuery(const std::string& database) {
  // mkdtemp replaces the six X's in place and creates the folder for this user alone. The string
  // must therefore be writable, and it holds the real name only after the call.
  std::string folder = (std::filesystem::temp_directory_path() / "bench-places-XXXXXX").string();
  if (!::mkdtemp(folder.data())) throw std::runtime_error("mkdtemp");
  const std::string copy = folder + "/places.sqlite";
  std::filesystem::copy_file(database, copy);
  // The log exists only while the database has one. Its copy must carry the name of the copied
  // database plus the same suffix, because SQLite looks for a log by the name of its database.
  if (std::filesystem::exists(database + std::string(kSqliteLogSuffix)))
    std::filesystem::copy_file(database + std::string(kSqliteLogSuffix),
                               copy + std::string(kSqliteLogSuffix));
  sqlite3* db = nullptr;
  sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* query = nullptr;
  // Folders have no row in moz_places, so the LEFT JOIN keeps them with a NULL address where an
  // inner join would drop them. Columns count from 0: the title is 3 and the address is 4.
  sqlite3_prepare_v2(db,
                     "SELECT b.id, b.parent, b.type, b.title, p.url FROM moz_bookmarks b LEFT JOIN "
                     "moz_places p ON p.id = b.fk ORDER BY b.parent, b.position, b.id",
                     -1, &query, nullptr);
  std::size_t bytes = 0;
  // Adding up the lengths of title and address makes every row's text count toward the result. A
  // NULL column adds 0 bytes.
  while (sqlite3_step(query) == SQLITE_ROW)
    bytes +=
        static_cast<std::size_t>(sqlite3_column_bytes(query, 3) + sqlite3_column_bytes(query, 4));
  benchmark::DoNotOptimize(bytes);
  // The statement goes before the connection: sqlite3_close refuses to close while a statement is
  // still open. The folder is removed last, when nothing holds the copy open any more.
  sqlite3_finalize(query);
  sqlite3_close(db);
  std::filesystem::remove_all(folder);
}

void RegisterFirefoxReads() {
  for (const PlacesInput& input : kPlacesInputs) {
    const std::string path = DataPath(input.file);
    Register("copy-query/" + std::string(input.file), [path](benchmark::State& bench) {
      for (auto _ : bench) CopyAndQuery(path);
    });
    RegisterFreshRead(
        "ReadFirefoxPlaces/" + std::string(input.file), path,
        [path](State& state) { ReadFirefoxPlaces(state, path); },
        [links = input.links](const State&) { return links; });
  }
}

// Keys for `names` folders added under the root in turn, as the Navigator
// reader does for its headings.
void AddFolders(const std::vector<std::string>& names) {
  // A new state for each run, so no run meets the keys of the one before. Making it is part of the
  // measured time.
  auto state = FreshState();
  ResetTree(*state);
  for (const std::string& name : names) {
    // Each folder is added before the next key is made, so the last of 10,000 calls runs against a
    // tree that already holds 9,999 folders.
    const std::string key = MakeFolderKey(*state, name);
    state->tree.Add(kRootKey, key, name);
  }
  benchmark::DoNotOptimize(state->tree.Count());
}

void RegisterFolderKeys() {
  // One list repeats a single name, so every key after the first meets a name already in the tree.
  // The other runs from "Misc 0" to "Misc 9999" and repeats none.
  const std::vector<std::string> sameName(kFolderKeyCount, "Misc");
  std::vector<std::string> distinct;
  for (std::size_t i = 0; i < kFolderKeyCount; ++i) distinct.push_back("Misc " + std::to_string(i));
  Register("MakeFolderKey/same-name", [sameName](benchmark::State& bench) {
    for (auto _ : bench) AddFolders(sameName);
    Processed(bench, 0, sameName.size());
  });
  Register("MakeFolderKey/distinct-names", [distinct](benchmark::State& bench) {
    for (auto _ : bench) AddFolders(distinct);
    Processed(bench, 0, distinct.size());
  });
}

// A HOME whose Firefox lists `count` profiles, each with its database,
// made once for the benchmarks of the listing.
std::string MakeHomeWithProfiles(std::size_t count) {
  namespace fs = std::filesystem;
  // The count keeps the homes of the two sizes apart, and the process id those of two runs at the
  // same time.
  const fs::path home = fs::temp_directory_path() / ("bench-profiles-" + std::to_string(count) +
                                                     "-" + std::to_string(::getpid()));
  const fs::path folder = home / ".mozilla/firefox";
  fs::create_directories(folder);
  // One section per profile, numbered from 0. IsRelative=1 makes each Path relative to the folder
  // of profiles.ini, so "profile-0" is the folder created beside it.
  std::string list = "[General]\nStartWithLastProfile=1\n\n";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = "profile-" + std::to_string(i);
    list += "[Profile" + std::to_string(i) + "]\nName=" + name + "\nIsRelative=1\nPath=" + name +
            "\n\n";
    fs::create_directories(folder / name);
    // The database is a single zero byte: the file exists and is not empty, but holds no tables.
    std::ofstream(folder / name / "places.sqlite").put('\0');
  }
  // The temporary stream closes at the end of this statement, so the list is completely written
  // before the path is returned.
  std::ofstream(folder / "profiles.ini") << list;
  return home.string();
}

void RegisterProfileListings() {
  for (const std::size_t count : {std::size_t{500}, std::size_t{5000}}) {
    Register("FindBrowserProfiles/firefox-" + std::to_string(count),
             [count](benchmark::State& bench) {
               // The home is made and removed outside the loop, so only the listing is timed. The
               // library may call this function several times with growing iteration counts; each
               // call builds the home again under the same name, which the removal at the end
               // leaves free.
               const std::string home = MakeHomeWithProfiles(count);
               for (auto _ : bench) benchmark::DoNotOptimize(FindBrowserProfiles(home).size());
               Processed(bench, 0, count);
               std::filesystem::remove_all(home);
             });
  }
}

void RegisterAll() {
  RegisterNavigatorReads();
  RegisterChromiumReads();
  RegisterHarvests();
  RegisterFloodReads();
  RegisterFavorites();
  RegisterFirefoxReads();
  RegisterFolderKeys();
  RegisterProfileListings();
}

}  // namespace

}  // namespace marlgate::bench

int main(int argc, char** argv) {
  return marlgate::bench::RunBenchmarks(argc, argv, marlgate::bench::RegisterAll);
}
