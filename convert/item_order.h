// The children of a folder in the order a definition asks for.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace marlgate {

// The settings file's names of the orders ("Source", "Title", "Added"),
// matched ignoring ASCII case; nothing for a name no order has.
std::optional<ItemOrder> ItemOrderNamed(std::string_view name);
std::string_view ItemOrderName(ItemOrder);

// Visits a folder's children once each: links in the order asked for, in
// the places links hold among the children, folders where they are. In the
// source's order nothing is copied.
class ChildWalk {
 public:
  ChildWalk(const BookmarkTree&, NodeId folder, ItemOrder);
  std::optional<NodeId> First() const;
  // The next child; nothing once all were visited.
  std::optional<NodeId> Next();
  // Visits the children Next gives from here on, in that order, without
  // taking them, until `visit` returns false.
  template <typename Visit>
  void Ahead(Visit&& visit) const;

 private:
  const BookmarkTree* tree_;
  std::optional<NodeId> next_;
  std::size_t remaining_ = 0;
  std::vector<NodeId> ordered_;  // when not in the source's order
  std::size_t at_ = 0;
  bool sorted_ = false;
};

template <typename Visit>
void ChildWalk::Ahead(Visit&& visit) const {
  if (sorted_) {
    for (std::size_t i = at_; i < ordered_.size(); ++i)
      if (!visit(ordered_[i])) return;
    return;
  }
  auto child = next_;
  for (std::size_t left = remaining_; left > 0 && child; --left, child = tree_->Next(*child))
    if (!visit(*child)) return;
}

}  // namespace marlgate
