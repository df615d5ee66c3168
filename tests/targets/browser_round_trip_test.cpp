// A browser's profile as the source of a directory target, a comment typed
// into a page, the bookmarks changed in the browser, read again: the
// comment stays with its link.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "convert/definitions.h"
#include "core/constants.h"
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

}  // namespace
}  // namespace marlgate
