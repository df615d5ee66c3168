// Registration helpers shared by the Google Benchmark programs. Benchmarks
// are registered at run time, one per generated input, named
// "Operation/input-file" so bench/compare.sh can pair them with the baselines
// "getline/input-file" and "read/input-file" of the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/state.h"

namespace marlgate::bench {

using Body = std::function<void(benchmark::State&)>;

// Registers a benchmark timed in milliseconds of wall-clock time.
benchmark::internal::Benchmark* Register(const std::string& name, Body body);

// The getline scan and the block read of one input, in this program.
void RegisterBaselines(std::string_view file);

// A fresh State as the program starts it: definitions seeded, the built-in
// default selected, every hook empty.
std::unique_ptr<State> FreshState();

// The state after reading the Navigator file once, kept for the whole run
// (several benchmarks convert the same tree).
State& TreeOf(std::string_view navigatorFile);

// Reports `bytes` of input and `items` per iteration.
void Processed(benchmark::State& bench, std::uintmax_t bytes, std::size_t items);

// Discards a state outside the timing: freeing a large tree is not part of
// the operation measured.
void DiscardUntimed(benchmark::State& bench, std::unique_ptr<State>& state);

// A read timed on a fresh State each run, the State discarded untimed.
// Reports the bytes of `input` (none when empty) and the items `count`
// finds in the last run's State.
void RegisterFreshRead(const std::string& name, const std::string& input,
                       std::function<void(State&)> read,
                       std::function<std::size_t(const State&)> count);

// Sets the data folder from --data=FOLDER when given, then runs the
// benchmarks `registerAll` registers.
int RunBenchmarks(int argc, char** argv, void (*registerAll)());

}  // namespace marlgate::bench
