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

#include <simdjson.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/constants.h"
#include "core/selector.h"
#include "io/files.h"
#include "io/text.h"
#include "io/whole_file.h"
#include "sources/chromium_diagnosis.h"
#include "sources/export_text.h"
#include "sources/json_text.h"
#include "sources/navigator.h"

namespace marlgate {

namespace {

// The bookmark bar's name when the file has none; Chromium writes the name
// of its interface language.
constexpr std::string_view kBookmarkBarName = "Bookmarks bar";
constexpr std::size_t kBytesPerNode = 256;
// Some 700,000 bookmarks as Chromium writes them, many times the largest
// collections people keep; a larger file is refused before it is read.
constexpr std::size_t kLargestBookmarks = std::size_t{256} << 20;

// One node as the export writes it, in the export's order: a folder's name
// comes before its children there, while Chromium sorts a node's fields by
// name and so writes "children" first.
struct Entry {
  enum class Kind : std::uint8_t { Folder, Link, Close };
  Kind kind;
  // Seconds since 1970, 0 when unknown; in the room beside the kind.
  std::uint32_t added = 0, changed = 0;
  std::string_view name, url;  // raw as in the file: views into its bytes or the parser's
};

// Chromium's times are microseconds since 1601, written as a string.
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
std::uint32_t SecondsSince1970(std::string_view microseconds) {
  std::int64_t value = 0;
  for (char c : microseconds) {
    if (c < '0' || c > '9' || value > INT64_C(99999999999999999)) return 0;
    value = value * 10 + (c - '0');
  }
  const std::int64_t seconds = value / 1000000 - kSecondsFrom1601To1970;
  return seconds > 0 && seconds <= INT64_C(0xFFFFFFFF) ? static_cast<std::uint32_t>(seconds) : 0;
}

// The white space JSON allows between tokens.
bool IsJsonBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Where a root folder's entries are among all of them.
struct RootFolder {
  bool found = false;
  std::string_view name;
  std::size_t first = 0, last = 0;

  std::span<const Entry> In(std::span<const Entry> entries) const {
    return entries.subspan(first, last - first);
  }
};

struct Roots {
  RootFolder bar, other, synced;
};

using JsonError = simdjson::error_code;
using JsonValue = simdjson::ondemand::value;
using JsonKey = simdjson::ondemand::raw_json_string;

// Collects the nodes of the file in one pass, in the export's order; the
// parser builds no document of its own, so the read holds little more than
// the file's bytes. Every value is taken in, also those the tree has no use
// for: the parser checks the grammar only of what is taken in, and a damaged
// file could hide nodes inside a value that was skipped. Escapes are checked
// in the texts the tree takes (names, addresses); a bad one elsewhere (in a
// date, a guid) changes nothing the read gives.
class EntryCollector {
 public:
  explicit EntryCollector(std::size_t expected) { entries_.reserve(expected); }

  JsonError Document(simdjson::ondemand::document& document, Roots& roots) {
    simdjson::ondemand::object top;
    if (const auto error = document.get_object().get(top)) return error;
    bool found = false;
    for (auto field : top) {
      JsonKey key;
      if (const auto error = field.key().get(key)) return error;
      const bool first = !found && key == "roots";
      found = found || first;
      if (const auto error = first ? RootFolders(field.value(), roots) : Consume(field.value()))
        return error;
    }
    // Past the last token the document has no location left.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
      return simdjson::TRAILING_CONTENT;
    return found ? simdjson::SUCCESS : simdjson::NO_SUCH_FIELD;
  }

  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  JsonError RootFolders(JsonValue value, Roots& roots) {
    simdjson::ondemand::object folders;
    if (const auto error = value.get_object().get(folders)) return error;
    for (auto field : folders) {
      JsonKey key;
      if (const auto error = field.key().get(key)) return error;
      RootFolder* root = key == "bookmark_bar" ? &roots.bar
                         : key == "other"      ? &roots.other
                         : key == "synced"     ? &roots.synced
                                               : nullptr;
      if (const auto error =
              root && !root->found ? Root(field.value(), *root) : Consume(field.value()))
        return error;
    }
    return simdjson::SUCCESS;
  }

  // A root folder's name and children; the range of its children's
  // entries is kept.
  JsonError Root(JsonValue value, RootFolder& root) {
    simdjson::ondemand::object folder;
    if (value.get_object().get(folder)) return Consume(value);
    root.found = true;
    root.first = entries_.size();
    for (auto field : folder) {
      JsonKey key;
      if (const auto error = field.key().get(key)) return error;
      JsonError error;
      if (key == "name") {
        error = TextOf(field.value(), root.name);
      } else if (key == "children") {
        entries_.resize(root.first);  // the last "children" stands
        error = Children(field.value());
      } else {
        error = Consume(field.value());
      }
      if (error) return error;
    }
    root.last = entries_.size();
    return simdjson::SUCCESS;
  }

