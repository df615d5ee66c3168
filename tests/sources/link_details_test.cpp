// The dates and tags of the real browser profiles and exports: each reader
// keeps what its source has, the readers of a store and of that browser's
// export agree, and $added$, $changed$ and $tags$ write them in the local
// time of a fixed zone.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "convert/expand.h"
#include "sources/chromium.h"
#include "sources/firefox.h"
#include "sources/navigator.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

// The time zone for one scope, for the C library as well.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone)
      : env_(std::make_unique<test::ScopedEnv>("TZ", std::string(zone))) {
    tzset();
  }
  ~ScopedZone() {
    env_.reset();
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::unique_ptr<test::ScopedEnv> env_;
};

using Reader = void (*)(State&, const std::string&);
void ReadExport(State& state, const std::string& path) { ReadNavigatorFile(state, path); }

struct Details {
  NodeDates dates;
  std::string tags;
  bool operator==(const Details& other) const {
    return dates.added == other.dates.added && dates.changed == other.dates.changed &&
           tags == other.tags;
  }
};

// Every link of a read, by address, with what the tree keeps of it.
std::map<std::string, Details> LinkDetailsOf(Reader read, const std::string& path) {
  State state;
  test::Recorder recorder;
  recorder.Attach(state);
  read(state, path);
  EXPECT_TRUE(recorder.errors.empty()) << path;
  std::map<std::string, Details> links;
  for (NodeId node = 1; node < state.tree.Count(); ++node) {
    if (IsFolderKey(state.tree.KeyView(node))) continue;
    links[std::string(state.tree.KeyView(node))] = {state.tree.Dates(node),
                                                    std::string(state.tree.Tags(node))};
  }
  return links;
}

const std::string kFirefox = "browsers/firefox/";
const std::string kChromium = "browsers/chromium/";
const std::string kChromiumProfile = kChromium + "config/chromium/Default/Bookmarks";

