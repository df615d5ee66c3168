// Template expansion with the template and the node's texts from the input.
#include "fuzz/properties.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/checks/check_support.h"
#include "marlgate.h"

namespace marlgate::fuzz {
namespace {

std::size_t CountOf(std::string_view text, char c) {
  std::size_t n = 0;
  for (char each : text) n += each == c;
  return n;
}

// Positions where the template can be cut so that its front holds an even
// number of "$": at the text's ends and right behind each closed variable.
std::vector<std::size_t> EvenCuts(std::string_view tmpl) {
  constexpr std::size_t kMostCuts = 8;
  std::vector<std::size_t> cuts{0};
  std::size_t dollars = 0;
  for (std::size_t i = 0; i < tmpl.size() && cuts.size() < kMostCuts; ++i)
    if (tmpl[i] == '$' && ++dollars % 2 == 0) cuts.push_back(i + 1);
  if (CountOf(tmpl, '$') % 2 == 0) cuts.push_back(tmpl.size());
  return cuts;
}

std::string ExpandProblems(const State& state, std::string_view tmpl, std::optional<NodeId> node) {
  const std::string whole = ExpandTemplate(state, tmpl, node);
  if (tmpl.find('$') == npos && whole != tmpl) return Differs("template without $", whole, tmpl);

  std::string appended = "prefix";
  AppendExpansion(state, appended, tmpl, node);
  if (appended != "prefix" + whole) return Differs("AppendExpansion", appended, "prefix" + whole);

  // Compiled once and expanded again and again, as a walk does.
  const CompiledTemplate compiled(tmpl);
  for (int expansion = 1; expansion <= 3; ++expansion) {
    std::string again;
    compiled.AppendTo(state, again, node);
    if (again != whole)
      return Differs("compiled expansion " + std::to_string(expansion), again, whole);
  }

  for (std::size_t cut : EvenCuts(tmpl)) {
    const std::string joined = ExpandTemplate(state, tmpl.substr(0, cut), node) +
                               ExpandTemplate(state, tmpl.substr(cut), node);
    if (joined != whole) return Differs("expansion cut at " + std::to_string(cut), joined, whole);
  }
  const std::size_t lastDollar = tmpl.rfind('$');
  if (CountOf(tmpl, '$') % 2 == 1) {
    const std::string expected = ExpandTemplate(state, tmpl.substr(0, lastDollar), node) +
                                 std::string(tmpl.substr(lastDollar));
    if (whole != expected) return Differs("a lone $ and the text behind it", whole, expected);
  }
  return {};
}

// The node's values as a page writes them: the address percent-encoded, a
// raw "<", ">", '"' or "'" of a title as a character reference, the comment stored
// under the written address (`comment`, if one was stored) or the placeholder.
std::string ValueProblems(const State& state, NodeId node,
                          std::optional<std::string_view> comment) {
  const BookmarkTree& tree = state.tree;
  std::string title, level, url;
  AppendTitle(title, tree.Text(node));
  AppendTitle(level, kRootText);
  AppendAddress(url, tree.Key(node));
  const std::string commentSlot = std::string(kCommentFrom) +
                                  std::string(comment ? *comment : kNoComment) +
                                  std::string(kCommentEnd);
  const std::pair<std::string_view, std::string> values[] = {
      {"$title$", title},
      {"$URL$", url},
      {"$Level$", level},
      {"$comment$", commentSlot},
      {"$title$$dollar$$url$", title + "$" + url},
  };
  for (const auto& [tmpl, expected] : values) {
    const std::string got = ExpandTemplate(state, tmpl, node);
    if (got != expected) return Differs(tmpl, got, expected);
  }
  return {};
}

// The attribute names of the one tag `tag` opens, read as a browser reads
// them; `rest` gets whatever follows the tag's ">".
std::vector<std::string> AttributeNames(std::string_view tag, std::string_view& rest) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  std::vector<std::string> names;
  std::size_t at = tag.find_first_of(" \t\n\f\r/>");
  while (at < tag.size()) {
    while (at < tag.size() && (blank(tag[at]) || tag[at] == '/')) ++at;
    if (at >= tag.size() || tag[at] == '>') break;
    const std::size_t nameStart = at;
    while (at < tag.size() && !blank(tag[at]) && tag[at] != '/' && tag[at] != '>' &&
           (tag[at] != '=' || at == nameStart))
      ++at;
    names.emplace_back(tag.substr(nameStart, at - nameStart));
    while (at < tag.size() && blank(tag[at])) ++at;
    if (at >= tag.size() || tag[at] != '=') continue;
    ++at;
    while (at < tag.size() && blank(tag[at])) ++at;
    if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) {
      const std::size_t close = tag.find(tag[at], at + 1);
      at = close == npos ? tag.size() : close + 1;
    } else {
      while (at < tag.size() && !blank(tag[at]) && tag[at] != '>') ++at;
    }
  }
  rest = at < tag.size() ? tag.substr(at + 1) : std::string_view{};
  return names;
}

