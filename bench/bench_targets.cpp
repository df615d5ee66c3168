// The two file targets and the whole job in one process.
#include <filesystem>
#include <string>
#include <vector>

#include "convert/comments.h"
#include "convert/convert_tree.h"
#include "core/state.h"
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
  RegisterPipelines();
}

}  // namespace

}  // namespace marlgate::bench

int main(int argc, char** argv) {
  return marlgate::bench::RunBenchmarks(argc, argv, marlgate::bench::RegisterAll);
}
