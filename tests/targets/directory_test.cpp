#include "targets/directory.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/constants.h"
#include "target_test_support.h"
#include "targets/link_area.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;
using test::FolderFiles;
using test::ReadBytes;
using test::WriteBytes;

// The text between the link area markers of a page made from the skeleton.
std::string LinkArea(std::string_view page) {
  const std::size_t from = page.find(kLinkAreaStart) + kLinkAreaStart.size() + kNewLine.size();
  const std::size_t to = page.find(kLinkAreaEnd) - kNewLine.size();
  return std::string(page.substr(from, to - from));
}

bool Contains(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

TEST(DirectoryPageNames, EveryFolderGetsAStablePage) {
  using Names = std::vector<std::string>;
  const std::string longJapanese = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "日";  // 300 bytes
    return s;
  }();
  // Room for ".html" and the temporary name, cut behind a whole character.
  const std::string cutJapanese = longJapanese.substr(0, 240);
  const std::string cutNumbered = longJapanese.substr(0, 237);
  struct Case {
    const char* name;
    std::vector<std::string_view> texts;
    Names expected;
  };
  // The names the version before the store gave, which pages written then
  // still carry; the made-up names of the last two cases it gave no page.
  const Case cases[] = {
      {"plain and Japanese", {"Tools", "日本語"}, {"Tools.html", "日本語.html"}},
      {"names differing in case are one name",
       {"Misc", "misc", "MISC"},
       {"Misc.html", "misc (1).html", "MISC (2).html"}},
      {"index is taken by the top-level links, in any case",
       {"index", "INDEX", "Index"},
       {"index (1).html", "INDEX (2).html", "Index (3).html"}},
      {"same text numbered in order",
       {"Misc", "Misc", "Misc (1)"},
       {"Misc.html", "Misc (2).html", "Misc (1).html"}},
      {"names starting with a dot, or empty",
       {".", "..", ".hidden", "", "ok."},
       {"..html", "...html", ".hidden.html", ".html", "ok..html"}},
      {"names too long for the file system",
       {std::string_view(longJapanese), std::string_view(longJapanese)},
       {cutJapanese + ".html", cutNumbered + " (1).html"}},
      {"characters no file name holds, after every folder's own name",
       {"Linux / Unix", "AC\\DC", std::string_view("a\0b", 3), "a_b", "A/B"},
       {"Linux _ Unix.html", "AC_DC.html", "a_b (1).html", "a_b.html", "A_B (2).html"}},
      {"a made-up name never takes the name of a folder added later",
       {"a/b", "Tools", "a_b"},
       {"a_b (1).html", "Tools.html", "a_b.html"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> names = DirectoryPageNames(c.texts);
    EXPECT_EQ(names, c.expected);
    for (const std::string& name : names) EXPECT_LE(name.size(), 247u) << name;
  }
}

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { recorder.Attach(state); }

  // Short templates that show which node each expansion was given.
  void UseTracingDefinition() {
    const std::size_t index = AddDefinition(state, "trace");
    state.definitions[index].templates = {"B:$title$;", "A:$title$;$nl$", "[$number$", "]",
                                          "<!--LINK ITEM--><A HREF=\"$url$\">$title$</A> "
                                          "$comment$;"};
    state.selectedDefinition = index;
  }
  static std::string TracedItem(std::string_view url, std::string_view title,
                                std::string_view comment = kNoComment) {
    return "<!--LINK ITEM--><A HREF=\"" + std::string(url) + "\">" + std::string(title) + "</A> " +
           std::string(kCommentFrom) + std::string(comment) + std::string(kCommentEnd) + ";";
  }
  std::string Page(std::string_view name) const { return dir.File(name); }

  State state;
  test::Recorder recorder;
  test::TempDir dir;
};

TEST_F(DirectoryTest, WritesOnePagePerTopLevelFolderAndTheIndexLast) {
  test::TreeBuilder tree(state);
  UseTracingDefinition();
  tree.Link("http://one/", "One");
  const std::string tools = tree.Folder("Tools");
  tree.Link("http://t1/", "T1", tools);
  tree.Link("http://t2/", "T2", tree.Folder("Old", tools));
  tree.Link("http://two/", "Two");
  tree.Link("http://s/", "S", tree.Folder("Skip"));
  tree.Folder("Empty");
  tree.Link("http://ab/", "AB", tree.Folder("a/b"));
  tree.Link("http://jp/", "JP", tree.Folder("日本語"));
  tree.Finish();
  auto skip = std::find_if(state.selector.begin(), state.selector.end(),
                           [](const SelectorEntry& e) { return e.text == "Skip"; });
  ASSERT_NE(skip, state.selector.end());
  skip->ticked = false;

  ConvertToDirectory(state, dir.path().string());

  std::map<std::string, std::string> expected = {
      {"index.html", NewDocument("B:One;" + TracedItem("http://one/", "One") +
                                 TracedItem("http://two/", "Two") + "A:One;\r\n")},
      {"Tools.html", NewDocument("B:Tools;[2" + TracedItem("http://t1/", "T1") + "[3" +
                                 TracedItem("http://t2/", "T2") + "]]A:Tools;\r\n")},
      {"Skip.html", NewDocument("B:Skip;A:Skip;\r\n")},
      {"Empty.html", NewDocument("B:Empty;[2]A:Empty;\r\n")},
      {"a_b.html", NewDocument("B:a/b;[2" + TracedItem("http://ab/", "AB") + "]A:a/b;\r\n")},
      {"日本語.html",
       NewDocument("B:日本語;[2" + TracedItem("http://jp/", "JP") + "]A:日本語;\r\n")},
  };
  EXPECT_EQ(FolderFiles(dir.path()), expected);
  EXPECT_TRUE(recorder.errors.empty());
  EXPECT_TRUE(Contains(recorder.statuses, "[Converting] Tools"));
  EXPECT_TRUE(Contains(recorder.statuses, "[Converting] Empty"));
  EXPECT_TRUE(Contains(recorder.statuses, "[Converting] 日本語"));
  EXPECT_FALSE(Contains(recorder.statuses, "[Converting] Skip"));
  EXPECT_EQ(state.status, kStatusDirectoryComplete);
  EXPECT_EQ(state.depth, 1);

  // The next runs regenerate the pages in place; the link areas stay the same.
  for (auto& [name, text] : expected) text = *ReplaceLinkArea(text, LinkArea(text));
  for (int run = 0; run < 2; ++run) {
    ConvertToDirectory(state, dir.path().string());
    EXPECT_EQ(FolderFiles(dir.path()), expected);
  }
}

// A run that gives a page the bytes it holds leaves that page's file and
// time stamp alone, and still completes; a page that did change is written.
TEST_F(DirectoryTest, UnchangedPagesAreNotReplaced) {
  const auto read = [&](std::string_view toolTitle) {
    test::TreeBuilder tree(state);
    tree.Link("http://one/", "One");
    tree.Link("http://t1/", toolTitle, tree.Folder("Tools"));
    tree.Link("http://n/", "N", tree.Folder("Notes"));
    tree.Finish();
  };
  read("T1");
  // The first regeneration of a new page moves its END marker behind the area.
  for (int run = 0; run < 2; ++run) ConvertToDirectory(state, dir.path().string());
  const std::vector<std::string> names = {"index.html", "Tools.html", "Notes.html"};
  std::map<std::string, struct stat> before;
  for (const std::string& name : names) {
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Page(name).c_str(), times, 0), 0);
    ASSERT_EQ(::stat(Page(name).c_str(), &before[name]), 0);
  }
  const auto unchanged = [&](const std::string& name) {
    struct stat now {};
    EXPECT_EQ(::stat(Page(name).c_str(), &now), 0);
    return now.st_ino == before[name].st_ino && now.st_mtim.tv_sec == before[name].st_mtim.tv_sec;
  };
  const auto files = FolderFiles(dir.path());
  state.status.clear();

  std::vector<WrittenPage> pages;
  ShowOutcome(state, TryConvertToDirectory(state, dir.path().string(), &pages));
  ASSERT_EQ(pages.size(), names.size());
  for (const WrittenPage& page : pages) EXPECT_EQ(page.result, OutcomeKind::Unchanged) << page.path;
  for (const std::string& name : names) EXPECT_TRUE(unchanged(name)) << name;
  EXPECT_EQ(FolderFiles(dir.path()), files);
  EXPECT_EQ(state.status, kStatusDirectoryComplete);
  EXPECT_TRUE(recorder.errors.empty());

  read("T1 renamed");
  pages.clear();
  ShowOutcome(state, TryConvertToDirectory(state, dir.path().string(), &pages));
  for (const WrittenPage& page : pages)
    EXPECT_EQ(page.result,
              page.path == Page("Tools.html") ? OutcomeKind::Done : OutcomeKind::Unchanged)
        << page.path;
  EXPECT_FALSE(unchanged("Tools.html"));
  EXPECT_TRUE(unchanged("index.html"));
  EXPECT_TRUE(unchanged("Notes.html"));
}

