// The Navigator reader over the input as a bookmark file.
#include "fuzz/properties.h"

#include <string>

#include "fuzz/checks/check_support.h"
#include "marlgate.h"

namespace marlgate::fuzz {
namespace {

// Replaces every CR LF by a lone LF.
std::string LfOnly(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

std::string ReadNavigatorFile(const std::string& path, State& state) {
  state.navigatorBookmarkPath = path;
  ReadNavigatorBookmarks(state);
  return test::DumpTree(state);
}

}  // namespace

std::string CheckNavigatorRead(std::string_view input) {
  const std::string folder = FreshFolder("navigator");
  const std::string path = folder + "/bookmark.htm";
  if (!test::TryWriteBytes(path, input)) return "cannot write the bookmark file";
  State state;
  const std::string tree = ReadNavigatorFile(path, state);
  if (auto problems = AfterReadProblems(state); !problems.empty()) return problems;
  if (auto problems = CutsProblems(state, input); !problems.empty()) return problems;

  // A lone LF ends a line as CR LF does.
  if (!test::TryWriteBytes(path, LfOnly(input))) return "cannot write the bookmark file";
  State lfState;
  const std::string lfTree = ReadNavigatorFile(path, lfState);
  if (lfTree != tree) return Differs("the same file with LF line ends", lfTree, tree);
  return {};
}

}  // namespace marlgate::fuzz
