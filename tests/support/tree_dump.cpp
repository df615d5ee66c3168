/*
 * Turns the state's tree and selector into text that tests can compare. The tree is walked parent
 * first, with a stack in place of recursion.
 */
#include "support/tree_dump.h"

#include <utility>
#include <vector>

namespace marlgate::test {

std::string DumpTree(const State& state) {
  std::string out;
  const auto root = RootNode(state);
  // Without a root the dump is empty.
  if (!root) return out;
  std::vector<std::pair<NodeId, std::size_t>> pending{{*root, 0}};
  std::vector<NodeId> children;
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    out.append(depth * 2, ' ');
    out.append(state.tree.Text(node)).append(" <").append(state.tree.Key(node)).append(">\n");
    children.clear();
    for (auto child = state.tree.Child(node); child; child = state.tree.Next(*child))
      children.push_back(*child);
    // Pushed last to first, so the first child is popped next: with A and B, A's whole subtree
    // comes out before B.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      pending.emplace_back(*it, depth + 1);
  }
  return out;
}

std::string DumpSelector(const State& state) {
  std::string out;
  for (const auto& entry : state.selector)
    out += (entry.ticked ? "[x] " : "[ ] ") + entry.text + "\n";
  return out;
}

}  // namespace marlgate::test
