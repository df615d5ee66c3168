// The generated inputs, by file name, shared by the generator, the benchmark
// programs and bench/compare.sh (which passes the same names on the command
// line). Every file lives in the data folder named by MARLGATE_BENCH_DATA.
#pragma once

#include <cstddef>
#include <string_view>

namespace marlgate::bench {

inline constexpr std::string_view kDataFolderVariable = "MARLGATE_BENCH_DATA";

struct NavigatorInput {
  std::string_view file;
  std::size_t links;
  std::string_view lineEnd;
};

// Navigator-layout bookmark files: nested and same-named folders, duplicate
// addresses, Japanese titles, description lines, separators.
inline constexpr NavigatorInput kNavigator10k{"navigator-10k.html", 10'000, "\n"};
inline constexpr NavigatorInput kNavigator100k{"navigator-100k.html", 100'000, "\n"};
inline constexpr NavigatorInput kNavigator100kCrLf{"navigator-100k-crlf.html", 100'000, "\r\n"};
// Lone CRs, as Navigator wrote on the Macintosh.
inline constexpr NavigatorInput kNavigator100kCr{"navigator-100k-cr.html", 100'000, "\r"};
inline constexpr NavigatorInput kNavigator1m{"navigator-1m.html", 1'000'000, "\n"};
inline constexpr NavigatorInput kNavigatorInputs[] = {
    kNavigator10k, kNavigator100k, kNavigator100kCrLf, kNavigator100kCr, kNavigator1m};

// One 10 MB address followed by 150 link lines that reuse it.
struct ReusedAddressInput {
  std::string_view file;
  std::size_t addressBytes, repeats;
};
inline constexpr ReusedAddressInput kReusedAddress{"navigator-reused-address.html", 10u << 20, 150};

struct FavoritesInput {
  std::string_view folder;
  std::size_t shortcuts, folders;
};
inline constexpr FavoritesInput kFavorites1k{"favorites-1k", 1'000, 50};
inline constexpr FavoritesInput kFavorites10k{"favorites-10k", 10'000, 500};
inline constexpr FavoritesInput kFavoritesInputs[] = {kFavorites1k, kFavorites10k};

struct HarvestInput {
  std::string_view file;
  std::size_t megabytes;
};
inline constexpr HarvestInput kHarvest5mb{"harvest-5mb.html", 5};
inline constexpr HarvestInput kHarvest50mb{"harvest-50mb.html", 50};
inline constexpr HarvestInput kHarvestInputs[] = {kHarvest5mb, kHarvest50mb};

// Pages of the built-in default definition's layout whose comments were
// edited by hand: some rewritten, some emptied, some spanning lines.
struct PageInput {
  std::string_view file;
  std::size_t links;
};
inline constexpr PageInput kPage100k{"page-100k.html", 100'000};
inline constexpr PageInput kPage1m{"page-1m.html", 1'000'000};
inline constexpr PageInput kPageInputs[] = {kPage100k, kPage1m};

// Navigator files whose trees have many top-level folders, for the
// directory target (one page per top-level folder).
struct DirectoryInput {
  std::string_view file;
  std::size_t topLevelFolders;
};
inline constexpr DirectoryInput kDirectory100{"navigator-dir-100.html", 100};
inline constexpr DirectoryInput kDirectory1000{"navigator-dir-1000.html", 1'000};
inline constexpr DirectoryInput kDirectoryInputs[] = {kDirectory100, kDirectory1000};
inline constexpr std::size_t kLinksPerDirectoryFolder = 12;

// Addresses crafted to collide in the unseeded hash the tables once used,
// and ordinary ones of the same shape: each kind in a file of `megabytes`.
enum class FloodKind { Navigator, Harvest, Comments };
struct FloodInput {
  std::string_view crafted, ordinary;
  FloodKind kind;
  std::size_t megabytes;
};
inline constexpr FloodInput kFloodNavigator{"flood-navigator-5mb.html", "plain-navigator-5mb.html",
                                            FloodKind::Navigator, 5};
inline constexpr FloodInput kFloodHarvest{"flood-harvest-5mb.html", "plain-harvest-5mb.html",
                                          FloodKind::Harvest, 5};
inline constexpr FloodInput kFloodComments{"flood-page-5mb.html", "plain-page-5mb.html",
                                           FloodKind::Comments, 5};
inline constexpr FloodInput kFloodInputs[] = {kFloodNavigator, kFloodHarvest, kFloodComments};
// A Firefox profile's places.sqlite, in WAL mode as after a clean quit.
struct PlacesInput {
  std::string_view file;
  std::size_t links;
};
inline constexpr PlacesInput kPlaces100k{"places-100k.sqlite", 100'000};
inline constexpr PlacesInput kPlacesInputs[] = {kPlaces100k};
// A Chromium profile's Bookmarks file (JSON, in the browser's own layout).
struct ChromiumInput {
  std::string_view file;
  std::size_t links;
};
inline constexpr ChromiumInput kChromium100k{"chromium-100k.json", 100'000};

// Fixed seeds: the same inputs on every machine and every run.
inline constexpr unsigned long long kNavigatorSeed = 0x4d61726c67617465ULL;
inline constexpr unsigned long long kFavoritesSeed = 0x466176u;
inline constexpr unsigned long long kHarvestSeed = 0x48617276u;
inline constexpr unsigned long long kPageSeed = 0x50616765u;
inline constexpr unsigned long long kDirectorySeed = 0x446972u;
inline constexpr unsigned long long kFloodSeed = 0x466c6f6fu;
inline constexpr unsigned long long kPlacesSeed = 0x506c61u;
inline constexpr unsigned long long kChromiumSeed = 0x4368726fu;

}  // namespace marlgate::bench
