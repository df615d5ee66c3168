// The whole job, headless, on one file, so it can be timed beside plain
// tools: read a Navigator bookmark file, convert it with the built-in
// default definition and regenerate the link area of a page.
//
//   pipeline [--memory] NAVIGATOR-FILE PAGE       the whole job
//   pipeline [--memory] --read NAVIGATOR-FILE      one operation alone
//   pipeline [--memory] --harvest HTML-FILE
//   pipeline [--memory] --comments PAGE
//   pipeline [--memory] --favorites FOLDER
//   pipeline [--memory] --directory NAVIGATOR-FILE FOLDER
//   pipeline [--memory] --write NAVIGATOR-FILE PAGE   convert, then time the write alone
//   pipeline [--memory] --convert NAVIGATOR-FILE PAGE read, the page's comments, convert;
//                                                     no write
//
// With --memory each phase prints one line of key=value pairs: the peak
// resident set of the process, the high-water of its anonymous memory and
// of its mapped file pages (sampled), and the heap the phase held at most
// beyond what it held before (heap_extra) and what it kept (heap_kept); a
// last line "memory phase=process" gives the same peaks over the whole run.
//
// With --count PHASE (read, comments, convert, convert-and-write, ...) only
// that phase's instructions are counted under callgrind (see
// support/instruction_count.h).
#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/comments.h"
#include "convert/convert_tree.h"
#include "convert/definitions.h"
#include "core/state.h"
#include "heap_counter.h"
#include "sources/favorites.h"
#include "sources/html_harvester.h"
#include "sources/navigator.h"
#include "support/baseline.h"
#include "support/instruction_count.h"
#include "support/memory.h"
#include "support/resident_sampler.h"
#include "targets/directory.h"
#include "targets/link_area.h"

namespace marlgate::bench {

namespace {

ResidentSampler* sampler = nullptr;  // set with --memory
std::string countedPhase;            // --count

// Runs one phase; with --memory, reports what it held.
void Phase(std::string_view name, const std::string& file, const std::function<void()>& work) {
  const bool counted = name == countedPhase;
  if (!sampler) {
    const CountedSection section(counted);
    return work();
  }
  const bool peakReset = ResetPeakResident();
  ResetHeapPeak();
  sampler->Reset();
  const std::size_t heapBefore = HeapLiveBytes();
  const std::uintmax_t fileBefore = FileBytes(file);
  {
    const CountedSection section(counted);
    work();
  }
  const std::size_t heapAfter = HeapLiveBytes();
  std::printf(
      "memory phase=%.*s file_bytes=%ju file_bytes_after=%ju peak_rss=%zu peak_rss_reset=%d "
      "rss_after=%zu peak_anon=%zu peak_file=%zu heap_before=%zu heap_peak=%zu heap_extra=%zu "
      "heap_kept=%zu\n",
      static_cast<int>(name.size()), name.data(), fileBefore, FileBytes(file), PeakResidentBytes(),
      peakReset ? 1 : 0, ResidentBytes(), sampler->PeakAnonymousBytes(), sampler->PeakFileBytes(),
      heapBefore, HeapPeakBytes(), HeapPeakBytes() - heapBefore,
      heapAfter > heapBefore ? heapAfter - heapBefore : 0);
}

// The peaks of the whole run, from the start of main; the resident set's
// own high-water was reset by each phase, so it is left out.
void ProcessMemory() {
  std::printf("memory phase=process peak_anon=%zu peak_file=%zu heap_peak=%zu\n",
              sampler->PeakAnonymousBytes(), sampler->PeakFileBytes(), HeapHighestBytes());
}

void ReadNavigator(State& state, const std::string& file) {
  state.navigatorBookmarkPath = file;
  Phase("read", file, [&] { ReadNavigatorBookmarks(state); });
}

void Summary(const State& state) {
  std::printf("nodes=%zu comments=%zu output_bytes=%zu status=%s\n", state.tree.Count(),
              state.comments.Size(), state.output.size(), state.status.c_str());
}

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--memory] NAVIGATOR-FILE PAGE\n"
               "       %s [--memory] --read|--harvest|--comments|--favorites PATH\n"
               "       %s [--memory] --directory NAVIGATOR-FILE FOLDER\n"
               "       %s [--memory] --write|--convert NAVIGATOR-FILE PAGE\n"
               "  --count PHASE: count only that phase's instructions under callgrind\n",
               program, program, program, program);
  return 2;
}

int Run(const std::vector<std::string>& args, State& state) {
  const std::size_t n = args.size();
  if (n == 2 && args[0].rfind("--", 0) != 0) {
    // As marlgate-cli runs it: the page read while the source is.
    const std::unique_ptr<PageReadAhead> ahead = StartPageReadAhead(state, args[1]);
    ReadNavigator(state, args[0]);
    Phase("convert-and-write", args[1], [&] {
      if (ahead)
        ShowOutcome(state, TryWriteLinkArea(state, *ahead));
      else
        WriteLinkArea(state, args[1], true);
    });
  } else if (n == 2 && args[0] == "--read") {
    ReadNavigator(state, args[1]);
  } else if (n == 2 && args[0] == "--harvest") {
    Phase("harvest", args[1], [&] { ReadAnyHtmlFile(state, args[1]); });
  } else if (n == 2 && args[0] == "--comments") {
    Phase("comments", args[1], [&] { LoadComments(state, args[1]); });
  } else if (n == 2 && args[0] == "--favorites") {
    state.favoritesPath = args[1];
    Phase("favorites", args[1], [&] { ReadFavorites(state); });
  } else if (n == 3 && args[0] == "--directory") {
    ReadNavigator(state, args[1]);
    Phase("directory", args[2], [&] { ConvertToDirectory(state, args[2]); });
  } else if (n == 3 && args[0] == "--write") {
    ReadNavigator(state, args[1]);
    LoadComments(state, args[2]);
    ConvertTree(state);
    Phase("write", args[2], [&] { WriteLinkArea(state, args[2], false); });
  } else if (n == 3 && args[0] == "--convert") {
    ReadNavigator(state, args[1]);
    Phase("comments", args[2], [&] { LoadComments(state, args[2]); });
    Phase("convert", args[2], [&] { ConvertTree(state); });
  } else {
    return -1;
  }
  Summary(state);
  return 0;
}

}  // namespace

}  // namespace marlgate::bench

int main(int argc, char** argv) {
  using namespace marlgate::bench;
  std::vector<std::string> args(argv + 1, argv + argc);
  bool reportMemory = false;
  for (;;) {
    if (!args.empty() && args[0] == "--memory") {
      reportMemory = true;
      args.erase(args.begin());
    } else if (args.size() >= 2 && args[0] == "--count") {
      countedPhase = args[1];
      args.erase(args.begin(), args.begin() + 2);
    } else {
      break;
    }
  }
  std::optional<ResidentSampler> residentSampler;
  if (reportMemory) {
    residentSampler.emplace();
    sampler = &*residentSampler;
    StartHeapCounting();
  }
  std::setlocale(LC_ALL, "");
  marlgate::State state;
  // Errors go where a user would see them; everything else stays silent.
  state.ui.errorBox = [](std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  };
  marlgate::SeedDefinitions(state);
  const int rc = Run(args, state);
  if (sampler) ProcessMemory();
  return rc < 0 ? Usage(argv[0]) : rc;
}
