// Chromium keeps a profile's bookmarks in one JSON file, which it replaces
// whole through a temporary file and a rename: a file opened while the
// browser runs is one complete version of it, and reading never changes it.
//
// The tree is built as the browser's own export reads through the Navigator
// reader, so a comment typed at a link keeps its key whichever way the same
// bookmarks were read: the export writes titles and folder names through
// HTML escaping, addresses raw except for '"', and puts the children of
// "Other bookmarks" and "Mobile bookmarks" straight under the root.
#include "sources/chromium.h"

#include <sys/stat.h>

#include <simdjson.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/constants.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/selector.h"
#include "core/text.h"
#include "sources/navigator.h"

namespace marlgate {

namespace {

// The bookmark bar's name when the file has none; Chromium writes the name
// of its interface language.
constexpr std::string_view kBookmarkBarName = "Bookmarks bar";
constexpr std::size_t kBytesPerNode = 256;

// Text as the export writes it between tags.
void AppendEscapedText(std::string& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string_view reference;
    switch (text[at]) {
      case '&':
        reference = "&amp;";
        break;
      case '<':
        reference = "&lt;";
        break;
      case '>':
        reference = "&gt;";
        break;
      case '"':
        reference = "&quot;";
        break;
      case '\'':
        reference = "&#39;";
        break;
      default:
        continue;
    }
    out.append(text.substr(from, at - from)).append(reference);
    from = at + 1;
  }
  out.append(text.substr(from));  // most titles in one piece
}

// An address as the export writes it in its HREF attribute.
void AppendEscapedAddress(std::string& out, std::string_view url) {
  for (std::size_t from = 0;;) {
    const std::size_t at = url.find('"', from);
    out.append(url.substr(from, at - from));
    if (at == npos) return;
    out += "&quot;";
    from = at + 1;
  }
}

// Feeds the tree what the export would hold, node by node in file order.
class BookmarksWalk {
 public:
  explicit BookmarksWalk(State& state) : tree_(state) {}

  // The children of a folder, into the folder the tree is in.
  void Contents(simdjson::dom::element folder) {
    simdjson::dom::array children;
    if (folder["children"].get(children)) return;
    for (simdjson::dom::element child : children) Node(child);
  }

  // The bookmark bar: a folder of its own, as in the export.
  void BookmarkBar(simdjson::dom::element bar) {
    std::string_view name;
    if (bar["name"].get(name) || name.empty()) name = kBookmarkBarName;
    OpenFolder(name);
    Contents(bar);
    tree_.CloseFolder();
  }

  void Finish() { tree_.Finish(); }

 private:
  // The fields of one node, taken in one pass: Chromium writes a dozen of
  // them, sorted by name, so looking each up would scan them again.
  void Node(simdjson::dom::element element) {
    simdjson::dom::object node;
    if (element.get(node)) return;
    std::string_view type, name, url;
    simdjson::dom::array children;
    bool hasChildren = false;
    for (const auto field : node) {
      const std::string_view key = field.key;
      if (key == "type") {
        if (field.value.get(type)) return;
      } else if (key == "name") {
        if (field.value.get(name)) name = {};
      } else if (key == "url") {
        if (field.value.get(url)) url = {};
      } else if (key == "children") {
        hasChildren = !field.value.get(children);
      }
    }
    if (type == "url") {
      key_.clear();
      AppendEscapedAddress(key_, url);
      text_.clear();
      AppendEscapedText(text_, name);
      tree_.AddLink(key_, text_);
    } else if (type == "folder") {
      OpenFolder(name);
      if (hasChildren)
        for (simdjson::dom::element child : children) Node(child);
      tree_.CloseFolder();
    }
  }

  void OpenFolder(std::string_view name) {
    text_.clear();
    AppendEscapedText(text_, name);
    tree_.OpenFolder(text_);
  }

  NavigatorTree tree_;
  std::string key_, text_;  // reused for every node; the tree keeps its own copies
};

// True when the text ends inside a string, an object or an array: the end
// of the file is missing, whatever the parser made of what it saw.
bool EndsUnfinished(std::string_view text) {
  std::size_t open = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++open;
    } else if ((c == '}' || c == ']') && open > 0) {
      --open;
    }
  }
  return inString || open > 0;
}

