// The status of the items a read goes through: built only for those the front
// end shows, and the status a read leaves the same whichever it shows.
#include "core/reading_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/constants.h"

namespace marlgate {
namespace {

struct FrontEnd {
  const char* name;
  bool statusLine, yield;
  int showEvery;  // of the items told to itemRead, each n-th is shown; 0: no itemRead
};

class ReadingStatusTest : public testing::TestWithParam<FrontEnd> {};

std::string Shown(std::string_view item) { return std::string(kStatusReadingItem).append(item); }

TEST_P(ReadingStatusTest, BuildsWhatIsShownAndLeavesTheLastItem) {
  const FrontEnd& frontEnd = GetParam();
  State state;
  std::vector<std::string> statuses;
  int told = 0;
  if (frontEnd.statusLine)
    state.ui.statusChanged = [&](std::string_view text) { statuses.emplace_back(text); };
  if (frontEnd.yield) state.ui.yield = [] {};
  if (frontEnd.showEvery > 0) state.ui.itemRead = [&] { return ++told % frontEnd.showEvery == 0; };

  // Items whose text stays, and passing ones whose text is overwritten as
  // soon as the call returns (a line of a file read in pieces); the last one
  // is passing.
  const std::vector<std::string> lasting = {"one", "two", "three", "four"};
  std::string line;
  std::vector<std::string> expected;
  {
    ReadingStatus status(state);
    for (std::size_t i = 0; i < lasting.size(); ++i) {
      status.Read(lasting[i]);
      if (frontEnd.statusLine && (frontEnd.showEvery == 0 || (2 * i + 1) % frontEnd.showEvery == 0))
        expected.push_back(Shown(lasting[i]));
      line = "passing " + std::to_string(i);
      status.ReadPassing(line);
      const bool shown =
          frontEnd.statusLine && (frontEnd.showEvery == 0 || (2 * i + 2) % frontEnd.showEvery == 0);
      if (shown) expected.push_back(Shown(line));
      line.assign(line.size(), 'x');
    }
    status.ShowLast();
    // The last item waited: its status comes now, once.
    if (frontEnd.statusLine && (expected.empty() || expected.back() != Shown("passing 3")))
      expected.push_back(Shown("passing 3"));
    status.ShowLast();  // nothing waits any more
  }
  EXPECT_EQ(state.status, Shown("passing 3"));
  EXPECT_EQ(statuses, expected);
  // Every item is told, shown or not.
  EXPECT_EQ(told, frontEnd.showEvery > 0 ? 8 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    FrontEnds, ReadingStatusTest,
    testing::Values(FrontEnd{"headless", false, false, 0},
                    FrontEnd{"every_item_shown", true, true, 0},
                    FrontEnd{"status_line_alone", true, false, 0},
                    FrontEnd{"none_shown", true, true, 1000},
                    FrontEnd{"every_third_shown", true, true, 3},
                    FrontEnd{"counted_without_a_status_line", false, false, 1}),
    [](const testing::TestParamInfo<FrontEnd>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marlgate
