// Whole conversions compared byte for byte with the expected files beside
// their inputs in tests/fixtures/convert/<case>/.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "convert/comments.h"
#include "convert/convert_tree.h"
#include "convert/definitions.h"
#include "core/constants.h"
#include "outline.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

std::string CaseFile(std::string_view caseName, std::string_view file) {
  return test::ReadBytes(
      test::Fixture("convert/" + std::string(caseName) + "/" + std::string(file)));
}

class Golden : public ::testing::TestWithParam<const char*> {};

TEST_P(Golden, ConvertsToTheExpectedBytes) {
  const std::string caseName = GetParam();
  State state;
  test::BuildTree(state, CaseFile(caseName, "tree.txt"));
  SeedDefinitions(state);
  const auto templates = test::Fixture("convert/" + caseName + "/templates.txt");
  if (std::filesystem::exists(templates))
    test::UseDefinition(state, test::ParseTemplates(test::ReadBytes(templates)));

  ConvertTree(state);
  EXPECT_EQ(state.output, CaseFile(caseName, "expected.txt"));
}

INSTANTIATE_TEST_SUITE_P(Convert, Golden,
                         ::testing::Values("default_definition", "user_definition"),
                         [](const auto& info) { return std::string(info.param); });

// Replaces the untouched comment of the link with `url` the way a user types
// over "Comment Area" in the page.
void TypeComment(std::string& page, std::string_view url, std::string_view comment) {
  const std::string anchor = "HREF=\"" + std::string(url) + "\"";
  const std::size_t link = page.find(anchor);
  ASSERT_NE(link, std::string::npos) << url;
  const std::string slot = std::string(kCommentFrom) + std::string(kNoComment);
  const std::size_t at = page.find(slot, link);
  ASSERT_NE(at, std::string::npos) << url;
  page.replace(at + kCommentFrom.size(), kNoComment.size(), comment);
}

TEST(RoundTrip, CommentsFollowTheirLinks) {
  test::TempDir dir;
  const std::string page = dir.File("links.html");

  State state;
  SeedDefinitions(state);
  test::BuildTree(state, CaseFile("round_trip", "tree.txt"));
  ConvertTree(state);
  std::string edited = "<HTML><BODY>\r\n" + state.output + "</BODY></HTML>\r\n";
  struct Edit {
    std::string_view url, comment;
  };
  const Edit edits[] = {
      {"http://plain.example/", "A plain note"},
      {"https://secure.example/?next=http://other.example/", "Typed at a secure link"},
      {"http://multi.example/", "first line\r\n\t\tsecond line\r\nthird"},
      {"http://markup.example/",
       "<B>bold</B> and <A HREF=\"http://x.example/\">a link</A> &amp; $title$"},
      {"http://Case.Example/Path", "Case note"},
      {"http://emptied.example/", ""},
  };
  for (const Edit& e : edits) TypeComment(edited, e.url, e.comment);
  test::WriteBytes(page, edited);

  // The links are read again, moved about; the page's comments are loaded back.
  test::BuildTree(state, CaseFile("round_trip", "tree_after.txt"));
  LoadComments(state, page);
  ConvertTree(state);
  const std::string expected = CaseFile("round_trip", "expected.txt");
  EXPECT_EQ(state.output, expected);

  // Regenerating from the regenerated page changes nothing.
  test::WriteBytes(page, state.output);
  test::BuildTree(state, CaseFile("round_trip", "tree_after.txt"));
  LoadComments(state, page);
  ConvertTree(state);
  EXPECT_EQ(state.output, expected);
}

}  // namespace
}  // namespace marlgate
