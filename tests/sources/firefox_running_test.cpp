// Reading while firefox-esr runs headless on the profile, with bookmarks
// added in the same session: they are read, and the profile's files are
// byte for byte what they were. Needs firefox-esr and python3 (for the
// Marionette client that adds the bookmarks); skipped without them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "core/constants.h"
#include "sources/firefox.h"
#include "support/test_support.h"

extern char** environ;

namespace marlgate {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Fixture;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with("places.sqlite"))
      files[entry.path().filename().string()] = ReadBytes(entry.path());
  return files;
}

// The headless browser this test started; killed if the test ends early.
class Browser {
 public:
  Browser(const fs::path& home, const fs::path& profile) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (!std::string_view(*e).starts_with("HOME=")) env.emplace_back(*e);
    env.push_back("HOME=" + home.string());
    env.push_back("MOZ_CRASHREPORTER_DISABLE=1");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {
        "firefox-esr", "--headless", "--marionette",  "-remote-allow-system-access",
        "--no-remote", "--profile",  profile.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "firefox-esr", &actions, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Browser() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  bool Started() const { return pid_ > 0; }
  // Waits for the clean quit asked for over Marionette.
  bool WaitForQuit() {
    for (int i = 0; i < 600; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
};

// Runs the Marionette client; true when it succeeded.
bool Marionette(const std::string& port, const std::string& arguments) {
  const std::string command =
      "python3 '" MARLGATE_TOOLS "/firefox-marionette' " + port + " " + arguments + " >/dev/null";
  return std::system(command.c_str()) == 0;
}

TEST(FirefoxRunning, ReadsTheWriteAheadLogOfARunningBrowserAndChangesNothing) {
  if (!OnPath("firefox-esr") || !OnPath("python3"))
    GTEST_SKIP() << "needs firefox-esr and python3 (tools/make-browser-fixtures-firefox "
                    "installs them)";
  TempDir home;
  const fs::path profile = home.path() / "profile";
  fs::create_directory(profile);
  fs::copy_file(Fixture("browsers/firefox/quit/places.sqlite"), profile / "places.sqlite");
  WriteBytes(profile / "user.js", "user_pref(\"marionette.port\", 0);\n");

  Browser browser(home.path(), profile);
  ASSERT_TRUE(browser.Started());
  std::string port;
  for (int i = 0; i < 600 && port.empty(); ++i) {
    std::this_thread::sleep_for(100ms);
    if (fs::exists(profile / "MarionetteActivePort"))
      port = ReadBytes(profile / "MarionetteActivePort");
  }
  ASSERT_FALSE(port.empty()) << "Firefox did not start";
  ASSERT_TRUE(Marionette(port, "script '" MARLGATE_TOOLS "/firefox-fixture/add-late.js'"));

  // Once the browser has let its files be for a moment.
  auto before = Contents(profile);
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(200ms);
    auto now = Contents(profile);
    if (now == before) break;
    before = std::move(now);
  }
  // The new bookmarks are in the log only: the database file alone lacks them.
  ASSERT_TRUE(before.contains("places.sqlite-wal"));
  {
    TempDir alone;
    WriteBytes(alone.path() / "places.sqlite", before.at("places.sqlite"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(alone.File("places.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "SELECT count(*) FROM moz_places WHERE url LIKE '%live.example%'",
                           -1, &query, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(query, 0), 0);
    sqlite3_finalize(query);
    sqlite3_close(db);
  }
  State state;
  test::Recorder recorder;
  recorder.Attach(state);
  ReadFirefoxPlaces(state, (profile / "places.sqlite").string());
  EXPECT_EQ(Contents(profile), before);

  EXPECT_TRUE(recorder.errors.empty());
  EXPECT_EQ(state.status, kStatusReadingComplete);
  const auto folder = state.tree.Item("_Added while running");
  ASSERT_TRUE(folder);
  EXPECT_EQ(state.tree.Parent(*folder), state.tree.Item("_Bookmarks Toolbar"));
  const auto two = state.tree.Item("https://live.example.org/two?a=1&amp;b=2");
  ASSERT_TRUE(two);
  EXPECT_EQ(state.tree.Text(*two), "Live &amp; two");
  EXPECT_EQ(state.tree.Parent(*two), folder);
  // The bookmarks of the fixture are all still there.
  EXPECT_TRUE(state.tree.Item("_Reise &amp; Küche"));

  ASSERT_TRUE(Marionette(port, "quit"));
  EXPECT_TRUE(browser.WaitForQuit());
}

}  // namespace
}  // namespace marlgate
