// The window's own fixed texts: captions, tooltips and dialog titles, each
// spelled once. The texts shared with the core live in core/constants.h.
// The Japanese texts are the source texts of the translation catalog
// (marked for lupdate, context "Marlgate"); show them through Tr().
#pragma once

#include <QtGlobal>
#include <string_view>

#include "core/build_config.h"
#include "core/constants.h"

namespace marlgate::gui {

inline constexpr std::string_view kAppTitle = "Marlgate";  // window titles, boxes
inline constexpr std::string_view kBusySuffix = "(working now)";
// The About window's addresses, CMake cache settings.
inline constexpr std::string_view kHomePageAddress = MARLGATE_HOME_PAGE;
inline constexpr std::string_view kContactMailAddress = MARLGATE_CONTACT_MAIL;
// The status line before the first read: the core's refusal of a target.
inline constexpr std::string_view kStatusPleaseSelect = kMsgPleaseSelect;
inline constexpr std::string_view kMsgNoBrowser =
    "not installed Netscape Navigator/Communicator or MS Internet Explorer!!";
inline constexpr std::string_view kMsgSure = "Sure?";
inline constexpr std::string_view kMsgSureTitle = "Quit";

// Main window captions ("&" marks the access key)
inline constexpr std::string_view kTitleLabelPrefix = " Ver.";  // after the application title
inline constexpr std::string_view kCopyrightNotice = "(C) The Marlgate developers";
inline constexpr std::string_view kPickFromCaption = "&Picking from...";
inline constexpr std::string_view kTopLevelFrameCaption = "Top Level Selector";
// Under a chosen folder: the caption, this, and the folder's path.
inline constexpr std::string_view kTopLevelFramePathSeparator = ": ";
// The selector's first row under a chosen folder, which goes back up.
inline constexpr std::string_view kTopLevelUpRow = "..";
inline constexpr std::string_view kOptionFrameCaption = "Convert Option";
inline constexpr std::string_view kConvertTypeCaption = "Convert &Type:";
inline constexpr std::string_view kConvertToCaptions[] = {
    "Convert to &Clipboard", "Convert to HTML &File", "Convert to &Directory (Folder)"};
inline constexpr std::string_view kBrowseCaption = "&Browse";
inline constexpr std::string_view kPickUpCaption = "&Pick Up";
inline constexpr std::string_view kHelpCaption = "&Help";
inline constexpr std::string_view kAboutCaption = "&About";
inline constexpr std::string_view kExitCaption = "e&Xit";

// Main window tooltips
inline constexpr std::string_view kTipBrowser =
    QT_TRANSLATE_NOOP("Marlgate", "Bookmarkデータを取得先を選択します");
inline constexpr std::string_view kTipToggleTopLevel =
    QT_TRANSLATE_NOOP("Marlgate", "チェックを反転させます");
inline constexpr std::string_view kTipTopLevel =
    QT_TRANSLATE_NOOP("Marlgate", "チェックされているツリーのデータを変換します");
inline constexpr std::string_view kTipConvertType =
    QT_TRANSLATE_NOOP("Marlgate", "HTMLへの変換形式を指定します");
inline constexpr std::string_view kTipConvertTo[] = {
    QT_TRANSLATE_NOOP("Marlgate", "変換結果をClipBoardにコピーします"),
    QT_TRANSLATE_NOOP("Marlgate", "変換結果を指定したHTMLファイルにコピーします"),
    QT_TRANSLATE_NOOP("Marlgate", "変換結果を指定したフォルダに展開します")};
inline constexpr std::string_view kTipBrowse[] = {
    QT_TRANSLATE_NOOP("Marlgate", "変更先のファイルを指定します"),
    QT_TRANSLATE_NOOP("Marlgate", "展開先のフォルダを指定します")};
inline constexpr std::string_view kTipPickUp =
    QT_TRANSLATE_NOOP("Marlgate", "コンバートを開始します");
// After Pick Up's tooltip: the key that presses it from anywhere.
inline constexpr std::string_view kPickUpKeyHint = " (%1)";
inline constexpr std::string_view kTipHelp =
    QT_TRANSLATE_NOOP("Marlgate", "ヘルプHTMLファイルを表示します");
inline constexpr std::string_view kTipAbout =
    QT_TRANSLATE_NOOP("Marlgate", "Version情報を表示します");
inline constexpr std::string_view kTipExit = QT_TRANSLATE_NOOP("Marlgate", "Marlgateを終了します");

// Command line, answered before any window is made
inline constexpr std::string_view kProgramName = "marlgate";
inline constexpr std::string_view kUsage =
    "Usage: marlgate [--help] [--version] [Qt options]\n"
    "Turns a web browser's bookmarks into HTML pages that keep the comments\n"
    "typed into them. Without options it opens its window; marlgate-cli does\n"
    "the same from the command line.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Qt's own options (-platform, -style, -display, ...) go to Qt.\n";
inline constexpr std::string_view kMsgNoDisplay =
    "marlgate: there is no display to show the window on (DISPLAY and WAYLAND_DISPLAY are "
    "not set).\nmarlgate: marlgate-cli converts bookmarks without a window.\n";

// Start-up
inline constexpr std::string_view kMsgAlreadyRunning =
    QT_TRANSLATE_NOOP("Marlgate", "Marlgateは既に起動しています。");
inline constexpr std::string_view kMsgAlreadyRunningTitle = "Error!!";

// Dialogs
inline constexpr std::string_view kFileDialogTitle = "Please select file";
inline constexpr std::string_view kFileDialogFilter = "HTML File(*.HTM*)";
inline constexpr std::string_view kFileDialogDefaultSuffix = "HTM*";
inline constexpr std::string_view kFolderDialogTitle =
    QT_TRANSLATE_NOOP("Marlgate", "ﾌｫﾙﾀﾞを選択してください");

// What the core threw, in the user's words. Every write goes through a
// temporary file, so a write cut short leaves no half-written file.
inline constexpr std::string_view kMsgOutOfMemory =
    "There is not enough memory to finish this. No file was left half-written.";
inline constexpr std::string_view kMsgCouldNotFinish =
    "This could not be finished (%1). No file was left half-written.";

// About window
inline constexpr std::string_view kVersionLabelPrefix = "Version ";
inline constexpr std::string_view kThanksCaption = "Thanks for your use :-)";

// Fonts
inline constexpr std::string_view kWindowFontFamily = "Arial";
inline constexpr std::string_view kSelectorFontFamily = "ＭＳ Ｐゴシック";
// What fontconfig offers for the Japanese proportional Gothic font, best first.
inline constexpr std::string_view kSelectorFontFallbacks[] = {"IPAPGothic", "Noto Sans CJK JP",
                                                              "VL PGothic", "TakaoPGothic",
                                                              "IPAGothic",  "Droid Sans Fallback"};

}  // namespace marlgate::gui
