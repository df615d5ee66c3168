// Every fixed text of the program, each in one place, spelled as it must appear.
#pragma once

#include <string_view>

#include "core/build_config.h"
#include "io/io_texts.h"

namespace marlgate {

inline constexpr int kVersionMajor = MARLGATE_VERSION_MAJOR;
inline constexpr int kVersionMinor = MARLGATE_VERSION_MINOR;

// Tree
inline constexpr std::string_view kRootKey = "_top";
inline constexpr std::string_view kRootText = "\\";
inline constexpr char kFolderKeyPrefix = '_';
inline constexpr unsigned kFolderKeyLastNumber = 9999;
// Between the tags of a bookmark, in the tree and in $tags$.
inline constexpr std::string_view kTagSeparator = ", ";

// Markers written into output and read back
inline constexpr std::string_view kLinkMarker = "<!--LINK ITEM-->";
inline constexpr std::string_view kCommentFrom = "<!--FROM-->";
inline constexpr std::string_view kCommentEnd = "<!--END-->";
inline constexpr std::string_view kNoComment = "Comment Area";
inline constexpr std::string_view kLinkAreaStart = "<!--Marlgate Link Area [START]-->";
inline constexpr std::string_view kLinkAreaEnd = "<!--Marlgate Link Area [END]-->";
inline constexpr std::string_view kNewLine = "\r\n";
// The line end of a page saved with LF alone, which its link area keeps.
inline constexpr std::string_view kLineFeed = "\n";

// Schemes of addresses that run script when followed
inline constexpr std::string_view kScriptSchemes[] = {"javascript", "vbscript", "data"};
// A page made for publishing writes the ":" behind one of them so
inline constexpr std::string_view kInertSchemeColon = "%3A";

// Built-in default definition
inline constexpr std::string_view kDefaultDefinitionName = "Marlgate Default";
inline constexpr std::string_view kDefaultBefore = "<H2>Bookmark</H2>$nl$<UL>$nl$";
inline constexpr std::string_view kDefaultAfter = "</UL>$nl$<HR>$nl$";
inline constexpr std::string_view kDefaultBegin = "$tab$<H3>$level$</H3>$nl$$tab$<UL>$nl$";
inline constexpr std::string_view kDefaultFinish = "$tab$</UL>$nl$";
inline constexpr std::string_view kDefaultItem =
    "$tab$<!--LINK ITEM--><LI><A HREF=\"$url$\">$title$</A>$nl$$tabx$<P>$nl$$tabx$$comment$$nl$"
    "$tabx$</P>$nl$";

// The definitions for pages people publish, after the user's in the list
inline constexpr std::string_view kHtml5DefinitionName = "HTML5";
inline constexpr std::string_view kMarkdownDefinitionName = "Markdown";
// "$pagetitle$" of the page that holds the top-level links or the whole tree
inline constexpr std::string_view kIndexPageTitle = "Bookmarks";

// Files
inline constexpr std::string_view kSettingsFileName = "Marlgate.INI";
inline constexpr std::string_view kHelpFileName = "Marlgate.HTML";
// The installed data folder (the help page) as seen from the program's folder.
inline constexpr std::string_view kDataFolderFromProgram = MARLGATE_DATA_FROM_PROGRAM;
inline constexpr std::string_view kIndexPageName = "index.html";
inline constexpr std::string_view kIndexPageStem = "index";
inline constexpr std::string_view kPageExtension = ".html";
inline constexpr std::string_view kUntitledWebSite = "(Untitled Web Site)";

// Status line
inline constexpr std::string_view kStatusReadingItem = "[Reading Bookmark] ";
inline constexpr std::string_view kStatusReadingComplete = "Reading Complete.";
inline constexpr std::string_view kStatusTargetNotExist = "Target not Exist!!";
inline constexpr std::string_view kStatusLoadingComment = "[Loading Comment] ";
inline constexpr std::string_view kStatusLoadingCommentComplete = "Loading Comment Complete.";
inline constexpr std::string_view kStatusClipboardComplete = "Converting to ClipBoard Complete.";
inline constexpr std::string_view kStatusHtmlFileComplete = "Converting to HTML File Complete.";
// Instead of the completion, once a page of the run could not be written.
inline constexpr std::string_view kStatusHtmlFileFailed = "Converting to HTML File failed.";
inline constexpr std::string_view kStatusConvertingFolder = "[Converting] ";
inline constexpr std::string_view kStatusDirectoryComplete = "Converting to Directory Complete.";
inline constexpr std::string_view kStatusDirectoryFailed = "Converting to Directory failed.";

// Messages
inline constexpr std::string_view kMsgCanNotOpen = "Can not open ";
inline constexpr std::string_view kMsgCanNotWrite = "Can not write ";
// On the line below kMsgCanNotWrite and its path, when a file written in
// place is left half-written: where its old text is kept.
inline constexpr std::string_view kMsgFileKeptPrefix = "The file as it was is kept in ";
inline constexpr std::string_view kMsgFileKeptSuffix = ".";
inline constexpr std::string_view kMsgFileNotExist = "File not Exist";
// Said by whoever catches a conversion that grew too large.
inline constexpr std::string_view kMsgOutputTooLarge =
    "the converted text would be larger than 1 GiB";
// "Can not read 3 entries of the Favorites:", the first paths, "and 2 more."
inline constexpr std::string_view kMsgCanNotRead = "Can not read ";
inline constexpr std::string_view kMsgFavoritesEntry = " entry of the Favorites:";
inline constexpr std::string_view kMsgFavoritesEntries = " entries of the Favorites:";
inline constexpr std::string_view kMsgAndMorePrefix = "and ";
inline constexpr std::string_view kMsgAndMoreSuffix = " more.";
inline constexpr std::string_view kMsgFolderNotExist = "Folder not Exist";
// On the line below kMsgCanNotWrite and the folder, followed by ": " and the
// system's words for the error.
inline constexpr std::string_view kMsgFolderUnwritable = "The folder can not be written";
// "Can not write 3 pages:", one line per page, then "and 2 more." past the first few.
inline constexpr std::string_view kMsgDirectoryPage = " page:";
inline constexpr std::string_view kMsgDirectoryPages = " pages:";
// Between a page's path and why it was not written, in that list.
inline constexpr std::string_view kMsgPageReasonJoin = ": ";
// A page or directory conversion from a tree without a link: the source's
// path between the two.
inline constexpr std::string_view kMsgEmptySourcePrefix = "The source holds no bookmarks: ";
inline constexpr std::string_view kMsgEmptySourceSuffix = ". Nothing was written.";
// A conversion in which no link would be written.
inline constexpr std::string_view kMsgTargetNotExist = kStatusTargetNotExist;
// The note store, when it cannot be used: the reason on the line below.
inline constexpr std::string_view kMsgNoteStoreUnusable =
    "The note store cannot be used; the pages were written and keep their notes:";
inline constexpr std::string_view kMsgNoteStoreMovedAside =
    "The note store was damaged; a new one was made and the old one moved aside to ";
// A damaged store that could not be moved aside whole is left as it is;
// the system's reason follows.
inline constexpr std::string_view kMsgNoteStoreNotMovedAside =
    "the note store is damaged and could not be moved aside, so it was left as it is: ";
// Pages of the directory's folder that carry the link area markers but are
// no longer written (a renamed or removed folder's); their names follow.
inline constexpr std::string_view kMsgPagesNoLongerWritten =
    "These pages of the folder are no longer written; they are left as they are and their notes "
    "are kept:";
inline constexpr std::string_view kMsgNoLinkage =
    "This HTML File does not have linkage for Marlgate.";
// Also the status line of the window before the first read.
inline constexpr std::string_view kMsgPleaseSelect = "Please select [Picking from...]";
// Why a browser's file cannot be read, on the line below kMsgCanNotOpen and
// its path (kMsgNotAFile is in io/io_texts.h).
// This one is followed by ": " and the system's words for the error, as
// kMsgFileUnreadable (io/io_texts.h) is.
inline constexpr std::string_view kMsgNoPrivateCopy = "No private copy could be made";
inline constexpr std::string_view kMsgKeptChanging =
    "The browser kept changing it while it was copied; please try again.";
inline constexpr std::string_view kMsgNotADatabase = "The file is not an SQLite database.";
inline constexpr std::string_view kMsgDatabaseDamaged = "The database is damaged.";
inline constexpr std::string_view kMsgDatabaseLocked = "The database is locked by another program.";
inline constexpr std::string_view kMsgNoMemory = "There is not enough memory to read it.";
inline constexpr std::string_view kMsgCompanionNotAFile =
    "Its write-ahead log (-wal) is not a file.";
inline constexpr std::string_view kMsgDatabaseTooLarge =
    "The database is larger than 1 GiB, more than any profile holds, so it was not copied.";
inline constexpr std::string_view kMsgLogDamaged =
    "Its write-ahead log (-wal) is damaged, so the profile could not be read whole.";
inline constexpr std::string_view kMsgNoFirefoxBookmarks =
    "The database holds no Firefox bookmarks.";
// Followed by SQLite's own words.
inline constexpr std::string_view kMsgSqliteReports = "SQLite reports: ";
inline constexpr std::string_view kMsgBookmarksEmpty = "The file is empty.";
inline constexpr std::string_view kMsgBookmarksCutOff = "The file is cut off before its end.";
inline constexpr std::string_view kMsgBookmarksNotJson = "The file is not in the JSON format.";
inline constexpr std::string_view kMsgBookmarksNotUtf8 = "The file is not UTF-8 text.";
inline constexpr std::string_view kMsgBookmarksTooDeep = "The file's folders nest too deeply.";
inline constexpr std::string_view kMsgBookmarksTooLarge = "The file is too large.";
inline constexpr std::string_view kMsgBookmarksNoRoots =
    "The file holds no bookmarks of a Chromium-family browser.";

// Source list entries
inline constexpr std::string_view kSourceNavigator = "Netscape Navigator";
inline constexpr std::string_view kSourceCommunicator = "Netscape Communicator";
inline constexpr std::string_view kSourceExplorer = "Microsoft Internet Explorer";
inline constexpr std::string_view kSourceAnyHtml = "any HTML File";
inline constexpr std::string_view kSourceBookmarksExport = "Bookmarks export of any browser";
// Between a browser's name and its profile's: "Firefox — default-release".
inline constexpr std::string_view kSourceProfileJoin = " — ";

}  // namespace marlgate
