/*
 * Registers benchmarks with common settings, supplies the State objects they work on and runs
 * them. RunBenchmarks sets the data folder first, because the registration callback may resolve
 * input paths through DataPath, and only then runs what was registered. Bodies finish by passing
 * their input size and item count to Processed, which scales them by the iterations. Trees from
 * TreeOf are shared between benchmarks, while RegisterFreshRead builds and discards a State in
 * each iteration.
 */
#include "bench_common.h"

#include <malloc.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>

#include "baseline.h"
#include "convert/definitions.h"
#include "inputs.h"
#include "sources/navigator.h"

namespace marlgate::bench {

namespace {
constexpr double kMinSeconds = 0.3;
constexpr std::string_view kDataOption = "--data=";
}  // namespace

benchmark::internal::Benchmark* Register(const std::string& name, Body body) {
  // The body is captured by value because it runs long after Register has returned.
  return benchmark::RegisterBenchmark(name.c_str(),
                                      [body](benchmark::State& bench) { body(bench); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(kMinSeconds);
}

void RegisterBaselines(std::string_view file) {
  // Resolved while registering, so an unset data folder throws here and not in the middle of a
  // run.
  const std::string path = DataPath(file);
  Register("getline/" + std::string(file), [path](benchmark::State& bench) {
    std::size_t lines = 0;
    for (auto _ : bench) benchmark::DoNotOptimize(lines = GetlineScan(path));
    Processed(bench, FileBytes(path), lines);
  });
  Register("read/" + std::string(file), [path](benchmark::State& bench) {
    for (auto _ : bench) benchmark::DoNotOptimize(BlockRead(path));
    Processed(bench, FileBytes(path), 0);
  });
}

std::unique_ptr<State> FreshState() {
  auto state = std::make_unique<State>();
  SeedDefinitions(*state);
  TakeCurrentDefinition(*state);
  return state;
}

State& TreeOf(std::string_view navigatorFile) {
  // The entries are never erased, so the returned reference stays valid for later callers. The
  // transparent comparison lets find take a string_view without building a string.
  static std::map<std::string, std::unique_ptr<State>, std::less<>> cache;
  auto found = cache.find(navigatorFile);
  if (found != cache.end()) return *found->second;
  auto state = FreshState();
  // The reader is handed only the state, so the path has to be in it before the call.
  state->navigatorBookmarkPath = DataPath(navigatorFile);
  ReadNavigatorBookmarks(*state);
  return *cache.emplace(std::string(navigatorFile), std::move(state)).first->second;
}

void Processed(benchmark::State& bench, std::uintmax_t bytes, std::size_t items) {
  const auto iterations = static_cast<std::int64_t>(bench.iterations());
  // The library expects totals over all iterations: 10 iterations of a 5,000,000 byte file give
  // 50,000,000. A zero means there is no figure, and the rate is left out.
  if (bytes) bench.SetBytesProcessed(iterations * static_cast<std::int64_t>(bytes));
  if (items) bench.SetItemsProcessed(iterations * static_cast<std::int64_t>(items));
}

void DiscardUntimed(benchmark::State& bench, std::unique_ptr<State>& state) {
  bench.PauseTiming();
  state.reset();
  // Hand the freed memory back, so the next run pays for fresh memory as
  // the first run in a new process does, whatever the input's size.
  malloc_trim(0);
  bench.ResumeTiming();
}

void RegisterFreshRead(const std::string& name, const std::string& input,
                       std::function<void(State&)> read,
                       std::function<std::size_t(const State&)> count) {
  Register(name,
           [input, read = std::move(read), count = std::move(count)](benchmark::State& bench) {
             std::size_t items = 0;
             for (auto _ : bench) {
               auto state = FreshState();
               read(*state);
               // Counted before the discard, while the state still exists.
               items = count(*state);
               DiscardUntimed(bench, state);
             }
             Processed(bench, input.empty() ? 0 : FileBytes(input), items);
           });
}

int RunBenchmarks(int argc, char** argv, void (*registerAll)()) {
  std::setlocale(LC_ALL, "");
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // substr stops at the end of a shorter argument, which then simply compares unequal. From
    // --data=/tmp/in the value set is /tmp/in.
    if (arg.substr(0, kDataOption.size()) == kDataOption)
      ::setenv(std::string(kDataFolderVariable).c_str(), argv[i] + kDataOption.size(), 1);
  }
  benchmark::Initialize(&argc, argv);
  try {
    // An exception here ends the program with status 1 before a benchmark has run.
    registerAll();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace marlgate::bench
