// The command-line program's own fixed texts, each in one place. The texts
// the core shows in its error boxes are the core's and come from there.
#pragma once

#include <string_view>

namespace marlgate::cli {

inline constexpr std::string_view kProgramName = "marlgate-cli";
inline constexpr std::string_view kDescription =
    "Turns browser bookmarks into HTML pages that keep the comments typed into them, without a "
    "window.";

// Exit statuses
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;  // a read or write failed, a page was refused
inline constexpr int kExitUsage = 2;   // the command line cannot be parsed

// Messages, each printed after "marlgate-cli: "
inline constexpr std::string_view kMsgNoSource =
    "no bookmark source found; name one with --netscape, --favorites, --html, --firefox or "
    "--chromium";
inline constexpr std::string_view kMsgUnknownSource = "no source is called ";
inline constexpr std::string_view kMsgUnknownDefinition = "no convert definition is called ";
inline constexpr std::string_view kMsgUnknownFolder = "no top-level folder is called ";
inline constexpr std::string_view kMsgUnknownTopFolder = "no folder is called ";
inline constexpr std::string_view kMsgUnknownTopFolderIn = "in ";  // the path, then the above
inline constexpr std::string_view kMsgMakeFolderNeedsDirectory =
    "--make-folder goes with --to-directory";
inline constexpr std::string_view kMsgCreateNeedsPage = "--create goes with --to-page";
inline constexpr std::string_view kMsgNamesThatExist = "; there are: ";
inline constexpr std::string_view kMsgNoNames = "; there are none";
inline constexpr std::string_view kMsgNoNotesStore =
    "there is no note store: no data folder (set HOME or XDG_DATA_HOME)";
inline constexpr std::string_view kMsgNoNoteStored = "no note is stored for ";
inline constexpr std::string_view kMsgReadFailed = "nothing was written, since the read failed";
// Follows the core's "Can not write " when printing there fails.
inline constexpr std::string_view kStandardOutputName = "standard output";
// Both followed by kMsgNoFileChanged: the conversion stopped before any file was written.
inline constexpr std::string_view kMsgOutOfMemory = "not enough memory to finish";
// Also behind the core's text for a conversion past the size bound, a refusal
// the program expects.
inline constexpr std::string_view kMsgNoFileChanged = "; no file was changed";
inline constexpr std::string_view kMsgUnexpected = "stopped by an unexpected error: ";
// Between a core message that names no path and the file or folder it concerns.
inline constexpr std::string_view kMsgPathJoin = ": ";
inline constexpr std::string_view kMsgOnlyOneOf = ": only one of them can be given";
inline constexpr std::string_view kMsgTryHelp = "Run with --help for more information.";
inline constexpr std::string_view kMsgListingTakesNoJob =
    "the listing commands take no source, target or folder options";
inline constexpr std::string_view kMsgWatchNeedsTarget =
    "watch needs a page or a folder to keep current: --to-page FILE or --to-directory DIR";
inline constexpr std::string_view kMsgBadSettle = "--settle takes a number of milliseconds";
inline constexpr std::string_view kMsgNeedsFile = " needs a file";
inline constexpr std::string_view kMsgCanNotReadArguments = "can not read the arguments file ";
inline constexpr std::string_view kMsgNestedArguments =
    "an arguments file can not name another arguments file: ";

// Lines that tell what a run did, printed as they are
inline constexpr std::string_view kMsgUnchanged = "unchanged: ";
// watch: "written: PATH[, N of M pages] (WHAT changed, N links, T ms)"
inline constexpr std::string_view kWatchWritten = "written: ";
inline constexpr std::string_view kWatchOf = " of ";
inline constexpr std::string_view kWatchPages = " pages";
inline constexpr std::string_view kWatchStarted = "started";
inline constexpr std::string_view kWatchChanged = " changed";
inline constexpr std::string_view kWatchAnd = " and ";
inline constexpr std::string_view kWatchMore = " more";
inline constexpr std::string_view kWatchLinks = " links";
inline constexpr std::string_view kWatchLink = " link";
inline constexpr std::string_view kWatchNotesRecorded = "notes recorded: ";
inline constexpr std::string_view kMsgCanNotWatch = "can not watch the folders of ";
// Followed by the reason.
inline constexpr std::string_view kMsgCanNotWatchAtAll = "can not watch for changes: ";
// "can not watch FOLDER: REASON; changes in it are not seen", or for
// several "can not watch FOLDER and N more folders: REASON; changes in them
// are not seen"
inline constexpr std::string_view kMsgCanNotWatchFolder = "can not watch ";
inline constexpr std::string_view kMsgMoreFolders = " more folders";
inline constexpr std::string_view kMsgChangesNotSeen = "; changes in it are not seen";
inline constexpr std::string_view kMsgChangesInThemNotSeen = "; changes in them are not seen";
inline constexpr std::string_view kMsgSourceGone = "gone for a minute: ";
inline constexpr std::string_view kMsgWaitingOn = "; still waiting for it";

// Progress line
inline constexpr std::string_view kProgressLinksRead = " links read";
inline constexpr std::string_view kProgressCommentsLoaded = " comments loaded";
inline constexpr std::string_view kProgressFoldersConverted = " folders converted";

}  // namespace marlgate::cli