  JsonError Children(JsonValue value) {
    simdjson::ondemand::array children;
    if (value.get_array().get(children)) return Consume(value);
    return EachElement(children, [this](JsonValue child) { return Node(child); });
  }

  // Every element of an array, one level deeper.
  template <typename Take>
  JsonError EachElement(simdjson::ondemand::array array, Take take) {
    if (++depth_ > simdjson::DEFAULT_MAX_DEPTH) return simdjson::DEPTH_ERROR;
    for (auto element : array) {
      JsonValue item;
      if (const auto error = element.get(item)) return error;
      if (const auto error = take(item)) return error;
    }
    --depth_;
    return simdjson::SUCCESS;
  }

  // The fields of one node, taken in the file's order.
  JsonError Node(JsonValue value) {
    simdjson::ondemand::object node;
    if (value.get_object().get(node)) return Consume(value);
    const std::size_t first = entries_.size();
    entries_.push_back({Entry::Kind::Folder, 0, 0, {}, {}});
    std::string_view type, name, url, added, changed;
    bool hasChildren = false;
    for (auto field : node) {
      JsonKey key;
      if (const auto error = field.key().get(key)) return error;
      JsonError error;
      if (key == "type") {
        error = TextOf(field.value(), type);
      } else if (key == "name") {
        error = TextOf(field.value(), name);
      } else if (key == "url") {
        error = TextOf(field.value(), url);
      } else if (key == "date_added") {
        error = TextOf(field.value(), added);
      } else if (key == "date_modified") {
        // Folders only; a link's "date_last_used" is no change of it.
        error = TextOf(field.value(), changed);
      } else if (key == "children") {
        entries_.resize(first + 1);  // the last "children" stands
        error = Children(field.value());
        hasChildren = true;
      } else {
        error = Consume(field.value());
      }
      if (error) return error;
    }
    if (type == "folder") {
      entries_[first].name = name;
      entries_[first].added = SecondsSince1970(added);
      entries_[first].changed = SecondsSince1970(changed);
      if (!hasChildren) entries_.resize(first + 1);
      entries_.push_back({Entry::Kind::Close, 0, 0, {}, {}});
    } else {
      entries_.resize(first);
      if (type == "url")
        entries_.push_back({Entry::Kind::Link, SecondsSince1970(added), 0, name, url});
    }
    return simdjson::SUCCESS;
  }

  // A string's text without its quotes, straight from the file's bytes
  // when it holds no escape (nearly all names and addresses); nothing when
  // the value is no string.
  JsonError TextOf(JsonValue value, std::string_view& text) {
    std::string_view token = value.raw_json_token();
    while (!token.empty() && IsJsonBlank(token.back())) token.remove_suffix(1);
    if (token.size() < 2 || token.front() != '"') {
      text = {};
      return Consume(value);
    }
    token = token.substr(1, token.size() - 2);
    if (token.find('\\') != npos) return Unescaped(value, token, text);
    text = token;
    return value.get_raw_json_string().error();
  }

  // Nearly every escaped text passes the strict unescaping; one with a
  // lone surrogate or a NUL is taken leniently, and kept here.
  JsonError Unescaped(JsonValue value, std::string_view quoted, std::string_view& text) {
    const JsonError error = value.get_string().get(text);
    if (error == simdjson::STRING_ERROR) {
      std::optional<std::string> decoded = DecodeJsonTextLeniently(quoted);
      if (!decoded) return error;
      text = decoded_.emplace_back(std::move(*decoded));
      return simdjson::SUCCESS;
    }
    if (!error && text.find('\0') != npos) text = decoded_.emplace_back(WithoutNuls(text));
    return error;
  }

  JsonError Consume(JsonValue value) {
    simdjson::ondemand::json_type type;
    if (const auto error = value.type().get(type)) return error;
    switch (type) {
      case simdjson::ondemand::json_type::object: {
        simdjson::ondemand::object object;
        if (const auto error = value.get_object().get(object)) return error;
        if (++depth_ > simdjson::DEFAULT_MAX_DEPTH) return simdjson::DEPTH_ERROR;
        for (auto field : object) {
          JsonKey key;
          if (const auto error = field.key().get(key)) return error;
          if (const auto error = Consume(field.value())) return error;
        }
        --depth_;
        return simdjson::SUCCESS;
      }
      case simdjson::ondemand::json_type::array: {
        simdjson::ondemand::array array;
        if (const auto error = value.get_array().get(array)) return error;
        return EachElement(array, [this](JsonValue item) { return Consume(item); });
      }
      case simdjson::ondemand::json_type::string:
        return value.get_raw_json_string().error();
      case simdjson::ondemand::json_type::number:
        return value.get_number().error();
      case simdjson::ondemand::json_type::boolean:
        return value.get_bool().error();
      case simdjson::ondemand::json_type::null: {
        bool isNull = false;
        if (const auto error = value.is_null().get(isNull)) return error;
        return isNull ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
      }
    }
    return simdjson::TAPE_ERROR;
  }

