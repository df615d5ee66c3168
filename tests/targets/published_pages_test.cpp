// The definitions for pages people publish ("HTML5", "Markdown") and what
// they add: the page skeleton, the page ending, the index's links to the
// folder pages, and the variables $page$, $pagetitle$, $note$ and $hashes$.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "convert/comments.h"
#include "convert/convert_tree.h"
#include "convert/definitions.h"
#include "convert/expand.h"
#include "core/constants.h"
#include "io/text.h"
#include "sources/chromium.h"
#include "sources/navigator.h"
#include "target_test_support.h"
#include "targets/directory.h"
#include "targets/link_area.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;
#define M "<!--LINK ITEM-->"
using test::Fixture;
using test::FolderFiles;
using test::ReadBytes;
using test::WriteBytes;

// The text between the link area markers.
std::string LinkArea(std::string_view page) {
  const std::size_t from = page.find(kLinkAreaStart) + kLinkAreaStart.size() + kNewLine.size();
  const std::size_t to = page.rfind(kLinkAreaEnd);
  return std::string(page.substr(from, to - from));
}

// Selects the first definition of that name, as --definition does.
void Use(State& state, std::string_view name) {
  for (std::size_t i = 0; i < state.definitions.size(); ++i)
    if (state.definitions[i].name == name) {
      state.selectedDefinition = i;
      return;
    }
  FAIL() << "no definition " << name;
}

// The list as start-up leaves it without a settings file.
void SeedAll(State& state) {
  SeedDefinitions(state);
  AddBuiltInDefinitions(state);
}

// Runs a shell command; its exit status and what it wrote.
struct CommandRun {
  int status = -1;
  std::string output;
};
CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    run.output.append(buffer, got);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

TEST(PublishedDefinitions, FollowTheUsersAndComeWithWhatAPublisherNeeds) {
  State state;
  SeedDefinitions(state);
  AddDefinition(state, "Mine");
  AddDefinition(state, "HTML5");  // a user's own of the same name
  AddBuiltInDefinitions(state);
  AddBuiltInDefinitions(state);  // settings read again: still once, still last
  ASSERT_EQ(state.definitions.size(), 5u);
  const std::vector<std::pair<std::string, bool>> expected = {{"Marlgate Default", true},
                                                              {"Mine", false},
                                                              {"HTML5", false},
                                                              {"HTML5", true},
                                                              {"Markdown", true}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(state.definitions[i].name, expected[i].first);
    EXPECT_EQ(state.definitions[i].builtIn, expected[i].second);
  }
  // The user's definition of the same name is the one a name picks.
  Use(state, "HTML5");
  EXPECT_EQ(state.selectedDefinition, 2u);

  const ConvertDefinition& html = state.definitions[3].templates;
  const ConvertDefinition& md = state.definitions[4].templates;
  for (const ConvertDefinition* d : {&html, &md}) {
    // Copied into the settings file, the Item line reads back the same.
    EXPECT_TRUE(d->Item.starts_with(kLinkMarker));
    EXPECT_EQ(d->Item.find(kLinkMarker, 1), std::string::npos);
    EXPECT_TRUE(CutSkeleton(d->Skeleton).has_value());
    EXPECT_FALSE(d->Index.empty());
    for (const std::string* t : {&d->Before, &d->After, &d->Begin, &d->Finish, &d->Item,
                                 &d->Skeleton, &d->Extension, &d->Index})
      EXPECT_EQ(t->find_first_of("\r\n"), std::string::npos) << *t;  // one line each
  }
  EXPECT_TRUE(html.Skeleton.starts_with("<!DOCTYPE html>"));
  EXPECT_EQ(html.Extension, "");
  EXPECT_EQ(md.Extension, "md");
  EXPECT_EQ(md.Skeleton.find('\t'), std::string::npos);
  EXPECT_EQ((md.Before + md.After + md.Begin + md.Finish + md.Item + md.Index).find('\t'),
            std::string::npos);  // a tab-indented line is code in Markdown
}

