// Template expansion, the tree walk and the reading back of comments.
#include <string>

#include "convert/comments.h"
#include "convert/convert_tree.h"
#include "convert/expand.h"
#include "core/state.h"
#include "support/baseline.h"
#include "support/bench_common.h"
#include "support/inputs.h"

namespace marlgate::bench {

namespace {

constexpr NavigatorInput kTrees[] = {kNavigator100k, kNavigator1m};

void RegisterExpansions() {
  for (const NavigatorInput& input : kTrees) {
    const std::string file(input.file);
    Register("ExpandTemplate/" + file, [file](benchmark::State& bench) {
      State& state = TreeOf(file);
      state.depth = 1;
      std::size_t bytes = 0, items = 0;
      for (auto _ : bench) {
        bytes = items = 0;
        for (NodeId node = 0; node < state.tree.Count(); ++node) {
          if (IsFolderKey(state.tree.KeyView(node))) continue;
          const std::string text = ExpandTemplate(state, state.current.Item, node);
          bytes += text.size();
          ++items;
        }
        benchmark::DoNotOptimize(bytes);
      }
      Processed(bench, bytes, items);
    });
  }
}

void RegisterConversions() {
  for (const NavigatorInput& input : kTrees) {
    RegisterBaselines(input.file);
    const std::string file(input.file);
    Register("ConvertTree/" + file, [file](benchmark::State& bench) {
      State& state = TreeOf(file);
      for (auto _ : bench) {
        // Each conversion starts from an empty buffer, as the first one does.
        bench.PauseTiming();
        std::string().swap(state.output);
        bench.ResumeTiming();
        ConvertTree(state);
      }
      Processed(bench, state.output.size(), state.tree.Count());
    });
  }
}

void RegisterCommentLoads() {
  for (const PageInput& input : kPageInputs) {
    RegisterBaselines(input.file);
    const std::string path = DataPath(input.file);
    RegisterFreshRead(
        "LoadComments/" + std::string(input.file), path,
        [path](State& state) { LoadComments(state, path); },
        [links = input.links](const State&) { return links; });
  }
}

// Comments at crafted addresses beside comments at ordinary ones.
void RegisterFloodCommentLoads() {
  for (const std::string_view file : {kFloodComments.crafted, kFloodComments.ordinary}) {
    const std::string path = DataPath(file);
    RegisterFreshRead(
        "LoadComments/" + std::string(file), path,
        [path](State& state) { LoadComments(state, path); },
        [](const State& state) { return state.comments.Size(); });
  }
}

void RegisterAll() {
  RegisterExpansions();
  RegisterConversions();
  RegisterCommentLoads();
  RegisterFloodCommentLoads();
}

}  // namespace

}  // namespace marlgate::bench

int main(int argc, char** argv) {
  return marlgate::bench::RunBenchmarks(argc, argv, marlgate::bench::RegisterAll);
}