// Every top-level folder gets a page, whatever its name, and keeps it from
// run to run with the comments typed into it; two folders of one name are
// ticked apart.
TEST_F(DirectoryTest, EveryFolderGetsItsPageWhateverItsName) {
  test::TreeBuilder tree(state);
  const std::vector<std::pair<std::string, std::string>> folders = {
      {"Linux / Unix", "Linux _ Unix.html"},
      {"AC\\DC", "AC_DC.html"},
      {"..", "...html"},
      {"Private", "Private.html"},
      {"Private", "Private (1).html"},
      {"Index", "Index (1).html"}};
  for (std::size_t i = 0; i < folders.size(); ++i)
    tree.Link("http://f" + std::to_string(i) + "/", "F", tree.Folder(folders[i].first));
  tree.Finish();

  ConvertToDirectory(state, dir.path().string());
  for (std::size_t i = 0; i < folders.size(); ++i)
    test::TypeCommentInFile(Page(folders[i].second), "http://f" + std::to_string(i) + "/",
                            "note " + std::to_string(i));
  state.selector[5].ticked = false;  // the second "Private"
  ConvertToDirectory(state, dir.path().string());

  EXPECT_EQ(FolderFiles(dir.path()).size(), folders.size() + 1);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    SCOPED_TRACE(folders[i].second);
    const std::string page = ReadBytes(Page(folders[i].second));
    const bool ticked = i != 4;
    EXPECT_EQ(page.find("<!--FROM-->note " + std::to_string(i) + "<!--END-->") != std::string::npos,
              ticked);
    EXPECT_EQ(page.find("http://f" + std::to_string(i) + "/") != std::string::npos, ticked);
  }
  EXPECT_TRUE(recorder.errors.empty());
  EXPECT_EQ(state.status, kStatusDirectoryComplete);
}