TEST(CutSkeleton, NeedsExactlyOneArea) {
  struct Case {
    const char* skeleton;
    std::optional<std::pair<std::string, std::string>> parts;
  } cases[] = {
      {"<p>$area$</p>", std::pair{"<p>", "</p>"}},
      {"$AREA$", std::pair{"", ""}},
      {"$nl$$area$$nl$$pagetitle$", std::pair{"$nl$", "$nl$$pagetitle$"}},
      {"", std::nullopt},
      {"<p></p>", std::nullopt},
      {"$area$$area$", std::nullopt},
      {"$ area $", std::nullopt},
      {"$title$area$", std::nullopt},  // "$title$" then a lone "$": no area
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skeleton);
    const auto parts = CutSkeleton(c.skeleton);
    ASSERT_EQ(parts.has_value(), c.parts.has_value());
    if (!parts) continue;
    EXPECT_EQ(parts->head, c.parts->first);
    EXPECT_EQ(parts->foot, c.parts->second);
  }
}

TEST(Hashes, OnePerLevelAtMostSix) {
  State state;
  for (const auto& [depth, hashes] : std::vector<std::pair<int, std::string>>{
           {0, ""}, {1, "#"}, {2, "##"}, {6, "######"}, {7, "######"}, {40, "######"}}) {
    state.depth = depth;
    EXPECT_EQ(ExpandTemplate(state, "$hashes$|$HASHES$", std::nullopt), hashes + "|" + hashes);
  }
}

TEST(Note, IsTheNoteAsReadOrNothingWhileCommentKeepsItsPlaceholder) {
  State state;
  test::TreeBuilder tree(state);
  tree.Link("http://noted/", "Noted").Link("http://emptied/", "Emptied");
  tree.Link("http://none/", "None").Link("http://x/a b", "Blank");
  tree.Link("http://placeholder/", "Placeholder");
  tree.Finish();
  state.comments.AddIfAbsent("http://noted/", "a <b>note</b>\r\non two lines");
  state.comments.AddIfAbsent("http://emptied/", "");
  state.comments.AddIfAbsent("http://x/a%20b", "as the page holds it");
  state.comments.AddIfAbsent("http://placeholder/", kNoComment);  // read from a described page
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"http://noted/",
       "a <b>note</b>\r\non two lines|<!--FROM-->a <b>note</b>\r\non two "
       "lines<!--END-->"},
      {"http://emptied/", "|<!--FROM--><!--END-->"},
      {"http://none/", "|<!--FROM-->Comment Area<!--END-->"},
      {"http://x/a b", "as the page holds it|<!--FROM-->as the page holds it<!--END-->"},
      {"http://placeholder/", "|<!--FROM-->Comment Area<!--END-->"},
  };
  for (const auto& [url, value] : expected)
    EXPECT_EQ(ExpandTemplate(state, "$note$|$comment$", state.tree.Item(url)), value) << url;
  EXPECT_EQ(ExpandTemplate(state, "[$note$]", std::nullopt), "[]");
}

