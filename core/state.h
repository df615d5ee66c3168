// The shared values every procedure works on, and the hooks through which
// the core reaches the window without knowing it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/bookmark_tree.h"
#include "core/comments_table.h"
#include "core/outcome.h"

namespace marlgate {

struct SelectorEntry {
  std::string text;
  bool ticked = true;
};

// The five templates, always in this order, and what a definition may add:
// the skeleton of the directory target's new pages (one line, "$area$" once
// where the link area goes; empty or without it: the described skeleton),
// the ending of its page names without the dot (empty: "html"), and the
// template of the index's links to the folder pages (empty: none).
// The order of the links of each folder in a conversion; folders keep the
// source's order, and their places among the links.
enum class ItemOrder : unsigned char {
  Source,  // as the source holds them
  Title,   // by title, ASCII letter case ignored, then byte for byte; ties as they come
  Added,   // newest first; those of unknown date last, as they come
};

struct ConvertDefinition {
  std::string Before, After, Begin, Finish, Item;
  std::string Skeleton = {}, Extension = {}, Index = {};
  ItemOrder Sort = ItemOrder::Source;
};

struct Definition {
  std::string name;
  ConvertDefinition templates;
  bool builtIn = false;  // one the program brings; never written to the settings file
};

// The page the conversion under way builds: its title ("$pagetitle$") and,
// in the directory target, the file name of each top-level folder's page
// ("$page$"). A conversion sets it; outside one both are empty.
struct PageContext {
  std::string title;
  std::unordered_map<NodeId, std::string> folderPages;
};

// A definition made for pages people publish: one that brings its own page
// skeleton. Its pages hold no address that runs script, and an empty
// folder's page no folder heading.
inline bool IsForPublishing(const ConvertDefinition& definition) {
  return !definition.Skeleton.empty();
}

struct Ui {  // every hook may be empty
  std::function<void(std::string_view)> statusChanged;
  std::function<void(bool busy)> busyChanged;  // caption + whole window
  std::function<void()> selectorChanged;
  std::function<void(std::string_view text)> errorBox;  // error icon, OK, app title; blocks
  std::function<void()> informationSound, defaultBeep;
  std::function<void()> yield;  // let the window system run
  std::function<void(std::string_view)> putOnClipboard;
  // Something the user should know that is no failure: information icon,
  // OK, app title; blocks.
  std::function<void(std::string_view text)> noticeBox;
  // Told of each item a reader reads (a link, a shortcut) before its status
  // ("[Reading Bookmark] " and the item) is built: true when the status line
  // shows that text now. A text declined is not built; the read leaves the
  // status at its last item all the same. Empty: every item's text is given.
  std::function<bool()> itemRead;
  // The same for each comment loaded from a page, before its status
  // ("[Loading Comment] " and its address) is built.
  std::function<bool()> commentLoaded;
};

// A target that writes the text of a conversion while it grows, so that a
// large page passes through one buffer of about kOutputPiece bytes instead
// of being held whole: the walk offers it the output buffer after every
// expansion, and each piece it takes leaves the buffer.
inline constexpr std::size_t kOutputPiece = std::size_t{1} << 20;
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Hands the buffer over once it holds a piece.
  void Offer(std::string& output) {
    if (output.size() >= kOutputPiece) Flush(output);
  }
  // Hands over what the buffer holds, and empties it.
  void Flush(std::string& output) {
    taken_ += output.size();
    Take(output);
    output.clear();
  }
  // Bytes of the conversion handed over so far.
  std::size_t Taken() const { return taken_; }

 protected:
  virtual void Take(std::string_view piece) = 0;

 private:
  std::size_t taken_ = 0;
};

