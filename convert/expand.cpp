#include "convert/expand.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <utility>

#include "convert/local_date.h"
#include "convert/written_form.h"
#include "core/constants.h"
#include "core/note_key.h"
#include "io/text.h"

namespace marlgate {
namespace {

constexpr char kDollar = '$';
// "#" once per level of depth, as many as Markdown has headings at most.
constexpr std::size_t kDeepestHeading = 6;

// The depth counter is never negative in a walk; a negative value is read as 0.
std::size_t Depth(const State& state) {
  return state.depth > 0 ? static_cast<std::size_t>(state.depth) : 0;
}

void AppendNumber(std::string& out, std::size_t value) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

// Pages made to be published hold no address that runs script when followed.
bool InertScripts(const State& state) { return IsForPublishing(state.current); }

// The stored comment of the node's URL, or the placeholder text. The table
// matches addresses by their note key, which reads the address as a page
// holds it and as the tree does alike. An empty table is not asked: most
// conversions run without any comments.
std::optional<std::string_view> StoredComment(const State& state, std::optional<NodeId> node) {
  if (!node || state.comments.Size() == 0) return std::nullopt;
  return state.comments.Lookup(state.tree.KeyView(*node));
}

void AppendCommentText(const State& state, std::string& out, std::optional<NodeId> node) {
  const auto stored = StoredComment(state, node);
  out += stored ? *stored : kNoComment;
}

// The note as read for the node's address, or nothing; the placeholder is
// no note.
void AppendNote(const State& state, std::string& out, std::optional<NodeId> node) {
  if (const auto stored = StoredComment(state, node); stored && IsRealNote(*stored)) out += *stored;
}

// The file name of a top-level folder's page in the directory target.
void AppendPage(const State& state, std::string& out, std::optional<NodeId> node) {
  if (!node || state.page.folderPages.empty()) return;
  const auto page = state.page.folderPages.find(*node);
  if (page != state.page.folderPages.end()) AppendPageAddress(out, page->second);
}

void AppendHashes(const State& state, std::string& out) {
  out.append(std::min(Depth(state), kDeepestHeading), '#');
}

// Each variable whose value needs a node falls back to the name as written.
void AppendLevel(const State& state, std::string& out, std::string_view name,
                 std::optional<NodeId> node) {
  const auto parent = node ? state.tree.Parent(*node) : std::nullopt;
  if (!parent)
    out += name;
  else if (state.topLevel && *parent == *state.topLevel)
    out += kRootText;  // the chosen top level stands in for the root
  else
    AppendTitle(out, state.tree.TextView(*parent));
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
    AppendAddress(out, state.tree.KeyView(*node), InertScripts(state));
  else
    out += name;
}

// Dates and tags are empty where they are unknown, and without a node. Out
// of line: most templates have none.
[[gnu::noinline]] void AppendNodeDate(const State& state, std::string& out, NodeId node,
                                      bool added) {
  const NodeDates dates = state.tree.Dates(node);
  AppendLocalDate(out, added ? dates.added : dates.changed);
}

[[gnu::noinline]] void AppendNodeTags(const State& state, std::string& out, NodeId node) {
  AppendTitle(out, state.tree.Tags(node));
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

// Cuts the template into the texts it gives as they stand (`onText(text)`)
// and the variables whose value needs the node or the depth
// (`onValue(kind, name as written)`), in template order.
template <typename OnText, typename OnValue>
void CompiledTemplate::Cut(std::string_view tmpl, OnText onText, OnValue onValue) {
  // The variables whose value needs the node or the depth, and those that
  // stand for a fixed text; their names in any letter case.
  static constexpr std::pair<std::string_view, Kind> kValues[] = {
      {"level", Kind::Level},         {"title", Kind::Title},   {"url", Kind::Url},
      {"comment", Kind::CommentText}, {"tab", Kind::Tab},       {"tabx", Kind::TabX},
      {"number", Kind::Number},       {"page", Kind::Page},     {"pagetitle", Kind::PageTitle},
      {"note", Kind::Note},           {"hashes", Kind::Hashes}, {"added", Kind::Added},
      {"changed", Kind::Changed},     {"tags", Kind::Tags}};
  static constexpr std::pair<std::string_view, std::string_view> kTexts[] = {
      {"nl", kNewLine}, {"dollar", std::string_view(&kDollar, 1)}};
  ScanTemplate(tmpl, onText, [&](std::string_view name) {
    for (const auto& [variable, kind] : kValues) {
      if (!EqualsNoCase(name, variable)) continue;
      // A comment stands between the markers its page is read back by.
      if (kind == Kind::CommentText) onText(kCommentFrom);
      onValue(kind, name);
      if (kind == Kind::CommentText) onText(kCommentEnd);
      return;
    }
    for (const auto& [variable, text] : kTexts)
      if (EqualsNoCase(name, variable)) return onText(text);
    onText(name);
  });
}

// A template expanded once is not compiled: its pieces are appended as they
// are cut.
void AppendExpansion(const State& state, std::string& out, std::string_view tmpl,
                     std::optional<NodeId> node) {
  CompiledTemplate::Cut(
      tmpl, [&](std::string_view text) { out += text; },
      [&](CompiledTemplate::Kind kind, std::string_view name) {
        CompiledTemplate::AppendValue(state, out, kind, name, node);
      });
}

std::string ExpandTemplate(const State& state, std::string_view tmpl, std::optional<NodeId> node) {
  std::string out;
  out.reserve(tmpl.size());
  AppendExpansion(state, out, tmpl, node);
  return out;
}

CompiledTemplate::CompiledTemplate(std::string_view tmpl) {
  text_.reserve(tmpl.size() + kCommentFrom.size() + kCommentEnd.size());
  Cut(
      tmpl, [&](std::string_view text) { AddText(text); },
      [&](Kind kind, std::string_view name) {
        titles_ += kind == Kind::Title;
        urls_ += kind == Kind::Url;
        comments_ += kind == Kind::CommentText;
        notes_ += kind == Kind::Note;
        tabs_ += kind == Kind::Tab;
        tabsPlusOne_ += kind == Kind::TabX;
        hashes_ += kind == Kind::Hashes;
        numbers_ += kind == Kind::Number;
        AddVariable(kind, name);
      });
}

std::size_t CompiledTemplate::DepthSize(std::size_t depth) const {
  std::size_t digits = 1;
  for (std::size_t rest = depth; rest >= 10; rest /= 10) ++digits;
  return tabs_ * depth + tabsPlusOne_ * (depth + 1) + hashes_ * std::min(depth, kDeepestHeading) +
         numbers_ * digits;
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

// `text` is the fixed text of a text piece, the name as written of the
// others. Inlined: it is most of an expansion's work, once per piece.
[[gnu::always_inline]] inline void CompiledTemplate::AppendValue(const State& state,
                                                                 std::string& out, Kind kind,
                                                                 std::string_view text,
                                                                 std::optional<NodeId> node) {
  switch (kind) {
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
    case Kind::Page:
      AppendPage(state, out, node);
      break;
    case Kind::PageTitle:
      AppendTitle(out, state.page.title);
      break;
    case Kind::Note:
      AppendNote(state, out, node);
      break;
    case Kind::Hashes:
      AppendHashes(state, out);
      break;
    case Kind::Added:
    case Kind::Changed:
      if (node) AppendNodeDate(state, out, *node, kind == Kind::Added);
      break;
    case Kind::Tags:
      if (node) AppendNodeTags(state, out, *node);
      break;
  }
}

[[gnu::always_inline]] inline void CompiledTemplate::AppendPiece(const State& state,
                                                                 std::string& out,
                                                                 const Piece& piece,
                                                                 std::optional<NodeId> node) const {
  AppendValue(state, out, piece.kind, std::string_view(text_.data() + piece.offset, piece.length),
              node);
}

// Also the values that change from page to page while the compiled
// templates serve every page of a run.
bool CompiledTemplate::NeedsNode(Kind kind) {
  return kind == Kind::Level || kind == Kind::Title || kind == Kind::Url ||
         kind == Kind::CommentText || kind == Kind::Page || kind == Kind::PageTitle ||
         kind == Kind::Note || kind == Kind::Added || kind == Kind::Changed || kind == Kind::Tags;
}

// The written-out form for the state's depth, made when it is first asked
// for. The template's first expansion goes piece by piece: a template
// expanded once costs nothing more. Walks deeper than a real tree's folders
// go piece by piece.
const CompiledTemplate::AtDepth* CompiledTemplate::WrittenOutFor(const State& state) const {
  constexpr std::size_t kDepthsWrittenOut = 64;
  const std::size_t depth = Depth(state);
  if (depth >= kDepthsWrittenOut || ++expansions_ == 1) return nullptr;
  if (depth >= atDepth_.size()) atDepth_.resize(depth + 1);
  AtDepth& written = atDepth_[depth];
  if (!written.runs.empty()) return &written;  // a written-out form has one run at least

  std::size_t runStart = 0;
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    if (!NeedsNode(pieces_[i].kind)) {
      AppendPiece(state, written.text, pieces_[i], std::nullopt);
      continue;
    }
    written.runs.push_back(Run{runStart, written.text.size() - runStart, i});
    runStart = written.text.size();
  }
  written.runs.push_back(Run{runStart, written.text.size() - runStart, pieces_.size()});
  return &written;
}

void CompiledTemplate::AppendTo(const State& state, std::string& out,
                                std::optional<NodeId> node) const {
  const AtDepth* written = WrittenOutFor(state);
  if (!written) {
    for (const Piece& piece : pieces_) AppendPiece(state, out, piece, node);
    return;
  }
  for (const Run& run : written->runs) {
    if (run.length > 0) out.append(written->text.data() + run.offset, run.length);
    if (run.piece < pieces_.size()) AppendPiece(state, out, pieces_[run.piece], node);
  }
}

CompiledDefinition::CompiledDefinition(const ConvertDefinition& templates)
    : Before(templates.Before),
      After(templates.After),
      Begin(templates.Begin),
      Finish(templates.Finish),
      Item(templates.Item),
      Index(templates.Index),
      order(templates.Sort) {}

std::optional<SkeletonParts> CutSkeleton(std::string_view skeleton) {
  constexpr std::string_view kArea = "area";
  std::optional<std::size_t> areaStart, areaEnd;
  std::size_t areas = 0;
  // The scan gives views into the skeleton: their places are the offsets.
  ScanTemplate(
      skeleton, [](std::string_view) {},
      [&](std::string_view name) {
        if (!EqualsNoCase(name, kArea)) return;
        ++areas;
        areaStart = static_cast<std::size_t>(name.data() - skeleton.data()) - 1;
        areaEnd = *areaStart + name.size() + 2;
      });
  if (areas != 1) return std::nullopt;
  return SkeletonParts{skeleton.substr(0, *areaStart), skeleton.substr(*areaEnd)};
}

}  // namespace marlgate
