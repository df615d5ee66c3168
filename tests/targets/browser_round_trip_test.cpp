// A browser's profile as the source of a directory target, a comment typed
// into a page, the bookmarks changed in the browser, read again: the
// comment stays with its link.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "convert/definitions.h"
#include "core/constants.h"
#include "sources/chromium.h"
#include "sources/firefox.h"
#include "sources/navigator.h"
#include "target_test_support.h"
#include "targets/directory.h"
#include "targets/link_area.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;

// The page of the folder that holds `url`.
std::string PageWith(const fs::path& folder, const std::string& url) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (ReadBytes(entry.path()).find("\"" + url + "\"") != std::string::npos)
      return entry.path().string();
  return {};
}

// Changes made with the browser closed, as its bookmarks window would make
// them: the commented link moves to the toolbar and is renamed, a new one
// comes first in the menu.
void ChangeBookmarks(const std::string& places) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(places.c_str(), &db), SQLITE_OK);
  const char* sql =
      "UPDATE moz_bookmarks SET title = 'Renamed', position = 99, parent = "
      "(SELECT id FROM moz_bookmarks WHERE guid = 'toolbar_____') WHERE fk = "
      "(SELECT id FROM moz_places WHERE url = 'http://tv.example.com/show?a=1&b=2');"
      "INSERT INTO moz_places (url, guid) VALUES ('https://new.example.org/', 'newplace0001');"
      "UPDATE moz_bookmarks SET position = position + 1 WHERE parent = "
      "(SELECT id FROM moz_bookmarks WHERE guid = 'menu________');"
      "INSERT INTO moz_bookmarks (type, fk, parent, position, title, guid) SELECT 1, "
      "(SELECT id FROM moz_places WHERE guid = 'newplace0001'), id, 0, 'New', 'newbookmark1' "
      "FROM moz_bookmarks WHERE guid = 'menu________';";
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
  sqlite3_free(error);
  sqlite3_close(db);
}

TEST(BrowserRoundTrip, ACommentTypedIntoAPageOutlivesChangesInTheBrowser) {
  test::TempDir profile, site;
  const std::string places = profile.File("places.sqlite");
  fs::copy_file(test::Fixture("browsers/firefox/quit/places.sqlite"), places);
  const std::string url = "http://tv.example.com/show?a=1&amp;b=2";

  State state;
  SeedDefinitions(state);
  ReadFirefoxPlaces(state, places);
  ConvertToDirectory(state, site.path().string());
  const std::string firstPage = PageWith(site.path(), url);
  ASSERT_FALSE(firstPage.empty());
  test::TypeCommentInFile(firstPage, url, "typed by hand");

  ChangeBookmarks(places);
  ReadFirefoxPlaces(state, places);
  ASSERT_TRUE(state.tree.Item("https://new.example.org/"));
  ConvertToDirectory(state, site.path().string());

  const std::string page = PageWith(site.path(), url);
  EXPECT_EQ(fs::path(page).filename(), "Bookmarks Toolbar.html");
  const std::string text = ReadBytes(page);
  const std::size_t link = text.find(url);
  ASSERT_NE(link, std::string::npos);
  EXPECT_NE(text.find(">Renamed<", link), std::string::npos);
  EXPECT_EQ(text.find(std::string(kCommentFrom) + "typed by hand" + std::string(kCommentEnd), link),
            text.find(kCommentFrom, link));
}

// Chromium's Bookmarks file changed as its bookmark manager would change it,
// with the browser closed: the commented link leaves its folder on the
// bookmark bar for "Other bookmarks" under a new title, a new link comes
// first on the bar. Written back in Chromium's own layout (keys sorted).
void ChangeChromiumBookmarks(const std::string& path, const std::string& url) {
  nlohmann::json file = nlohmann::json::parse(ReadBytes(path));
  auto& bar = file["roots"]["bookmark_bar"]["children"];
  nlohmann::json moved;
  for (auto& folder : bar) {
    if (!folder.contains("children")) continue;
    auto& children = folder["children"];
    for (auto it = children.begin(); it != children.end(); ++it) {
      if ((*it)["url"] == url) {
        moved = *it;
        children.erase(it);
        break;
      }
    }
  }
  ASSERT_FALSE(moved.is_null());
  moved["name"] = "Renamed & moved";
  file["roots"]["other"]["children"].push_back(moved);
  const nlohmann::json added = nlohmann::json::object(
      {{"id", "100"}, {"name", "New"}, {"type", "url"}, {"url", "https://new.example.org/"}});
  bar.insert(bar.begin(), added);
  test::WriteBytes(path, file.dump(3));
}

