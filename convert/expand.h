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
// appends.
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

 private:
  enum class Kind : unsigned char { Text, Level, Title, Url, CommentText, Tab, TabX, Number };
  struct Piece {
    Kind kind;
    std::size_t offset, length;  // in text_: the fixed text, or the name as written
  };
  void AddText(std::string_view text);
  void AddVariable(Kind kind, std::string_view name);

  std::string text_;
  std::vector<Piece> pieces_;
  std::size_t fixedSize_ = 0, titles_ = 0, urls_ = 0, comments_ = 0;
};

// The five templates of a definition, compiled once for a whole conversion.
struct CompiledDefinition {
  explicit CompiledDefinition(const ConvertDefinition&);
  CompiledTemplate Before, After, Begin, Finish, Item;
};

}  // namespace marlgate
