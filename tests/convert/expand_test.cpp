#include "convert/expand.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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
  }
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