TEST(BrowserRoundTrip, ACommentTypedIntoAPageOutlivesChangesInChromium) {
  test::TempDir profile, site;
  const std::string bookmarks = profile.File("Bookmarks");
  fs::copy_file(test::Fixture("browsers/chromium/config/chromium/Default/Bookmarks"), bookmarks);
  const std::string url = "http://example.com/a?x=1&y=2";

  State state;
  SeedDefinitions(state);
  ReadChromiumBookmarks(state, bookmarks);
  ConvertToDirectory(state, site.path().string());
  const std::string firstPage = PageWith(site.path(), url);
  ASSERT_EQ(fs::path(firstPage).filename(), "Bookmarks bar.html");
  test::TypeCommentInFile(firstPage, url, "typed by hand");

  ChangeChromiumBookmarks(bookmarks, url);
  ReadChromiumBookmarks(state, bookmarks);
  ASSERT_TRUE(state.tree.Item("https://new.example.org/"));
  ConvertToDirectory(state, site.path().string());

  const std::string page = PageWith(site.path(), url);
  EXPECT_EQ(fs::path(page).filename(), "index.html");
  const std::string text = ReadBytes(page);
  const std::size_t link = text.find(url);
  ASSERT_NE(link, std::string::npos);
  EXPECT_NE(text.find(">Renamed &amp; moved<", link), std::string::npos);
  EXPECT_EQ(text.find(std::string(kCommentFrom) + "typed by hand" + std::string(kCommentEnd), link),
            text.find(kCommentFrom, link));
  EXPECT_EQ(ReadBytes(firstPage).find("typed by hand"), std::string::npos);
}

// The page's links in order: each link's address as the page writes it and
// the comment behind it.
std::vector<std::pair<std::string, std::string>> LinksWithComments(std::string_view page) {
  std::vector<std::pair<std::string, std::string>> links;
  constexpr std::string_view kHref = "HREF=\"";
  for (std::size_t at = page.find(kLinkMarker); at != std::string_view::npos;
       at = page.find(kLinkMarker, at + 1)) {
    const std::size_t href = page.find(kHref, at) + kHref.size();
    const std::size_t from = page.find(kCommentFrom, href) + kCommentFrom.size();
    links.emplace_back(std::string(page.substr(href, page.find('"', href) - href)),
                       std::string(page.substr(from, page.find(kCommentEnd, from) - from)));
  }
  return links;
}

// Types a comment of its own at every link of every page of the folder;
// gives address -> comment.
std::map<std::string, std::string> CommentEveryLink(const fs::path& folder) {
  std::map<std::string, std::string> typed;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::vector<std::string> comments;
    for (const auto& [url, comment] : LinksWithComments(ReadBytes(entry.path()))) {
      comments.push_back("note " + std::to_string(typed.size()) + "\r\n<b>typed</b>");
      typed[url] = comments.back();
    }
    test::TypeCommentsInOrder(entry.path().string(), comments);
  }
  return typed;
}

std::map<std::string, std::string> CommentsOnPages(const fs::path& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(folder))
    for (auto& [url, comment] : LinksWithComments(ReadBytes(entry.path())))
      found.emplace(std::move(url), std::move(comment));
  return found;
}

// The export with every link line moved to the place of the next one, so
// that links change folders and order.
std::string WithLinksMoved(const std::string& exported) {
  std::vector<std::string> lines = test::SplitLines(exported);
  std::vector<std::size_t> links;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("<DT><A HREF=") != std::string::npos) links.push_back(i);
  std::vector<std::string> moved;
  for (std::size_t i = 0; i < links.size(); ++i)
    moved.push_back(lines[links[(i + 1) % links.size()]]);
  for (std::size_t i = 0; i < links.size(); ++i) lines[links[i]] = moved[i];
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The browsers' own exports, with a comment typed at every link whatever
// its address: every comment comes back after a regeneration, after a
// second Pick Up in the same session, and after the links moved between
// the folders of a directory target.
TEST(BrowserRoundTrip, EveryCommentOfARealExportComesBack) {
  for (const char* fixture :
       {"browsers/firefox/bookmarks.html", "browsers/chromium/bookmarks-export.html"}) {
    SCOPED_TRACE(fixture);
    test::TempDir work, site, single;
    const std::string exported = ReadBytes(test::Fixture(fixture));
    const std::string file = work.File("bookmarks.html");
    test::WriteBytes(file, exported);
    State state;
    test::Recorder recorder;
    recorder.Attach(state);
    SeedDefinitions(state);
    state.navigatorBookmarkPath = file;
    ReadNavigatorBookmarks(state);

    // The HTML file target: a regeneration, then a second Pick Up.
    const std::string page = single.File("page.html");
    test::WriteBytes(page, std::string(kLinkAreaStart) + std::string(kLinkAreaEnd) + "\r\n");
    WriteLinkArea(state, page, true);
    const std::map<std::string, std::string> typedOnPage = CommentEveryLink(single.path());
    ASSERT_GE(typedOnPage.size(), 10u);
    for (int pickUp = 0; pickUp < 2; ++pickUp) {
      WriteLinkArea(state, page, true);
      EXPECT_EQ(CommentsOnPages(single.path()), typedOnPage) << "Pick Up " << pickUp;
    }

    // The directory target, then the links moved between its pages.
    ConvertToDirectory(state, site.path().string());
    const std::map<std::string, std::string> typed = CommentEveryLink(site.path());
    EXPECT_EQ(typed.size(), typedOnPage.size());
    ConvertToDirectory(state, site.path().string());
    EXPECT_EQ(CommentsOnPages(site.path()), typed);
    test::WriteBytes(file, WithLinksMoved(exported));
    ReadNavigatorBookmarks(state);
    ConvertToDirectory(state, site.path().string());
    EXPECT_EQ(CommentsOnPages(site.path()), typed);
    EXPECT_TRUE(recorder.errors.empty());
  }
}

}  // namespace
}  // namespace marlgate
