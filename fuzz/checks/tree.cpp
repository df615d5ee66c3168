// The invariants of the tree after any read.
#include "fuzz/properties.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "fuzz/checks/check_support.h"
#include "marlgate.h"

namespace marlgate::fuzz {

// Walks down from the root with an explicit stack, so a deep tree cannot exhaust the call stack.
// The first broken rule is returned as text, an empty string means that all rules held.
std::string TreeProblems(const State& state) {
  const BookmarkTree& tree = state.tree;
  const auto root = RootNode(state);
  if (!root) return "no root node";
  if (tree.Key(*root) != kRootKey || tree.Text(*root) != kRootText)
    return "the root is " + Quoted(tree.Key(*root)) + " " + Quoted(tree.Text(*root));
  if (tree.Parent(*root)) return "the root has a parent";

  std::unordered_set<NodeId> seen;
  // Views into the tree's own keys, usable because the tree does not change during the walk.
  std::unordered_set<std::string_view> keys;
  std::vector<NodeId> pending{*root};
  while (!pending.empty()) {
    const NodeId node = pending.back();
    pending.pop_back();
    if (!seen.insert(node).second) return "a node is reached twice";
    const std::string_view key = tree.Key(node);
    if (key.empty()) return "a node has an empty key";
    if (!keys.insert(key).second) return "the key " + Quoted(key) + " is held twice";
    if (tree.Item(key) != node) return "Item does not find the node of " + Quoted(key);
    std::size_t children = 0;
    for (auto child = tree.Child(node); child; child = tree.Next(*child)) {
      if (tree.Parent(*child) != node) return "a child of " + Quoted(key) + " names another parent";
      // A sibling chain that loops would never stop. More children than the tree has nodes proves
      // such a loop: with a count of 5, the sixth child ends the walk.
      if (++children > tree.Count()) return "the children of " + Quoted(key) + " never end";
      pending.push_back(*child);
    }
    if (children != tree.Children(node))
      return Quoted(key) + " counts " + std::to_string(tree.Children(node)) + " children, has " +
             std::to_string(children);
    if (children > 0 && !IsFolderKey(key)) return "the link " + Quoted(key) + " has children";
  }
  // Nodes the tree counts but the walk did not meet: a count of 7 with 5 seen reports 2.
  if (seen.size() != tree.Count())
    return std::to_string(tree.Count() - seen.size()) + " nodes are not below the root";
  return {};
}

}  // namespace marlgate::fuzz