// Each new variable in each place it can be expanded: outside a
// conversion, in the whole-tree conversion, on the directory target's index
// and on a folder's page.
TEST(PublishedVariables, HaveTheirValueInEveryContextAndNothingElsewhere) {
  State state;
  SeedDefinitions(state);
  const std::size_t traced = AddDefinition(state, "Traced");
  state.definitions[traced].templates =
      ConvertDefinition{"B{$pagetitle$|$page$|$hashes$}",
                        "A{$page$}",
                        "[$hashes$ $level$|$page$]",
                        "",
                        std::string(kLinkMarker) + "I{$title$|$note$|$hashes$|$page$}",
                        "",
                        "",
                        "X{$title$|$page$|$pagetitle$|$hashes$}"};
  state.selectedDefinition = traced;
  test::TreeBuilder tree(state);
  tree.Link("http://top/", "Top");
  const std::string tools = tree.Folder("Tools");
  tree.Link("http://t/", "T", tools);
  const std::string deep = tree.Folder("Deep", tools);
  tree.Link("http://d/", "D", deep);
  const std::string odd = tree.Folder("C# & <more> 100%?");
  tree.Link("http://o/", "O", odd);
  const std::string japanese = tree.Folder("日本語");
  tree.Link("http://j/", "J", japanese);
  tree.Finish();
  state.comments.AddIfAbsent("http://t/", "typed");

  // Outside a conversion: no page, no depth.
  EXPECT_EQ(ExpandTemplate(state, "{$page$|$pagetitle$|$hashes$}", state.tree.Item(tools)), "{||}");

  ConvertTree(state);
  EXPECT_EQ(state.output,
            "B{Bookmarks||#}" M
            "I{Top||#|}"
            "[## Tools|]" M "I{T|typed|##|}[### Deep|]" M
            "I{D||###|}"
            "[## C# & &lt;more&gt; 100%?|]" M "I{O||##|}[## 日本語|]" M "I{J||##|}A{}");

  test::TempDir dir;
  // The comments are those the pages hold: none yet.
  state.comments.Clear();
  ConvertToDirectory(state, dir.path().string());
  const std::map<std::string, std::string> files = FolderFiles(dir.path());
  const std::map<std::string, std::string> expected = {
      {"index.html",
       "B{Bookmarks||#}" M "I{Top||#|}"
       "X{Tools|Tools.html|Bookmarks|#}"
       "X{C# & &lt;more&gt; 100%?|C%23%20%26%20%3Cmore%3E%20100%25%3F.html|Bookmarks|#}"
       "X{日本語|%E6%97%A5%E6%9C%AC%E8%AA%9E.html|Bookmarks|#}A{}"},
      {"Tools.html",
       "B{Tools|Tools.html|#}[## Tools|]" M "I{T||##|}[### Deep|]" M "I{D||###|}A{Tools.html}"},
      {"C# & <more> 100%?.html",
       "B{C# & &lt;more&gt; 100%?|C%23%20%26%20%3Cmore%3E%20100%25%3F.html|#}"
       "[## C# & &lt;more&gt; 100%?|]" M "I{O||##|}A{C%23%20%26%20%3Cmore%3E%20100%25%3F.html}"},
      {"日本語.html", "B{日本語|%E6%97%A5%E6%9C%AC%E8%AA%9E.html|#}[## 日本語|]" M "I{J||##|}"
                      "A{%E6%97%A5%E6%9C%AC%E8%AA%9E.html}"},
  };
  ASSERT_EQ(files.size(), expected.size());
  for (const auto& [name, area] : expected) {
    SCOPED_TRACE(name);
    ASSERT_EQ(files.count(name), 1u);
    EXPECT_EQ(LinkArea(files.at(name)), area + "\r\n");
  }
}

TEST(IndexTemplate, OpensAndClosesTheIndexAlsoWithoutTopLevelLinks) {
  State state;
  SeedDefinitions(state);
  const std::size_t d = AddDefinition(state, "Pages");
  state.definitions[d].templates =
      ConvertDefinition{"<ul>", "</ul>", "", "", std::string(kLinkMarker), "", "", "<li>$title$"};
  state.selectedDefinition = d;
  test::TreeBuilder tree(state);
  const std::string a = tree.Folder("A");
  tree.Link("http://a/", "a", a);
  tree.Folder("Empty");
  tree.Finish();
  test::TempDir dir;
  ConvertToDirectory(state, dir.path().string());
  // Every folder has a page, the empty one too.
  EXPECT_EQ(LinkArea(ReadBytes(dir.path() / "index.html")), "<ul><li>A<li>Empty</ul>\r\n");

  // Without it, the index is built as it always was: nothing at all.
  state.definitions[d].templates.Index.clear();
  ConvertToDirectory(state, dir.path().string());
  EXPECT_EQ(LinkArea(ReadBytes(dir.path() / "index.html")), "");
}

TEST(Skeleton, MakesTheNewPagesOfItsDefinitionOnly) {
  State state;
  SeedDefinitions(state);
  const std::size_t d = AddDefinition(state, "Own");
  state.definitions[d].templates = ConvertDefinition{"",
                                                     "",
                                                     "",
                                                     "",
                                                     std::string(kLinkMarker) + "$title$",
                                                     "<t>$pagetitle$</t>$nl$$area$$nl$<end>",
                                                     "txt",
                                                     ""};
  test::TreeBuilder tree(state);
  tree.Link("http://top/", "Top");
  const std::string f = tree.Folder("F<1>");
  tree.Link("http://f/", "f", f);
  tree.Finish();

  test::TempDir dir;
  state.selectedDefinition = d;
  ConvertToDirectory(state, dir.path().string());
  EXPECT_EQ(FolderFiles(dir.path()),
            (std::map<std::string, std::string>{
                {"index.txt", "<t>Bookmarks</t>\r\n" + std::string(kLinkAreaStart) +
                                  "\r\n" M "Top\r\n" + std::string(kLinkAreaEnd) + "\r\n<end>\r\n"},
                {"F<1>.txt", "<t>F&lt;1&gt;</t>\r\n" + std::string(kLinkAreaStart) +
                                 "\r\n" M "f\r\n" + std::string(kLinkAreaEnd) + "\r\n<end>\r\n"}}));

  // A skeleton without its area is passed over for the described one, and
  // an ending that cannot end a file name for "html".
  state.definitions[d].templates.Skeleton = "<t>$pagetitle$</t>";
  state.definitions[d].templates.Extension = "a/b";
  test::TempDir other;
  ConvertToDirectory(state, other.path().string());
  EXPECT_EQ(ReadBytes(other.path() / "index.html"), NewDocument(M "Top"));
}