TEST(LinkDetails, TheStoreAndTheExportOfOneBrowserGiveTheSameDatesAndTags) {
  struct Case {
    const char* name;
    Reader store;
    std::string storePath, exportPath;
  };
  const Case cases[] = {
      {"Firefox", ReadFirefoxPlaces, test::Fixture(kFirefox + "quit/places.sqlite"),
       test::Fixture(kFirefox + "bookmarks.html")},
      {"Chromium", ReadChromiumBookmarks, test::Fixture(kChromiumProfile),
       test::Fixture(kChromium + "bookmarks-export.html")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fromStore = LinkDetailsOf(c.store, c.storePath);
    const auto fromExport = LinkDetailsOf(ReadExport, c.exportPath);
    ASSERT_FALSE(fromExport.empty());
    std::size_t dated = 0;
    for (const auto& [url, details] : fromExport) {
      SCOPED_TRACE(url);
      ASSERT_EQ(fromStore.count(url), 1u);
      EXPECT_EQ(fromStore.at(url), details);
      dated += details.dates.added > 0;
    }
    EXPECT_EQ(dated, fromExport.size());  // every link of these sources has its date added
  }
}

TEST(LinkDetails, TemplatesWriteTheLocalDayAndTheTags) {
  struct Case {
    const char* source;
    Reader read;
    std::string path, url;
    const char* zone;
    const char* expected;  // "$added$|$changed$|$tags$"
  };
  const std::string places = test::Fixture(kFirefox + "quit/places.sqlite");
  const std::string firefoxExport = test::Fixture(kFirefox + "bookmarks.html");
  const std::string chromium = test::Fixture(kChromiumProfile);
  // Firefox added the toolbar link at 08:25 UTC on 2026-12-20, Chromium the
  // bar's first link at 02:40 UTC on 2024-12-30.
  const Case cases[] = {
      {"places", ReadFirefoxPlaces, places, "https://toolbar.example.com/", "UTC",
       "2026-12-20|2026-12-20|tagged"},
      {"places", ReadFirefoxPlaces, places, "https://toolbar.example.com/", "Etc/GMT+10",
       "2026-12-19|2026-12-19|tagged"},
      {"export", ReadExport, firefoxExport, "https://toolbar.example.com/", "Etc/GMT+10",
       "2026-12-19|2026-12-19|tagged"},
      {"places, no tags", ReadFirefoxPlaces, places, "https://first.example.org/", "Asia/Tokyo",
       "2026-12-20|2026-12-20|"},
      // A visit is no change: Chromium keeps no change date of a link.
      {"Chromium", ReadChromiumBookmarks, chromium, "https://www.debian.org/", "UTC",
       "2024-12-30||"},
      {"Chromium", ReadChromiumBookmarks, chromium, "https://www.debian.org/", "America/New_York",
       "2024-12-29||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " in " + c.zone);
    const ScopedZone zone(c.zone);
    State state;
    c.read(state, c.path);
    const auto link = state.tree.Item(c.url);
    ASSERT_TRUE(link);
    EXPECT_EQ(ExpandTemplate(state, "$added$|$CHANGED$|$Tags$", link), c.expected);
    // Compiled, as a walk expands: the same.
    std::string compiled;
    CompiledTemplate("$added$|$changed$|$tags$").AppendTo(state, compiled, link);
    EXPECT_EQ(compiled, c.expected);
  }
}

TEST(LinkDetails, ExportAttributesInEveryFormTheyComeIn) {
  struct Case {
    const char* attributes;
    std::int64_t added, changed;
    const char* tags;
  };
  const Case cases[] = {
      {R"( ADD_DATE="1797755123" LAST_MODIFIED="1797755124")", 1797755123, 1797755124, ""},
      // Milliseconds and microseconds, as some programs write them.
      {R"( add_date="1797755123456")", 1797755123, 0, ""},
      {R"( ADD_DATE="1797755123456789")", 1797755123, 0, ""},
      {R"( ADD_DATE="0" LAST_MODIFIED="x12")", 0, 0, ""},
      {R"( ADD_DATE="-5")", 0, 0, ""},
      {R"( TAGS="b,a,,c d")", 0, 0, "b, a, c d"},
      // A long icon before the dates is passed over.
      {R"( ICON="data:image/png;base64,AAAA==" ADD_DATE="1797755123" TAGS="x")", 1797755123, 0,
       "x"},
      {R"( ADD_DATE=1797755123)", 0, 0, ""},  // unquoted: not read
      // Digits are taken eight at a time: a byte just past either end of
      // the digits, anywhere, is no number; zeros in front count for nothing.
      {R"( ADD_DATE="17977:5123" LAST_MODIFIED="1797/55123")", 0, 0, ""},
      {R"( ADD_DATE="179775512x" LAST_MODIFIED="1797755124")", 0, 1797755124, ""},
      {R"( ADD_DATE="12345678" LAST_MODIFIED="0001797755124")", 12345678, 1797755124, ""},
      {R"( ADD_DATE="1234567")", 1234567, 0, ""},
      // The names in any case, with or without a blank between, the last of
      // two alike; only these names, and a blank before "=" is none.
      {R"( Last_Modified="1797755124" aDD_dATE="1797755123")", 1797755123, 1797755124, ""},
      {R"( ADD_DATE="1797755123"LAST_MODIFIED="1797755124")", 1797755123, 1797755124, ""},
      {R"( ADD_DATE="1797755123" ADD_DATE="1797755125")", 1797755125, 0, ""},
      {R"( ADD_DATES="1797755123" XADD_DATE="1797755123")", 0, 0, ""},
      {" ADD\x7f"
       R"(DATE="1797755123" LAST)"
       "\x7f"
       R"(MODIFIED="1797755124")",
       0, 0, ""},
      {R"( ADD_DATE ="1797755123")", 0, 0, ""},
      // Nine and eleven digits next to the ten of these decades.
      {R"( ADD_DATE="179775512" LAST_MODIFIED="17977551240")", 179775512, 0, ""},
      // A ">" in a value ends the tag there: what follows is no attribute.
      {R"( ICON="a>b" ADD_DATE="1797755123")", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    test::TempDir dir;
    const std::string file = dir.File("bookmarks.html");
    test::WriteBytes(file, std::string("<DL><p>\n<DT><H3 ADD_DATE=\"1797755000\">F</H3>\n<DL><p>\n"
                                       "<DT><A HREF=\"http://a/\"") +
                               c.attributes + ">A</A>\n</DL><p>\n</DL><p>\n");
    State state;
    ReadNavigatorFile(state, file);
    const auto link = state.tree.Item("http://a/");
    ASSERT_TRUE(link);
    EXPECT_EQ(state.tree.Dates(*link).added, c.added);
    EXPECT_EQ(state.tree.Dates(*link).changed, c.changed);
    EXPECT_EQ(state.tree.Tags(*link), c.tags);
    EXPECT_EQ(state.tree.Dates(*state.tree.Parent(*link)).added, 1797755000);
  }
}

TEST(LinkDetails, AreEmptyWithoutANodeAndWhereUnknownAndWrittenAsTitlesAre) {
  State state;
  ResetTree(state);
  const std::string_view marked = "<!--a-->, \"b\"";
  const auto link = state.tree.Add("_top", "http://x/", "X");
  const auto titled = state.tree.Add("_top", "http://y/", marked);
  ASSERT_TRUE(link && titled);
  EXPECT_EQ(ExpandTemplate(state, "[$added$|$changed$|$tags$]", std::nullopt), "[||]");
  EXPECT_EQ(ExpandTemplate(state, "[$added$|$changed$|$tags$]", link), "[||]");
  state.tree.SetTags(*link, marked);
  EXPECT_EQ(ExpandTemplate(state, "$tags$", link), ExpandTemplate(state, "$title$", titled));
  EXPECT_EQ(ExpandTemplate(state, "$tags$", link).find("<!--"), std::string::npos);
}

}  // namespace
}  // namespace marlgate
