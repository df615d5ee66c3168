#include "convert/expand.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "convert/comments.h"
#include "convert/written_form.h"
#include "core/constants.h"
#include "outline.h"

namespace marlgate {
namespace {

constexpr std::string_view kTree =
    "+ Tools\n"
    "  - http://u/ t\n"
    "  - http://nl/ a$nl$b$url$\n"
    "  - http://stored/ s\n"
    "  - http://empty/ e\n";

class Expand : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BuildTree(state, kTree);
    state.comments.AddIfAbsent("HTTP://Stored/", "c $title$\r\nline");
    state.comments.AddIfAbsent("http://empty/", "");
  }
  std::optional<NodeId> Node(std::string_view key) const {
    return key.empty() ? std::nullopt : state.tree.Item(key);
  }
  State state;
};

TEST_F(Expand, DefaultItemForALinkAtDepthOne) {
  state.depth = 1;
  EXPECT_EQ(ExpandTemplate(state, kDefaultItem, Node("http://u/")),
            "\t<!--LINK ITEM--><LI><A HREF=\"http://u/\">t</A>\r\n"
            "\t\t<P>\r\n"
            "\t\t<!--FROM-->Comment Area<!--END-->\r\n"
            "\t\t</P>\r\n");
}

TEST_F(Expand, VariablesAndEdgeCases) {
  struct Case {
    std::string_view tmpl;
    std::string_view nodeKey;  // empty: no node
    int depth;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", "http://u/", 1, ""},
      {"no variables here", "http://u/", 1, "no variables here"},
      {"a$$b", "http://u/", 1, "ab"},
      {"$dollar$$DOLLAR$", "http://u/", 1, "$$"},
      {"$TITLE$|$TiTlE$|$title$", "http://u/", 1, "t|t|t"},
      {"$url$|$level$", "http://u/", 1, "http://u/|Tools"},
      {"$url$|$title$|$level$", "_Tools", 1, "_Tools|Tools|\\"},
      {"$level$", "_top", 1, "level"},
      {"$foo$|$Foo$|$tab x$", "http://u/", 1, "foo|Foo|tab x"},
      {"$ tab $", "http://u/", 1, " tab "},
      {"[$tab$|$tabx$|$number$]", "http://u/", 1, "[\t|\t\t|1]"},
      {"[$tab$|$tabx$|$number$]", "http://u/", 3, "[\t\t\t|\t\t\t\t|3]"},
      {"[$tab$|$tabx$|$number$]", "", 12,
       "[\t\t\t\t\t\t\t\t\t\t\t\t|\t\t\t\t\t\t\t\t\t\t\t\t\t|12]"},
      {"[$tab$|$tabx$]", "http://u/", -2, "[|\t]"},
      {"$nl$$NL$", "", 1, "\r\n\r\n"},
      {"$title$ $URL$ $Level$ $comment$ $number$", "", 2,
       "title URL Level <!--FROM-->Comment Area<!--END--> 2"},
      {"$title$", "http://nl/", 1, "a$nl$b$url$"},
      {"$comment$", "http://u/", 1, "<!--FROM-->Comment Area<!--END-->"},
      {"$Comment$", "http://stored/", 1, "<!--FROM-->c $title$\r\nline<!--END-->"},
      {"$comment$", "http://empty/", 1, "<!--FROM--><!--END-->"},
      {"$", "http://u/", 1, "$"},
      {"cost $5", "http://u/", 1, "cost $5"},
      {"a$title$b$c", "http://u/", 1, "atb$c"},
      {"$url$ and $url", "http://u/", 1, "http://u/ and $url"},
      {"$title$$", "http://u/", 1, "t$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.tmpl << "\" node " << c.nodeKey);
    state.depth = c.depth;
    const auto node = Node(c.nodeKey);
    ASSERT_EQ(node.has_value(), !c.nodeKey.empty());
    EXPECT_EQ(ExpandTemplate(state, c.tmpl, node), c.expected);
    std::string compiled = "kept|";
    CompiledTemplate(c.tmpl).AppendTo(state, compiled, node);
    EXPECT_EQ(compiled, "kept|" + std::string(c.expected));
    // Expanded again and again, as a conversion does: at one depth, then at
    // the next one and back.
    const CompiledTemplate reused(c.tmpl);
    for (const int depth : {c.depth, c.depth, c.depth, c.depth + 1, c.depth + 1, c.depth}) {
      state.depth = depth;
      std::string again = "kept|";
      reused.AppendTo(state, again, node);
      EXPECT_EQ(again, "kept|" + ExpandTemplate(state, c.tmpl, node)) << "at depth " << depth;
    }
  }
}