// A top-level folder without children still gets its page; under a
// definition for publishing it holds the page's heading and no folder
// heading that would read "level".
TEST(Html5Pages, OfAnEmptyTopLevelFolderHaveNoFolderHeading) {
  State state;
  SeedAll(state);
  test::TreeBuilder tree(state);
  tree.Folder("Empty");
  const std::string full = tree.Folder("Full");
  tree.Link("http://f/", "f", full);
  tree.Finish();
  test::TempDir dir;
  for (const char* name : {"HTML5", "Markdown"}) {
    SCOPED_TRACE(name);
    Use(state, name);
    ConvertToDirectory(state, dir.path().string());
  }
  const std::string html = LinkArea(ReadBytes(dir.path() / "Empty.html"));
  EXPECT_EQ(html, "<h1>Empty</h1>\r\n<ul class=\"tree\">\r\n</ul>\r\n\r\n");
  EXPECT_EQ(LinkArea(ReadBytes(dir.path() / "Empty.md")), "\r\n\r\n");
  EXPECT_NE(LinkArea(ReadBytes(dir.path() / "Full.html")).find("<summary>Full</summary>"),
            std::string::npos);

  // The described default keeps the described page: Begin and Finish with
  // no node between them.
  Use(state, std::string(kDefaultDefinitionName));
  test::TempDir plain;
  ConvertToDirectory(state, plain.path().string());
  EXPECT_NE(ReadBytes(plain.path() / "Empty.html").find("<H3>level</H3>"), std::string::npos);
}

TEST(ToPageCreate, MakesAMissingPageFromTheSkeletonAndRefusesWithoutIt) {
  State state;
  SeedAll(state);
  Use(state, "HTML5");
  test::TreeBuilder tree(state);
  tree.Link("http://top/", "Top");
  tree.Finish();
  test::TempDir dir;
  const std::string page = dir.File("new.html");
  std::vector<std::string> errors;
  state.ui.errorBox = [&](std::string_view text) { errors.emplace_back(text); };
  const auto write = [&](bool createMissing) {
    const Outcome told = TryWriteLinkArea(state, page, true, nullptr, createMissing);
    ShowOutcome(state, told);
    return told.kind();
  };

  EXPECT_EQ(write(false), OutcomeKind::Refused);
  EXPECT_EQ(errors, std::vector<std::string>{std::string(kMsgFileNotExist)});
  EXPECT_FALSE(fs::exists(page));

  EXPECT_EQ(write(true), OutcomeKind::Done);
  const std::string text = ReadBytes(page);
  EXPECT_TRUE(text.starts_with("<!DOCTYPE html>\r\n")) << text;
  EXPECT_NE(text.find("<title>Bookmarks</title>"), std::string::npos);
  EXPECT_NE(text.find("<a href=\"http://top/\">Top</a>"), std::string::npos);
  // Once there, it is regenerated in place as any page.
  EXPECT_EQ(write(true), OutcomeKind::Done);
  EXPECT_EQ(write(true), OutcomeKind::Unchanged);
}

