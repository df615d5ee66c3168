#include "sources/chromium.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>

#include "core/constants.h"
#include "sources/navigator.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

constexpr std::string_view kProfile = "browsers/chromium/config/chromium/Default/Bookmarks";
constexpr std::string_view kExport = "browsers/chromium/bookmarks-export.html";
// The largest Bookmarks file read: 256 MiB, some 700,000 bookmarks as
// Chromium writes them, many times the largest collections people keep.
constexpr std::size_t kBookmarksBound = std::size_t{256} << 20;

class ChromiumTest : public testing::Test {
 protected:
  void SetUp() override { recorder.Attach(state); }
  void Read(const std::string& path) { ReadChromiumBookmarks(state, path); }
  std::string Write(std::string_view bytes) {
    const std::string path = dir.File("Bookmarks");
    test::WriteBytes(path, bytes);
    return path;
  }
  State state;
  test::Recorder recorder;
  test::TempDir dir;
};

// The tree read from the profile is the one the Navigator reader builds from
// Chromium's own export of that profile: keys, texts, order, selector.
TEST_F(ChromiumTest, GivesTheTreeOfTheBrowsersOwnExport) {
  state.navigatorBookmarkPath = test::Fixture(kExport);
  ReadNavigatorBookmarks(state);
  const std::string exported = test::DumpTree(state);
  const std::string exportedSelector = test::DumpSelector(state);

  recorder = {};
  recorder.Attach(state);
  Read(test::Fixture(kProfile));
  EXPECT_EQ(test::DumpTree(state), exported);
  EXPECT_EQ(test::DumpSelector(state), exportedSelector);
  EXPECT_TRUE(recorder.errors.empty());

  // What the export shows, spelled out, so the comparison cannot pass on
  // two equally wrong trees.
  EXPECT_EQ(test::DumpTree(state),
            "\\ <_top>\n"
            "  Bookmarks bar <_Bookmarks bar>\n"
            "    Debian — the universal operating system <https://www.debian.org/>\n"
            "    News &amp; Weather <_News &amp; Weather>\n"
            "      BBC &lt;News&gt; <http://www.bbc.co.uk/news>\n"
            "      Wetter &amp; Klima &quot;heute&quot; "
            "<https://www.dwd.de/DE/wetter/wetter_node.html?a=1&b=2>\n"
            "      日本語のフォルダ <_日本語のフォルダ>\n"
            "        朝日新聞デジタル <https://www.asahi.com/>\n"
            "        Tom&#39;s &quot;quoted&quot; &lt;folder&gt; "
            "<_Tom&#39;s &quot;quoted&quot; &lt;folder&gt;>\n"
            "          Tom&#39;s Hardware <https://www.tomshardware.com/?q=a&r=b>\n"
            "        Empty <_Empty>\n"
            "    Bookmarklet: 1 &gt; 0 &amp; 2 &gt; 1 "
            "<javascript:(function(){if(1>0&&2>1){alert(&quot;a<b&quot;);}})()>\n"
            "    Misc <_Misc>\n"
            "      Example &amp; &lt;Co&gt; <http://example.com/a?x=1&y=2>\n"
            "    Misc <_Misc (1)>\n"
            "      Second misc <https://example.org/misc>\n"
            "  Wikipédia, l&#39;encyclopédie libre <https://fr.wikipedia.org/wiki/Accueil>\n"
            "  Recettes à essayer <_Recettes à essayer>\n"
            "    Crème brûlée <https://example.org/cr%C3%A8me-br%C3%BBl%C3%A9e>\n"
            "    Ünïcödé 😀 emoji <http://example.net/emoji>\n"
            "  Plain http <http://neverssl.com/>\n"
            "  Phone: mobile &amp; synced <https://m.example.com/phone>\n");
  ASSERT_GE(recorder.statuses.size(), 2u);
  EXPECT_EQ(recorder.statuses[recorder.statuses.size() - 2],
            "[Reading Bookmark] Phone: mobile &amp; synced");
  EXPECT_EQ(state.status, kStatusReadingComplete);
  EXPECT_EQ(recorder.busyChanges, (std::vector<bool>{true, false}));
  EXPECT_EQ(recorder.informationSounds, 1);
}

