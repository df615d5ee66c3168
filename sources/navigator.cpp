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
template <typename Close>
std::string_view CutAfter(std::string_view text, char open, Close close) {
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

  // Adds the last link; call after the last line.
  void Finish() { AddPendingLink(); }

 private:
  void DefinitionTerm(std::string_view rest) {
    if (StartsWithNoCase(rest, "<h"))
      Heading(rest);
    else if (StartsWithNoCase(rest, "<a"))
      Link(rest);
  }

  void Heading(std::string_view rest) {
    AddPendingLink();
    const std::string_view name = CutAfter(rest, '>', std::string_view("</"));
    const std::string key = MakeFolderKey(state_, name);
    if (current_) state_.tree.AddChild(*current_, key, name);
    // The heading opens this key whether or not the add went through.
    current_ = state_.tree.Item(key);
  }

  // A link is added one link line late: its place in the tree's index is
  // fetched from memory while the next line is read, instead of the read
  // waiting for it. Nothing looks at the tree in between.
  void Link(std::string_view rest) {
    const std::string_view address = DropChars(rest, kAnchorOpeningLength);
    const std::size_t quote = address.find('"');
    // Without a closing quote the previous link's address stands; it is in
    // the tree already, so its add is refused.
    const std::string_view url = quote != npos ? address.substr(0, quote) : lastUrl_;
    const BookmarkTree::HashedKey key = state_.tree.Prepare(url);
    const std::string_view title = CutAfter(rest, '>', '<');
    SetStatus(state_, kStatusReadingItem, title);
    AddPendingLink();  // the previous link, whose address is still lastUrl_
    if (quote != npos) lastUrl_.assign(url);
    pending_.parent = current_;
    pending_.hash = key.hash;
    pending_.waiting = true;
    pendingTitle_.assign(title);
  }

  // The waiting link's address is lastUrl_ until the next link line.
  void AddPendingLink() {
    if (!pending_.waiting) return;
    pending_.waiting = false;
    if (pending_.parent)
      state_.tree.AddChild(*pending_.parent, {lastUrl_, pending_.hash}, pendingTitle_);
  }

  void CloseFolder() {
    AddPendingLink();
    if (!current_) return;
    if (const auto parent = state_.tree.Parent(*current_)) current_ = parent;
  }

  struct PendingLink {
    std::optional<NodeId> parent;
    std::size_t hash = 0;
    bool waiting = false;
  };

  State& state_;
  std::optional<NodeId> current_;
  std::string lastUrl_;
  PendingLink pending_;
  std::string pendingTitle_;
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
  reader.Finish();
  FinishReading(state);
}

}  // namespace marlgate