TEST_F(DirectoryTest, IndexWithoutTickIsLeftButItsCommentsAreUsed) {
  test::TreeBuilder tree(state);
  UseTracingDefinition();
  tree.Link("http://root/", "Root");
  tree.Link("http://moved/", "Moved", tree.Folder("Tools"));
  tree.Finish();
  state.selector[0].ticked = false;
  const std::string index = "<p>mine</p>" + std::string(kLinkAreaStart) +
                            TracedItem("http://moved/", "Moved", "kept") +
                            std::string(kLinkAreaEnd);
  WriteBytes(Page("index.html"), index);

  ConvertToDirectory(state, dir.path().string());

  EXPECT_EQ(ReadBytes(Page("index.html")), index);
  EXPECT_EQ(
      ReadBytes(Page("Tools.html")),
      NewDocument("B:Tools;[2" + TracedItem("http://moved/", "Moved", "kept") + "]A:Tools;\r\n"));
}

// Links move between pages in both directions across reads; every typed
// comment stays with its link.
TEST_F(DirectoryTest, CommentsFollowLinksBetweenPages) {
  struct Layout {
    const char* name;
    std::map<std::string, std::string> folderOf;  // url -> folder text, "" for the top level
  };
  const Layout layouts[] = {
      {"first run", {{"http://i/", ""}, {"http://a/", "A"}, {"http://b/", "B"}}},
      {"to earlier pages", {{"http://b/", "A"}, {"http://i/", "B"}, {"http://a/", ""}}},
      {"and back", {{"http://i/", ""}, {"http://a/", "A"}, {"http://b/", "B"}}},
  };
  const std::map<std::string, std::string> comments = {
      {"http://i/", "note on i"}, {"http://a/", "note\r\non <b>a</b>"}, {"http://b/", ""}};
  const std::map<std::string, std::string> pageOfFolder = {
      {"", "index.html"}, {"A", "A.html"}, {"B", "B.html"}};

  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    test::TreeBuilder tree(state);
    std::map<std::string, std::string> keys = {{"", std::string(kRootKey)}};
    for (const char* folder : {"A", "B"}) keys[folder] = tree.Folder(folder);
    for (const auto& [url, folder] : layout.folderOf) tree.Link(url, url, keys[folder]);
    tree.Finish();

    ConvertToDirectory(state, dir.path().string());
    if (&layout == &layouts[0]) {
      for (const auto& [url, comment] : comments)
        test::TypeCommentInFile(Page(pageOfFolder.at(layout.folderOf.at(url))), url, comment);
      continue;
    }
    for (const auto& [url, folder] : layout.folderOf) {
      SCOPED_TRACE(url);
      const std::string slot =
          std::string(kCommentFrom) + comments.at(url) + std::string(kCommentEnd);
      for (const auto& [otherFolder, page] : pageOfFolder) {
        const std::string text = ReadBytes(Page(page));
        const bool here = otherFolder == folder;
        EXPECT_EQ(text.find("\"" + url + "\"") != std::string::npos, here) << page;
        if (here) {
          EXPECT_NE(text.find(slot), std::string::npos) << page;
        }
      }
    }
  }
  for (const auto& [folder, page] : pageOfFolder)
    EXPECT_EQ(ReadBytes(Page(page)).find(kNoComment), std::string::npos) << page;
}

