// Files on a disk whose reads fail part-way (a FUSE file system of the
// suite's own): every reader reports the file as it reports any other it
// cannot read, at once, and leaves no tree. Skipped where FUSE cannot be
// mounted.
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "marlgate.h"
#include "robustness_support.h"
#include "support/test_support.h"

// posix_spawn takes the environment as an argument, and POSIX leaves this variable for the program
// to declare.
extern char** environ;

namespace marlgate {
namespace {

#ifdef MARLGATE_FAILING_DISK_FS

using namespace std::chrono_literals;

// The bytes of `source` as `mountPoint`/`name`, unreadable from `failFrom`
// on, for the scope.
class FailingDisk {
 public:
  // Starts the server as a child process and waits for the file to appear, about 5 s at most in
  // steps of 10 ms. A failed start or mount does not throw: Mounted() stays false, so ask it
  // before using file().
  FailingDisk(const std::string& mountPoint, const std::string& name, const std::string& source,
              std::size_t failFrom)
      : mountPoint_(mountPoint), file_(mountPoint + "/" + name) {
    const std::string offset = std::to_string(failFrom);
    const char* arguments[] = {MARLGATE_FAILING_DISK_FS, mountPoint.c_str(), name.c_str(),
                               source.c_str(),           offset.c_str(),     nullptr};
    if (::posix_spawn(&server_, MARLGATE_FAILING_DISK_FS, nullptr, nullptr,
                      const_cast<char* const*>(arguments), environ) != 0)
      server_ = -1;
    for (auto waited = 0ms; server_ > 0 && waited < 5s && !Mounted(); waited += 10ms)
      std::this_thread::sleep_for(10ms);
  }
  // The lazy detach works even while something holds the file open. The signal also ends a server
  // that never mounted, and the wait leaves no zombie.
  ~FailingDisk() {
    ::umount2(mountPoint_.c_str(), MNT_DETACH);
    // A pid of -1 must not reach kill, which would signal every process it may.
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
  }
  // The mount point starts out empty, so the file exists only once the server answers. Asking for
  // attributes reads no bytes, so the failing offset plays no part; an error counts as not
  // mounted.
  bool Mounted() const {
    std::error_code ec;
    return std::filesystem::exists(file_, ec);
  }
  const std::string& file() const { return file_; }

 private:
  std::string mountPoint_, file_;
  pid_t server_ = -1;
};

TEST(FailingDisk, EveryReaderReportsAnInputOutputErrorAtOnce) {
  struct Case {
    const char* name;
    std::string fileName, source;
    std::function<void(State&, const std::string&)> read;
  };
  const Case cases[] = {
      {"Chromium Bookmarks", "Bookmarks",
       test::Fixture("browsers/chromium/config/chromium/Default/Bookmarks"),
       [](State& state, const std::string& path) { ReadChromiumBookmarks(state, path); }},
      {"Firefox places.sqlite", "places.sqlite",
       test::Fixture("browsers/firefox/quit/places.sqlite"),
       [](State& state, const std::string& path) { ReadFirefoxPlaces(state, path); }},
      {"a Navigator bookmark file", "bookmarks.html",
       test::Fixture("browsers/firefox/bookmarks.html"),
       [](State& state, const std::string& path) {
         state.navigatorBookmarkPath = path;
         ReadNavigatorBookmarks(state);
       }},
      {"a page to harvest", "page.html", test::Fixture("browsers/firefox/bookmarks.html"),
       [](State& state, const std::string& path) { ReadAnyHtmlFile(state, path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string mountPoint = dir.File("disk");
    std::filesystem::create_directory(mountPoint);
    // Declared after the temporary folder, so it is unmounted before that folder goes. A read of
    // bytes 0 to 4095 succeeds; one that touches byte 4096 fails.
    const FailingDisk disk(mountPoint, c.fileName, c.source, 4096);
    if (!disk.Mounted()) GTEST_SKIP() << "FUSE cannot be mounted here";
    // In a child, a hang becomes a failure after 30 s. The verdict comes back as text, since a
    // gtest failure recorded there would not reach this process.
    const std::string problem = test::RunInChild(30s, [&]() -> std::string {
      State state;
      test::Recorder recorder;
      recorder.Attach(state);
      c.read(state, disk.file());
      if (recorder.errors.size() != 1) return std::to_string(recorder.errors.size()) + " boxes";
      const std::string opening = std::string(kMsgCanNotOpen) + disk.file();
      if (!recorder.errors[0].starts_with(opening)) return "box: " + recorder.errors[0];
      // The root alone, or no tree at all (the Navigator reader's way).
      if (state.tree.Count() > 1) return "a tree was left";
      if (state.busy) return "still busy";
      return {};
    });
    EXPECT_EQ(problem, "");
  }
}

#endif

}  // namespace
}  // namespace marlgate
