// Waiting in the kernel for folder changes and stop signals.
#include "io/folder_watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "support/test_support.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits (up to a bound) until an event the predicate accepts came.
bool EventCame(FolderWatch& watch, const std::function<bool(const FolderEvent&)>& wanted) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < end)
    for (const FolderEvent& event : watch.Wait(100ms))
      if (wanted(event)) return true;
  return false;
}

TEST(FolderWatch, TellsOfEntriesAlsoInFoldersMadeBelowLater) {
  test::TempDir dir;
  const std::string top = dir.path().string();
  FolderWatch watch;
  ASSERT_TRUE(watch.Watch(top, true));
  EXPECT_TRUE(watch.Watching(top));

  test::WriteBytes(dir.path() / "a.txt", "a");
  EXPECT_TRUE(EventCame(watch, [&](const FolderEvent& e) {
    return e.folder == top && e.name == "a.txt" && !e.isFolder;
  }));
  // Made at once, two deep: the deeper one may be there before the first is
  // watched, and is watched all the same.
  fs::create_directories(dir.path() / "x" / "y");
  EXPECT_TRUE(EventCame(watch, [&](const FolderEvent& e) { return e.name == "x" && e.isFolder; }));
  test::WriteBytes(dir.path() / "x" / "y" / "z.url", "z");
  EXPECT_TRUE(EventCame(watch, [&](const FolderEvent& e) {
    return e.folder == (dir.path() / "x" / "y").string() && e.name == "z.url";
  }));
}

// A subfolder renamed inside the tree is watched under its new name, with
// everything below it; one moved out of the tree is no longer told of.
TEST(FolderWatch, FollowsASubfolderRenamedInsideTheTreeAndDropsOneMovedOut) {
  test::TempDir dir;
  const fs::path top = dir.path() / "favorites";
  fs::create_directories(top / "a" / "c");
  FolderWatch watch;
  ASSERT_TRUE(watch.Watch(top.string(), true));
  // Takes every event up to a marker written now, as the events of one
  // watch come in order; true when one of them the predicate accepts.
  int markers = 0;
  const auto toldUpToNow = [&](const std::function<bool(const FolderEvent&)>& wanted) {
    const std::string marker = "marker" + std::to_string(++markers);
    test::WriteBytes(top / marker, "");
    bool seen = false;
    EXPECT_TRUE(EventCame(watch, [&](const FolderEvent& e) {
      seen = seen || wanted(e);
      return e.folder == top.string() && e.name == marker;
    }));
    return seen;
  };
  // Whether a write to the file is told, under its own folder's path or
  // (`anywhere`) under any.
  const auto told = [&](const fs::path& file, bool anywhere) {
    test::WriteBytes(file, "x");
    return toldUpToNow([&](const FolderEvent& e) {
      return e.name == file.filename() && (anywhere || e.folder == file.parent_path().string());
    });
  };

  struct Case {
    const char* name;
    fs::path moveFrom, moveTo;  // the move before the write, if any
    fs::path file;
    bool told;
  };
  const Case cases[] = {
      {"in the renamed folder", top / "a", top / "b", top / "b" / "x.url", true},
      {"in a folder below it", {}, {}, top / "b" / "c" / "y.url", true},
      {"in the folder moved out", top / "b", dir.path() / "b", dir.path() / "b" / "x.url", false},
      {"in a folder below that", {}, {}, dir.path() / "b" / "c" / "y.url", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.moveFrom.empty()) {
      fs::rename(c.moveFrom, c.moveTo);
      toldUpToNow([](const FolderEvent&) { return false; });  // the move taken in
    }
    EXPECT_EQ(told(c.file, !c.told), c.told);
  }
}

// More events than the kernel queues: the lost ones are told as a change
// of the whole tree, and a folder made meanwhile is watched all the same.
TEST(FolderWatch, AFolderMadeWhileEventsWereLostIsWatched) {
  std::size_t queued = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
  if (queued == 0 || queued > (std::size_t{1} << 17))
    GTEST_SKIP() << "the kernel queues too many events to lose some here";
  test::TempDir dir;
  const fs::path top = dir.path() / "favorites";
  fs::create_directories(top);
  test::WriteBytes(top / "a.url", "x");
  FolderWatch watch;
  ASSERT_TRUE(watch.Watch(top.string(), true));
  // Two events a rename, and nothing written to the disk.
  for (std::size_t i = 0; i <= queued / 2; ++i)
    fs::rename(top / (i % 2 ? "b.url" : "a.url"), top / (i % 2 ? "a.url" : "b.url"));
  fs::create_directory(top / "made meanwhile");

  EXPECT_TRUE(EventCame(
      watch, [&](const FolderEvent& e) { return e.folder == top.string() && e.name.empty(); }));
  test::WriteBytes(top / "made meanwhile" / "new.url", "x");
  EXPECT_TRUE(EventCame(watch, [&](const FolderEvent& e) {
    return e.folder == (top / "made meanwhile").string() && e.name == "new.url";
  }));
}

TEST(FolderWatch, AFolderThatGoesAwayIsToldAndCanBeWatchedAgain) {
  test::TempDir dir;
  const fs::path folder = dir.path() / "profile";
  fs::create_directory(folder);
  FolderWatch watch;
  ASSERT_TRUE(watch.Watch(folder.string(), false));
  EXPECT_FALSE(watch.Watch((dir.path() / "not there").string(), false));

  fs::remove(folder);
  EXPECT_TRUE(EventCame(
      watch, [&](const FolderEvent& e) { return e.folder == folder.string() && e.name.empty(); }));
  EXPECT_FALSE(watch.Watching(folder.string()));
  fs::create_directory(folder);
  ASSERT_TRUE(watch.Watch(folder.string(), false));
  test::WriteBytes(folder / "places.sqlite", "");
  EXPECT_TRUE(EventCame(watch, [](const FolderEvent& e) { return e.name == "places.sqlite"; }));
}

TEST(FolderWatch, WaitsNoLongerThanAskedAndStopsOnTheSignal) {
  test::TempDir dir;
  FolderWatch watch;
  ASSERT_TRUE(watch.Watch(dir.path().string(), false));
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_TRUE(watch.Wait(50ms).empty());
  EXPECT_GE(std::chrono::steady_clock::now() - begun, 50ms);
  EXPECT_FALSE(watch.StopAsked());

  // Held back while the watch lives: it ends the wait instead of the process.
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_TRUE(watch.Wait(std::nullopt).empty());
  EXPECT_TRUE(watch.StopAsked());
}

// A wait longer than the kernel's wait takes (a --settle of weeks) waits,
// rather than ending at once and so spinning until it is due.
TEST(FolderWatch, AWaitOfWeeksWaits) {
  test::TempDir dir;
  FolderWatch watch;
  ASSERT_TRUE(watch.Watch(dir.path().string(), false));
  std::thread stopper([] {
    std::this_thread::sleep_for(50ms);
    ::kill(::getpid(), SIGTERM);
  });
  EXPECT_TRUE(watch.Wait(std::chrono::milliseconds(std::int64_t{1} << 32)).empty());
  stopper.join();
  EXPECT_TRUE(watch.StopAsked());
  watch.Wait(0ms);  // the signal taken in, whatever became of the first wait
}

}  // namespace
}  // namespace marlgate