// Comments typed and saved into pages while the run builds them are in the
// pages it writes: in a page built before the save, in one built after it,
// and in the index; a comment that came with a link from another page stays.
TEST_F(DirectoryTest, CommentsSavedDuringTheRunAreKept) {
  const auto read = [&](bool moved) {
    test::TreeBuilder tree(state);
    tree.Link("http://root/", "Root");
    const std::string tools = tree.Folder("Tools");
    const std::string misc = tree.Folder("Misc");
    tree.Link("http://t/", "T", tools);
    tree.Link("http://x/", "X", misc);
    tree.Link("http://m/", "M", moved ? misc : tools);
    tree.Finish();
  };
  read(false);
  ConvertToDirectory(state, dir.path().string());
  test::TypeCommentInFile(Page("Tools.html"), "http://m/", "came along");
  read(true);
  const std::vector<std::pair<std::string, std::string>> typed = {
      {"Tools.html", "http://t/"}, {"Misc.html", "http://x/"}, {"index.html", "http://root/"}};
  bool saved = false;
  state.ui.yield = [&] {
    if (saved || state.status != std::string(kStatusConvertingFolder) + "Misc") return;
    saved = true;
    for (const auto& [page, url] : typed)
      test::TypeCommentInFile(Page(page), url, "typed in " + page);
  };
  ConvertToDirectory(state, dir.path().string());
  state.ui.yield = nullptr;

  ASSERT_TRUE(saved);
  for (const auto& [page, url] : typed) {
    const std::string text = ReadBytes(Page(page));
    EXPECT_NE(text.find("<!--FROM-->typed in " + page + "<!--END-->"), std::string::npos) << text;
  }
  EXPECT_NE(ReadBytes(Page("Misc.html")).find("<!--FROM-->came along<!--END-->"),
            std::string::npos);
  EXPECT_TRUE(recorder.errors.empty());
  EXPECT_EQ(state.status, kStatusDirectoryComplete);
}

