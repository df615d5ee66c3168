#include "convert/expand.h"

#include <array>
#include <charconv>
#include <string>

#include "convert/written_form.h"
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

// The stored comment of the node's URL, or the placeholder text. Comments
// are read back under the address as the page holds it, so that is what is
// looked up; pages written before addresses were encoded hold it as it
// stands, which is asked next. An empty table is not asked: most conversions
// run without any comments.
void AppendCommentText(const State& state, std::string& out, std::optional<NodeId> node) {
  std::optional<std::string_view> stored;
  if (node && state.comments.Size() > 0) {
    const std::string_view key = state.tree.KeyView(*node);
    std::string scratch;
    stored = state.comments.Lookup(AddressAsWritten(key, scratch));
    if (!stored && !scratch.empty()) stored = state.comments.Lookup(key);
  }
  out += stored ? *stored : kNoComment;
}

// Each variable whose value needs a node falls back to the name as written.
void AppendLevel(const State& state, std::string& out, std::string_view name,
                 std::optional<NodeId> node) {
  const auto parent = node ? state.tree.Parent(*node) : std::nullopt;
  if (parent)
    AppendTitle(out, state.tree.TextView(*parent));
  else
    out += name;
}

void AppendNodeTitle(const State& state, std::string& out, std::string_view name,
                     std::optional<NodeId> node) {
  if (node)
    AppendTitle(out, state.tree.TextView(*node));
  else
    out += name;
}

void AppendNodeUrl(const State& state, std::string& out, std::string_view name,
                   std::optional<NodeId> node) {
  if (node)
    AppendAddress(out, state.tree.KeyView(*node));
  else
    out += name;
}

void AppendTabs(const State& state, std::string& out, std::size_t extra) {
  out.append(Depth(state) + extra, '\t');
}

// Calls `onText(text)` for each run of text copied as it stands and
// `onVariable(name)` for each "$name$", in template order.
template <typename OnText, typename OnVariable>
void ScanTemplate(std::string_view tmpl, OnText onText, OnVariable onVariable) {
  std::size_t pos = 0;
  while (pos < tmpl.size()) {
    const std::size_t open = tmpl.find(kDollar, pos);
    if (open == npos) break;
    const std::size_t close = tmpl.find(kDollar, open + 1);
    // A lone "$" has no meaning: it and the rest are copied as they stand.
    if (close == npos) break;
    if (open > pos) onText(tmpl.substr(pos, open - pos));
    onVariable(tmpl.substr(open + 1, close - open - 1));
    pos = close + 1;
  }
  if (pos < tmpl.size()) onText(tmpl.substr(pos));
}

}  // namespace

void AppendExpansion(const State& state, std::string& out, std::string_view tmpl,
                     std::optional<NodeId> node) {
  CompiledTemplate(tmpl).AppendTo(state, out, node);
}

std::string ExpandTemplate(const State& state, std::string_view tmpl, std::optional<NodeId> node) {
  std::string out;
  out.reserve(tmpl.size());
  AppendExpansion(state, out, tmpl, node);
  return out;
}

CompiledTemplate::CompiledTemplate(std::string_view tmpl) {
  text_.reserve(tmpl.size() + kCommentFrom.size() + kCommentEnd.size());
  ScanTemplate(
      tmpl, [&](std::string_view text) { AddText(text); },
      [&](std::string_view name) {
        const Variable* variable = FindVariable(name);
        if (!variable) return AddText(name);
        switch (*variable) {
          case Variable::Level:
            return AddVariable(Kind::Level, name);
          case Variable::Title:
            ++titles_;
            return AddVariable(Kind::Title, name);
          case Variable::Url:
            ++urls_;
            return AddVariable(Kind::Url, name);
          case Variable::Comment:
            ++comments_;
            AddText(kCommentFrom);
            AddVariable(Kind::CommentText, name);
            return AddText(kCommentEnd);
          case Variable::NewLine:
            return AddText(kNewLine);
          case Variable::Tab:
            return AddVariable(Kind::Tab, name);
          case Variable::TabX:
            return AddVariable(Kind::TabX, name);
          case Variable::Number:
            return AddVariable(Kind::Number, name);
          case Variable::Dollar:
            return AddText(std::string_view(&kDollar, 1));
        }
      });
}

// Runs of fixed text next to each other become one piece.
void CompiledTemplate::AddText(std::string_view text) {
  if (text.empty()) return;
  fixedSize_ += text.size();
  if (!pieces_.empty() && pieces_.back().kind == Kind::Text) {
    pieces_.back().length += text.size();
  } else {
    pieces_.push_back(Piece{Kind::Text, text_.size(), text.size()});
  }
  text_ += text;
}

void CompiledTemplate::AddVariable(Kind kind, std::string_view name) {
  pieces_.push_back(Piece{kind, text_.size(), name.size()});
  text_ += name;
}

void CompiledTemplate::AppendTo(const State& state, std::string& out,
                                std::optional<NodeId> node) const {
  for (const Piece& piece : pieces_) {
    const std::string_view text(text_.data() + piece.offset, piece.length);
    switch (piece.kind) {
      case Kind::Text:
        out += text;
        break;
      case Kind::Level:
        AppendLevel(state, out, text, node);
        break;
      case Kind::Title:
        AppendNodeTitle(state, out, text, node);
        break;
      case Kind::Url:
        AppendNodeUrl(state, out, text, node);
        break;
      case Kind::CommentText:
        AppendCommentText(state, out, node);
        break;
      case Kind::Tab:
        AppendTabs(state, out, 0);
        break;
      case Kind::TabX:
        AppendTabs(state, out, 1);
        break;
      case Kind::Number:
        AppendNumber(out, Depth(state));
        break;
    }
  }
}

CompiledDefinition::CompiledDefinition(const ConvertDefinition& templates)
    : Before(templates.Before),
      After(templates.After),
      Begin(templates.Begin),
      Finish(templates.Finish),
      Item(templates.Item) {}

}  // namespace marlgate