// Every way a file can fail to be bookmarks: one error box naming the file
// and saying what happened, the root alone, the window usable again, the
// file as it was.
TEST_F(ChromiumTest, AFileThatIsNoBookmarksIsReportedAndLeavesNothing) {
  const std::string real = test::ReadBytes(test::Fixture(kProfile));
  struct Case {
    const char* name;
    std::string bytes;
    std::string_view says;
  };
  const Case cases[] = {
      {"empty", "", kMsgBookmarksEmpty},
      {"blanks only", " \n\t\n", kMsgBookmarksEmpty},
      {"an HTML export given instead", test::ReadBytes(test::Fixture(kExport)),
       kMsgBookmarksNotJson},
      {"cut off in the middle", real.substr(0, real.size() / 2), kMsgBookmarksCutOff},
      {"cut off inside a text", real.substr(0, real.find("Debian") + 3), kMsgBookmarksCutOff},
      {"cut off before the last brace", real.substr(0, real.rfind('}')), kMsgBookmarksCutOff},
      {"not UTF-8", "{\"roots\": {\"other\": {\"name\": \"\xff\"}}}", kMsgBookmarksNotUtf8},
      {"JSON of something else", "{\"version\": 1, \"items\": []}", kMsgBookmarksNoRoots},
      {"roots that are no object", "{\"roots\": [1, 2]}", kMsgBookmarksNoRoots},
      {"a bare value", "42", kMsgBookmarksNoRoots},
      {"nested deeper than any real profile", std::string(100000, '[') + std::string(100000, ']'),
       kMsgBookmarksTooDeep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder = {};
    recorder.Attach(state);
    const std::string path = Write(c.bytes);
    Read(path);
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0], std::string(kMsgCanNotOpen) + path + "\n" + std::string(c.says));
    EXPECT_EQ(test::DumpTree(state), "\\ <_top>\n");
    EXPECT_TRUE(state.selector.empty());
    EXPECT_NE(state.status, kStatusReadingComplete);
    EXPECT_EQ(recorder.busyChanges.back(), false);
    EXPECT_EQ(recorder.informationSounds, 0);
    EXPECT_EQ(test::ReadBytes(path), c.bytes);
  }
}

// While the file is mapped, a read lease holds back every program that
// opens it for writing (the browser, an editor); a box that waits for the
// user would hold them as long. Whatever the read shows comes after the
// file is let go: a writer's open then goes through at once.
TEST_F(ChromiumTest, TheFileIsLetGoBeforeAnythingIsShown) {
  const std::string real = test::ReadBytes(test::Fixture(kProfile));
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"a damaged file's error box", real.substr(0, real.size() / 2)},
      {"a good file's finish", real},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.bytes);
    std::vector<std::string> heldBack;
    const auto tryWriting = [&path, &heldBack](std::string_view when) {
      // Non-blocking: a lease held makes the open fail instead of wait.
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) heldBack.emplace_back(when);
      if (fd >= 0) ::close(fd);
    };
    state.ui.errorBox = [&](std::string_view) { tryWriting("error box"); };
    state.ui.informationSound = [&] { tryWriting("information sound"); };
    state.ui.selectorChanged = [&] { tryWriting("selector"); };
    Read(path);
    EXPECT_EQ(heldBack, std::vector<std::string>{});
  }
}

