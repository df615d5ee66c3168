// The page target with a note store of a million notes beside the same job
// without a store: the second of two identical runs, in alternated rounds.
//
//   store_rounds [--rounds N] [--only with|without] NAVIGATOR PAGE
//   store_rounds [--rounds N] [--only with|without] --directory NAVIGATOR
//
// NAVIGATOR and PAGE name generated inputs in the data folder
// (MARLGATE_BENCH_DATA). Each side rewrites its own copy of the page (or
// its own folder of pages, made by its first run), the store side with its
// own copy of the million-note store. Both first runs are
// timed once; then N rounds (default 9) run the second runs in turns, the
// side going first changing every round, and the medians are compared: the
// machine's speed drifts from one minute to the next, and the second of a
// fixed pair pays for the first one's writeback. Afterwards the store must
// hold the page's notes beside the million it had (every page of the
// folder recorded, for a directory). Prints key=value lines;
// exits 1 when the store does not hold what it should.
//
// --only runs one side alone (its first run, then N more), for instruction
// counts under callgrind.
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert/comments.h"
#include "core/note_key.h"
#include "notes/note_store.h"
#include "sources/navigator.h"
#include "support/baseline.h"
#include "support/bench_common.h"
#include "support/note_store_input.h"
#include "targets/directory.h"
#include "targets/link_area.h"
#include "targets/target_notes.h"

namespace marlgate::bench {
namespace {

constexpr int kDefaultRounds = 9;

struct Side {
  std::string name, page, store;  // page: the folder for a directory; store: empty for none
  double firstMs = 0;
  std::vector<double> runsMs;
};

bool directory = false;

double TimedRun(State& state, const Side& side) {
  state.notesStorePath = side.store;
  const auto started = std::chrono::steady_clock::now();
  if (directory)
    ConvertToDirectory(state, side.page);
  else
    WriteLinkArea(state, side.page, true);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  state.notesStorePath.clear();
  return took.count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Report(const Side& side) {
  const auto [least, most] = std::minmax_element(side.runsMs.begin(), side.runsMs.end());
  std::printf("%s_first_ms=%.3f\n", side.name.c_str(), side.firstMs);
  if (side.runsMs.empty()) return;
  std::printf("%s_median_ms=%.3f\n%s_min_ms=%.3f\n%s_max_ms=%.3f\n", side.name.c_str(),
              Median(side.runsMs), side.name.c_str(), *least, side.name.c_str(), *most);
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The store holds every real note of the page as written, named with the
// page, and the million notes it was made with, and nothing else.
bool StoreHoldsPage(const Side& side) {
  std::string problem;
  auto notes = NoteStore::Open(side.store, problem);
  if (!notes) {
    std::printf("store_problem=%s\n", problem.c_str());
    return false;
  }
  const std::string identity = PageIdentity(side.page);
  std::set<std::string> keys;
  std::size_t wrong = 0;
  ForEachPageNote(directory ? std::string() : ReadWhole(side.page),
                  [&](std::string_view url, std::string_view note) {
                    if (!IsRealNote(note)) return;
                    keys.insert(StoredNoteKey(url));
                    const auto found = notes->Find(url);
                    wrong += !found || found->note != note || found->page != identity;
                  });
  for (const std::size_t i : {std::size_t{0}, kStoredNotes / 2, kStoredNotes - 1}) {
    const auto found = notes->Find(StoredAddress(i));
    wrong += !found || found->note != StoredNoteText(i);
  }
  if (directory) {
    for (const auto& entry : std::filesystem::directory_iterator(side.page))
      wrong += !notes->FindPage(PageIdentity(entry.path().string()));
    keys.insert("");  // the pages were made by the first run: they hold no note
  }
  const std::size_t rows = notes->List(false).size() + (directory ? 1 : 0);
  if (directory) keys.clear();
  std::printf("notes_recorded=%zu\nstore_rows=%zu\nnotes_wrong=%zu\n", keys.size(),
              rows - (directory ? 1 : 0), wrong);
  if (directory) return wrong == 0 && rows - 1 == kStoredNotes;
  return wrong == 0 && !keys.empty() && rows == kStoredNotes + keys.size();
}

int Run(int rounds, std::string_view only, const std::string& navigator, const std::string& page) {
  auto state = FreshState();
  state->navigatorBookmarkPath = DataPath(navigator);
  ReadNavigatorBookmarks(*state);
  const std::string pristine = MillionNoteStore();
  const std::string storeFolder = DataPath("rounds-store-" + page);
  std::filesystem::remove_all(storeFolder);
  std::filesystem::create_directories(storeFolder);
  const std::string store = storeFolder + "/notes.sqlite";
  std::filesystem::copy_file(pristine, store);
  std::vector<Side> sides{{"with", DataPath("rounds-with-" + page), store, 0, {}},
                          {"without", DataPath("rounds-without-" + page), "", 0, {}}};
  if (!only.empty()) std::erase_if(sides, [only](const Side& side) { return side.name != only; });
  if (sides.empty()) {
    std::fprintf(stderr, "store_rounds: --only takes with or without\n");
    return 2;
  }
  for (Side& side : sides) {
    if (directory) {
      std::filesystem::remove_all(side.page);
      std::filesystem::create_directories(side.page);
    } else {
      std::filesystem::copy_file(DataPath(page), side.page,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    side.firstMs = TimedRun(*state, side);
  }
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t turn = 0; turn < sides.size(); ++turn) {
      Side& side = sides[(turn + static_cast<std::size_t>(round)) % sides.size()];
      side.runsMs.push_back(TimedRun(*state, side));
    }
  }
  std::printf("rounds=%d\n", rounds);
  for (const Side& side : sides) Report(side);
  if (sides.size() == 2)
    std::printf("ratio=%.4f\n", Median(sides[0].runsMs) / Median(sides[1].runsMs));
  if (sides.front().store.empty()) return 0;
  const bool held = StoreHoldsPage(sides.front());
  std::printf("store_check=%s\n", held ? "ok" : "failed");
  return held ? 0 : 1;
}

}  // namespace
}  // namespace marlgate::bench

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  int rounds = marlgate::bench::kDefaultRounds;
  std::string_view only;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc)
      rounds = std::atoi(argv[++i]);
    else if (arg == "--only" && i + 1 < argc)
      only = argv[++i];
    else if (arg == "--directory")
      marlgate::bench::directory = true;
    else
      names.emplace_back(arg);
  }
  if (marlgate::bench::directory) names.push_back("out-" + names.front());
  if (names.size() != 2 || rounds < 0) {
    std::fprintf(stderr,
                 "usage: store_rounds [--rounds N] [--only with|without] NAVIGATOR PAGE\n"
                 "       store_rounds [--rounds N] [--only with|without] --directory NAVIGATOR\n");
    return 2;
  }
  try {
    return marlgate::bench::Run(rounds, only, names[0], names[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "store_rounds: %s\n", error.what());
    return 1;
  }
}
