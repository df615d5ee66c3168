// The two file targets and the whole job in one process.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/comments.h"
#include "convert/convert_tree.h"
#include "core/note_key.h"
#include "core/state.h"
#include "notes/note_store.h"
#include "sources/navigator.h"
#include "support/baseline.h"
#include "support/bench_common.h"
#include "support/inputs.h"
#include "targets/directory.h"
#include "targets/link_area.h"

namespace marlgate::bench {

namespace {

struct PagePair {
  NavigatorInput navigator;
  PageInput page;
};
constexpr PagePair kPairs[] = {{kNavigator100k, kPage100k}, {kNavigator1m, kPage1m}};

// A copy of the page that the benchmarks may rewrite; the generated page
// stays as it was for the other programs.
std::string WorkCopy(std::string_view page) {
  const std::string copy = DataPath("work-" + std::string(page));
  std::filesystem::copy_file(DataPath(page), copy,
                             std::filesystem::copy_options::overwrite_existing);
  return copy;
}

void RegisterLinkAreaWrites() {
  for (const PagePair& pair : kPairs) {
    const std::string navigator(pair.navigator.file), page(pair.page.file);
    Register("WriteLinkArea/" + page, [navigator, page](benchmark::State& bench) {
      State& state = TreeOf(navigator);
      const std::string path = WorkCopy(page);
      state.comments.Clear();
      LoadComments(state, path);
      ConvertTree(state);
      for (auto _ : bench) WriteLinkArea(state, path, false);
      Processed(bench, FileBytes(path), state.tree.Count());
    });
    // The disk's share: the same number of bytes written, flushed, renamed.
    Register("write-flush/" + page, [page](benchmark::State& bench) {
      const std::string path = WorkCopy(page);
      const std::string bytes(FileBytes(path), 'x');
      for (auto _ : bench) WriteFlushRename(path, bytes);
      Processed(bench, bytes.size(), 0);
    });
  }
}

void RegisterDirectoryWrites() {
  for (const DirectoryInput& input : kDirectoryInputs) {
    const std::string file(input.file);
    Register("ConvertToDirectory/" + file,
             [file, folders = input.topLevelFolders](benchmark::State& bench) {
               State& state = TreeOf(file);
               const std::string out = DataPath("out-" + file);
               std::filesystem::create_directories(out);
               ConvertToDirectory(state, out);  // the pages exist from here on
               for (auto _ : bench) ConvertToDirectory(state, out);
               Processed(bench, 0, folders);
             });
  }
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A store of a million notes of other addresses, made once per data folder.
std::string MillionNoteStore() {
  static const std::string path = [] {
    const std::string store = DataPath("notes-store/notes.sqlite");
    if (std::filesystem::exists(store)) return store;
    std::string problem;
    auto notes = NoteStore::Open(store, problem);
    if (!notes) throw std::runtime_error(problem);
    constexpr std::size_t kStoredNotes = 1'000'000;
    std::vector<std::string> addresses(kStoredNotes), texts(kStoredNotes);
    std::vector<PageNote> rows(kStoredNotes);
    for (std::size_t i = 0; i < kStoredNotes; ++i) {
      addresses[i] = "http://stored.example/" + std::to_string(i);
      texts[i] = "stored note " + std::to_string(i);
      rows[i] = {addresses[i], texts[i]};
    }
    if (!notes->RecordReadPage("/elsewhere/page.html", rows)) throw std::runtime_error("store");
    return store;
  }();
  return path;
}

// The second of two identical runs of the page target, with and without a
// store of a million notes; the first run's cost is reported beside it.
void RegisterNoteStoreRuns() {
  for (const PagePair& pair : kPairs) {
    const std::string navigator(pair.navigator.file), page(pair.page.file);
    for (const bool withStore : {false, true}) {
      const std::string name = std::string(withStore ? "PageWithStore/" : "PageWithoutStore/");
      Register(name + page, [navigator, page, withStore](benchmark::State& bench) {
        State& state = TreeOf(navigator);
        const std::string path = WorkCopy(page);
        const std::string store = withStore ? MillionNoteStore() : std::string();
        state.notesStorePath = store;
        const auto started = std::chrono::steady_clock::now();
        WriteLinkArea(state, path, true);
        const std::chrono::duration<double, std::milli> first =
            std::chrono::steady_clock::now() - started;
        for (auto _ : bench) WriteLinkArea(state, path, true);
        state.notesStorePath.clear();
        bench.counters["first_run_ms"] = first.count();
        Processed(bench, FileBytes(path), state.tree.Count());
        if (!withStore) return;
        // The page's notes went into the store, the other million stayed.
        std::string problem;
        auto notes = NoteStore::Open(store, problem);
        const auto kept = notes ? notes->Find("http://stored.example/999999") : std::nullopt;
        std::size_t recorded = 0;
        ForEachPageNote(ReadWhole(path), [&](std::string_view url, std::string_view note) {
          if (IsRealNote(note) && notes) {
            const auto found = notes->Find(url);
            recorded += found && found->note == note;
          }
        });
        if (!kept || recorded == 0) bench.SkipWithError("the store does not hold the notes");
        bench.counters["notes_recorded"] = static_cast<double>(recorded);
      });
    }
  }
}

// The directory target where the folder also holds a thousand pages it no
// longer writes, whose notes it reads; beside ConvertToDirectory of the
// thousand-page tree.
void RegisterDirectoryWithOldPages() {
  Register("ConvertToDirectoryOldPages/" + std::string(kDirectory1000.file),
           [](benchmark::State& bench) {
             const std::string out = DataPath("out-old-pages");
             std::filesystem::remove_all(out);
             std::filesystem::create_directories(out);
             ConvertToDirectory(TreeOf(kDirectory1000.file), out);
             State& state = TreeOf(kDirectory100.file);
             ConvertToDirectory(state, out);
             for (auto _ : bench) ConvertToDirectory(state, out);
             Processed(bench, 0, kDirectory1000.topLevelFolders);
           });
}

void RegisterPipelines() {
  for (const PagePair& pair : kPairs) {
    RegisterBaselines(pair.navigator.file);
    const std::string navigator = DataPath(pair.navigator.file), page(pair.page.file);
    Register("Pipeline/" + std::string(pair.navigator.file),
             [navigator, page](benchmark::State& bench) {
               const std::string path = WorkCopy(page);
               for (auto _ : bench) {
                 auto state = FreshState();
                 state->navigatorBookmarkPath = navigator;
                 ReadNavigatorBookmarks(*state);
                 WriteLinkArea(*state, path, true);
                 DiscardUntimed(bench, state);
               }
               Processed(bench, FileBytes(navigator), 0);
             });
  }
}

void RegisterAll() {
  RegisterLinkAreaWrites();
  RegisterDirectoryWrites();
  RegisterDirectoryWithOldPages();
  RegisterNoteStoreRuns();
  RegisterPipelines();
}

}  // namespace

}  // namespace marlgate::bench

int main(int argc, char** argv) {
  return marlgate::bench::RunBenchmarks(argc, argv, marlgate::bench::RegisterAll);
}
