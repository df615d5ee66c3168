// The one progress line on standard error while a read or a conversion runs
// long: links read, comments loaded, folders converted, redrawn in place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace marlgate::cli {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Phase { Reading, Converting };

  explicit ProgressLine(std::FILE* out, std::function<Clock::time_point()> now = Clock::now);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // A read or a conversion starts: the line shows once it has run this long.
  void Begin(Phase);
  // A link read (the line never shows its title, so a reader builds none).
  void LinkRead();
  // A comment loaded from a page (its address is not shown either).
  void CommentLoaded();
  // A status text of the core. A reading or loading text is the status a
  // read or a load leaves: its link or comment was counted when told.
  void Status(std::string_view status);
  // The core yields: during a conversion once per folder converted.
  void Yield();
  // Removes the line, so what follows starts on a clean line.
  void Clear();

  static constexpr std::chrono::milliseconds kShowAfter{500};
  static constexpr std::chrono::milliseconds kRedrawEvery{100};

 private:
  void MaybeDraw();
  std::string Text() const;

  std::FILE* out_;
  std::function<Clock::time_point()> now_;
  Phase phase_ = Phase::Reading;
  Clock::time_point begun_{}, drawn_{};
  bool shown_ = false;
  bool yieldIsComment_ = false;  // the next yield belongs to a comment just loaded
  std::size_t links_ = 0, comments_ = 0, folders_ = 0;
  std::size_t events_ = 0;
};

}  // namespace marlgate::cli