TEST_F(ChromiumTest, AMissingOrUnopenableFileIsReportedInPlainWords) {
  struct Case {
    const char* name;
    std::string path;
    std::string says;
  };
  std::filesystem::create_directory(dir.File("Default"));
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  // Sparse: it takes no room on the disk, but a read would take it all in.
  test::WriteBytes(dir.File("huge"), "{\"roots\": {}}");
  std::filesystem::resize_file(dir.File("huge"), kBookmarksBound + 1);
  test::WriteBytes(dir.File("largest"), "{\"roots\": {}}");
  std::filesystem::resize_file(dir.File("largest"), kBookmarksBound);
  const Case cases[] = {
      {"missing", dir.File("missing/Bookmarks"), std::string(kMsgNoSuchFile)},
      {"a folder", dir.File("Default"), std::string(kMsgNotAFile)},
      {"a FIFO", dir.File("fifo"), std::string(kMsgNotAFile)},
      // Regular for stat, and endless as far as a read goes.
      {"a file of the kernel", "/proc/self/pagemap", std::string(kMsgNotAFile)},
      {"larger than any profile's", dir.File("huge"), std::string(kMsgBookmarksTooLarge)},
      // Read, and found to be no JSON (the zeros behind the object).
      {"as large as may be", dir.File("largest"), std::string(kMsgBookmarksNotJson)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder = {};
    recorder.Attach(state);
    Read(c.path);
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0], std::string(kMsgCanNotOpen) + c.path + "\n" + c.says);
    EXPECT_EQ(test::DumpTree(state), "\\ <_top>\n");
  }
}

// What Chromium itself never writes but an edited or damaged file may hold:
// the read goes on with what makes sense, as the Navigator reader does.
TEST_F(ChromiumTest, KeepsToWhatTheExportWouldShowForOddNodes) {
  struct Case {
    const char* name;
    std::string json;
    std::string tree;
  };
  const Case cases[] = {
      {"no bookmark bar name falls back to the English one",
       R"({"roots": {"bookmark_bar": {"children": [], "type": "folder"}}})",
       "\\ <_top>\n  Bookmarks bar <_Bookmarks bar>\n"},
      {"nodes of unknown type and without type are left out",
       R"({"roots": {"other": {"children": [{"type": "separator", "name": "x"},
          {"name": "no type", "url": "http://n/"}, {"type": "url", "name": "ok", "url": "http://ok/"}]}}})",
       "\\ <_top>\n  ok <http://ok/>\n"},
      {"a link without address is refused like an empty HREF",
       R"({"roots": {"other": {"children": [{"type": "url", "name": "none"}]}}})", "\\ <_top>\n"},
      {"a folder named like a link's address",
       R"({"roots": {"other": {"children": [{"type": "url", "name": "u", "url": "_A"},
          {"type": "folder", "name": "A", "children": [{"type": "url", "name": "in", "url": "http://in/"}]}]}}})",
       "\\ <_top>\n  u <_A>\n  A <_A (1)>\n    in <http://in/>\n"},
      {"a bookmark bar's folder of the same name as a top-level one",
       R"({"roots": {"bookmark_bar": {"name": "Bookmarks bar", "children": []},
          "other": {"children": [{"type": "folder", "name": "Bookmarks bar", "children": []}]}}})",
       "\\ <_top>\n  Bookmarks bar <_Bookmarks bar>\n  Bookmarks bar <_Bookmarks bar (1)>\n"},
      // A name cut inside a character by another program: the rest stays.
      {"a lone surrogate escape reads as the replacement character",
       R"({"roots": {"other": {"children": [{"type": "url", "name": "a\ud800b", "url": "http://s/"},
          {"type": "folder", "name": "\udc00\ud83d\ude00", "children": []},
          {"type": "url", "name": "\ud800\u0041", "url": "http://t/\ud800"},
          {"type": "url", "name": "ok", "url": "http://ok/"}]}}})",
       "\\ <_top>\n  a\xEF\xBF\xBD"
       "b <http://s/>\n  \xEF\xBF\xBD\xF0\x9F\x98\x80 <_\xEF\xBF\xBD\xF0\x9F\x98\x80>\n"
       "  \xEF\xBF\xBD"
       "A <http://t/\xEF\xBF\xBD>\n  ok <http://ok/>\n"},
      {"a NUL in a name or address is dropped",
       R"({"roots": {"other": {"children": [{"type": "url", "name": "a\u0000b", "url": "http://n/\u0000x"},
          {"type": "folder", "name": "c\u0000d", "children": [{"type": "url", "name": "e\u0000", "url": "http://e/"}]}]}}})",
       "\\ <_top>\n  ab <http://n/x>\n  cd <_cd>\n    e <http://e/>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read(Write(c.json));
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_EQ(test::DumpTree(state), c.tree);
    EXPECT_EQ(state.status, kStatusReadingComplete);
  }
}

}  // namespace
}  // namespace marlgate