// A directory run's placeholders do not stand in for the comments of a page
// converted next; a note read from that page is carried over to the
// directory's pages that do not hold the link.
TEST_F(DirectoryTest, EachTargetGivesItsOwnCommentsAndCarriesOverTheRest) {
  test::TreeBuilder tree(state);
  tree.Link("http://u/", "U");
  tree.Finish();
  const std::string page = dir.File("page.html");
  WriteBytes(page, std::string(kLinkAreaStart) + std::string(kLinkAreaEnd) + "\r\n");
  WriteLinkArea(state, page, true);
  test::TypeCommentInFile(page, "http://u/", "typed in the page");
  const std::string out = dir.File("out");
  fs::create_directory(out);

  ConvertToDirectory(state, out);
  WriteLinkArea(state, page, true);
  EXPECT_NE(ReadBytes(page).find("<!--FROM-->typed in the page<!--END-->"), std::string::npos);
  ConvertToDirectory(state, out);
  EXPECT_NE(ReadBytes(out + "/index.html").find("<!--FROM-->typed in the page<!--END-->"),
            std::string::npos);
}

TEST_F(DirectoryTest, CollidingFoldersEachKeepTheirPage) {
  test::TreeBuilder tree(state);
  tree.Link("http://root/", "Root");
  const std::vector<std::pair<std::string, std::string>> folders = {{"Misc", "Misc.html"},
                                                                    {"misc", "misc (1).html"},
                                                                    {"index", "index (1).html"},
                                                                    {"Misc", "Misc (2).html"}};
  for (std::size_t i = 0; i < folders.size(); ++i)
    tree.Link("http://f" + std::to_string(i) + "/", "F", tree.Folder(folders[i].first));
  tree.Finish();

  ConvertToDirectory(state, dir.path().string());
  test::TypeCommentInFile(Page("Misc (2).html"), "http://f3/", "fourth");
  ConvertToDirectory(state, dir.path().string());

  EXPECT_EQ(FolderFiles(dir.path()).size(), folders.size() + 1);
  EXPECT_NE(ReadBytes(Page("index.html")).find("http://root/"), std::string::npos);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    SCOPED_TRACE(folders[i].second);
    const std::string page = ReadBytes(Page(folders[i].second));
    for (std::size_t j = 0; j < folders.size(); ++j)
      EXPECT_EQ(page.find("http://f" + std::to_string(j) + "/") != std::string::npos, i == j);
  }
  EXPECT_NE(ReadBytes(Page("Misc (2).html")).find("<!--FROM-->fourth<!--END-->"),
            std::string::npos);
}

