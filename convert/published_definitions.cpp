#include "convert/published_definitions.h"

#include <string>
#include <string_view>

#include "io/codepage.h"

namespace marlgate {
namespace {

// Every template is one line of the settings file: "$nl$" for line breaks.

// Folders are lists inside list items; a folder's name is the summary of a
// <details> element that starts open, so every link is in view (and found by
// the browser's search) and a click folds the folder away. Each link's note
// stands in a block of its own under the link; the comment markers stay in
// it for typing, and a block without a note takes no room.
constexpr std::string_view kHtml5Before = "<h1>$pagetitle$</h1>$nl$<ul class=\"tree\">$nl$";
constexpr std::string_view kHtml5After = "</ul>$nl$";
constexpr std::string_view kHtml5Begin =
    "$tab$<li class=\"folder\"><details open><summary>$level$</summary>$nl$$tab$<ul>$nl$";
constexpr std::string_view kHtml5Finish = "$tab$</ul></details></li>$nl$";
constexpr std::string_view kHtml5Item =
    "<!--LINK ITEM-->$tab$<li><a href=\"$url$\">$title$</a>$nl$"
    "$tabx$<div class=\"note\"><!--FROM-->$note$<!--END--></div></li>$nl$";
constexpr std::string_view kHtml5Index =
    "$tab$<li class=\"page\"><a href=\"$page$\">$title$</a></li>$nl$";

// Readable on a phone and on a wide screen (a measure of about 70
// characters), light or dark as the reader's system prefers.
constexpr std::string_view kHtml5Style =
    "<style>$nl$"
    ":root{color-scheme:light dark;--bg:#fbfbfa;--fg:#1f2023;--muted:#5d5f66;--link:#0b57d0;"
    "--visited:#6f42c1;--rule:#d8d9dd}$nl$"
    "@media (prefers-color-scheme:dark){:root{--bg:#17181b;--fg:#e4e5e8;--muted:#a4a6ad;"
    "--link:#8ab4f8;--visited:#c6a8f4;--rule:#3a3c42}}$nl$"
    "body{margin:0 auto;max-width:44rem;padding:1rem 1.25rem 3rem;background:var(--bg);"
    "color:var(--fg);font:1.0625rem/1.55 system-ui,-apple-system,\"Segoe UI\",sans-serif;"
    "overflow-wrap:anywhere}$nl$"
    "h1{font-size:1.6rem;line-height:1.25;margin:.75rem 0 1rem}$nl$"
    "ul{list-style:none;margin:0;padding:0}$nl$"
    "li ul{margin-left:.45rem;padding-left:.9rem;border-left:1px solid var(--rule)}$nl$"
    "li{margin:.3rem 0}$nl$"
    "a{color:var(--link);text-underline-offset:.15em}$nl$"
    "a:visited{color:var(--visited)}$nl$"
    "summary{cursor:pointer;font-weight:600;padding:.15rem 0}$nl$"
    ".page>a::before{content:\"\\25B8\\00A0\";color:var(--muted)}$nl$"
    ".note{color:var(--muted);font-size:.94rem;margin:.1rem 0 .2rem}$nl$"
    ".note:empty{display:none}$nl$"
    "</style>";

// Headings by depth, one flat list under each; no tabs (a tab-indented line
// is code). Each link marker stands at the end of the line before its item
// (or on a line of its own where a list starts): a line that starts with
// "<!--" would end the list. The note is on the item's second line, after a
// hard line break (two blanks), inside a <span> so that it is inline text
// of the item and not a block of raw HTML.
constexpr std::string_view kMarkdownBefore = "";
constexpr std::string_view kMarkdownAfter = "$nl$";
constexpr std::string_view kMarkdownBegin = "$nl$$nl$$hashes$ $level$$nl$$nl$";
constexpr std::string_view kMarkdownFinish = "$nl$";
constexpr std::string_view kMarkdownItem =
    "<!--LINK ITEM-->$nl$- [$title$](<$url$>)  $nl$  <span><!--FROM-->$note$<!--END--></span>";
constexpr std::string_view kMarkdownIndex = "$nl$- [$title$](<$page$>)";
// Front matter first: Jekyll processes only files that have it.
constexpr std::string_view kMarkdownSkeleton = "---$nl$title: '$pagetitle$'$nl$---$nl$$nl$$area$";
constexpr std::string_view kMarkdownExtension = "md";

std::string Html5Skeleton() {
  // The page is written in the locale's character set, so that is what it
  // declares.
  std::string charset = LocalePageCharset();
  if (charset.empty()) charset = "utf-8";
  std::string skeleton = "<!DOCTYPE html>$nl$<html>$nl$<head>$nl$<meta charset=\"";
  skeleton += charset;
  skeleton +=
      "\">$nl$<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">$nl$"
      "<title>$pagetitle$</title>$nl$";
  skeleton += kHtml5Style;
  skeleton += "$nl$</head>$nl$<body>$nl$<main>$nl$$area$$nl$</main>$nl$</body>$nl$</html>";
  return skeleton;
}

}  // namespace

ConvertDefinition Html5Definition() {
  ConvertDefinition d{std::string(kHtml5Before),
                      std::string(kHtml5After),
                      std::string(kHtml5Begin),
                      std::string(kHtml5Finish),
                      std::string(kHtml5Item),
                      {},
                      {},
                      std::string(kHtml5Index)};
  d.Skeleton = Html5Skeleton();
  return d;
}

ConvertDefinition MarkdownDefinition() {
  return ConvertDefinition{std::string(kMarkdownBefore),    std::string(kMarkdownAfter),
                           std::string(kMarkdownBegin),     std::string(kMarkdownFinish),
                           std::string(kMarkdownItem),      std::string(kMarkdownSkeleton),
                           std::string(kMarkdownExtension), std::string(kMarkdownIndex)};
}

}  // namespace marlgate
