#include "sources/navigator.h"

#include <filesystem>

#include "core/constants.h"
#include "core/lines.h"
#include "core/selector.h"
#include "core/text.h"

namespace marlgate {

namespace {

constexpr std::string_view kSeparator = "<hr>";
constexpr std::size_t kAnchorOpeningLength = 9;  // <A HREF="

// Firefox writes a separator and the next entry on one line.
std::string_view DropSeparators(std::string_view line) {
  while (StartsWithNoCase(line, kSeparator))
    line = TrimLeadingBlanks(line.substr(kSeparator.size()));
  return line;
}

// The text after the first `open` up to the next `close` (the rest of the
// text when there is no `close`); empty when there is no `open`.
std::string_view CutAfter(std::string_view text, char open, std::string_view close) {
  const std::size_t start = text.find(open);
  if (start == npos) return {};
  const std::string_view rest = text.substr(start + 1);
  return rest.substr(0, rest.find(close));
}

class NavigatorReader {
 public:
  explicit NavigatorReader(State& state) : state_(state), current_(RootNode(state)) {}

  void Line(std::string_view line) {
    line = DropSeparators(TrimLeadingBlanks(line));
    if (StartsWithNoCase(line, "<dt")) {
      DefinitionTerm(DropChars(line, 4));
    } else if (StartsWithNoCase(line, "</d")) {
      CloseFolder();
    }
    // "<dl", "<dd" and everything else carry nothing.
  }

 private:
  void DefinitionTerm(std::string_view rest) {
    if (StartsWithNoCase(rest, "<h"))
      Heading(rest);
    else if (StartsWithNoCase(rest, "<a"))
      Link(rest);
  }

  void Heading(std::string_view rest) {
    const std::string_view name = CutAfter(rest, '>', "</");
    const std::string key = MakeFolderKey(state_, name);
    if (current_) state_.tree.AddChild(*current_, key, name);
    // The heading opens this key whether or not the add went through.
    current_ = state_.tree.Item(key);
  }

  void Link(std::string_view rest) {
    const std::string_view title = CutAfter(rest, '>', "<");
    const std::string_view address = DropChars(rest, kAnchorOpeningLength);
    const std::size_t quote = address.find('"');
    // Without a closing quote the previous link's address stands; it is in
    // the tree already, so the add below is refused.
    if (quote != npos) lastUrl_.assign(address.substr(0, quote));
    if (current_) state_.tree.AddChild(*current_, lastUrl_, title);
    status_.assign(kStatusReadingItem);
    status_.append(title);
    SetStatus(state_, status_);
  }

  void CloseFolder() {
    if (!current_) return;
    if (const auto parent = state_.tree.Parent(*current_)) current_ = parent;
  }

  State& state_;
  std::optional<NodeId> current_;
  std::string lastUrl_;
  std::string status_;
};

}  // namespace

void ReadNavigatorBookmarks(State& state) {
  ResetTree(state);
  // Room for the nodes up front, so the tree is not copied while it grows.
  // Untouched room costs address space only, so the guess errs on the large
  // side: a bookmark line is seldom shorter than this.
  constexpr std::size_t kShortestEntryLine = 64;
  std::error_code ec;
  const auto size = std::filesystem::file_size(state.navigatorBookmarkPath, ec);
  if (!ec) state.tree.Reserve(static_cast<std::size_t>(size / kShortestEntryLine));
  {
    LineReader file(state.navigatorBookmarkPath);
    NavigatorReader reader(state);
    std::string_view line;
    while (file.Next(line)) reader.Line(line);
  }
  FinishReading(state);
}

}  // namespace marlgate
