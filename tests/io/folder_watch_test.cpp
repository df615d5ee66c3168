// Waiting in the kernel for folder changes and stop signals.
#include "io/folder_watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "io/io_texts.h"
#include "support/test_support.h"
#include "support/watch_limit.h"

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

// Writes a marker into `folder` and takes every event up to it, as the
// events of one watch come in order; true when one of them the predicate
// accepts.
bool ToldUpToNow(FolderWatch& watch, const std::filesystem::path& folder,
                 const std::function<bool(const FolderEvent&)>& wanted) {
  static int markers = 0;
  const std::string marker = "marker" + std::to_string(++markers);
  test::WriteBytes(folder / marker, "");
  bool seen = false;
  EXPECT_TRUE(EventCame(watch,
                        [&](const FolderEvent& e) {
                          seen = seen || wanted(e);
                          return e.folder == folder.string() && e.name == marker;
                        }))
      << "no marker in " << folder;
  return seen;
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
  const auto toldUpToNow = [&](const std::function<bool(const FolderEvent&)>& wanted) {
    return ToldUpToNow(watch, top, wanted);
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

// Folders reached through symbolic links are watched where the link leads
// into one of the folders given (as the Favorites reader follows links into
// the Favorites and the home folder), also for a link made later; a link
// that leads elsewhere is not followed, and one back up the tree ends.
TEST(FolderWatch, FollowsSymbolicLinksIntoTheGivenFoldersOnly) {
  test::TempDir dir;
  const fs::path top = dir.path() / "favorites", home = dir.path() / "home",
                 outside = dir.path() / "outside";
  for (const fs::path& folder : {top / "a", home / "linked" / "deeper", home / "later", outside})
    fs::create_directories(folder);
  fs::create_directory_symlink(home / "linked", top / "in");
  fs::create_directory_symlink(outside, top / "out");
  fs::create_directory_symlink(top, top / "a" / "up");
  FolderWatch watch;
  ASSERT_TRUE(watch.Watch(top.string(), true, {top.string(), home.string()}));
  const auto told = [&](const fs::path& file) {
    test::WriteBytes(file, "x");
    return ToldUpToNow(watch, top, [&](const FolderEvent& e) { return e.name == file.filename(); });
  };

  EXPECT_TRUE(told(home / "linked" / "x.url"));
  EXPECT_TRUE(told(home / "linked" / "deeper" / "y.url"));
  EXPECT_FALSE(told(outside / "z.url"));
  fs::create_directory_symlink(home / "later", top / "a" / "made later");
  ToldUpToNow(watch, top, [](const FolderEvent&) { return false; });  // taken in
  EXPECT_TRUE(told(home / "later" / "w.url"));
}

// A folder inside a watched tree that is also given to Watch on its own
// (a directory target inside the Favorites): the kernel has one watch for
// it, and each keeps being told of it, whichever was watched first.
TEST(FolderWatch, AFolderInsideAWatchedTreeGivenOnItsOwnIsToldToBoth) {
  for (const bool treeFirst : {true, false}) {
    SCOPED_TRACE(treeFirst ? "the tree watched first" : "the folder watched first");
    test::TempDir dir;
    const fs::path top = dir.path() / "favorites", site = top / "site";
    fs::create_directories(site);
    FolderWatch watch;
    for (const bool tree : {treeFirst, !treeFirst}) {
      ASSERT_TRUE(tree ? watch.Watch(top.string(), true) : watch.Watch(site.string(), false));
    }
    const auto toldIn = [&](const fs::path& file) {
      test::WriteBytes(file, "x");
      return ToldUpToNow(watch, top, [&](const FolderEvent& e) {
        return e.folder == file.parent_path().string() && e.name == file.filename();
      });
    };

    EXPECT_TRUE(toldIn(site / "page.html"));
    // A folder made in it belongs to the tree.
    fs::create_directory(site / "made later");
    ToldUpToNow(watch, top, [](const FolderEvent&) { return false; });  // taken in
    EXPECT_TRUE(toldIn(site / "made later" / "saved.url"));

    // Renamed inside the tree: the tree follows it; the folder given on its
    // own is gone from its path.
    fs::rename(site, top / "renamed");
    bool siteGone = false;
    ToldUpToNow(watch, top, [&](const FolderEvent& e) {
      siteGone = siteGone || (e.folder == site.string() && e.name.empty());
      return false;
    });
    EXPECT_TRUE(siteGone);
    EXPECT_FALSE(watch.Watching(site.string()));
    EXPECT_TRUE(toldIn(top / "renamed" / "saved later.url"));
    EXPECT_TRUE(toldIn(top / "renamed" / "made later" / "saved later.url"));

    // Back at its path, it is watched on its own again, and the tree that
    // holds it still tells of it.
    fs::create_directory(site);
    ToldUpToNow(watch, top, [](const FolderEvent&) { return false; });
    ASSERT_TRUE(watch.Watch(site.string(), false));
    EXPECT_TRUE(toldIn(site / "page.html"));
    fs::remove_all(site);
    ToldUpToNow(watch, top, [](const FolderEvent&) { return false; });
    EXPECT_FALSE(watch.Watching(site.string()));
    EXPECT_TRUE(toldIn(top / "renamed" / "still told.url"));
  }
}

// A folder given to Watch whose folder in a watched tree is moved out of
// the tree, or renamed inside it, is no longer at its path: it is told as
// gone, rather than telling of the moved folder under the old path.
TEST(FolderWatch, AFolderWatchedOnItsOwnIsGoneWhenAFolderAboveItInATreeMoves) {
  struct Case {
    const char* what;
    const char* movedTo;  // below the scratch folder
  };
  const Case cases[] = {
      {"moved out of the tree", "elsewhere"},
      {"renamed inside the tree", "favorites/renamed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const fs::path top = dir.path() / "favorites", site = top / "above" / "site";
    fs::create_directories(site);
    FolderWatch watch;
    ASSERT_TRUE(watch.Watch(top.string(), true));
    ASSERT_TRUE(watch.Watch(site.string(), false));

    fs::rename(top / "above", dir.path() / c.movedTo);
    bool siteGone = false, toldUnderOldPath = false;
    const fs::path moved = dir.path() / c.movedTo / "site";
    test::WriteBytes(moved / "page.html", "x");
    ToldUpToNow(watch, top, [&](const FolderEvent& e) {
      siteGone = siteGone || (e.folder == site.string() && e.name.empty());
      toldUnderOldPath = toldUnderOldPath || (e.folder == site.string() && !e.name.empty());
      return false;
    });
    EXPECT_TRUE(siteGone);
    EXPECT_FALSE(toldUnderOldPath);
    EXPECT_FALSE(watch.Watching(site.string()));
  }
}

// The checks of the test below, in the child process where the kernel
// refuses to watch `refused` for `reason`.
void WatchTreeWithARefusedFolder(const fs::path& top, const fs::path& refused,
                                 const std::string& reason) {
  FolderWatch watch;
  EXPECT_TRUE(watch.Watch(top.string(), true));
  const std::vector<UnwatchedFolder> told = watch.TakeUnwatched();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].folder, refused.string());
  EXPECT_EQ(told[0].reason, reason);
  // The rest is watched.
  test::WriteBytes(top / "saved.url", "x");
  EXPECT_TRUE(EventCame(watch, [&](const FolderEvent& e) {
    return e.folder == top.string() && e.name == "saved.url";
  }));
  // Tried again (given on its own), it is not told again.
  EXPECT_FALSE(watch.Watch(refused.string(), false));
  EXPECT_TRUE(watch.TakeUnwatched().empty());
}

// The kernel refuses a watch (the user's limit of watches reached, a folder
// the user may not read): the folder is told once, with the reason, and
// the rest of the tree is watched.
TEST(FolderWatch, TellsOnceOfAFolderItCanNotWatchAndWatchesTheRest) {
  enum class Refusal { WatchLimit, NoAccess };
  struct Case {
    const char* what;
    Refusal refusal;
    std::string reason;
  };
  const Case cases[] = {
      {"the user's limit of watches reached", Refusal::WatchLimit,
       std::string(kMsgWatchLimitReached)},
      {"a folder the user may not read", Refusal::NoAccess,
       std::generic_category().message(EACCES)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.refusal == Refusal::WatchLimit && !test::FolderWatchesCanBeLimited()) {
      std::printf("skipped: %s (no user namespaces here)\n", c.what);
      continue;
    }
    test::TempDir dir;
    const fs::path top = dir.path() / "favorites", refused = top / "refused";
    fs::create_directories(refused);
    // Another user may enter the tree and write in its top folder, but not
    // read the refused folder.
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(top, fs::perms::all);
    if (c.refusal == Refusal::NoAccess) fs::permissions(refused, fs::perms::none);

    // In a child process: the limit and the other user are its alone. Its
    // failed checks are reported there and make it end with 1.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
      constexpr uid_t kNobody = 65534;
      const bool entered =
          c.refusal == Refusal::WatchLimit
              ? test::LimitFolderWatches(1)
              : ::geteuid() != 0 || (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
      if (!entered) ::_exit(2);
      WatchTreeWithARefusedFolder(top, refused, c.reason);
      std::fflush(stdout);
      ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "the child could not be set up";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failures are above";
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