TEST_F(DirectoryTest, RefusesWithoutTreeOrFolder) {
  struct Case {
    const char* name;
    bool read;
    std::string folder;
    std::string_view error;
  };
  const std::string file = Page("file.txt");
  WriteBytes(file, "x");
  const Case cases[] = {
      {"empty folder box", true, "", kMsgFolderNotExist},
      {"missing folder", true, Page("missing"), kMsgFolderNotExist},
      {"a file, not a folder", true, file, kMsgFolderNotExist},
      {"nothing read yet", false, dir.path().string(), kMsgPleaseSelect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State s;
    test::Recorder seen;
    seen.Attach(s);
    if (c.read) test::TreeBuilder(s).Link("http://x/", "X").Finish();
    seen.statuses.clear();

    ConvertToDirectory(s, c.folder);

    EXPECT_EQ(seen.errors, std::vector<std::string>{std::string(c.error)});
    // Not what the run before this one left on the status line.
    EXPECT_EQ(seen.statuses, std::vector<std::string>{std::string(kStatusDirectoryFailed)});
    EXPECT_EQ(FolderFiles(dir.path()), (std::map<std::string, std::string>{{"file.txt", "x"}}));
    EXPECT_FALSE(fs::exists(Page("missing")));
  }
}

// Temporary files a killed run left behind are removed by the next run that
// writes their page, new or rewritten; those of pages not written stay.
TEST_F(DirectoryTest, RemovesLeftoversOfKilledRunsOfTheWrittenPages) {
  test::TreeBuilder tree(state);
  tree.Link("http://root/", "Root");
  tree.Link("http://t/", "T", tree.Folder("Tools"));
  tree.Link("http://m/", "M", tree.Folder("Misc"));
  tree.Finish();
  WriteBytes(Page("Tools.html"), std::string(kLinkAreaStart) + std::string(kLinkAreaEnd));
  WriteBytes(Page("Misc.html"), "<p>no link area</p>");
  const std::vector<std::string> removed = {".Tools.html.Ab12Cd", ".index.html.zzzzzz"};
  const std::vector<std::string> kept = {".Misc.html.Ab12Cd", ".Other.html.Ab12Cd",
                                         ".Tools.html.Ab12C"};
  for (const std::string& name : removed) WriteBytes(Page(name), "left");
  for (const std::string& name : kept) WriteBytes(Page(name), "kept");

  ConvertToDirectory(state, dir.path().string());

  EXPECT_EQ(recorder.errors,
            std::vector<std::string>{std::string(kMsgCanNotWrite) + "1 page:\n" +
                                     Page("Misc.html") + ": " + std::string(kMsgNoLinkage)});
  std::set<std::string> names;
  for (const auto& [name, bytes] : FolderFiles(dir.path())) names.insert(name);
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert({"Tools.html", "Misc.html", "index.html"});
  EXPECT_EQ(names, expected);
}

// A page that is not rewritten is reported and the walk goes on with the
// others; a run that left a page unwritten does not claim completion. Many
// failed pages give one box, and a folder that refuses writing stops the
// run at its first page with one box naming the folder.
TEST_F(DirectoryTest, PageFailuresAreReportedInOneBoxAndTheWalkGoesOn) {
  enum class Setup {
    ReadOnlyPage,
    NoLinkage,
    UnreadablePage,
    ReadOnlyFolder,
    FailRename,
    FailPiece
  };
  struct Case {
    const char* name;
    Setup setup;
    // The one box expected; "@" stands for the folder.
    std::string error;
    std::vector<std::string> writtenPages;
  };
  const std::string canNotWrite(kMsgCanNotWrite);
  const Case cases[] = {
      // The existing page took its text as it was built, before any page
      // was written: the new file made for it goes too.
      {"disk full while the pages are built",
       Setup::FailPiece,
       canNotWrite + "3 pages:\n@/Tools.html\n@/Misc.html\n@/index.html",
       {}},
      {"read-only page",
       Setup::ReadOnlyPage,
       canNotWrite + "@/Tools.html",
       {"Misc.html", "index.html"}},
      {"page without link area",
       Setup::NoLinkage,
       canNotWrite + "1 page:\n@/Tools.html: " + std::string(kMsgNoLinkage),
       {"Misc.html", "index.html"}},
      {"page that cannot be read",
       Setup::UnreadablePage,
       "Can not open @/Tools.html\nThe file can not be read: Input/output error.",
       {"Misc.html", "index.html"}},
      {"folder and page not writable",
       Setup::ReadOnlyFolder,
       canNotWrite + "@\nThe folder can not be written: Permission denied.",
       {}},
      {"interrupted writes",
       Setup::FailRename,
       canNotWrite + "3 pages:\n@/Tools.html\n@/Misc.html\n@/index.html",
       {}},
  };
  const std::string tools =
      "<p>mine</p>" + std::string(kLinkAreaStart) + "old" + std::string(kLinkAreaEnd) + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir folder;
    const std::string toolsPath = folder.File("Tools.html");
    WriteBytes(toolsPath, c.setup == Setup::NoLinkage ? "<p>plain</p>" : tools);
    const std::string toolsBefore = ReadBytes(toolsPath);
    State s;
    test::Recorder seen;
    seen.Attach(s);
    test::TreeBuilder tree(s);
    tree.Link("http://root/", "Root");
    tree.Link("http://t/", "T", tree.Folder("Tools"));
    tree.Link("http://m/", "M", tree.Folder("Misc"));
    tree.Finish();

    std::optional<test::ReplaceFault> fault;
    // In a read-only folder only a writable page could be written (in place).
    if (c.setup == Setup::ReadOnlyPage || c.setup == Setup::ReadOnlyFolder)
      fs::permissions(toolsPath, fs::perms(0444));
    if (c.setup == Setup::ReadOnlyFolder) fs::permissions(folder.path(), fs::perms(0555));
    if (c.setup == Setup::FailRename) fault.emplace("rename");
    if (c.setup == Setup::FailPiece) fault.emplace("piece");
    // Every read of Tools.html fails, as on a failing disk.
    FileDescriptor toolsFd(::open(toolsPath.c_str(), O_RDONLY));
    struct stat toolsStat {};
    ::fstat(toolsFd.get(), &toolsStat);
    if (c.setup == Setup::UnreadablePage)
      readFaultForTesting = [&](int fd) {
        struct stat st {};
        return ::fstat(fd, &st) != 0 || st.st_ino != toolsStat.st_ino;
      };
    ConvertToDirectory(s, folder.path().string());
    readFaultForTesting = nullptr;
    fault.reset();
    fs::permissions(folder.path(), fs::perms::owner_all, fs::perm_options::add);

    std::string error = c.error;
    for (std::size_t at = error.find('@'); at != std::string::npos; at = error.find('@', at))
      error.replace(at, 1, folder.path().string());
    EXPECT_EQ(seen.errors, std::vector<std::string>{error});
    EXPECT_EQ(ReadBytes(toolsPath), toolsBefore);
    for (const std::string& page : c.writtenPages)
      EXPECT_NE(ReadBytes(folder.File(page)).find(kLinkAreaStart), std::string::npos) << page;
    EXPECT_EQ(FolderFiles(folder.path()).size(), 1 + c.writtenPages.size());
    EXPECT_EQ(seen.statuses.back(), kStatusDirectoryFailed);
    EXPECT_FALSE(Contains(seen.statuses, kStatusDirectoryComplete));
  }
}

