/*
 * Reports problems as text, where an empty string means none was found, so a check can return the
 * first non-empty result as it is. The checks on a finished read share one way of listing a node's
 * children and stop at the first mismatch. Values quoted in a message are escaped and shortened
 * first.
 */
#include "fuzz/checks/check_support.h"

#include <filesystem>
#include <utility>

#include "fuzz/properties.h"
#include "marlgate.h"
#include "support/temp_dir.h"
#include "support/tree_dump.h"

namespace marlgate::fuzz {
namespace {

namespace fs = std::filesystem;

std::string SelectorProblems(const State& state, NodeId root) {
  std::vector<std::string_view> expected{kRootText};
  // Only children with children of their own get an entry, in tree order after the root; a link or
  // an empty folder gets none.
  for (NodeId child : ChildrenOf(state, root))
    if (state.tree.Children(child) > 0) expected.push_back(state.tree.Text(child));
  if (state.selector.size() != expected.size())
    return "the selector has " + std::to_string(state.selector.size()) + " entries, expected " +
           std::to_string(expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (state.selector[i].text != expected[i])
      return "selector entry " + std::to_string(i) + " is " + Quoted(state.selector[i].text);
    if (!state.selector[i].ticked) return "selector entry " + std::to_string(i) + " not ticked";
  }
  return {};
}

}  // namespace

std::string FreshFolder(std::string_view name) {
  // One folder for the files the checks write, removed when the process ends.
  static const test::TempDir scratch;
  const fs::path folder = scratch.path() / name;
  std::error_code ec;
  // Emptied on every call, so a second call with the same name wipes what was written after the
  // first.
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  return folder.string();
}

std::vector<std::string_view> Pieces(std::string_view input, std::size_t count) {
  std::vector<std::string_view> pieces;
  while (pieces.size() + 1 < count) {
    const std::size_t cut = input.find(kPieceSeparator);
    if (cut == npos) break;
    pieces.push_back(input.substr(0, cut));
    input.remove_prefix(cut + 1);
  }
  // What is left goes in whole: with a count of 2, "a\0b\0c" gives "a" and "b\0c". The pieces are
  // views into the input and must not outlive it.
  pieces.push_back(input);
  pieces.resize(count);
  return pieces;
}

std::string Quoted(std::string_view text) {
  constexpr std::size_t kShown = 80;
  std::string out = "\"";
  for (char c : text.substr(0, kShown)) {
    const auto byte = static_cast<unsigned char>(c);
    // Quotes and backslashes are escaped too, so a quote inside the text shows as \x22 and cannot
    // pass for the closing one.
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\') {
      out += c;
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  if (text.size() > kShown) out += "...";
  return out + "\"";
}

std::string Differs(std::string_view what, std::string_view got, std::string_view expected) {
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  // Starts up to 20 bytes early for context: a difference at byte 50 shows from byte 30. The
  // position never passes the end of the shorter text, so both cuts stay in range.
  const std::size_t from = at > 20 ? at - 20 : 0;
  return std::string(what) + ": differs at byte " + std::to_string(at) + ", got " +
         Quoted(got.substr(from)) + ", expected " + Quoted(expected.substr(from));
}

std::string TreeDiffers(std::string_view what, const State& got, const State& expected) {
  const std::string gotTree = test::DumpTree(got), expectedTree = test::DumpTree(expected);
  return gotTree == expectedTree ? std::string() : Differs(what, gotTree, expectedTree);
}

bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != npos;
}

std::vector<NodeId> ChildrenOf(const State& state, NodeId node) {
  std::vector<NodeId> children;
  for (auto child = state.tree.Child(node); child; child = state.tree.Next(*child))
    children.push_back(*child);
  return children;
}

std::string AfterReadProblems(const State& state) {
  if (auto problems = TreeProblems(state); !problems.empty()) return problems;
  if (state.busy) return "the busy state did not end";
  if (state.status != kStatusReadingComplete) return "status is " + Quoted(state.status);
  // The root is dereferenced unchecked, so the state must hold one by this point.
  return SelectorProblems(state, *RootNode(state));
}

std::string CutsProblems(const State& state, std::string_view input) {
  const auto root = RootNode(state);
  // Starts below the root, whose own text need not occur in the input.
  std::vector<NodeId> pending = ChildrenOf(state, *root);
  while (!pending.empty()) {
    const NodeId node = pending.back();
    pending.pop_back();
    const std::string_view key = state.tree.Key(node);
    // A folder's key is exempt, but its text is still checked below.
    if (!IsFolderKey(key) && !Contains(input, key))
      return "link key " + Quoted(key) + " is not in the input";
    if (!Contains(input, state.tree.Text(node)))
      return "node text " + Quoted(state.tree.Text(node)) + " is not in the input";
    for (NodeId child : ChildrenOf(state, node)) pending.push_back(child);
  }
  return {};
}

}  // namespace marlgate::fuzz