  std::vector<Entry> entries_;
  std::deque<std::string> decoded_;  // a deque: the views into it stay valid
  std::size_t depth_ = 0;
};

// Feeds the tree what the export would hold.
class BookmarksWalk {
 public:
  explicit BookmarksWalk(State& state) : tree_(state) {}

  void Entries(std::span<const Entry> entries) {
    for (const Entry& entry : entries) {
      switch (entry.kind) {
        case Entry::Kind::Folder:
          OpenFolder(entry.name, {entry.added, entry.changed});
          break;
        case Entry::Kind::Link:
          key_.clear();
          AppendEscapedAddress(key_, entry.url);
          text_.clear();
          AppendEscapedText(text_, entry.name);
          tree_.AddLink(key_, text_, {{entry.added, entry.changed}, {}});
          break;
        case Entry::Kind::Close:
          tree_.CloseFolder();
          break;
      }
    }
  }

  // The bookmark bar: a folder of its own, as in the export.
  void BookmarkBar(std::string_view name, std::span<const Entry> entries) {
    OpenFolder(name.empty() ? kBookmarkBarName : name);
    Entries(entries);
    tree_.CloseFolder();
  }

  void Finish() { tree_.Finish(); }

 private:
  void OpenFolder(std::string_view name, NodeDates dates = {}) {
    text_.clear();
    AppendEscapedText(text_, name);
    tree_.OpenFolder(text_, dates);
  }

  NavigatorTree tree_;
  std::string key_, text_;  // reused for every node; the tree keeps its own copies
};

// The whole file; nothing and the reason when it cannot be read.
std::optional<WholeFile> TakeInBookmarks(const std::string& path, std::string& reason) {
  FileDescriptor fd(OpenRegularFile(path));
  if (fd.get() < 0 || OnKernelFileSystem(fd.get())) {
    reason = fd.get() < 0 ? UnopenedFileReason(path) : std::string(kMsgNotAFile);
    return std::nullopt;
  }
  int error = 0;
  auto text =
      WholeFile::TakeIn(std::move(fd), simdjson::SIMDJSON_PADDING, kLargestBookmarks, error);
  if (!text)
    reason = error == EFBIG ? std::string(kMsgBookmarksTooLarge) : UnreadableFileReason(error);
  return text;
}

// The file's bookmarks into the tree; false and the reason when it cannot
// be read. The file is let go on return, before anything is shown: while it
// is mapped, its lease holds back every program that opens it for writing.
bool ReadIntoTree(State& state, const std::string& path, std::string& reason) {
  const auto text = TakeInBookmarks(path, reason);
  if (!text) return false;

  // Chromium writes some 300 bytes a bookmark (guid, id, dates, indent):
  // the file's size tells, closely enough, how many nodes to make room for.
  const std::size_t nodes = text->Bytes().size() / kBytesPerNode;
  EntryCollector collector(nodes);
  Roots roots;
  // Unescaped texts stay in the parser until it goes.
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document document;
  auto error =
      parser.iterate(text->Bytes().data(), text->Bytes().size(), text->Capacity()).get(document);
  if (!error) error = collector.Document(document, roots);
  if (error) {
    reason = DiagnoseBookmarks(error, text->Bytes());
    return false;
  }

  state.tree.Reserve(nodes);
  const std::span<const Entry> entries = collector.Entries();
  BookmarksWalk walk(state);
  if (roots.bar.found) walk.BookmarkBar(roots.bar.name, roots.bar.In(entries));
  for (const RootFolder* root : {&roots.other, &roots.synced})
    if (root->found) walk.Entries(root->In(entries));
  walk.Finish();
  return true;
}

}  // namespace

void ReadChromiumBookmarks(State& state, const std::string& bookmarksJson) {
  ShowOutcome(state, TryReadChromiumBookmarks(state, bookmarksJson));
}

Outcome TryReadChromiumBookmarks(State& state, const std::string& bookmarksJson) {
  ResetTree(state);
  std::string reason;
  if (!ReadIntoTree(state, bookmarksJson, reason))
    return DropFailedRead(state, CanNotRead(bookmarksJson, reason));
  FinishReading(state);
  return Outcome::Done();
}

}  // namespace marlgate
