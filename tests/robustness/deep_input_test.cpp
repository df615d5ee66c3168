// Input that is deep or large: nothing may overflow the stack, blow up
// quadratically or get lost.
#include <gtest/gtest.h>
#include <limits.h>

#include <filesystem>
#include <string>
#include <vector>

#include "marlgate.h"
#include "robustness_support.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNavigatorDepth = 100'000;
constexpr std::size_t kHundredMegabytes = 100u << 20;
constexpr std::size_t kTenMegabytes = 10u << 20;

std::string LinkUrl(std::size_t i) { return "http://deep.example/" + std::to_string(i); }

std::size_t Occurrences(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Every link of a chain: link i in folder i, folder i inside folder i - 1,
// folder 0 at the top.
void ExpectChainOfLinks(const State& state, std::size_t levels) {
  ASSERT_EQ(state.tree.Count(), 1 + 2 * levels);
  std::optional<NodeId> outer = RootNode(state);
  for (std::size_t i = 0; i < levels; ++i) {
    const auto link = state.tree.Item(LinkUrl(i));
    ASSERT_TRUE(link) << "link " << i << " is lost";
    const auto folder = state.tree.Parent(*link);
    ASSERT_TRUE(folder && state.tree.Parent(*folder) == outer) << "link " << i << " moved";
    outer = folder;
  }
}

// A definition without indentation, so the output of a deep tree grows with
// the number of nodes rather than with their depth squared.
void SelectFlatDefinition(State& state) {
  SeedDefinitions(state);
  const std::size_t flat = AddDefinition(state, "Flat");
  state.definitions[flat].templates = {
      "<UL>$nl$", "</UL>$nl$", "<LI>$level$<UL>$nl$", "</UL>$nl$",
      std::string(kLinkMarker) + "<A HREF=\"$url$\">$title$</A> $comment$$nl$"};
  state.selectedDefinition = flat;
}

TEST(DeepInput, NavigatorFileHundredThousandFoldersDeepIsReadAndConvertedWhole) {
  std::string file = "<DL><p>\r\n";
  for (std::size_t i = 0; i < kNavigatorDepth; ++i)
    file += "<DT><H3>F" + std::to_string(i) + "</H3>\r\n<DL><p>\r\n<DT><A HREF=\"" + LinkUrl(i) +
            "\">L" + std::to_string(i) + "</A>\r\n";
  for (std::size_t i = 0; i <= kNavigatorDepth; ++i) file += "</DL><p>\r\n";
  test::TempDir dir;
  test::WriteBytes(dir.File("bookmark.htm"), file);

  State state;
  state.navigatorBookmarkPath = dir.File("bookmark.htm");
  ReadNavigatorBookmarks(state);
  ExpectChainOfLinks(state, kNavigatorDepth);
  ASSERT_EQ(test::DumpSelector(state), "[x] \\\n[x] F0\n");

  SelectFlatDefinition(state);
  ConvertTree(state);
  EXPECT_EQ(state.depth, 1);
  EXPECT_EQ(Occurrences(state.output, kLinkMarker), kNavigatorDepth);
  const std::string deepest = "<A HREF=\"" + LinkUrl(kNavigatorDepth - 1) + "\">";
  EXPECT_NE(state.output.find(deepest), npos);

  // The page of the one top-level folder holds the whole chain, and its
  // comments read back.
  ConvertToDirectory(state, dir.path().string());
  const std::string page = test::ReadBytes(dir.File("F0.html"));
  EXPECT_EQ(Occurrences(page, kLinkMarker), kNavigatorDepth);
  State reread;
  LoadComments(reread, dir.File("F0.html"));
  EXPECT_EQ(reread.comments.Size(), kNavigatorDepth);
  EXPECT_EQ(reread.comments.Find(LinkUrl(kNavigatorDepth - 1)), std::string(kNoComment));
}

// Unique folder names of two characters, so each level costs three bytes of
// path.
std::string ShortName(std::size_t i) {
  static constexpr std::string_view kDigits =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return {kDigits[i / kDigits.size() % kDigits.size()], kDigits[i % kDigits.size()]};
}

std::string Shortcut(std::size_t i) { return "[InternetShortcut]\r\nURL=" + LinkUrl(i) + "\r\n"; }

// A Favorites folder holding the chain, read and removed again.
State ReadFavoritesChain(const std::vector<test::ChainLevel>& levels) {
  test::TempDir dir;
  const std::string top = dir.File("Favorites");
  std::filesystem::create_directory(top);
  State state;
  if (!test::MakeFolderChain(top, levels)) {
    ADD_FAILURE() << "cannot create the folder chain";
  } else {
    state.favoritesPath = top;
    ReadFavorites(state);
  }
  test::RemoveDeepFolder(top);
  return state;
}

TEST(DeepInput, FavoritesTreeAsDeepAsPathsReachIsReadWhole) {
  const std::size_t room = PATH_MAX - 200;  // the temporary folder and the file name
  std::vector<test::ChainLevel> levels(room / 3);
  for (std::size_t i = 0; i < levels.size(); ++i)
    levels[i] = {ShortName(i), {{"L.URL", Shortcut(i)}}};
  const State state = ReadFavoritesChain(levels);
  ExpectChainOfLinks(state, levels.size());
}

TEST(DeepInput, FavoritesFoldersWithLongJapaneseNamesPastTheLongestPathAreReadWhole) {
  // Twenty levels of 240-byte names: a tree any user can make, deeper than
  // a path of PATH_MAX bytes can name.
  std::string longName;
  for (int i = 0; i < 80; ++i) longName += "日";
  std::vector<test::ChainLevel> levels(20);
  for (std::size_t i = 0; i < levels.size(); ++i)
    levels[i] = {ShortName(i) + longName, {{"リンク.URL", Shortcut(i)}}};
  const State state = ReadFavoritesChain(levels);
  ExpectChainOfLinks(state, levels.size());
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const auto folder = state.tree.Item("_" + levels[i].folder);
    ASSERT_TRUE(folder) << "folder " << i << " is lost";
    EXPECT_EQ(state.tree.Text(*folder), levels[i].folder);
  }
}

