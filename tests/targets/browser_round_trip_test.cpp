// A browser's profile as the source of a directory target, a comment typed
// into a page, the bookmarks changed in the browser, read again: the
// comment stays with its link.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "convert/definitions.h"
#include "core/constants.h"
#include "sources/chromium.h"
#include "sources/firefox.h"
#include "target_test_support.h"
#include "targets/directory.h"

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
  test::TypeComment(firstPage, url, "typed by hand");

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
  test::TypeComment(firstPage, url, "typed by hand");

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

}  // namespace
}  // namespace marlgate