// What went wrong, in the words of the error box.
std::string_view Describe(simdjson::error_code error, std::string_view text) {
  switch (error) {
    case simdjson::EMPTY:
      return kMsgBookmarksEmpty;
    case simdjson::UTF8_ERROR:
      return kMsgBookmarksNotUtf8;
    case simdjson::DEPTH_ERROR:
      return kMsgBookmarksTooDeep;
    case simdjson::CAPACITY:
    case simdjson::MEMALLOC:
      return kMsgBookmarksTooLarge;
    default:
      return EndsUnfinished(text) ? kMsgBookmarksCutOff : kMsgBookmarksNotJson;
  }
}

// A file's bytes with the parser's padding behind them, left unset.
struct PaddedText {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0, room = 0;  // room: bytes that may be read in, padding not counted

  void Grow(std::size_t atLeast) {
    auto grown = std::make_unique_for_overwrite<char[]>(atLeast + simdjson::SIMDJSON_PADDING);
    AdviseHugePages(grown.get(), atLeast);
    if (size > 0) std::memcpy(grown.get(), bytes.get(), size);
    bytes = std::move(grown);
    room = atLeast;
  }
};

// The whole file; nothing and the reason when it cannot be read.
std::optional<PaddedText> ReadPadded(const std::string& path, std::string& reason) {
  FileDescriptor fd(OpenRegularFile(path));
  if (fd.get() < 0) {
    const int error = errno;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      reason = kMsgBookmarksNotAFile;
    else
      reason = std::string(std::strerror(error)) + '.';
    return std::nullopt;
  }
  PaddedText text;
  struct stat st {};
  const std::size_t size =
      ::fstat(fd.get(), &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  // One byte more than the size, so the read that finds the end needs no
  // growth; twice as much each time should the file grow meanwhile.
  for (std::size_t room = size > 0 ? size + 1 : kFileReadPiece;; room = text.room * 2) {
    if (text.size == text.room) {
      // Past what the parser takes, a file is refused before it is read on.
      if (room > simdjson::SIMDJSON_MAXSIZE_BYTES) {
        reason = kMsgBookmarksTooLarge;
        return std::nullopt;
      }
      text.Grow(room);
    }
    const ssize_t got = ReadSome(fd.get(), text.bytes.get() + text.size, text.room - text.size);
    if (got < 0) {
      reason = std::string(std::strerror(errno)) + '.';
      return std::nullopt;
    }
    if (got == 0) return text;
    text.size += static_cast<std::size_t>(got);
  }
}

}  // namespace

void ReadChromiumBookmarks(State& state, const std::string& bookmarksJson) {
  ResetTree(state);
  std::string reason;
  const auto text = ReadPadded(bookmarksJson, reason);
  if (!text) return ShowCanNotRead(state, bookmarksJson, reason);

  simdjson::dom::parser parser;
  if (parser.allocate(text->size) == simdjson::SUCCESS) {
    AdviseHugePages(parser.doc.tape.get(), text->size * sizeof(std::uint64_t));
    AdviseHugePages(parser.doc.string_buf.get(), text->size);
    AdviseHugePages(parser.implementation->structural_indexes.get(),
                    text->size * sizeof(std::uint32_t));
  }
  simdjson::dom::element document;
  if (const auto error = parser.parse(text->bytes.get(), text->size, false).get(document))
    return ShowCanNotRead(state, bookmarksJson, Describe(error, {text->bytes.get(), text->size}));
  simdjson::dom::object roots;
  if (document["roots"].get(roots))
    return ShowCanNotRead(state, bookmarksJson, kMsgBookmarksNoRoots);

  // Chromium writes some 300 bytes a bookmark (guid, id, dates, indent):
  // the file's size tells, closely enough, how many nodes to make room for.
  state.tree.Reserve(text->size / kBytesPerNode);
  BookmarksWalk walk(state);
  simdjson::dom::element node;
  if (!roots["bookmark_bar"].get(node)) walk.BookmarkBar(node);
  if (!roots["other"].get(node)) walk.Contents(node);
  if (!roots["synced"].get(node)) walk.Contents(node);
  walk.Finish();
  FinishReading(state);
}

}  // namespace marlgate
