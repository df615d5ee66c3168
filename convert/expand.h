// The "$"-variable template language.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace marlgate {

std::string ExpandTemplate(const State&, std::string_view tmpl, std::optional<NodeId> node);
// Appends the expansion to `out`. For many expansions of one template,
// compile it once (CompiledTemplate below).
void AppendExpansion(const State&, std::string& out, std::string_view tmpl,
                     std::optional<NodeId> node);

// A template cut once into runs of fixed text and the variables whose value
// depends on the node or the depth, so that each of many expansions only
// appends; from the second on, the runs that depend on the depth alone
// (texts, tabs, the depth's number) are appended as one text each.
class CompiledTemplate {
 public:
  explicit CompiledTemplate(std::string_view tmpl);
  void AppendTo(const State&, std::string& out, std::optional<NodeId> node) const;

  // Bytes of fixed text one expansion appends.
  std::size_t FixedSize() const { return fixedSize_; }
  // How often the title, the URL and the stored comment occur.
  std::size_t Titles() const { return titles_; }
  std::size_t Urls() const { return urls_; }
  std::size_t Comments() const { return comments_; }
  std::size_t Notes() const { return notes_; }
  // Whether an expansion asks the comments table (for "$comment$" or "$note$").
  bool LooksUpComments() const { return comments_ + notes_ > 0; }
  // Bytes one expansion at `depth` appends for its tabs, "#"s and the depth's number.
  std::size_t DepthSize(std::size_t depth) const;

 private:
  // Expands without compiling: the same cut, each piece appended at once.
  friend void AppendExpansion(const State&, std::string& out, std::string_view tmpl,
                              std::optional<NodeId> node);

  enum class Kind : unsigned char {
    Text,
    Level,
    Title,
    Url,
    CommentText,
    Tab,
    TabX,
    Number,
    Page,
    PageTitle,
    Note,
    Hashes,
    Added,
    Changed,
    Tags
  };
  template <typename OnText, typename OnValue>
  static void Cut(std::string_view tmpl, OnText, OnValue);
  static void AppendValue(const State&, std::string& out, Kind, std::string_view text,
                          std::optional<NodeId> node);
  struct Piece {
    Kind kind;
    std::size_t offset, length;  // in text_: the fixed text, or the name as written
  };
  // The template written out for one depth: the runs of pieces that depend
  // on the depth alone as one text each, every run followed by a piece that
  // needs the node (none behind the last).
  struct Run {
    std::size_t offset, length;  // in text
    std::size_t piece;           // in pieces_, or pieces_.size()
  };
  struct AtDepth {
    std::string text;
    std::vector<Run> runs;
  };
  void AddText(std::string_view text);
  void AddVariable(Kind kind, std::string_view name);
  void AppendPiece(const State&, std::string& out, const Piece&, std::optional<NodeId> node) const;
  static bool NeedsNode(Kind);
  const AtDepth* WrittenOutFor(const State&) const;

  std::string text_;
  std::vector<Piece> pieces_;
  std::size_t fixedSize_ = 0, titles_ = 0, urls_ = 0, comments_ = 0, notes_ = 0;
  std::size_t tabs_ = 0, tabsPlusOne_ = 0, hashes_ = 0, numbers_ = 0;
  // Filled in by the expansions themselves, indexed by the depth: a walk
  // expands each template many times at each of a few depths.
  mutable std::size_t expansions_ = 0;
  mutable std::vector<AtDepth> atDepth_;
};

// The five templates of a definition and its index template, compiled once
// for a whole conversion.
struct CompiledDefinition {
  explicit CompiledDefinition(const ConvertDefinition&);
  CompiledTemplate Before, After, Begin, Finish, Item, Index;
  ItemOrder order;
};

// A skeleton cut at its one "$area$": the texts before and after it. Nothing
// when it holds no "$area$" or more than one.
struct SkeletonParts {
  std::string_view head, foot;
};
std::optional<SkeletonParts> CutSkeleton(std::string_view skeleton);

}  // namespace marlgate
