// Writes every benchmark input into one folder (never into the source tree).
//
//   marlgate_bench_generate FOLDER [--skip-large]
//
// --skip-large leaves out the inputs of a million links, for a quick look.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/inputs.h"
#include "writers.h"

namespace marlgate::bench {

namespace {

// --skip-large drops inputs with this many links or more: 999,999 would stay, 1,000,000 goes.
constexpr std::size_t kLarge = 1'000'000;

std::string In(const std::filesystem::path& folder, std::string_view name) {
  return (folder / name).string();
}

// Call this only after the writer has returned, since OutputFile writes its last block in its
// destructor. A path that is not a regular file prints 0 bytes and does not throw.
void Report(const std::string& path) {
  std::error_code error;
  const auto bytes =
      std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
  std::printf("  %-28s %12ju bytes\n", std::filesystem::path(path).filename().c_str(),
              static_cast<std::uintmax_t>(bytes));
}

// The first exception ends the run and leaves the files already written in place. skipLarge
// affects only the Navigator files and comments pages counted in links; the other inputs are
// written either way.
void GenerateAll(const std::filesystem::path& folder, bool skipLarge) {
  std::filesystem::create_directories(folder);
  for (const NavigatorInput& input : kNavigatorInputs) {
    if (skipLarge && input.links >= kLarge) continue;
    // The random draws depend on neither the link count nor the line end, so with this shared seed
    // two inputs of equal link count differ only in their line ends.
    WriteNavigatorFile(In(folder, input.file), input.links, input.lineEnd, kNavigatorSeed);
    Report(In(folder, input.file));
  }
  WriteReusedAddressFile(In(folder, kReusedAddress.file), kReusedAddress.addressBytes,
                         kReusedAddress.repeats);
  Report(In(folder, kReusedAddress.file));
  for (const PageInput& input : kPageInputs) {
    if (skipLarge && input.links >= kLarge) continue;
    WriteCommentsPage(In(folder, input.file), input.links, kPageSeed);
    Report(In(folder, input.file));
  }
  for (const HarvestInput& input : kHarvestInputs) {
    WriteHarvestPage(In(folder, input.file), input.megabytes << 20, kHarvestSeed);
    Report(In(folder, input.file));
  }
  for (const DirectoryInput& input : kDirectoryInputs) {
    WriteDirectoryNavigatorFile(In(folder, input.file), input.topLevelFolders,
                                kLinksPerDirectoryFolder, kDirectorySeed);
    Report(In(folder, input.file));
  }
  for (const FloodInput& input : kFloodInputs) {
    // Both files of a pair get the same byte target and seed, so they hold the same number of
    // links with addresses of equal length.
    for (const bool crafted : {true, false}) {
      const std::string path = In(folder, crafted ? input.crafted : input.ordinary);
      const std::size_t bytes = input.megabytes << 20;
      switch (input.kind) {
        case FloodKind::Navigator:
          WriteFloodNavigatorFile(path, bytes, crafted, kFloodSeed);
          break;
        case FloodKind::Harvest:
          WriteFloodHarvestPage(path, bytes, crafted, kFloodSeed);
          break;
        case FloodKind::Comments:
          WriteFloodCommentsPage(path, bytes, crafted, kFloodSeed);
          break;
      }
      Report(path);
    }
  }
  for (const PlacesInput& input : kPlacesInputs) {
    WritePlacesDatabase(In(folder, input.file), MARLGATE_PLACES_SCHEMA, input.links, kPlacesSeed);
    Report(In(folder, input.file));
  }
  WriteChromiumBookmarks(In(folder, kChromium100k.file), kChromium100k.links, kChromiumSeed);
  Report(In(folder, kChromium100k.file));
  for (const FavoritesInput& input : kFavoritesInputs) {
    WriteFavoritesTree(In(folder, input.folder), input.shortcuts, input.folders, kFavoritesSeed);
    // The output is a folder, for which Report would print 0 bytes, so the requested counts are
    // printed instead; nothing is measured on disk.
    std::printf("  %-28s %12zu shortcuts in %zu folders\n", std::string(input.folder).c_str(),
                input.shortcuts, input.folders);
  }
}

}  // namespace

}  // namespace marlgate::bench

int main(int argc, char** argv) {
  // A third argument passes only if it is exactly the flag, so argc == 3 alone can stand for
  // skipLarge below.
  if (argc < 2 || argc > 3 || (argc == 3 && std::string_view(argv[2]) != "--skip-large")) {
    std::fprintf(stderr, "usage: %s FOLDER [--skip-large]\n", argv[0]);
    return 2;
  }
  try {
    marlgate::bench::GenerateAll(argv[1], argc == 3);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
  return 0;
}