// A bookmarklet on a published page would run its script on the page's
// site: its address is written so that it runs nothing, and its note still
// comes back.
TEST(Html5Pages, HoldNoAddressThatRunsScript) {
  State state;
  SeedAll(state);
  test::TreeBuilder tree(state);
  tree.Link("javascript:alert(1)", "Bookmarklet").Link("JavaScript:x", "Capitals");
  tree.Link("data:text/html,<b>x</b>", "Data").Link("http://plain/", "Plain");
  tree.Finish();
  test::TempDir dir;
  for (const char* name : {"HTML5", "Markdown"}) {
    SCOPED_TRACE(name);
    Use(state, name);
    ConvertToDirectory(state, dir.path().string());
  }
  const std::string html = ReadBytes(dir.path() / "index.html");
  const std::string md = ReadBytes(dir.path() / "index.md");
  for (const std::string* page : {&html, &md}) {
    EXPECT_EQ(FindNoCase(*page, "javascript:"), std::string::npos);
    EXPECT_EQ(page->find("data:"), std::string::npos);
  }
  EXPECT_NE(html.find("href=\"javascript%3Aalert(1)\""), std::string::npos);
  EXPECT_NE(md.find("(<JavaScript%3Ax>)"), std::string::npos);
  EXPECT_NE(html.find("href=\"data%3Atext/html,%3Cb%3Ex%3C/b%3E\""), std::string::npos);

  Use(state, "HTML5");
  test::TypeCommentInFile(dir.File("index.html"), "javascript%3Aalert(1)", "drag me");
  state.comments.Clear();
  ConvertToDirectory(state, dir.path().string());
  EXPECT_NE(ReadBytes(dir.path() / "index.html").find("<!--FROM-->drag me<!--END-->"),
            std::string::npos);

  // The described default writes the user's bookmarks as they are.
  Use(state, std::string(kDefaultDefinitionName));
  ConvertTree(state);
  EXPECT_NE(state.output.find("HREF=\"javascript:alert(1)\""), std::string::npos);
}

// The real browser's profile of the fixtures: nested and empty folders,
// Japanese names, & " ' < > in titles; a note holding markup typed into a
// page. Tidy reports no error on any page, before and after the note.
TEST(Html5Pages, AreValidForTidy) {
  ASSERT_EQ(RunCommand("tidy -v").status, 0) << "tidy is missing: run tools/install-deps";
  const std::vector<std::pair<std::string, bool>> sources = {
      {Fixture("browsers/chromium/config/chromium/Default/Bookmarks"), true},
      {Fixture("browsers/firefox/bookmarks.html"), false},
  };
  for (const auto& [source, chromium] : sources) {
    SCOPED_TRACE(source);
    State state;
    SeedAll(state);
    Use(state, "HTML5");
    if (chromium)
      ReadChromiumBookmarks(state, source);
    else
      ReadNavigatorFile(state, source);
    ASSERT_GT(state.tree.Count(), 10u);
    test::TempDir dir;
    ConvertToDirectory(state, dir.path().string());
    // A note with markup, typed into the first link of the first page.
    const auto files = FolderFiles(dir.path());
    ASSERT_GE(files.size(), 3u);
    bool typed = false;
    for (const auto& [name, bytes] : files) {
      const std::size_t href = bytes.find("<a href=\"");
      if (typed || href == std::string::npos || bytes.find(kLinkMarker) == std::string::npos)
        continue;
      const std::size_t from = href + 9;
      const std::string url = bytes.substr(from, bytes.find('"', from) - from);
      test::TypeCommentInFile(dir.File(name), url,
                              "Read <b>this</b> &amp; <a href=\"http://x.example/\">that</a>,<br>"
                              "\r\nthen <em>decide</em>.");
      typed = true;
    }
    ASSERT_TRUE(typed);
    state.comments.Clear();
    ConvertToDirectory(state, dir.path().string());
    std::size_t noted = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      SCOPED_TRACE(entry.path().filename().string());
      noted += ReadBytes(entry.path()).find("<b>this</b>") != std::string::npos;
      const CommandRun tidy = RunCommand("tidy -q -e " + Quoted(entry.path()));
      // 0: clean; 1: warnings only; 2: errors.
      EXPECT_LT(tidy.status, 2) << tidy.output;
      EXPECT_EQ(tidy.output.find("Error:"), std::string::npos) << tidy.output;
    }
    EXPECT_EQ(noted, 1u);
  }
}

