/*
 * Feeds arbitrary bytes to the readers, writers and template expansion of marlgate and returns the
 * first broken property as text, or an empty string when all of them held. AllChecks hands out the
 * checks by name, and each builds its own State objects. Checks that need files write them with
 * WriteRaw into a FreshFolder, which empties the folder an earlier call of that name used. Where a
 * bookmark tree was read, AfterReadProblems has to pass before the code that dereferences the
 * root. CheckRegistry also sets WINEPREFIX for the whole process.
 */
#include "fuzz/properties.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "marlgate.h"

namespace marlgate::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kTrailingBlanks = "\r\n\t ";
// With NUL as the separator, a piece can itself hold tabs, quotes and line breaks.
constexpr char kPieceSeparator = '\0';

// Screen and window sizes in twips for LoadSettings.
constexpr double kScreenWidth = 15360, kScreenHeight = 11520;
constexpr double kWindowWidth = 9600, kWindowHeight = 7200;

// One folder for the files the checks write, removed when the process ends.
class ScratchFolder {
 public:
  // A TMPDIR that is set but empty counts as unset. mkdtemp replaces the six X in the string's own
  // buffer, so pattern must be writable and holds the real name afterwards. path_ is filled only
  // on success.
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/marlgate-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchFolder() {
    // With an error code, a file that cannot be removed is ignored instead of raising a filesystem
    // exception out of a destructor.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  // Two copies would own the same folder, and the first one destroyed would delete it under the
  // other.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A fresh, empty folder below the scratch folder.
std::string FreshFolder(std::string_view name) {
  // Created at the first call and shared by all later ones; its destructor runs at normal process
  // exit.
  static ScratchFolder scratch;
  const fs::path folder = fs::path(scratch.path()) / name;
  std::error_code ec;
  // Removing before creating is what makes the folder empty when a check runs again under the same
  // name. Errors are not reported here; a folder that is missing afterwards makes the caller's
  // WriteRaw fail.
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  return folder.string();
}

// Creates the file or cuts an existing one to zero length first, so empty bytes leave an empty
// file.
bool WriteRaw(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    // write may take fewer bytes than offered, so the loop drops what was taken and offers the
    // rest. A result of 0 or below ends it as a failure.
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    ok = wrote > 0;
    if (ok) bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  // close stands first so that the descriptor is released even after a failed write. Its own error
  // counts as a failure too.
  return ::close(fd) == 0 && ok;
}

// An empty file gives an empty string, while a file that cannot be opened or read gives no value
// at all.
std::optional<std::string> ReadRaw(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char chunk[1 << 14];
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, std::size_t(got));
  ::close(fd);
  // The loop ends with 0 at the end of the file and with -1 on an error. After an error the bytes
  // read so far are thrown away.
  if (got < 0) return std::nullopt;
  return bytes;
}

// The input cut at separator bytes into exactly `count` pieces (missing
// pieces are empty; the last piece keeps any further separators).
std::vector<std::string_view> Pieces(std::string_view input, std::size_t count) {
  // With "|" for the separator and a count of 3, "a|b|c|d" gives "a", "b" and "c|d", and "a" gives
  // "a" and two empty pieces. The pieces are views into the input, which must outlive them.
  std::vector<std::string_view> pieces;
  while (pieces.size() + 1 < count) {
    const std::size_t cut = input.find(kPieceSeparator);
    if (cut == npos) break;
    pieces.push_back(input.substr(0, cut));
    input.remove_prefix(cut + 1);
  }
  pieces.push_back(input);
  // Pads with empty views, so callers can index every piece without a size test.
  pieces.resize(count);
  return pieces;
}

// Makes text fit for a one-line message: at most 80 bytes are shown, and "..." marks that more
// follow.
std::string Quoted(std::string_view text) {
  constexpr std::size_t kShown = 80;
  std::string out = "\"";
  for (char c : text.substr(0, kShown)) {
    // char may be signed; without the cast a byte such as 0xe9 could be negative and give a
    // negative index into kHex.
    const auto byte = static_cast<unsigned char>(c);
    // The quote and the backslash are written as hex as well, \x22 and \x5c, so they cannot be
    // mistaken for the closing quote or for an escape. A line feed becomes \x0a.
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\') {
      out += c;
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  if (text.size() > kShown) out += "...";
  return out + "\"";
}

// Builds the message for two texts the caller already found unequal. When one is the beginning of
// the other, the position is the length of the shorter one.
std::string Differs(std::string_view what, std::string_view got, std::string_view expected) {
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  // Both excerpts start up to 20 bytes before the difference to show some context: a difference at
  // byte 50 is shown from byte 30, one at byte 5 from byte 0. The start never exceeds either
  // length, so substr cannot throw.
  const std::size_t from = at > 20 ? at - 20 : 0;
  return std::string(what) + ": differs at byte " + std::to_string(at) + ", got " +
         Quoted(got.substr(from)) + ", expected " + Quoted(expected.substr(from));
}

// An empty needle is always found. CutsProblems relies on this to accept nodes without text.
bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != npos;
}

// A lone CR or LF ends a line as CR LF does.
bool EndsWithLineEnd(std::string_view text) {
  return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

// The tree as "depth key text" lines in pre-order, walked without recursion.
std::string FlatTree(const State& state) {
  std::string out;
  const auto root = RootNode(state);
  // A tree without a root gives an empty string.
  if (!root) return out;
  std::vector<std::pair<NodeId, std::size_t>> pending{{*root, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    out += std::to_string(depth) + ' ' + Quoted(state.tree.Key(node)) + ' ' +
           Quoted(state.tree.Text(node)) + '\n';
    // The children are collected first because the sibling chain is followed forwards with Next,
    // while the stack needs them last to first.
    std::vector<NodeId> children;
    for (auto child = state.tree.Child(node); child; child = state.tree.Next(*child))
      children.push_back(*child);
    // The stack hands back the last entry pushed, so pushing in reverse makes the first child,
    // with everything below it, come out before its siblings.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      pending.emplace_back(*it, depth + 1);
  }
  return out;
}

// A snapshot in sibling order. It follows Next until there is none, so it needs a chain that ends,
// which TreeProblems checks.
std::vector<NodeId> ChildrenOf(const State& state, NodeId node) {
  std::vector<NodeId> children;
  for (auto child = state.tree.Child(node); child; child = state.tree.Next(*child))
    children.push_back(*child);
  return children;
}

// The selector must list the root text and then, in tree order, the root's direct children that
// have children themselves. With folder A holding two links, B empty and C holding one, the
// entries are the root text, A and C. Folders further down get none.
std::string SelectorProblems(const State& state, NodeId root) {
  std::vector<std::string_view> expected{kRootText};
  for (NodeId child : ChildrenOf(state, root))
    if (state.tree.Children(child) > 0) expected.push_back(state.tree.Text(child));
  // Comparing the sizes first keeps the indexes below in range for both lists.
  if (state.selector.size() != expected.size())
    return "the selector has " + std::to_string(state.selector.size()) + " entries, expected " +
           std::to_string(expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (state.selector[i].text != expected[i])
      return "selector entry " + std::to_string(i) + " is " + Quoted(state.selector[i].text);
    if (!state.selector[i].ticked) return "selector entry " + std::to_string(i) + " not ticked";
  }
  return {};
}

// What every finished read leaves behind, besides the tree itself.
std::string AfterReadProblems(const State& state) {
  // This has to come first: SelectorProblems needs a root to dereference and a sibling chain that
  // ends, and both are established here.
  if (auto problems = TreeProblems(state); !problems.empty()) return problems;
  if (state.busy) return "the busy state did not end";
  if (state.status != kStatusReadingComplete) return "status is " + Quoted(state.status);
  return SelectorProblems(state, *RootNode(state));
}

// Every link key and every node text is a cut of the input.
std::string CutsProblems(const State& state, std::string_view input) {
  // The root is dereferenced without a test, so call this only after AfterReadProblems has passed.
  // The root itself is left out, since its key and text are constants that need not occur in the
  // input.
  const auto root = RootNode(state);
  std::vector<NodeId> pending = ChildrenOf(state, *root);
  while (!pending.empty()) {
    const NodeId node = pending.back();
    pending.pop_back();
    const std::string_view key = state.tree.Key(node);
    // Folder keys are exempt because they need not come from the input, as MakeFolderKey shows.
    // The text of a folder is still checked below.
    if (!IsFolderKey(key) && !Contains(input, key))
      return "link key " + Quoted(key) + " is not in the input";
    if (!Contains(input, state.tree.Text(node)))
      return "node text " + Quoted(state.tree.Text(node)) + " is not in the input";
    for (NodeId child : ChildrenOf(state, node)) pending.push_back(child);
  }
  return {};
}

// Replaces every CR LF by a lone LF.
std::string LfOnly(std::string_view text) {
  // Only a CR directly before a LF is dropped, so "a\r\nb\rc" becomes "a\nb\rc" and the lone CR
  // stays.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// The reader takes its path from the State, so the path must be set before the call. The State
// belongs to the caller, who goes on to check it after the flat text has been taken.
std::string ReadNavigatorFile(const std::string& path, State& state) {
  state.navigatorBookmarkPath = path;
  ReadNavigatorBookmarks(state);
  return FlatTree(state);
}

// A name a file can have: no "/" and no NUL, short enough for any file system.
std::string FileNameFrom(std::string_view input) {
  // The limit leaves room for the ".URL" that CheckShortcut appends, which makes 104 bytes at
  // most.
  constexpr std::size_t kLongest = 100;
  std::string name;
  for (char c : input.substr(0, input.find('\n'))) {
    // Tests the length of the name and not the position in the input, so skipped characters use up
    // none of the limit.
    if (name.size() == kLongest) break;
    if (c != '/' && c != '\0') name += c;
  }
  return name;
}

// TrimBlanks serves only to detect a name made of blanks. A name with other characters is expected
// back untrimmed, so " a " stays " a ".
std::string ExpectedTitle(std::string_view baseName) {
  return TrimBlanks(baseName).empty() ? std::string(kUntitledWebSite) : std::string(baseName);
}

std::size_t CountOf(std::string_view text, char c) {
  std::size_t n = 0;
  for (char each : text) n += each == c;
  return n;
}

// Positions where the template can be cut so that its front holds an even
// number of "$": at the text's ends and right behind each closed variable.
std::vector<std::size_t> EvenCuts(std::string_view tmpl) {
  // Bounds the work on templates with many variables. The loop stops at 8 cuts, and the end of the
  // text may add a ninth.
  constexpr std::size_t kMostCuts = 8;
  std::vector<std::size_t> cuts{0};
  std::size_t dollars = 0;
  // For "a$t$b" the second "$" at index 3 adds cut 4, and the even total adds the end, 5, giving
  // 0, 4 and 5. A cut between the two "$" would split the variable into two lone "$".
  for (std::size_t i = 0; i < tmpl.size() && cuts.size() < kMostCuts; ++i)
    if (tmpl[i] == '$' && ++dollars % 2 == 0) cuts.push_back(i + 1);
  // With an odd number of "$" the end is no even cut. A template that ends with a closed variable
  // lists its end twice, which only repeats a comparison.
  if (CountOf(tmpl, '$') % 2 == 0) cuts.push_back(tmpl.size());
  return cuts;
}

// Tests rules that hold for any template, without knowing the value of a variable: text without
// "$" is unchanged, appending equals expanding, and expanding in parts equals expanding the whole.
std::string ExpandProblems(const State& state, std::string_view tmpl, std::optional<NodeId> node) {
  const std::string whole = ExpandTemplate(state, tmpl, node);
  if (tmpl.find('$') == npos && whole != tmpl) return Differs("template without $", whole, tmpl);

  // The text already in the buffer shows that AppendExpansion adds to it and does not replace it.
  std::string appended = "prefix";
  AppendExpansion(state, appended, tmpl, node);
  if (appended != "prefix" + whole) return Differs("AppendExpansion", appended, "prefix" + whole);

  // No state may carry over from one variable to the next, so the expansions of front and rest
  // must join up to the whole.
  for (std::size_t cut : EvenCuts(tmpl)) {
    const std::string joined = ExpandTemplate(state, tmpl.substr(0, cut), node) +
                               ExpandTemplate(state, tmpl.substr(cut), node);
    if (joined != whole) return Differs("expansion cut at " + std::to_string(cut), joined, whole);
  }
  const std::size_t lastDollar = tmpl.rfind('$');
  // An odd count means that the last "$" has no partner, so it and everything behind it must come
  // out unchanged: "a$t$b$c" is the expansion of "a$t$b" followed by "$c". An odd count also
  // guarantees that lastDollar is a real position.
  if (CountOf(tmpl, '$') % 2 == 1) {
    const std::string expected = ExpandTemplate(state, tmpl.substr(0, lastDollar), node) +
                                 std::string(tmpl.substr(lastDollar));
    if (whole != expected) return Differs("a lone $ and the text behind it", whole, expected);
  }
  return {};
}

// Compares variables with values taken straight from the tree and the comment table. The node must
// be a direct child of the root, as in CheckExpand, since "$Level$" is expected to give the root
// text.
std::string ValueProblems(const State& state, NodeId node) {
  const BookmarkTree& tree = state.tree;
  const auto comment = state.comments.Lookup(tree.Key(node));
  // The note markers surround the comment even when none is stored; kNoComment then stands between
  // them.
  const std::string commentSlot = std::string(kCommentFrom) +
                                  std::string(comment ? *comment : kNoComment) +
                                  std::string(kCommentEnd);
  // "$URL$" and "$url$" both expect the key, so the case of a name must not matter. The last row
  // sets three variables side by side, where a "$" produced by "$dollar$" must not be taken for
  // the start of another variable.
  const std::pair<std::string_view, std::string> values[] = {
      {"$title$", std::string(tree.Text(node))},
      {"$URL$", std::string(tree.Key(node))},
      {"$Level$", std::string(kRootText)},
      {"$comment$", commentSlot},
      {"$title$$dollar$$url$", std::string(tree.Text(node)).append("$").append(tree.Key(node))},
  };
  for (const auto& [tmpl, expected] : values) {
    const std::string got = ExpandTemplate(state, tmpl, node);
    if (got != expected) return Differs(tmpl, got, expected);
  }
  return {};
}

// A link of the round trip: an address and the comment typed at it.
struct CommentedLink {
  std::string url, comment;
};

// Links whose address and comment survive the page layout: the address has
// no double quote and cannot end the anchor or a piece early, the comment
// holds neither the end marker nor the link marker, no address twice.
std::vector<CommentedLink> CommentedLinks(std::string_view input) {
  constexpr std::size_t kMostLinks = 64;
  std::vector<CommentedLink> links;
  // Holds addresses in lower case, so two that differ only in case count as the same one.
  std::unordered_set<std::string> seen;
  LineSplitter lines(input);
  std::string_view line;
  while (links.size() < kMostLinks && lines.Next(line)) {
    const std::size_t tab = line.find('\t');
    std::string url = "http://";
    for (char c : line.substr(0, tab))
      if (c != '"') url += c;
    // A line without a tab gets a fixed comment, whereas a tab with nothing behind it gives an
    // empty comment.
    std::string comment(tab == npos ? std::string_view("Comment Area") : line.substr(tab + 1));
    for (char& c : comment)
      if (c == '\x01') c = '\n';  // comments may span lines
    // The insertion comes last in the condition, so a line rejected for its content does not
    // reserve its address, and a later line with the same address can still be used.
    if (FindNoCase(url, "</A>") != npos || Contains(url, kLinkMarker) ||
        Contains(comment, kCommentEnd) || Contains(comment, kLinkMarker) ||
        !seen.insert(ToLowerAscii(url)).second)
      continue;
    links.push_back({std::move(url), std::move(comment)});
  }
  return links;
}

// Converts a tree with comments to a page, then loads the comments back from that page's text.
// Every comment must return byte for byte under its address.
std::string CommentRoundTripProblems(std::string_view input) {
  const auto links = CommentedLinks(input);
  State page;
  SeedDefinitions(page);
  ResetTree(page);
  const std::string folderKey = MakeFolderKey(page, "Folder");
  (void)page.tree.Add(kRootKey, folderKey, "Folder");
  // Even positions go below the root and odd ones into the folder, so that links on both levels
  // are converted. Of five links, 0, 2 and 4 lie at the root and 1 and 3 in the folder.
  for (std::size_t i = 0; i < links.size(); ++i) {
    const std::string_view parent = i % 2 ? std::string_view(folderKey) : kRootKey;
    (void)page.tree.Add(parent, links[i].url, "title");
    // The comment is stored under the address, the same string that is the link's key in the tree.
    // CommentedLinks lets no address through twice, so no comment here meets an earlier one.
    page.comments.AddIfAbsent(links[i].url, links[i].comment);
  }
  FinishReading(page);
  ConvertTree(page);

  // A State of its own, so a comment found in it can only have come from the page text.
  State reread;
  LoadCommentsFromText(reread, page.output);
  for (const auto& link : links) {
    const auto found = reread.comments.Find(link.url);
    // An empty comment must be found as well; only a missing entry is reported here.
    if (!found) return "the comment of " + Quoted(link.url) + " was not read back";
    if (*found != link.comment) return Differs("comment of " + link.url, *found, link.comment);
  }
  return {};
}

// The address has to begin with the scheme in lower case. This is stricter than CheckHarvest,
// which accepts the scheme anywhere in the address.
bool IsWebAddress(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

// The urls must be addresses for which the table has a comment, as CheckComments collects them;
// one without an entry is reported as a problem.
std::string CommentsTableProblems(const State& state, std::string_view input,
                                  const std::vector<std::string>& urls) {
  for (const auto& url : urls) {
    if (!IsWebAddress(url)) return "comment stored for " + Quoted(url);
    if (Contains(url, "\"")) return "comment address holds a double quote: " + Quoted(url);
    const auto comment = state.comments.Find(url);
    if (!comment || !Contains(input, *comment))
      return "the comment of " + Quoted(url) + " is not a cut of the page";
  }
  return {};
}

// The addresses in the page that LoadComments may have stored.
std::vector<std::string> CandidateUrls(std::string_view page) {
  // A candidate runs from its scheme to the next double quote, or to the end of the page when no
  // quote follows.
  std::vector<std::string> urls;
  for (std::string_view scheme : {"http://", "https://"}) {
    for (std::size_t at = page.find(scheme); at != npos; at = page.find(scheme, at + 1)) {
      const std::size_t quote = page.find('"', at);
      urls.emplace_back(page.substr(at, quote == npos ? npos : quote - at));
    }
  }
  return urls;
}

// Accepts one of two outcomes. A page without both markers must stay as it was and raise exactly
// one error, kMsgNoLinkage. Any other page must consist of its old front, the start marker, a line
// end, the new area and its old text from the END marker on.
std::string PageProblems(std::string_view page, std::string_view area, const std::string& path,
                         std::string_view written, const std::vector<std::string>& errors,
                         const State& state) {
  const std::size_t start = FindNoCase(page, kLinkAreaStart);
  // The search for the END marker begins behind the start marker, so one that stands earlier does
  // not count. A missing start leaves end at npos too, and the test below covers both cases.
  const std::size_t end =
      start == npos ? npos : FindNoCase(page, kLinkAreaEnd, start + kLinkAreaStart.size());
  if (end == npos) {
    if (written != page) return Differs("a page without linkage was changed", written, page);
    if (errors != std::vector<std::string>{std::string(kMsgNoLinkage)})
      return "a page without linkage was not refused with its message";
    return {};
  }
  if (!errors.empty()) return "error " + Quoted(errors.front()) + " for " + path;
  if (state.status != kStatusHtmlFileComplete) return "status is " + Quoted(state.status);
  if (state.output != area) return "the output buffer changed";
  // Once this has passed, written is at least start bytes long, so the substr calls at start
  // further down cannot throw.
  if (written.substr(0, start) != page.substr(0, start))
    return Differs("the text before the link area", written.substr(0, start),
                   page.substr(0, start));
  // The tail begins with the END marker itself, so its spelling in the page must survive.
  std::string tail(page.substr(end));
  if (!EndsWithLineEnd(tail)) tail += kLineEnd;
  // The size test comes first because the subtraction would wrap around for a written text shorter
  // than the tail.
  if (written.size() < tail.size() || written.substr(written.size() - tail.size()) != tail)
    return Differs("the text from the END marker on", written, tail);
  // The start marker is expected in the spelling of kLinkAreaStart, even if the page had it in
  // another case, since the search above ignores case.
  const std::string middle =
      std::string(kLinkAreaStart) + std::string(kLineEnd) + std::string(area);
  // The three lengths must add up exactly, which rules out leftovers of the old area between the
  // new one and the tail.
  if (written.size() != start + middle.size() + tail.size() ||
      written.substr(start, middle.size()) != middle)
    return Differs("the link area", written.substr(start), middle);
  return {};
}

// What one WriteLinkArea call left in the file, and the error texts it showed, in order.
struct LinkAreaRun {
  std::string written;
  std::vector<std::string> errors;
};

LinkAreaRun RunWriteLinkArea(State& state, const std::string& path) {
  LinkAreaRun run;
  state.ui.errorBox = [&run](std::string_view text) { run.errors.emplace_back(text); };
  WriteLinkArea(state, path, false);
  // The callback refers to the local run, so it has to go before the function returns; left in the
  // State, it would point at a dead object.
  state.ui.errorBox = nullptr;
  // A file that cannot be read gives the text "<missing>", which then shows up in the message of
  // the failed comparison.
  run.written = ReadRaw(path).value_or("<missing>");
  return run;
}

// Starts from a new State so that the result depends only on the file in the folder and the seeded
// definitions. CheckSettings passes the same four sizes, without which the two texts need not be
// comparable.
std::string LoadedSettingsText(const std::string& folder) {
  State state;
  state.programFolder = folder;
  SeedDefinitions(state);
  LoadSettings(state, kScreenWidth, kScreenHeight, kWindowWidth, kWindowHeight);
  return SettingsText(state);
}

// The code points of the UTF-8 text; invalid bytes and surrogates are left
// out.
std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t at = 0; at < text.size();) {
    // The loop advances by this length, so it has to be at least 1 and must not reach beyond the
    // end of the text.
    const std::size_t length = CharLengthAt(text, at);
    const auto lead = static_cast<unsigned char>(text[at]);
    // The shifted mask strips the length bits of the lead byte: 0x1f for two bytes, 0x0f for
    // three, 0x07 for four. The bytes c3 a9 give 3, then 3 * 64 + 0x29 = 0xe9.
    char32_t point = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (text[at + i] & 0x3f);
    at += length;
    // A single byte of 0x80 or above is no character of its own in UTF-8, so it is dropped.
    if (length == 1 && lead >= 0x80) continue;
    // A surrogate on its own would look like half of a pair once written as a UTF-16 unit.
    if (point >= 0xd800 && point <= 0xdfff) continue;
    points.push_back(point);
  }
  return points;
}

// Writes the low 16 bits with the highest digit first and always four digits, so 0xe9 becomes
// \x00e9.
std::string HexUnit(unsigned unit) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\\x";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 15];
  return out;
}

// A value as Wine writes it inside double quotes: "\" and the quote
// escaped, control and non-ASCII characters as "\x" and four hex digits of
// each UTF-16 unit.
std::string RegistryQuoted(const std::vector<char32_t>& points) {
  std::string out = "\"";
  for (char32_t point : points) {
    if (point == '\\' || point == '"') {
      out += '\\';
      out += char(point);
    } else if (point >= 0x20 && point < 0x7f) {
      out += char(point);
    } else if (point < 0x10000) {
      out += HexUnit(point);
    } else {
      // Above 0xffff a character takes two units, each carrying ten bits. For 0x1f600 the
      // remainder is 0xf600, whose upper part 0x3d gives d83d and whose lower part 0x200 gives
      // de00.
      out += HexUnit(0xd800 + ((point - 0x10000) >> 10));
      out += HexUnit(0xdc00 + ((point - 0x10000) & 0x3ff));
    }
  }
  return out + "\"";
}

std::string RegistryQuoted(std::string_view text) {
  // Takes each char as one code point, which is right only for ASCII. The one caller passes a name
  // that Printable has already filtered.
  std::vector<char32_t> points(text.begin(), text.end());
  return RegistryQuoted(points);
}

// Printable ASCII of the input; key names also lose the characters that
// delimit a key in the file.
std::string Printable(std::string_view text, bool keyName) {
  std::string out;
  for (char c : text) {
    // Drops bytes of 0x80 and above whether char is signed or not: they are either below 0x20 as
    // negative numbers or above 0x7e.
    if (c < 0x20 || c > 0x7e) continue;
    if (keyName && (c == '\\' || c == '[' || c == ']' || c == '"')) continue;
    out += c;
  }
  return out;
}

// Writes a registry file with one known value and reads that value back. WINEPREFIX must already
// name the prefix, which CheckRegistry sees to.
std::string RegistryRoundTripProblems(std::string_view input, const std::string& prefix) {
  const auto pieces = Pieces(input, 3);
  // The fixed beginning keeps the key name from being empty when the first piece has no usable
  // characters.
  const std::string keyName = "Marlgate " + Printable(pieces[0], true);
  const std::string valueName = Printable(pieces[1], false);
  // Any character but NUL, which ends a string value.
  std::vector<char32_t> points = CodePoints(pieces[2]);
  std::erase(points, U'\0');
  // The expected value is rebuilt from the remaining code points, so bytes that were left out of
  // the file are not expected back.
  std::string value;
  for (char32_t point : points) AppendUtf8(value, point);
  const std::string keyPath = "Software\\Fuzz\\" + keyName;
  // The section name in the file doubles each backslash, while keyPath, which goes to
  // ReadRegistryString, has single ones. An unnamed value is written as "@" without quotes.
  const std::string file =
      "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21\n\n"
      "[Software\\\\Fuzz\\\\" +
      keyName + "] 1700000000\n#time=1d9a1b2c3d4e5f6\n" +
      (valueName.empty() ? std::string("@") : RegistryQuoted(valueName)) + "=" +
      RegistryQuoted(points) + "\n";
  // Replaces the user.reg that CheckRegistry filled with the raw input; system.reg keeps that
  // input.
  if (!WriteRaw(prefix + "/user.reg", file)) return "cannot write the registry file";
  const std::string upperKey = ToUpperAscii(keyPath);
  if (valueName.empty()) return {};  // the unnamed value has no name to ask for
  // Asks with the key as written and in upper case, each time with the value name in lower case,
  // so the lookup has to ignore case in both.
  for (const std::string& path : {keyPath, upperKey}) {
    const std::string got = ReadRegistryString(RootKey::CurrentUser, path, ToLowerAscii(valueName));
    if (got != value) return Differs("value " + valueName + " of " + path, got, value);
  }
  return {};
}

}  // namespace

// Checks the root first and then visits everything below it. Later code may dereference RootNode
// and follow sibling chains to their end only because this has passed.
std::string TreeProblems(const State& state) {
  const BookmarkTree& tree = state.tree;
  const auto root = RootNode(state);
  if (!root) return "no root node";
  if (tree.Key(*root) != kRootKey || tree.Text(*root) != kRootText)
    return "the root is " + Quoted(tree.Key(*root)) + " " + Quoted(tree.Text(*root));
  if (tree.Parent(*root)) return "the root has a parent";

  std::unordered_set<NodeId> seen;
  std::unordered_set<std::string_view> keys;
  std::vector<NodeId> pending{*root};
  while (!pending.empty()) {
    const NodeId node = pending.back();
    pending.pop_back();
    // Catches cycles and shared nodes. Without it a cycle would keep the stack filled for ever.
    if (!seen.insert(node).second) return "a node is reached twice";
    const std::string_view key = tree.Key(node);
    if (key.empty()) return "a node has an empty key";
    if (!keys.insert(key).second) return "the key " + Quoted(key) + " is held twice";
    // Looking up a key must lead back to the very node that holds it, so the key index and the
    // links between nodes have to agree.
    if (tree.Item(key) != node) return "Item does not find the node of " + Quoted(key);
    std::size_t children = 0;
    for (auto child = tree.Child(node); child; child = tree.Next(*child)) {
      if (tree.Parent(*child) != node) return "a child of " + Quoted(key) + " names another parent";
      // Guards against siblings linked in a ring: no node can have more children than there are
      // nodes in the whole tree.
      if (++children > tree.Count()) return "the children of " + Quoted(key) + " never end";
      pending.push_back(*child);
    }
    // The stored child count is compared with the children actually walked, because other checks
    // use Children without counting.
    if (children != tree.Children(node))
      return Quoted(key) + " counts " + std::to_string(tree.Children(node)) + " children, has " +
             std::to_string(children);
    if (children > 0 && !IsFolderKey(key)) return "the link " + Quoted(key) + " has children";
  }
  // What remains are nodes the tree counts but that cannot be reached from the root, such as 2
  // when 9 are counted and 7 were seen.
  if (seen.size() != tree.Count())
    return std::to_string(tree.Count() - seen.size()) + " nodes are not below the root";
  return {};
}

std::string CheckNavigatorRead(std::string_view input) {
  const std::string folder = FreshFolder("navigator");
  const std::string path = folder + "/bookmark.htm";
  if (!WriteRaw(path, input)) return "cannot write the bookmark file";
  State state;
  const std::string tree = ReadNavigatorFile(path, state);
  if (auto problems = AfterReadProblems(state); !problems.empty()) return problems;
  if (auto problems = CutsProblems(state, input); !problems.empty()) return problems;

  // A lone LF ends a line as CR LF does.
  if (!WriteRaw(path, LfOnly(input))) return "cannot write the bookmark file";
  // Read from the same path into a new State, so that nothing but the line ends differs between
  // the two runs.
  State lfState;
  const std::string lfTree = ReadNavigatorFile(path, lfState);
  if (lfTree != tree) return Differs("the same file with LF line ends", lfTree, tree);
  return {};
}

std::string CheckShortcut(std::string_view input) {
  const std::string url = ShortcutUrl(input);
  if (!url.empty() && kTrailingBlanks.find(url.back()) != npos)
    return "the address keeps a trailing blank: " + Quoted(url);
  // The address must be an unchanged cut of the file; an empty one, meaning none was found,
  // passes.
  if (!Contains(input, url)) return "the address " + Quoted(url) + " is not in the file";

  const std::string baseName = FileNameFrom(input);
  const std::string fileName = baseName + ".URL";
  // Needs only the name, so the title is checked even when the file cannot be created further
  // down.
  const std::string title = ShortcutTitle(fileName);
  if (title != ExpectedTitle(baseName)) return Differs("title", title, ExpectedTitle(baseName));

  const std::string folder = FreshFolder("favorites");
  if (!WriteRaw(folder + "/" + fileName, input)) return {};  // a name this file system refuses
  State state;
  state.favoritesPath = folder;
  ReadFavorites(state);
  if (auto problems = AfterReadProblems(state); !problems.empty()) return problems;
  const auto root = RootNode(state);
  const auto children = ChildrenOf(state, *root);
  // No link is expected without an address, nor for one equal to kRootKey, a key the root node
  // already holds.
  const std::size_t expected = url.empty() || url == kRootKey ? 0 : 1;
  if (children.size() != expected)
    return "the folder gave " + std::to_string(children.size()) + " links for address " +
           Quoted(url);
  if (expected == 1 &&
      (state.tree.Key(children[0]) != url || state.tree.Text(children[0]) != title))
    return "the link is " + Quoted(state.tree.Key(children[0])) + " " +
           Quoted(state.tree.Text(children[0]));
  return {};
}

std::string CheckHarvest(std::string_view input) {
  State state;
  ResetTree(state);
  HarvestLinks(state, input);
  // Has to run before AfterReadProblems, which expects the status of a completed read and a filled
  // selector.
  FinishReading(state);
  if (auto problems = AfterReadProblems(state); !problems.empty()) return problems;
  if (auto problems = CutsProblems(state, input); !problems.empty()) return problems;
  const NodeId root = *RootNode(state);
  // A harvested tree is flat: the root and its direct children must be all the nodes there are.
  // Three links make a count of 4, and a node any deeper would raise the count but not the root's
  // children.
  if (state.tree.Count() != 1 + state.tree.Children(root)) return "a harvested page gave folders";
  for (NodeId link : ChildrenOf(state, root)) {
    const std::string_view url = state.tree.Key(link);
    if (!Contains(url, "http://") && !Contains(url, "https://"))
      return "the address " + Quoted(url) + " is not a web address";
  }

  const std::string path = FreshFolder("harvester") + "/page.html";
  if (!WriteRaw(path, input)) return "cannot write the page";
  // Reading the page from its file must give the tree that harvesting the same bytes from memory
  // gave.
  State fromFile;
  ReadAnyHtmlFile(fromFile, path);
  if (FlatTree(fromFile) != FlatTree(state))
    return Differs("the page read from its file", FlatTree(fromFile), FlatTree(state));
  return {};
}

std::string CheckExpand(std::string_view input) {
  const auto pieces = Pieces(input, 4);
  const std::string_view tmpl = pieces[0], text = pieces[2], comment = pieces[3];
  // An empty key, or that of the root, would break the rules of the tree, so "k" takes its place.
  // Any other key is new in a tree that holds just the root, which is why a refusal by Add counts
  // as a problem.
  const std::string key = pieces[1].empty() || pieces[1] == kRootKey ? "k" : std::string(pieces[1]);
  constexpr int kDeepest = 12;
  State state;
  ResetTree(state);
  // The length of the input picks the depth, 0 to 11, and below also whether a comment is stored.
  // An input of 25 bytes runs with depth 1 and a comment, one of 24 bytes with depth 0 and none.
  state.depth = static_cast<int>(input.size() % kDeepest);
  const auto node = state.tree.Add(kRootKey, key, text);
  if (!node) return "the tree refused a fresh key " + Quoted(key);
  if (input.size() % 2) state.comments.AddIfAbsent(key, comment);

  // Every template is expanded twice, first without a node and then with the one just added.
  for (std::optional<NodeId> each : {std::optional<NodeId>{}, node}) {
    if (auto problems = ExpandProblems(state, tmpl, each); !problems.empty()) return problems;
  }
  return ValueProblems(state, *node);
}

std::string CheckComments(std::string_view input) {
  const std::string path = FreshFolder("comments") + "/page.html";
  if (!WriteRaw(path, input)) return "cannot write the page";
  State fromFile;
  LoadComments(fromFile, path);
  if (fromFile.status != kStatusLoadingCommentComplete)
    return "status is " + Quoted(fromFile.status);
  State fromText;
  LoadCommentsFromText(fromText, input);
  // Comparing the sizes also notices entries whose address is not among the candidates below.
  if (fromText.comments.Size() != fromFile.comments.Size())
    return "the file and its text gave different comments";
  // The addresses are gathered from the page and looked up one by one. A candidate that neither
  // table knows is no problem, since many are not links with a comment.
  const auto urls = CandidateUrls(input);
  std::vector<std::string> stored;
  for (const auto& url : urls) {
    // Two empty results count as equal, so this fails when only one table has the address or when
    // the comments differ.
    const auto a = fromFile.comments.Find(url), b = fromText.comments.Find(url);
    if (a != b) return "the file and its text disagree on " + Quoted(url);
    if (a) stored.push_back(url);
  }
  // Looking at one table is enough, as both were just found to agree on each candidate.
  if (auto problems = CommentsTableProblems(fromFile, input, stored); !problems.empty())
    return problems;
  return CommentRoundTripProblems(input);
}

std::string CheckLinkArea(std::string_view input) {
  // Everything before the first NUL is the page and the rest is the new area. Without a NUL the
  // whole input is the page and a fixed link is used.
  const std::size_t cut = input.find(kPieceSeparator);
  const std::string_view page = input.substr(0, cut);
  const std::string area(cut == npos ? std::string_view("<LI>link</LI>\r\n")
                                     : input.substr(cut + 1));
  const std::string path = FreshFolder("link-area") + "/page.html";
  if (!WriteRaw(path, page)) return "cannot write the page";

  State state;
  // WriteLinkArea takes the text of the area from state.output, and PageProblems later checks that
  // it is still the same.
  state.output = area;
  const LinkAreaRun first = RunWriteLinkArea(state, path);
  if (auto problems = PageProblems(page, area, path, first.written, first.errors, state);
      !problems.empty())
    return problems;

  // Regenerating with the same links gives the same file, unless the links
  // themselves hold an END marker (the next regeneration ends the area there).
  if (!first.errors.empty() || FindNoCase(area, kLinkAreaEnd) != npos) return {};
  // Runs on the file the first call wrote, with the same State and so the same area.
  const LinkAreaRun second = RunWriteLinkArea(state, path);
  if (second.written != first.written)
    return Differs("the page regenerated a second time", second.written, first.written);
  return {};
}

std::string CheckSettings(std::string_view input) {
  const std::string folder = FreshFolder("settings");
  if (!WriteRaw(JoinPath(folder, kSettingsFileName), input)) return "cannot write the settings";
  State state;
  state.programFolder = folder;
  SeedDefinitions(state);
  LoadSettings(state, kScreenWidth, kScreenHeight, kWindowWidth, kWindowHeight);
  // The input may be no proper settings file, so it is not compared with anything. The text after
  // loading it must match the saved file and be reproduced by another load.
  const std::string saved = SettingsText(state);
  if (!WriteSettingsFile(state)) return "the settings file could not be written";
  const auto onDisk = ReadRaw(SettingsFilePath(state));
  if (!onDisk || *onDisk != saved) return Differs("the file on disk", onDisk.value_or(""), saved);
  const std::string again = LoadedSettingsText(folder);
  if (again != saved) return Differs("save, load, save", again, saved);
  return {};
}

std::string CheckRegistry(std::string_view input) {
  const std::string prefix = FreshFolder("wine");
  // Both files get the same bytes, so user and system settings are each read from arbitrary input.
  if (!WriteRaw(prefix + "/user.reg", input) || !WriteRaw(prefix + "/system.reg", input))
    return "cannot write the registry files";
  ::setenv("WINEPREFIX", prefix.c_str(), 1);
  State state;
  const auto sources = DetectSources(state);
  for (const auto& source : sources)
    if (source != kSourceNavigator && source != kSourceCommunicator && source != kSourceExplorer &&
        source != kSourceAnyHtml)
      return "unknown source " + Quoted(source);
  // An empty list is accepted; otherwise kSourceAnyHtml has to be the last entry.
  if (!sources.empty() && sources.back() != kSourceAnyHtml) return "any HTML File is not last";
  // Comes last because it overwrites user.reg, which DetectSources should see with the raw input.
  return RegistryRoundTripProblems(input, prefix);
}

const std::vector<NamedCheck>& AllChecks() {
  // Built at the first call, which avoids any dependence on the order in which global objects are
  // set up. The returned reference stays valid until the statics are destroyed at exit.
  static const std::vector<NamedCheck> checks{
      {"navigator", CheckNavigatorRead}, {"shortcut", CheckShortcut}, {"harvester", CheckHarvest},
      {"expand", CheckExpand},           {"comments", CheckComments}, {"link_area", CheckLinkArea},
      {"settings", CheckSettings},       {"registry", CheckRegistry},
  };
  return checks;
}

}  // namespace marlgate::fuzz