// Thrown from the yield hook when a read does far more work than its input
// holds.
struct EndlessRead {};

TEST(DeepInput, FavoritesLinkedTwiceAtEveryLevelAreReadOnce) {
  // Level i holds one shortcut and two links to level i + 1: no loop, but
  // 2^30 ways down. Each folder adds its contents once, so reading a folder
  // again adds nothing and need not happen.
  constexpr std::size_t kLevels = 30;
  test::TempDir dir;
  // Folder links are followed into the home folder (the levels lie beside
  // the Favorites folder, in it).
  const test::ScopedEnv home("HOME", dir.path().string());
  for (std::size_t i = 0; i < kLevels; ++i) {
    const fs::path level = dir.path() / ("level" + std::to_string(i));
    fs::create_directory(level);
    test::WriteBytes(level / "L.URL", Shortcut(i));
    if (i + 1 < kLevels) {
      const fs::path next = dir.path() / ("level" + std::to_string(i + 1));
      fs::create_directory_symlink(next, level / "a");
      fs::create_directory_symlink(next, level / "b");
    }
  }
  State state;
  state.favoritesPath = dir.File("level0");
  std::size_t shortcutsRead = 0;
  state.ui.yield = [&] {
    if (++shortcutsRead > 10 * kLevels) throw EndlessRead{};
  };
  EXPECT_NO_THROW(ReadFavorites(state)) << "the reader went down the same folders again and again";
  for (std::size_t i = 0; i < kLevels; ++i) EXPECT_TRUE(state.tree.Item(LinkUrl(i))) << i;
}

TEST(DeepInput, TenMegabyteTemplatesExpandWhole) {
  const std::string unit = "<$title$|$URL$|$$|$dollar$|$nl$|$Foo$>";
  State state;
  ResetTree(state);
  const auto node = state.tree.Add(kRootKey, "http://u.example/", "T");
  ASSERT_TRUE(node);
  const std::string unitExpansion = "<T|http://u.example/||$|\r\n|Foo>";
  const std::size_t units = kTenMegabytes / unit.size();

  std::string repeated, repeatedExpansion;
  for (std::size_t i = 0; i < units; ++i) {
    repeated += unit;
    repeatedExpansion += unitExpansion;
  }
  const std::string plain(kTenMegabytes, 'p');
  const std::string dollars(kTenMegabytes, '$');
  const std::string longName = "$" + std::string(kTenMegabytes, 'n') + "$";
  struct Case {
    const char* what;
    std::string tmpl, expected;
  } cases[] = {
      {"variables", repeated, repeatedExpansion},
      {"no $", plain, plain},
      {"only $$", dollars, ""},
      {"a lone $ in front", "$" + plain, "$" + plain},
      {"one long unknown name", longName, longName.substr(1, kTenMegabytes)},
  };
  for (const Case& c : cases) {
    std::string out = ExpandTemplate(state, c.tmpl, node);
    EXPECT_EQ(out.size(), c.expected.size()) << c.what;
    EXPECT_TRUE(out == c.expected) << c.what;
  }
}

struct HugeLineCase {
  const char* what;
  std::string (*make)(const std::string& address);
  void (*read)(State&, const std::string& path);
  bool keepsAddress;  // the address is in the tree or the comments afterwards
};

void ReadAsNavigatorFile(State& state, const std::string& path) {
  state.navigatorBookmarkPath = path;
  ReadNavigatorBookmarks(state);
}

bool HoldsAddress(const State& state, const std::string& address) {
  if (state.tree.Item(address)) return true;
  return state.comments.Find(address).has_value();
}

const HugeLineCase kHugeLines[] = {
    {"Navigator link line",
     [](const std::string& a) { return "<DT><A HREF=\"" + a + "\">title</A>"; },
     ReadAsNavigatorFile, true},
    {"page with one anchor",
     [](const std::string& a) { return "<P><A HREF=\"" + a + "\">title</A>"; }, ReadAnyHtmlFile,
     true},
    {"page with a commented link",
     [](const std::string& a) {
       return std::string(kLinkMarker) + "<LI><A HREF=\"" + a + "\">t</A>\t<!--FROM-->c" +
              std::string(kCommentEnd);
     },
     LoadComments, true},
    {"page of unclosed anchors",
     [](const std::string& a) {
       std::string text;
       while (text.size() < a.size()) text += "<A HREF=\"http://x/\">";
       return text;
     },
     ReadAnyHtmlFile, false},
    {"page of link markers without anchors",
     [](const std::string& a) {
       std::string text;
       while (text.size() < a.size()) text += kLinkMarker;
       return text;
     },
     LoadComments, false},
};

TEST(DeepInput, HundredMegabyteFilesWithoutLineEndsAreReadWithoutLoss) {
  const std::string address = "http://huge.example/" + std::string(kHundredMegabytes, 'a');
  test::TempDir dir;
  for (const HugeLineCase& c : kHugeLines) {
    test::WriteBytes(dir.File("huge.html"), c.make(address));
    State state;
    c.read(state, dir.File("huge.html"));
    EXPECT_EQ(HoldsAddress(state, address), c.keepsAddress) << c.what;
    EXPECT_FALSE(state.busy) << c.what;
  }
}

}  // namespace
}  // namespace marlgate
