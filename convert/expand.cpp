#include "convert/expand.h"

#include <array>
#include <charconv>
#include <string>

#include "core/constants.h"
#include "core/text.h"

namespace marlgate {
namespace {

enum class Variable { Level, Title, Url, Comment, NewLine, Tab, TabX, Number, Dollar };

struct VariableName {
  std::string_view name;
  Variable variable;
};

constexpr std::array<VariableName, 9> kVariables{{
    {"level", Variable::Level},
    {"title", Variable::Title},
    {"url", Variable::Url},
    {"comment", Variable::Comment},
    {"nl", Variable::NewLine},
    {"tab", Variable::Tab},
    {"tabx", Variable::TabX},
    {"number", Variable::Number},
    {"dollar", Variable::Dollar},
}};

constexpr char kDollar = '$';

const Variable* FindVariable(std::string_view name) {
  for (const auto& entry : kVariables)
    if (EqualsNoCase(name, entry.name)) return &entry.variable;
  return nullptr;
}

// The depth counter is never negative in a walk; a negative value is read as 0.
std::size_t Depth(const State& state) {
  return state.depth > 0 ? static_cast<std::size_t>(state.depth) : 0;
}

void AppendNumber(std::string& out, std::size_t value) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

void AppendComment(const State& state, std::string& out, std::optional<NodeId> node) {
  const std::string* stored = node ? state.comments.Lookup(state.tree.KeyView(*node)) : nullptr;
  out += kCommentFrom;
  if (stored)
    out += *stored;
  else
    out += kNoComment;
  out += kCommentEnd;
}

// Appends the value of the variable written as `name`, or the name itself
// when it names no variable or its value cannot be had.
void AppendVariable(const State& state, std::string& out, std::string_view name,
                    std::optional<NodeId> node) {
  const Variable* variable = FindVariable(name);
  if (!variable) {
    out += name;
    return;
  }
  const BookmarkTree& tree = state.tree;
  switch (*variable) {
    case Variable::Level: {
      const auto parent = node ? tree.Parent(*node) : std::nullopt;
      out += parent ? tree.TextView(*parent) : name;
      return;
    }
    case Variable::Title:
      out += node ? tree.TextView(*node) : name;
      return;
    case Variable::Url:
      out += node ? tree.KeyView(*node) : name;
      return;
    case Variable::Comment:
      AppendComment(state, out, node);
      return;
    case Variable::NewLine:
      out += kNewLine;
      return;
    case Variable::Tab:
      out.append(Depth(state), '\t');
      return;
    case Variable::TabX:
      out.append(Depth(state) + 1, '\t');
      return;
    case Variable::Number:
      AppendNumber(out, Depth(state));
      return;
    case Variable::Dollar:
      out += kDollar;
      return;
  }
}

}  // namespace

void AppendExpansion(const State& state, std::string& out, std::string_view tmpl,
                     std::optional<NodeId> node) {
  std::size_t pos = 0;
  while (pos < tmpl.size()) {
    const std::size_t open = tmpl.find(kDollar, pos);
    if (open == npos) break;
    const std::size_t close = tmpl.find(kDollar, open + 1);
    // A lone "$" has no meaning: it and the rest are copied as they stand.
    if (close == npos) break;
    out.append(tmpl, pos, open - pos);
    AppendVariable(state, out, tmpl.substr(open + 1, close - open - 1), node);
    pos = close + 1;
  }
  if (pos < tmpl.size()) out.append(tmpl, pos);
}

std::string ExpandTemplate(const State& state, std::string_view tmpl, std::optional<NodeId> node) {
  std::string out;
  out.reserve(tmpl.size());
  AppendExpansion(state, out, tmpl, node);
  return out;
}

}  // namespace marlgate
