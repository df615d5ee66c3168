// The Chromium reader over any bytes as a profile's Bookmarks file: one
// error box naming the file and the root alone, or a finished read; never a
// change to the file, and a second read gives the same tree.
#include <algorithm>
#include <string>

#include <simdjson.h>

#include "fuzz/checks/check_support.h"
#include "fuzz/properties.h"
#include "marlgate.h"

namespace marlgate::fuzz {

namespace {

// A name made of any UTF-16 code units (two input bytes each): lone
// surrogates, pairs, NUL and other controls, as escapes. Its file reads,
// and its link's title holds no NUL and is valid UTF-8.
std::string CheckEscapedName(std::string_view input) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  for (std::size_t i = 0; i + 1 < input.size() && name.size() < 6 * 64; i += 2) {
    const unsigned unit =
        static_cast<unsigned char>(input[i]) << 8 | static_cast<unsigned char>(input[i + 1]);
    name += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) name += kHex[(unit >> shift) & 0xF];
  }
  const std::string path = FreshFolder("chromium-name") + "/Bookmarks";
  test::WriteBytes(path, R"({"roots": {"other": {"children": [{"type": "url", "name": ")" + name +
                             R"(", "url": "http://x/"}]}}})");
  State state;
  std::vector<std::string> errors;
  state.ui.errorBox = [&errors](std::string_view text) { errors.emplace_back(text); };
  ReadChromiumBookmarks(state, path);
  if (!errors.empty()) return "a name of escapes refused the file: " + errors.front();
  const auto link = state.tree.Item("http://x/");
  if (!link) return "the link of a name of escapes is missing";
  const std::string_view title = state.tree.Text(*link);
  if (title.find('\0') != std::string_view::npos) return "a NUL in a title";
  if (!simdjson::validate_utf8(title.data(), title.size())) return "a title is not UTF-8";
  return {};
}

}  // namespace

std::string CheckChromiumRead(std::string_view input) {
  if (auto problem = CheckEscapedName(input); !problem.empty()) return problem;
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
