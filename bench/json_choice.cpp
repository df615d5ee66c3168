// Which JSON library reads a Chromium Bookmarks file: each candidate parses
// the whole file and walks the tree in the order of the browser's own export
// (a folder's name before its children, although the file stores the
// children first), touching every name and address, as the reader does.
//
//   MARLGATE_BENCH_DATA=FOLDER marlgate_bench_json_choice
//
// Kept beside the benchmarks so the choice can be checked again on a newer
// release of either library; bench/README.md has the figures.
#include <benchmark/benchmark.h>

#include <simdjson.h>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "support/baseline.h"
#include "support/inputs.h"

namespace marlgate::bench {

namespace {

std::string InputPath() { return DataPath(kChromium100k.file); }

// What every candidate adds up, so none of the walks can be left out.
struct Walked {
  std::size_t nodes = 0, bytes = 0;
  void Take(std::string_view text) {
    ++nodes;
    bytes += text.size();
  }
};

constexpr const char* kRoots[] = {"bookmark_bar", "other", "synced"};

// simdjson's DOM: the whole file becomes a tape, then any field in any order.
void WalkDom(simdjson::dom::element node, Walked& walked) {
  std::string_view type, name, url;
  if (node["type"].get(type) || node["name"].get(name)) return;
  walked.Take(name);
  if (type == "url") {
    if (!node["url"].get(url)) walked.Take(url);
    return;
  }
  simdjson::dom::array children;
  if (node["children"].get(children)) return;
  for (simdjson::dom::element child : children) WalkDom(child, walked);
}

void SimdjsonDom(benchmark::State& state) {
  const std::string path = InputPath();
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element document;
    if (parser.load(path).get(document)) state.SkipWithError("simdjson could not parse");
    Walked walked;
    for (const char* root : kRoots) {
      simdjson::dom::element node;
      if (!document["roots"][root].get(node)) WalkDom(node, walked);
    }
    state.counters["nodes"] = static_cast<double>(walked.nodes);
  }
}

// simdjson On-Demand: parses as it goes; reading "name" before "children"
// means looking the fields up out of order, which skips the children once
// per level before walking them.
void WalkOnDemand(simdjson::ondemand::object node, Walked& walked) {
  std::string_view type, name, url;
  if (node.find_field_unordered("type").get_string().get(type) ||
      node.find_field_unordered("name").get_string().get(name))
    return;
  walked.Take(name);
  if (type == "url") {
    if (!node.find_field_unordered("url").get_string().get(url)) walked.Take(url);
    return;
  }
  simdjson::ondemand::array children;
  if (node.find_field_unordered("children").get_array().get(children)) return;
  for (auto child : children) {
    simdjson::ondemand::object object;
    if (!child.get_object().get(object)) WalkOnDemand(object, walked);
  }
}

void SimdjsonOnDemand(benchmark::State& state) {
  const simdjson::padded_string text = simdjson::padded_string::load(InputPath());
  simdjson::ondemand::parser parser;
  for (auto _ : state) {
    simdjson::ondemand::document document;
    if (parser.iterate(text).get(document)) state.SkipWithError("simdjson could not parse");
    Walked walked;
    simdjson::ondemand::object roots;
    if (!document.find_field("roots").get_object().get(roots)) {
      for (const char* root : kRoots) {
        simdjson::ondemand::object node;
        if (!roots.find_field_unordered(root).get_object().get(node)) WalkOnDemand(node, walked);
      }
    }
    state.counters["nodes"] = static_cast<double>(walked.nodes);
  }
}

// nlohmann::json's DOM: a tree of allocated values.
void WalkNlohmann(const nlohmann::json& node, Walked& walked) {
  const auto type = node.find("type"), name = node.find("name");
  if (type == node.end() || name == node.end() || !name->is_string()) return;
  walked.Take(name->get_ref<const std::string&>());
  if (*type == "url") {
    if (const auto url = node.find("url"); url != node.end() && url->is_string())
      walked.Take(url->get_ref<const std::string&>());
    return;
  }
  if (const auto children = node.find("children"); children != node.end())
    for (const nlohmann::json& child : *children) WalkNlohmann(child, walked);
}

void NlohmannDom(benchmark::State& state) {
  const std::string path = InputPath();
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    const nlohmann::json document = nlohmann::json::parse(file, nullptr, false);
    std::fclose(file);
    if (document.is_discarded()) state.SkipWithError("nlohmann could not parse");
    Walked walked;
    for (const char* root : kRoots)
      if (const auto node = document["roots"].find(root); node != document["roots"].end())
        WalkNlohmann(*node, walked);
    state.counters["nodes"] = static_cast<double>(walked.nodes);
  }
}

// nlohmann::json's SAX interface: no tree of values, but the order problem
// stays: names and addresses are kept until their folder closes.
struct Sax : nlohmann::json_sax<nlohmann::json> {
  Walked walked;
  std::string lastKey;
  std::vector<std::string> kept;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t& value) override {
    if (lastKey == "name" || lastKey == "url") kept.push_back(std::move(value));
    return true;
  }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t& value) override {
    lastKey = std::move(value);
    return true;
  }
  bool end_object() override {
    for (const std::string& text : kept) walked.Take(text);
    kept.clear();
    return true;
  }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

void NlohmannSax(benchmark::State& state) {
  const std::string path = InputPath();
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    Sax sax;
    if (!nlohmann::json::sax_parse(file, &sax)) state.SkipWithError("nlohmann could not parse");
    std::fclose(file);
    state.counters["nodes"] = static_cast<double>(sax.walked.nodes);
  }
}

void Getline(benchmark::State& state) {
  const std::string path = InputPath();
  for (auto _ : state) benchmark::DoNotOptimize(GetlineScan(path));
}

BENCHMARK(Getline)->Unit(benchmark::kMillisecond);
BENCHMARK(SimdjsonDom)->Unit(benchmark::kMillisecond);
BENCHMARK(SimdjsonOnDemand)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannDom)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannSax)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace marlgate::bench

BENCHMARK_MAIN();
