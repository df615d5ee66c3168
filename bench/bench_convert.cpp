// Template expansion, the tree walk and the reading back of comments.
#include <malloc.h>

#include <iterator>
#include <string>

#include "convert/comments.h"
#include "convert/convert_tree.h"
#include "convert/definitions.h"
#include "convert/expand.h"
#include "core/constants.h"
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

// Each conversion starts from an empty buffer on fresh memory, as the first
// one of a process does: without the trim, malloc keeps a freed buffer below
// its mapping threshold (32 MiB at most; 100k links) for the next run, and
// only the larger one (1m links) was fresh.
void ConvertOnFreshMemory(benchmark::State& bench, State& state) {
  bench.PauseTiming();
  std::string().swap(state.output);
  malloc_trim(0);
  bench.ResumeTiming();
  ConvertTree(state);
}

void RegisterConversions() {
  for (const NavigatorInput& input : kTrees) {
    RegisterBaselines(input.file);
    const std::string file(input.file);
    Register("ConvertTree/" + file, [file](benchmark::State& bench) {
      State& state = TreeOf(file);
      for (auto _ : bench) ConvertOnFreshMemory(bench, state);
      Processed(bench, state.output.size(), state.tree.Count());
    });
  }
}

// The same conversion with the comments of the page of that size in the
// table, as a page target converts: every link's comment is looked up.
void RegisterConversionsWithComments() {
  for (std::size_t i = 0; i < std::size(kTrees); ++i) {
    const std::string file(kTrees[i].file);
    const std::string page = DataPath(kPageInputs[i].file);
    Register("ConvertTree/comments/" + file, [file, page](benchmark::State& bench) {
      State& state = TreeOf(file);
      LoadComments(state, page);
      for (auto _ : bench) ConvertOnFreshMemory(bench, state);
      Processed(bench, state.output.size(), state.tree.Count());
      // The other benchmarks of this tree convert without comments.
      state.comments.Clear();
    });
  }
}

// The same conversion with the "HTML5" definition for published pages, for
// its ratio to the described default's.
void RegisterPublishedConversions() {
  const std::string file(kNavigator100k.file);
  Register("ConvertTree/HTML5/" + file, [file](benchmark::State& bench) {
    State& state = TreeOf(file);
    const std::size_t selected = state.selectedDefinition;
    if (state.definitions.size() == 1) AddBuiltInDefinitions(state);
    for (std::size_t i = 0; i < state.definitions.size(); ++i)
      if (state.definitions[i].name == kHtml5DefinitionName) state.selectedDefinition = i;
    for (auto _ : bench) ConvertOnFreshMemory(bench, state);
    Processed(bench, state.output.size(), state.tree.Count());
    // The other benchmarks of this tree keep to the default.
    state.selectedDefinition = selected;
    TakeCurrentDefinition(state);
  });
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
  RegisterConversionsWithComments();
  RegisterPublishedConversions();
  RegisterCommentLoads();
  RegisterFloodCommentLoads();
}

}  // namespace

}  // namespace marlgate::bench

int main(int argc, char** argv) {
  return marlgate::bench::RunBenchmarks(argc, argv, marlgate::bench::RegisterAll);
}
