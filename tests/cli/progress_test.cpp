// The progress line: shown only after half a second, redrawn in place,
// cleared at the end.
#include <gtest/gtest.h>

#include <cstdio>

#include "cli/progress.h"

namespace marlgate::cli {
namespace {

using namespace std::chrono_literals;

class ProgressTest : public ::testing::Test {
 protected:
  ProgressTest() : out_(std::tmpfile()) {}
  ~ProgressTest() override { std::fclose(out_); }

  std::string Written() {
    std::fflush(out_);
    std::string text(static_cast<std::size_t>(std::ftell(out_)), '\0');
    std::rewind(out_);
    text.resize(std::fread(text.data(), 1, text.size(), out_));
    std::fseek(out_, 0, SEEK_END);
    return text;
  }

  std::FILE* out_;
  ProgressLine::Clock::time_point now_{};
  ProgressLine line_{out_, [this] { return now_; }};
};

TEST_F(ProgressTest, ShowsCountsOnlyAfterHalfASecondAndClearsTheLine) {
  line_.Begin(ProgressLine::Phase::Reading);
  for (int i = 0; i < 960; ++i) line_.LinkRead();
  now_ += 400ms;
  for (int i = 0; i < 960; ++i) line_.LinkRead();
  EXPECT_EQ(Written(), "");  // a quick read shows nothing

  now_ += 200ms;
  for (int i = 0; i < 64; ++i) line_.LinkRead();
  EXPECT_EQ(Written(), "\rmarlgate-cli: 1984 links read\x1b[K");

  line_.Clear();
  EXPECT_EQ(Written(), "\rmarlgate-cli: 1984 links read\x1b[K\r\x1b[K");
  line_.Clear();  // nothing left to clear
  EXPECT_EQ(Written(), "\rmarlgate-cli: 1984 links read\x1b[K\r\x1b[K");
}

// The status a read leaves at its last link ("[Reading Bookmark] " and its
// title) is no link of its own: the link was counted when it was read.
TEST_F(ProgressTest, TheStatusAReadLeavesIsNotCountedAgain) {
  line_.Begin(ProgressLine::Phase::Reading);
  for (int i = 0; i < 63; ++i) line_.LinkRead();
  now_ += 1s;
  line_.Status("[Reading Bookmark] the last link");
  line_.LinkRead();
  EXPECT_EQ(Written(), "\rmarlgate-cli: 64 links read\x1b[K");
}

// Nor is the status a load leaves at its last comment ("[Loading Comment] "
// and its address) a comment of its own.
TEST_F(ProgressTest, TheStatusALoadLeavesIsNotCountedAgain) {
  line_.Begin(ProgressLine::Phase::Converting);
  for (int i = 0; i < 63; ++i) line_.CommentLoaded();
  now_ += 1s;
  line_.Status("[Loading Comment] http://a/");
  line_.CommentLoaded();
  EXPECT_EQ(Written(), "\rmarlgate-cli: 64 comments loaded\x1b[K");
}

TEST_F(ProgressTest, AConversionCountsItsFoldersAndCommentsApart) {
  line_.Begin(ProgressLine::Phase::Converting);
  for (int i = 0; i < 10; ++i) {
    line_.CommentLoaded();
    line_.Yield();  // the comment's own yield
  }
  for (int i = 0; i < 43; ++i) line_.Yield();
  now_ += 1s;
  line_.Yield();
  EXPECT_EQ(Written(), "\rmarlgate-cli: 10 comments loaded, 44 folders converted\x1b[K");
}

}  // namespace
}  // namespace marlgate::cli