// 120 folders whose pages cannot be written give one box, not one a page:
// the first 20 pages, then how many more (the index is one of them).
TEST_F(DirectoryTest, ManyFailedPagesAreListedInOneBox) {
  test::TreeBuilder tree(state);
  for (int i = 0; i < 120; ++i) {
    const std::string name = "Folder " + std::to_string(i + 1);
    tree.Link("http://x/" + std::to_string(i), "X", tree.Folder(name));
  }
  tree.Finish();
  test::ReplaceFault fault("rename");

  ConvertToDirectory(state, dir.path().string());

  ASSERT_EQ(recorder.errors.size(), 1u);
  std::string expected = std::string(kMsgCanNotWrite) + "121 pages:";
  for (int i = 0; i < 20; ++i) expected += "\n" + Page("Folder " + std::to_string(i + 1) + ".html");
  expected += "\nand 101 more.";
  EXPECT_EQ(recorder.errors.front(), expected);
  EXPECT_EQ(recorder.statuses.back(), kStatusDirectoryFailed);
}

// A folder page whose area takes several pieces gets them as the folder is
// converted, into the file that replaces it once every page is built: every
// link in order, the page's own text kept; the same page again is left as
// it is, and a change in its last link is written.
TEST_F(DirectoryTest, ALargeFolderPageIsWrittenPieceByPiece) {
  const auto read = [&](std::string_view lastTitle) {
    test::TreeBuilder tree(state);
    const std::string folder = tree.Folder("Many");
    for (int i = 0; i < 30000; ++i)
      tree.Link("https://many.example/" + std::to_string(i), "Page " + std::to_string(i), folder);
    tree.Link("https://many.example/last", lastTitle, folder);
    tree.Finish();
  };
  const std::string own = "<p>my own words</p>\r\n";
  WriteBytes(Page("Many.html"),
             own + std::string(kLinkAreaStart) + "old" + std::string(kLinkAreaEnd) + "\r\n" + own);
  const auto holdsEveryLink = [&](std::string_view last) {
    const std::string page = ReadBytes(Page("Many.html"));
    EXPECT_TRUE(page.starts_with(own + std::string(kLinkAreaStart)));
    EXPECT_TRUE(page.ends_with(std::string(kLinkAreaEnd) + "\r\n" + own));
    std::size_t at = 0;
    for (int i = 0; i < 30000 && at != std::string::npos; ++i)
      at = page.find("https://many.example/" + std::to_string(i) + "\"", at);
    EXPECT_NE(at, std::string::npos);
    EXPECT_NE(page.find(std::string(last), at), std::string::npos);
  };

  read("The last one");
  ConvertToDirectory(state, dir.path().string());
  EXPECT_GT(ReadBytes(Page("Many.html")).size(), 3 * kOutputPiece);
  holdsEveryLink("The last one");
  const std::size_t files = FolderFiles(dir.path()).size();
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Page("Many.html").c_str(), times, 0), 0);

  // What became of the folder's page in a run.
  const auto manyPage = [&] {
    std::vector<WrittenPage> pages;
    ShowOutcome(state, TryConvertToDirectory(state, dir.path().string(), &pages));
    for (const WrittenPage& page : pages)
      if (page.path == Page("Many.html")) return std::optional<OutcomeKind>(page.result);
    return std::optional<OutcomeKind>();
  };
  EXPECT_EQ(manyPage(), OutcomeKind::Unchanged);
  struct stat st {};
  ASSERT_EQ(::stat(Page("Many.html").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);

  read("The last one, renamed");
  EXPECT_EQ(manyPage(), OutcomeKind::Done);
  holdsEveryLink("The last one, renamed");
  EXPECT_EQ(FolderFiles(dir.path()).size(), files);
  EXPECT_TRUE(recorder.errors.empty());
}

// The pages built ahead of the writes hold no open file each: a run that
// changes more pages than the process may have files open writes them all.
TEST_F(DirectoryTest, MorePagesThanFilesOpenAtOnceAreWritten) {
  constexpr int kFolders = 150;
  const auto read = [&](std::string_view title) {
    test::TreeBuilder tree(state);
    for (int i = 0; i < kFolders; ++i)
      tree.Link("http://f" + std::to_string(i) + "/", title, tree.Folder("F" + std::to_string(i)));
    tree.Finish();
  };
  read("first");
  ConvertToDirectory(state, dir.path().string());
  read("second");
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  struct rlimit few = before;
  few.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  std::vector<WrittenPage> pages;
  const Outcome outcome = TryConvertToDirectory(state, dir.path().string(), &pages);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_EQ(outcome.kind(), OutcomeKind::Done);
  EXPECT_EQ(pages.size(), static_cast<std::size_t>(kFolders) + 1);  // and the index
  for (int i = 0; i < kFolders; ++i)
    EXPECT_NE(ReadBytes(Page("F" + std::to_string(i) + ".html")).find("second"), std::string::npos);
}

}  // namespace
}  // namespace marlgate