// Addresses cannot leave their attribute, titles and folder names can leave
// neither a quoted attribute nor open an element, and none can form a marker;
// the comment stored under the address as the page writes it is found.
TEST(ExpandWrittenForm, ValuesCannotLeaveTheirPlaceOrFormMarkers) {
  const std::string url = "http://x/a\"b'c<d>e`f\x01 tab\t\x7f\xc3\xa9%41&amp;/";
  const std::string written = "http://x/a%22b%27c%3Cd%3Ee%60f%01%20tab%09%7F\xc3\xa9%41&amp;/";
  State state;
  ResetTree(state);
  const std::string folder = MakeFolderKey(state, "F<!--END-->x' autofocus onfocus='a(1)");
  state.tree.Add(kRootKey, folder, "F<!--END-->x' autofocus onfocus='a(1)");
  state.tree.Add(folder, url, "t<b>&lt;<!--LINK ITEM-->x\" onmouseover=\"a(1)");
  state.tree.Add(folder, "ftp://plain/", "plain");
  state.comments.AddIfAbsent(written, "found");
  state.depth = 1;
  EXPECT_EQ(ExpandTemplate(state, "$url$|$title$|$level$|$comment$", state.tree.Item(url)),
            written + "|t&lt;b&gt;&lt;&lt;!--LINK ITEM--&gt;x&quot; onmouseover=&quot;a(1)" +
                "|F&lt;!--END--&gt;x&#39; autofocus onfocus=&#39;a(1)|" +
                "<!--FROM-->found<!--END-->");
  // Ordinary values are written as they stand.
  EXPECT_EQ(ExpandTemplate(state, "$url$|$title$", state.tree.Item("ftp://plain/")),
            "ftp://plain/|plain");
  // Every place of a byte in a value of every length up to several vector
  // steps is looked at, for every kind of byte that is encoded; all other
  // bytes pass.
  const std::string encoded[] = {"%01", "%1F", "%20", "%7F", "%22", "%27", "%3C", "%3E", "%60"};
  const char raw[] = {'\x01', '\x1F', ' ', '\x7F', '"', '\'', '<', '>', '`'};
  for (std::size_t size = 1; size <= 80; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      for (std::size_t kind = 0; kind < std::size(raw); ++kind) {
        std::string value(size, 'a');
        value[at] = raw[kind];
        std::string out;
        AppendAddress(out, value);
        ASSERT_EQ(out, value.substr(0, at) + encoded[kind] + value.substr(at + 1))
            << size << " " << at;
        ASSERT_TRUE(AddressNeedsEncoding(value));
      }
      const std::pair<char, std::string_view> references[] = {
          {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}};
      for (const auto& [c, reference] : references) {
        std::string title(size, 'a');
        title[at] = c;
        std::string out;
        AppendTitle(out, title);
        ASSERT_EQ(out, title.substr(0, at) + std::string(reference) + title.substr(at + 1));
      }
    }
  }
  std::string passing;
  for (int c = 0; c < 256; ++c)
    if (c > ' ' && c != 0x7F && std::string_view("\"'<>`").find(char(c)) == std::string_view::npos)
      passing += static_cast<char>(c);
  for (const std::string& value : {passing, passing + passing, passing.substr(0, 31)}) {
    std::string out;
    AppendAddress(out, value);
    EXPECT_EQ(out, value);
    EXPECT_FALSE(AddressNeedsEncoding(value));
  }
}

// Pages written before addresses were encoded hold them as they stand; the
// comments read from them stay with their links. The written form wins.
// A page written before addresses were encoded holds them as they stand:
// both spellings are one address, whose note read first is used.
TEST(ExpandWrittenForm, CommentsOfPagesWithAddressesAsTheyStandAreKept) {
  const std::string url = "http://en.example.org/wiki/Ender's Game";
  const std::string written = "http://en.example.org/wiki/Ender%27s%20Game";
  State state;
  ResetTree(state);
  state.tree.Add(kRootKey, url, "t");
  LoadCommentsFromText(state, "<!--LINK ITEM--><LI><A HREF=\"" + url +
                                  "\">t</A>\r\n<P>\r\n<!--FROM-->typed earlier<!--END-->\r\n");
  EXPECT_EQ(ExpandTemplate(state, "$comment$", state.tree.Item(url)),
            "<!--FROM-->typed earlier<!--END-->");
  EXPECT_FALSE(state.comments.AddIfAbsent(written, "typed later"));
  EXPECT_EQ(ExpandTemplate(state, "$comment$", state.tree.Item(url)),
            "<!--FROM-->typed earlier<!--END-->");
}

TEST_F(Expand, AppendsBehindWhatTheBufferHolds) {
  state.depth = 1;
  std::string out = "kept|";
  AppendExpansion(state, out, "$title$|", Node("http://u/"));
  AppendExpansion(state, out, "$number$", std::nullopt);
  EXPECT_EQ(out, "kept|t|1");
}

}  // namespace
}  // namespace marlgate
