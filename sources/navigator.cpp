#include "sources/navigator.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/constants.h"
#include "core/selector.h"
#include "io/lines.h"
#include "io/text.h"
#include "sources/navigator_attributes.h"
#include "sources/navigator_bytes.h"

namespace marlgate {

namespace {

constexpr std::string_view kSeparatorTag = "<hr";
constexpr std::string_view kHeadingTag = "<h1";
constexpr std::string_view kHeadingEnd = "</h1>";
constexpr std::size_t kAnchorOpeningLength = 9;  // <A HREF="

// The line starts with the tag `name` ("<hr"), with or without attributes.
bool OpensTag(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || !StartsWithNoCase(line, name)) return false;
  const char next = line[name.size()];
  return next == '>' || next == ' ' || next == '\t';
}

// Separators and headings before the entry of a line, from the first
// one on; the rest of the line, its indent trimmed.
[[gnu::noinline]] std::string_view DropSeparatorsAndHeadings(std::string_view line) {
  for (;;) {
    std::size_t end = npos;
    if (OpensTag(line, kSeparatorTag)) {
      end = line.find('>');
      if (end != npos) ++end;
    } else if (OpensTag(line, kHeadingTag)) {
      end = FindNoCase(line, kHeadingEnd);
      if (end != npos) end += kHeadingEnd.size();
    }
    if (end == npos) return line;
    line = TrimIndent(line.substr(end));
    if (line.size() < 2 || line[0] != '<' || ToLowerAscii(line[1]) != 'h') return line;
  }
}

// What stands before the entry of a line: separators (Firefox writes one,
// titled or not, on the line of the next entry) and a heading that some
// exporters put on the line of the first entry.
[[gnu::always_inline]] inline std::string_view DropLeadingMarkup(std::string_view line) {
  line = TrimIndent(line);
  // Most lines start with another tag than these two.
  if (line.size() < 2 || line[0] != '<' || (line[1] | 0x20) != 'h') return line;
  return DropSeparatorsAndHeadings(line);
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
  explicit NavigatorReader(State& state) : tree_(state) {}

  void Line(std::string_view line) {
    floor_ = line.data();
    line = DropLeadingMarkup(line);
    // "<dt" and "</d", told apart by their second character.
    if (line.size() < 3 || line[0] != '<') return;
    const char second = line[1], third = line[2];
    if (IsLetterNoCase(second, 'd') && IsLetterNoCase(third, 't')) {
      DefinitionTerm(DropChars(line, 4));
    } else if (second == '/' && IsLetterNoCase(third, 'd')) {
      tree_.CloseFolder();
    }
    // "<dl", "<dd" and everything else carry nothing.
  }

  void Finish() { tree_.Finish(); }
  void ShowLastLink() { tree_.ShowLastLink(); }

 private:
  // `c` is the letter `lower` in either case.
  static bool IsLetterNoCase(char c, char lower) { return (c | 0x20) == lower; }

  void DefinitionTerm(std::string_view rest) {
    if (rest.size() < 2 || rest[0] != '<') return;
    if (IsLetterNoCase(rest[1], 'h')) {
      const std::size_t gt = rest.find('>');
      const std::size_t name = std::min(rest.find(' '), gt);
      NodeDates dates;
      // The walk from the name's end stops at the same ">".
      if (gt != npos)
        dates = TagAttributes(floor_, rest.data() + name, rest.data() + rest.size(), tags_).dates;
      tree_.OpenFolder(CutAfter(rest, '>', std::string_view("</")), dates);
    } else if (IsLetterNoCase(rest[1], 'a')) {
      Link(rest);
    }
  }

  void Link(std::string_view rest) {
    const std::string_view address = DropChars(rest, kAnchorOpeningLength);
    const char* const end = rest.data() + rest.size();
    const char* const quote = FindEither(floor_, address.data(), end, '"', '"');
    // Without a closing quote the previous link's address stands.
    if (!quote) return tree_.RepeatLink(CutAfter(rest, '>', '<'));
    const std::string_view url(address.data(), std::size_t(quote - address.data()));
    // The title follows the tag's ">", which comes behind the address:
    // browsers export bookmarklets with raw ">" and "<" in their addresses.
    tags_.clear();
    const TagAttributes attributes(floor_, quote + 1, end, tags_);
    if (!attributes.close) return tree_.AddLink(url, {});
    const char* const title = attributes.close + 1;
    const char* const titleEnd = FindEither(floor_, title, end, '<', '<');
    tree_.AddLink(url, {title, std::size_t((titleEnd ? titleEnd : end) - title)},
                  {attributes.dates, tags_});
  }

  NavigatorTree tree_;
  std::string tags_;             // of the current line
  const char* floor_ = nullptr;  // where the current line starts
};

}  // namespace

NavigatorTree::NavigatorTree(State& state)
    : state_(state), status_(state), current_(RootNode(state)) {}

