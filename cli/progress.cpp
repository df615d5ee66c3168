/*
 * Counts links, comments and folders and draws the totals over one terminal line. The events pass
 * through MaybeDraw, which decides whether to draw; Begin restarts the delay but keeps the totals,
 * so they add up over a read and the conversion after it.
 */
#include "cli/progress.h"

#include "cli/cli_texts.h"
#include "core/constants.h"

namespace marlgate::cli {
namespace {

// The clock is asked only every so many events: a read of a million links
// reports a million statuses.
constexpr std::size_t kEventsPerClockLook = 64;
// Erases what a longer earlier text left to the right of the cursor.
constexpr std::string_view kClearToLineEnd = "\x1b[K";

// Zero counts are left out; the first one shown follows a blank, later ones a comma.
void AppendCount(std::string& counts, std::size_t count, std::string_view what) {
  if (count == 0) return;
  counts += counts.empty() ? " " : ", ";
  counts += std::to_string(count);
  counts += what;
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* out, std::function<Clock::time_point()> now)
    : out_(out), now_(std::move(now)) {
  begun_ = now_();
}

void ProgressLine::Begin(Phase phase) {
  phase_ = phase;
  begun_ = now_();
  events_ = 0;
}

void ProgressLine::LinkRead() {
  ++links_;
  MaybeDraw();
}

void ProgressLine::CommentLoaded() {
  ++comments_;
  yieldIsComment_ = true;
  MaybeDraw();
}

void ProgressLine::Status(std::string_view status) {
  if (status.starts_with(kStatusReadingItem) || status.starts_with(kStatusLoadingComment)) return;
  MaybeDraw();
}

void ProgressLine::Yield() {
  // A yield right after a loaded comment belongs to that comment, so it must not count as a
  // folder.
  if (phase_ == Phase::Converting && !yieldIsComment_) ++folders_;
  yieldIsComment_ = false;
  MaybeDraw();
}

void ProgressLine::MaybeDraw() {
  // Looks at the clock at events 64, 128 and so on after Begin.
  if (++events_ % kEventsPerClockLook != 0) return;
  const Clock::time_point now = now_();
  if (now - begun_ < kShowAfter || (shown_ && now - drawn_ < kRedrawEvery)) return;
  drawn_ = now;
  shown_ = true;
  const std::string text = Text();
  std::fprintf(out_, "\r%s%s", text.c_str(), kClearToLineEnd.data());
  std::fflush(out_);
}

std::string ProgressLine::Text() const {
  std::string counts;
  AppendCount(counts, links_, kProgressLinksRead);
  AppendCount(counts, comments_, kProgressCommentsLoaded);
  AppendCount(counts, folders_, kProgressFoldersConverted);
  return std::string(kProgramName) + ":" + counts;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  std::fprintf(out_, "\r%s", kClearToLineEnd.data());
  std::fflush(out_);
  shown_ = false;
}

}  // namespace marlgate::cli