struct State {
  BookmarkTree tree;  // no root until the first read
  std::vector<SelectorEntry> selector;
  // The folder the user made the top level: its folders are the selector's
  // entries, its links the top-level links. Nothing: the root. Each read
  // starts again at the root.
  std::optional<NodeId> topLevel;
  CommentsTable comments;
  std::string status;  // the status line; only SetStatus writes it
  bool busy = false;
  std::vector<Definition> definitions;
  std::size_t selectedDefinition = 0;
  ConvertDefinition current;
  std::string output;  // the output buffer
  // While a target streams the conversion: its pieces went there, and the
  // output buffer holds only what came after them.
  OutputSink* outputSink = nullptr;
  int depth = 0;  // the depth counter
  PageContext page;
  std::string navigatorBookmarkPath, favoritesPath;
  std::string programFolder;                 // settings file and help page live here
  std::string userSettingsFolder;            // the settings file's place when the program folder
                                             // cannot keep it; empty: the program folder only
  double windowLeft = 0, windowTop = 0;      // twips
  std::string folderBox;                     // text of txtDirLocation
  std::string sourcePath;                    // what the last read read, for messages
  std::string notesStorePath;                // the note store; empty: none is used
  bool notesStoreProblemShown = false;       // a store that cannot be used is told once
  bool allowEmptyConversion = false;         // a page may be written without a link
  std::vector<std::string> pagesNotWritten;  // the directory target's last run named them
  Ui ui;
};

// Stores the text, then calls ui.statusChanged.
void SetStatus(State&, std::string_view);
// The same for a fixed prefix followed by the current item.
void SetStatus(State&, std::string_view prefix, std::string_view item);
// Calls a hook when it is set.
void ShowError(State&, std::string_view text);
// A source that cannot be read: one error box, "Can not open " and the path,
// the reason on the line below; the tree holds the root alone and the
// window is usable again.
void ShowCanNotRead(State&, std::string_view path, std::string_view reason);
// A file that cannot be read at all: one error box, "Can not open " and the
// path; the tree stays as the caller left it and the window is usable again.
void ShowCanNotOpen(State&, std::string_view path);
// A file that could not be written: one error box, "Can not write " and the
// path; with a kept backup (the file was left half-written), where it is on
// the line below.
void ShowCanNotWrite(State&, std::string_view path, std::string_view keptBackup = {});
// The texts of those boxes: "Can not open PATH" with the reason on the line
// below; "Can not write PATH" with the kept backup's line, which is
// KeptBackupText (empty without a backup).
std::string CanNotOpenText(std::string_view path, std::string_view reason);
std::string CanNotWriteText(std::string_view path, std::string_view keptBackup = {});
std::string KeptBackupText(std::string_view keptBackup);
// Ends a box that lists only the first entries: "and N more." on a line of
// its own, when `notListed` is not 0.
void AppendAndMore(std::string& message, std::size_t notListed);
// Shows the outcome's messages, one error box each; nothing for Done.
void ShowOutcome(State&, const Outcome&);
// The same, but silent for a source that is not there: the Navigator file
// and the Favorites folder read as empty then.
void ShowOutcomeUnlessMissing(State&, const Outcome&);

// The outcomes behind the boxes above, with the same texts.
Outcome CanNotOpen(std::string_view path);
// CanNotOpen for a source that is not there (Outcome::Missing).
Outcome SourceNotThere(std::string_view path);
Outcome CanNotRead(std::string_view path, std::string_view reason);
Outcome CanNotWrite(std::string_view path, std::string_view keptBackup = {});
// Ends a read that could not be done: the window is usable again; the
// outcome is handed on. (The tree is as the reader left it.)
Outcome EndFailedRead(State&, Outcome);
// The same after emptying the tree to its root: a read that failed leaves
// nothing.
Outcome DropFailedRead(State&, Outcome);
// Calls ui.noticeBox when it is set.
void ShowNotice(State&, std::string_view text);
void Yield(State&);
void PlayInformationSound(State&);
void PlayDefaultBeep(State&);
void SetBusy(State&, bool busy);

// Begins a read: empty tree with its root, empty comments table and
// selector, busy state.
void ResetTree(State&);
std::string MakeFolderKey(const State&, std::string_view name);
// Forgets the notes of the pages the last target wrote, before the next
// target takes its own; the notes carried over stay.
void ClearOwnNotes(State&);

// The root node, or nothing before the first read.
std::optional<NodeId> RootNode(const State&);
// True for a node whose key marks it as a folder.
bool IsFolderKey(std::string_view key);
// True for a link: a node whose key does not mark it as a folder.
inline bool IsLinkNode(const BookmarkTree& tree, NodeId node) {
  return !IsFolderKey(tree.KeyView(node));
}

}  // namespace marlgate
