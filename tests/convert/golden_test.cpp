// Whole conversions compared byte for byte with the expected files beside
// their inputs: every folder below tests/fixtures/convert/ is one case (its
// README says what a case holds), so a new case is a new folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/comments.h"
#include "convert/convert_tree.h"
#include "convert/definitions.h"
#include "core/constants.h"
#include "outline.h"
#include "support/test_support.h"
#include "support/typed_comments.h"
#include "targets/link_area.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> GoldenCases() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(test::Fixture("convert")))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Golden : public ::testing::TestWithParam<std::string> {
 protected:
  fs::path File(std::string_view name) const {
    return fs::path(test::Fixture("convert/" + GetParam())) / name;
  }
  bool Has(std::string_view name) const { return fs::exists(File(name)); }
  std::string Read(std::string_view name) const { return test::ReadBytes(File(name)); }
};

TEST_P(Golden, GivesTheExpectedBytesOrError) {
  State state;
  test::Recorder recorder;
  recorder.Attach(state);
  if (Has("tree.txt")) test::BuildTree(state, Read("tree.txt"));
  SeedDefinitions(state);
  if (Has("templates.txt")) test::UseDefinition(state, test::ParseTemplates(Read("templates.txt")));

  // Into a page as the HTML File target writes it, or into the output buffer.
  std::string result;
  test::TempDir dir;
  if (Has("page.html")) {
    const std::string page = dir.File("page.html");
    test::WriteBytes(page, Read("page.html"));
    WriteLinkArea(state, page, true);
    result = test::ReadBytes(page);
  } else {
    ConvertTree(state);
    result = state.output;
  }

  if (Has("error.txt")) {
    EXPECT_EQ(recorder.errors, test::SplitLines(Read("error.txt")));
    EXPECT_EQ(result, Has("page.html") ? Read("page.html") : "") << "refused, yet written";
  } else {
    EXPECT_EQ(recorder.errors, std::vector<std::string>{});
    EXPECT_EQ(result, Read("expected.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(Convert, Golden, ::testing::ValuesIn(GoldenCases()),
                         [](const auto& info) { return info.param; });

std::string RoundTripFile(std::string_view file) {
  return test::ReadBytes(test::Fixture("round_trip/" + std::string(file)));
}

TEST(RoundTrip, CommentsFollowTheirLinks) {
  test::TempDir dir;
  const std::string page = dir.File("links.html");

  State state;
  SeedDefinitions(state);
  test::BuildTree(state, RoundTripFile("tree.txt"));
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
  for (const Edit& e : edits)
    test::TypeComment(edited, "HREF=\"" + std::string(e.url) + "\"", e.comment);
  test::WriteBytes(page, edited);

  // The links are read again, moved about; the page's comments are loaded back.
  test::BuildTree(state, RoundTripFile("tree_after.txt"));
  LoadComments(state, page);
  ConvertTree(state);
  const std::string expected = RoundTripFile("expected.txt");
  EXPECT_EQ(state.output, expected);

  // Regenerating from the regenerated page changes nothing.
  test::WriteBytes(page, state.output);
  test::BuildTree(state, RoundTripFile("tree_after.txt"));
  LoadComments(state, page);
  ConvertTree(state);
  EXPECT_EQ(state.output, expected);
}

}  // namespace
}  // namespace marlgate