// A note typed into a Markdown page's bytes, then the link moved to another
// folder: the note comes with it, and the front matter the user edited stays.
TEST(MarkdownPages, KeepTheNoteWhenItsLinkMovesToAnotherPage) {
  const auto build = [](State& state, bool moved) {
    test::TreeBuilder tree(state);
    const std::string reading = tree.Folder("Reading");
    tree.Link("https://a.example/x?y=1&z=(2)", "Article [1] & more", moved ? kRootKey : reading);
    tree.Link("https://b.example/", "Other", reading);
    const std::string later = tree.Folder("Later");
    tree.Link("https://c.example/", "C", later);
    if (moved) tree.Link("https://a.example/x y", "Blanks", later);
    tree.Finish();
  };
  State state;
  SeedAll(state);
  Use(state, "Markdown");
  build(state, false);
  test::TempDir dir;
  ConvertToDirectory(state, dir.path().string());
  const std::string reading = dir.File("Reading.md");
  ASSERT_TRUE(fs::exists(reading));
  EXPECT_TRUE(ReadBytes(reading).starts_with("---\r\ntitle: 'Reading'\r\n---\r\n"));
  const std::string note = "Worth it: <b>twice</b>\r\n  and a second line";
  test::TypeCommentInFile(reading, "https://a.example/x?y=1&z=(2)", note);
  std::string edited = ReadBytes(reading);
  edited.replace(0, 3, "---\r\nlayout: page");
  WriteBytes(reading, edited);

  // Read back as typed.
  state.comments.Clear();
  LoadComments(state, reading);
  ASSERT_TRUE(state.comments.Find("https://a.example/x?y=1&z=(2)"));
  EXPECT_EQ(*state.comments.Find("https://a.example/x?y=1&z=(2)"), note);
  EXPECT_EQ(*state.comments.Find("https://b.example/"), "");

  // The link moves to the top level: its note goes to the index with it.
  build(state, true);
  ConvertToDirectory(state, dir.path().string());
  const std::string index = ReadBytes(dir.path() / "index.md");
  EXPECT_NE(index.find("- [Article [1] & more](<https://a.example/x?y=1&z=(2)>)  \r\n"
                       "  <span><!--FROM-->" +
                       note + "<!--END--></span>"),
            std::string::npos)
      << index;
  const std::string page = ReadBytes(reading);
  EXPECT_EQ(page.find("a.example"), std::string::npos);
  EXPECT_TRUE(page.starts_with("---\r\nlayout: page\r\ntitle: 'Reading'\r\n---\r\n")) << page;
  EXPECT_NE(ReadBytes(dir.path() / "Later.md").find("(<https://a.example/x%20y>)"),
            std::string::npos);
}

// The spelling of the Markdown pages as a CommonMark renderer reads it: one
// list per folder heading, every link an item, each note inside its item.
TEST(MarkdownPages, RenderAsListsWithTheNotesInTheirItems) {
  ASSERT_EQ(RunCommand("cmark --version").status, 0) << "cmark is missing: run tools/install-deps";
  State state;
  SeedAll(state);
  Use(state, "Markdown");
  ReadChromiumBookmarks(state, Fixture("browsers/chromium/config/chromium/Default/Bookmarks"));
  test::TempDir dir;
  ConvertToDirectory(state, dir.path().string());
  test::TypeCommentsInOrder(dir.File("Bookmarks bar.md"), {"<b>first</b> note", "", "third"});
  ConvertToDirectory(state, dir.path().string());
  // Without its front matter, as a static-site generator hands it on.
  const std::string page = ReadBytes(dir.path() / "Bookmarks bar.md");
  ASSERT_TRUE(page.starts_with("---\r\ntitle: 'Bookmarks bar'\r\n---\r\n\r\n"));
  const fs::path body = dir.path() / "body.markdown";
  WriteBytes(body, page.substr(page.find(kLinkAreaStart)));
  const CommandRun html = RunCommand("cmark --unsafe " + Quoted(body));
  ASSERT_EQ(html.status, 0);
  const std::string& out = html.output;
  const auto count = [&](std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  std::size_t items = 0;
  for (std::size_t at = page.find(kLinkMarker); at != std::string::npos;
       at = page.find(kLinkMarker, at + 1))
    ++items;
  ASSERT_GT(items, 5u);
  // Every link an item of a list, with its note inside the item on a line
  // of its own; nothing taken as code or as a block of raw HTML.
  EXPECT_EQ(count("<li><a href="), items) << out;
  EXPECT_EQ(count("</a><br />\n<span><!--FROM-->"), items) << out;
  EXPECT_EQ(count("<!--END--></span>"), items) << out;
  EXPECT_EQ(count("<p>"), 0u) << out;
  EXPECT_EQ(out.find("<pre>"), std::string::npos) << out;
  EXPECT_EQ(count("<h"), 6u) << out;  // the folders that hold links
  EXPECT_NE(out.find("<br />\n<span><!--FROM--><b>first</b> note<!--END--></span>"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<li><a href=\"http://www.bbc.co.uk/news\">BBC &lt;News&gt;</a>"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace marlgate
