// One Favorites shortcut file, and a Favorites folder holding just that file.
#include "fuzz/properties.h"

#include <string>

#include "fuzz/checks/check_support.h"
#include "marlgate.h"

namespace marlgate::fuzz {
namespace {

constexpr std::string_view kTrailingBlanks = "\r\n\t ";

// A name a file can have: no "/" and no NUL, short enough for any file system.
std::string FileNameFrom(std::string_view input) {
  // Only the first line is used, and dropped characters do not count towards the limit: "a/b", a
  // line feed and "rest" give "ab".
  constexpr std::size_t kLongest = 100;
  std::string name;
  for (char c : input.substr(0, input.find('\n'))) {
    if (name.size() == kLongest) break;
    if (c != '/' && c != '\0') name += c;
  }
  return name;
}

// A name of nothing but blanks gets the untitled text. Any other name is expected whole, with its
// outer blanks kept.
std::string ExpectedTitle(std::string_view baseName) {
  return TrimBlanks(baseName).empty() ? std::string(kUntitledWebSite) : std::string(baseName);
}

}  // namespace

std::string CheckShortcut(std::string_view input) {
  const std::string url = ShortcutUrl(input);
  if (!url.empty() && kTrailingBlanks.find(url.back()) != npos)
    return "the address keeps a trailing blank: " + Quoted(url);
  // An empty address passes here, as the empty string is found in any text.
  if (!Contains(input, url)) return "the address " + Quoted(url) + " is not in the file";

  const std::string baseName = FileNameFrom(input);
  const std::string fileName = baseName + ".URL";
  const std::string title = ShortcutTitle(fileName);
  // The title is derived from the file name alone, so this needs no file on disk.
  if (title != ExpectedTitle(baseName)) return Differs("title", title, ExpectedTitle(baseName));

  const std::string folder = FreshFolder("favorites");
  if (!test::TryWriteBytes(folder + "/" + fileName, input))
    return {};  // a name this file system refuses
  State state;
  state.favoritesPath = folder;
  ReadFavorites(state);
  if (auto problems = AfterReadProblems(state); !problems.empty()) return problems;
  const auto root = RootNode(state);
  const auto children = ChildrenOf(state, *root);
  // An address equal to kRootKey can give no link, because the root node already holds that key
  // and keys are unique in the tree.
  const std::size_t expected = url.empty() || url == kRootKey ? 0 : 1;
  if (children.size() != expected)
    return "the folder gave " + std::to_string(children.size()) + " links for address " +
           Quoted(url);
  // The count was checked above, so children[0] exists whenever one link is expected.
  if (expected == 1 &&
      (state.tree.Key(children[0]) != url || state.tree.Text(children[0]) != title))
    return "the link is " + Quoted(state.tree.Key(children[0])) + " " +
           Quoted(state.tree.Text(children[0]));
  return {};
}

}  // namespace marlgate::fuzz
