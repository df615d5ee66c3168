// The Chromium reader over any bytes as a profile's Bookmarks file: one
// error box naming the file and the root alone, or a finished read; never a
// change to the file, and a second read gives the same tree.
#include <algorithm>
#include <string>

#include "fuzz/checks/check_support.h"
#include "fuzz/properties.h"
#include "marlgate.h"

namespace marlgate::fuzz {

std::string CheckChromiumRead(std::string_view input) {
  const std::string path = FreshFolder("chromium") + "/Bookmarks";
  test::WriteBytes(path, input);
  State state;
  std::vector<std::string> errors;
  state.ui.errorBox = [&errors](std::string_view text) { errors.emplace_back(text); };
  ReadChromiumBookmarks(state, path);
  if (test::ReadBytes(path) != input) return "the file changed";
  if (errors.size() > 1) return "more than one error box";
  if (errors.size() == 1) {
    if (!Contains(errors.front(), path)) return "the error box does not name the file";
    if (test::DumpTree(state) != "\\ <_top>\n") return "a failed read left nodes";
    if (state.busy) return "the busy state did not end";
  } else {
    if (auto problems = AfterReadProblems(state); !problems.empty()) return problems;
    // Every node but the root and the bookmark bar is an object of the file.
    const auto objects = static_cast<std::size_t>(std::count(input.begin(), input.end(), '{'));
    if (state.tree.Count() > objects + 2) return "more nodes than objects";
  }
  State again;
  ReadChromiumBookmarks(again, path);
  return TreeDiffers("a second read", again, state);
}

}  // namespace marlgate::fuzz