void NavigatorTree::OpenFolder(std::string_view name, NodeDates dates) {
  AddWaitingLinks();  // folder keys are looked up among all keys
  const std::string key = MakeFolderKey(state_, name);
  if (current_) {
    const auto added = state_.tree.AddChild(*current_, key, name);
    if (added && (dates.added || dates.changed)) state_.tree.SetDates(*added, dates);
  }
  // The heading opens this key whether or not the add went through.
  current_ = state_.tree.Item(key);
}

// Links wait a few link lines before they are added: their places in the
// tree's index are fetched from memory meanwhile, instead of the read
// waiting for each. Each keeps its folder; nothing looks at the links of
// the tree in between, and they are added in file order. Address and title
// go straight to the tree's storage, so the wait costs no copy.
void NavigatorTree::AddLink(std::string_view url, std::string_view title,
                            const LinkDetails& details) {
  if (waiting_ == kLookAhead) AddOldestLink();
  WaitingLink& link = links_[(oldest_ + waiting_++) % kLookAhead];
  link.parent = current_;
  link.kept = state_.tree.Keep(url, title);
  link.dates = details.dates;
  // Tags are rare: most links leave the copy's buffer alone.
  if (details.tags.empty())
    link.tags.clear();
  else
    link.tags.assign(details.tags);
  status_.Read(link.kept.text);
}

// The title lies in the line just read, which goes with the next fill.
void NavigatorTree::RepeatLink(std::string_view title) { status_.ReadPassing(title); }

void NavigatorTree::ShowLastLink() { status_.ShowLast(); }

void NavigatorTree::Finish() {
  AddWaitingLinks();
  ShowLastLink();
}

void NavigatorTree::AddOldestLink() {
  const WaitingLink& link = links_[oldest_];
  if (link.parent) {
    const auto added = state_.tree.AddChild(*link.parent, link.kept);
    if (added && (link.dates.added || link.dates.changed)) state_.tree.SetDates(*added, link.dates);
    if (added && !link.tags.empty()) state_.tree.SetTags(*added, link.tags);
  }
  oldest_ = (oldest_ + 1) % kLookAhead;
  --waiting_;
}

void NavigatorTree::AddWaitingLinks() {
  while (waiting_ > 0) AddOldestLink();
}

void NavigatorTree::CloseFolder() {
  if (!current_) return;
  if (const auto parent = state_.tree.Parent(*current_)) current_ = parent;
}

namespace {

// Every node has a line of its own: the share of node lines among the first
// bytes of the file, over the file's size, tells closely how many nodes to
// make room for (their index is sized from it: an estimate of every line
// would double it).
std::size_t EstimateNodes(std::string_view start, std::size_t fileSize) {
  constexpr std::size_t kSample = 256 * 1024;
  if (start.size() > kSample) start = start.substr(0, kSample);
  // A line cut off by the sample's end still counts with the bytes it has
  // there: left out, a long line behind a short first one (an address of
  // megabytes) left a sample of a few bytes, and room for millions of nodes.
  LineSplitter lines(start);
  std::size_t nodes = 0;
  for (std::string_view line; lines.Next(line);)
    nodes += StartsWithNoCase(DropLeadingMarkup(line), "<dt");
  if (start.empty()) return 0;
  const double perByte = static_cast<double>(nodes + 1) / static_cast<double>(start.size());
  // A thirty-second more, for a file whose later folders hold more links.
  const auto estimate = static_cast<std::size_t>(perByte * static_cast<double>(fileSize));
  return estimate + estimate / 32 + 64;
}

std::size_t FileSize(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size)
                                                            : 0;
}

}  // namespace

void ReadNavigatorBookmarks(State& state) { ReadNavigatorFile(state, state.navigatorBookmarkPath); }

void ReadNavigatorFile(State& state, const std::string& path) {
  ShowOutcomeUnlessMissing(state, TryReadNavigatorFile(state, path));
}

Outcome TryReadNavigatorFile(State& state, const std::string& path) {
  return TryReadNavigatorFile(state, path, FileDescriptor(OpenRegularFile(path)));
}

Outcome TryReadNavigatorFile(State& state, const std::string& path, FileDescriptor opened) {
  ResetTree(state);
  const std::size_t size = FileSize(opened.get());
  LineReader file(std::move(opened));
  if (size > 0) state.tree.Reserve(EstimateNodes(file.Ahead(), size));
  NavigatorReader reader(state);
  for (std::string_view line; file.Next(line);) reader.Line(line);
  if (file.Failed()) {
    // Part of the file is no bookmark file: no tree, so that no conversion
    // drops the links that were not read.
    reader.ShowLastLink();
    state.tree.Clear();
    return EndFailedRead(state, CanNotOpen(path));
  }
  reader.Finish();
  FinishReading(state);
  if (!file.IsOpen()) return SourceNotThere(path);
  return Outcome::Done();
}

}  // namespace marlgate
