/*
 * Turns order names into ItemOrder values and back through one table, and walks a folder's
 * children in a chosen order. The constructor does all the sorting up front. Next then hands out
 * that list or, in source order, follows the tree's sibling links as it goes, so there the tree
 * must outlive the walk.
 */
#include "convert/item_order.h"

#include <algorithm>

#include "io/text.h"

namespace marlgate {

namespace {

constexpr std::pair<std::string_view, ItemOrder> kOrderNames[] = {
    {"Source", ItemOrder::Source}, {"Title", ItemOrder::Title}, {"Added", ItemOrder::Added}};

bool TitleBefore(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char la = ToLowerAscii(a[i]), lb = ToLowerAscii(b[i]);
    // Compared unsigned, so bytes from 0x80 up sort behind ASCII even where char is signed.
    if (la != lb) return static_cast<unsigned char>(la) < static_cast<unsigned char>(lb);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // equal but for letter case: byte for byte
}

}  // namespace

std::optional<ItemOrder> ItemOrderNamed(std::string_view name) {
  for (const auto& [text, order] : kOrderNames)
    if (EqualsNoCase(name, text)) return order;
  return std::nullopt;
}

std::string_view ItemOrderName(ItemOrder order) {
  for (const auto& [text, named] : kOrderNames)
    if (named == order) return text;
  // A value missing from the table is named "Source".
  return kOrderNames[0].first;
}

ChildWalk::ChildWalk(const BookmarkTree& tree, NodeId folder, ItemOrder order)
    : tree_(&tree), next_(tree.Child(folder)), remaining_(tree.Children(folder)) {
  if (order == ItemOrder::Source) return;
  sorted_ = true;
  ordered_.reserve(remaining_);
  std::vector<std::size_t> linkPlaces;
  std::vector<NodeId> links;
  // The child count bounds the loop even if the sibling chain runs on.
  for (auto child = next_; child && ordered_.size() < remaining_; child = tree.Next(*child)) {
    if (IsLinkNode(tree, *child)) {
      linkPlaces.push_back(ordered_.size());
      links.push_back(*child);
    }
    ordered_.push_back(*child);
  }
  if (order == ItemOrder::Title) {
    std::stable_sort(links.begin(), links.end(), [&](NodeId a, NodeId b) {
      return TitleBefore(tree.TextView(a), tree.TextView(b));
    });
  } else {
    // Newest first; an unknown date (0) sorts behind every known one.
    std::stable_sort(links.begin(), links.end(), [&](NodeId a, NodeId b) {
      const std::int64_t da = tree.Dates(a).added, db = tree.Dates(b).added;
      if ((da == 0) != (db == 0)) return db == 0;
      // Equal dates, two unknown ones included, keep their source order because the sort is
      // stable.
      return da > db;
    });
  }
  // Children B, folder, A have link places 0 and 2; sorted by title they become A, folder, B.
  for (std::size_t i = 0; i < links.size(); ++i) ordered_[linkPlaces[i]] = links[i];
}

std::optional<NodeId> ChildWalk::First() const {
  if (sorted_) return ordered_.empty() ? std::nullopt : std::optional<NodeId>(ordered_.front());
  return remaining_ > 0 ? next_ : std::nullopt;
}

std::optional<NodeId> ChildWalk::Next() {
  if (sorted_) return at_ < ordered_.size() ? std::optional<NodeId>(ordered_[at_++]) : std::nullopt;
  if (remaining_ == 0 || !next_) return std::nullopt;
  const NodeId child = *next_;
  --remaining_;
  // The successor is looked up before the child is handed out.
  next_ = tree_->Next(child);
  return child;
}

}  // namespace marlgate