// A user definition that puts every variable whose value comes from the
// tree into attributes, in double and in single quotes: whatever a title, a
// folder name or an address holds, the tag keeps exactly its own attributes
// and ends where the template ends it. (A comment is the user's own markup,
// typed into the page, and is not written into an attribute here.)
std::string AttributeProblems(std::string_view folderText, std::string_view key,
                              std::string_view text) {
  constexpr std::string_view kTag =
      "<A HREF=\"$url$\" TITLE=\"$title$\" LANG=\"$level$\" ID='$URL$' ALT='$Title$' "
      "REL='$LEVEL$' CLASS=\"$number$$tab$$tabx$$nl$$dollar$\" DATA-X=$number$>";
  const std::vector<std::string> expected = {"HREF", "TITLE", "LANG",  "ID",
                                             "ALT",  "REL",   "CLASS", "DATA-X"};
  State state;
  ResetTree(state);
  state.depth = 2;
  const std::string folder = MakeFolderKey(state, folderText);
  if (!state.tree.Add(kRootKey, folder, folderText)) return "the tree refused a folder";
  // The link's key from the input may be the one the folder got.
  const std::string linkKey = key == folder ? std::string(key) + "k" : std::string(key);
  const auto node = state.tree.Add(folder, linkKey, text);
  if (!node) return "the tree refused a fresh key " + Quoted(linkKey);
  const std::string tag = ExpandTemplate(state, kTag, node);
  std::string_view rest;
  if (AttributeNames(tag, rest) != expected || !rest.empty())
    return "a value left its attribute: " + Quoted(tag);
  return {};
}

}  // namespace

std::string CheckExpand(std::string_view input) {
  const auto pieces = Pieces(input, 4);
  const std::string_view tmpl = pieces[0], text = pieces[2], comment = pieces[3];
  const std::string key = pieces[1].empty() || pieces[1] == kRootKey ? "k" : std::string(pieces[1]);
  constexpr int kDeepest = 12;
  State state;
  ResetTree(state);
  state.depth = static_cast<int>(input.size() % kDeepest);
  const auto node = state.tree.Add(kRootKey, key, text);
  if (!node) return "the tree refused a fresh key " + Quoted(key);
  // Comments are read back from pages, under the address as written there.
  std::optional<std::string_view> stored;
  std::string scratch;
  if (input.size() % 2) {
    state.comments.AddIfAbsent(AddressAsWritten(key, scratch), comment);
    stored = comment;
  }

  for (std::optional<NodeId> each : {std::optional<NodeId>{}, node}) {
    if (auto problems = ExpandProblems(state, tmpl, each); !problems.empty()) return problems;
  }
  if (auto problems = ValueProblems(state, *node, stored); !problems.empty()) return problems;
  return AttributeProblems(tmpl, key, text);
}

}  // namespace marlgate::fuzz
