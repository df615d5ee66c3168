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
    const std::string_view address = DropChars(rest, kAnchorOpeningLength);
    const std::size_t quote = address.find('"');
    // Without a closing quote the previous link's address stands; it is in
    // the tree already, so the add below is refused.
    const std::string_view url = quote != npos ? address.substr(0, quote) : lastUrl_;
    const auto key = state_.tree.Prepare(url);
    const std::string_view title = CutAfter(rest, '>', "<");
    SetStatus(state_, kStatusReadingItem, title);
    if (current_) Remember(url, state_.tree.AddChild(*current_, key, title));
  }

  // Keeps the address of the last link line as a view into the tree, which
  // holds every address that was not empty.
  void Remember(std::string_view url, std::optional<NodeId> added) {
    if (added) {
      lastUrl_ = state_.tree.KeyView(*added);
    } else if (const auto existing = state_.tree.Item(url)) {
      lastUrl_ = state_.tree.KeyView(*existing);
    } else {
      lastUrl_ = {};
    }
  }

  void CloseFolder() {
    if (!current_) return;
    if (const auto parent = state_.tree.Parent(*current_)) current_ = parent;
  }

  State& state_;
  std::optional<NodeId> current_;
  std::string_view lastUrl_;
};

// Every line holds at most one node: the file's size over the length of
// its first lines tells, closely, how many nodes to make room for.
std::size_t EstimateLines(const std::string& path) {
  constexpr std::size_t kSample = 64 * 1024;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size == 0) return 0;
  LineReader sample(path);
  std::size_t lines = 0, bytes = 0;
  for (std::string_view line; bytes < kSample && sample.Next(line); ++lines)
    bytes += line.size() + 1;
  return lines == 0 ? 0 : static_cast<std::size_t>(size / (bytes / lines + 1)) + lines;
}

}  // namespace

void ReadNavigatorBookmarks(State& state) {
  ResetTree(state);
  state.tree.Reserve(EstimateLines(state.navigatorBookmarkPath));
  LineReader file(state.navigatorBookmarkPath);
  NavigatorReader reader(state);
  for (std::string_view line; file.Next(line);) reader.Line(line);
  FinishReading(state);
}

}  // namespace marlgate
