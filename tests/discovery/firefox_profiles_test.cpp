// Firefox-family detection on fake HOMEs built from the profiles.ini and
// installs.ini of a real first run of firefox-esr.
#include "discovery/firefox_profiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;
using test::Fixture;
using test::ReadBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

// The first run's two profiles: "default" (Default=1, never opened) and
// "default-esr" (the install's Default=).
constexpr const char* kFirstRun = "browsers/firefox/layouts/esr-first-run";

std::string FirstRunFile(const char* name) {
  return ReadBytes(Fixture(std::string(kFirstRun) + "/" + name));
}

// The profile folder names the first run chose, read from its profiles.ini.
std::string FolderOf(const std::string& profilesIni, const std::string& name) {
  const auto at = profilesIni.find("Name=" + name + "\n");
  const auto path = profilesIni.find("Path=", at);
  return profilesIni.substr(path + 5, profilesIni.find('\n', path) - path - 5);
}

struct Layout {
  const char* folder;                  // below the fake HOME
  std::vector<std::string> databases;  // profiles ("default", "default-esr") given a places.sqlite
  bool keepInstalls = true;            // false: installs.ini and [Install…] removed
  std::vector<std::string> expected;   // "browser / profile", in order
};

std::vector<std::string> Found(const std::string& home) {
  std::vector<std::string> found;
  for (const BrowserProfile& p : FindFirefoxProfiles(home)) {
    EXPECT_TRUE(p.firefox);
    EXPECT_TRUE(fs::is_regular_file(p.path)) << p.path;
    EXPECT_EQ(fs::path(p.path).filename(), "places.sqlite");
    found.push_back(p.browser + " / " + p.profile);
  }
  return found;
}

void Lay(const fs::path& folder, const Layout& c) {
  std::string profilesIni = FirstRunFile("profiles.ini");
  fs::create_directories(folder);
  if (c.keepInstalls) {
    WriteBytes(folder / "installs.ini", FirstRunFile("installs.ini"));
  } else {
    profilesIni = profilesIni.substr(0, profilesIni.find("[Install"));
  }
  WriteBytes(folder / "profiles.ini", profilesIni);
  for (const char* name : {"default", "default-esr"}) {
    fs::create_directories(folder / FolderOf(profilesIni, name));
  }
  for (const std::string& name : c.databases)
    WriteBytes(folder / FolderOf(profilesIni, name) / "places.sqlite", "");
}

TEST(FindFirefoxProfiles, FindsEveryLayoutAndPutsTheOpenedProfileFirst) {
  const Layout cases[] = {
      // The real first run: the Default=1 profile has no database.
      {".config/mozilla/firefox", {"default-esr"}, true, {"Firefox / default-esr"}},
      {".mozilla/firefox", {"default-esr"}, true, {"Firefox / default-esr"}},
      // Both have one: the install's default first, though the other is Default=1.
      {".mozilla/firefox",
       {"default", "default-esr"},
       true,
       {"Firefox / default-esr", "Firefox / default"}},
      // No install names a profile: Default=1 first.
      {".mozilla/firefox",
       {"default-esr", "default"},
       false,
       {"Firefox / default", "Firefox / default-esr"}},
      {".mozilla/firefox", {}, true, {}},
      {".var/app/org.mozilla.firefox/.mozilla/firefox",
       {"default-esr"},
       true,
       {"Firefox (Flatpak) / default-esr"}},
      {"snap/firefox/common/.mozilla/firefox",
       {"default-esr"},
       true,
       {"Firefox (Snap) / default-esr"}},
      {".librewolf", {"default-esr"}, true, {"LibreWolf / default-esr"}},
      {".waterfox", {"default-esr"}, true, {"Waterfox / default-esr"}},
  };
  ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  for (const Layout& c : cases) {
    SCOPED_TRACE(c.folder);
    TempDir home;
    Lay(home.path() / c.folder, c);
    EXPECT_EQ(Found(home.path().string()), c.expected);
  }
}

TEST(FindFirefoxProfiles, FollowsXdgConfigHomeAndAbsolutePaths) {
  TempDir home, elsewhere;
  const fs::path config = elsewhere.path() / "config";
  Lay(config / "mozilla/firefox", {"", {"default-esr"}, true, {}});
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", config.string());
    EXPECT_EQ(Found(home.path().string()), std::vector<std::string>{"Firefox / default-esr"});
  }

  // IsRelative=0: Path= is the profile's own folder, wherever it is.
  ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  const fs::path profile = elsewhere.path() / "my profile";
  fs::create_directories(profile);
  WriteBytes(profile / "places.sqlite", "");
  fs::create_directories(home.path() / ".mozilla/firefox");
  WriteBytes(
      home.path() / ".mozilla/firefox/profiles.ini",
      "[Profile0]\r\nName=Work\r\nIsRelative=0\r\nPath=" + profile.string() + "\r\nDefault=1\r\n");
  EXPECT_EQ(Found(home.path().string()), std::vector<std::string>{"Firefox / Work"});

  // The same database reached through a link is offered once.
  fs::create_directories(home.path() / ".config/mozilla");
  fs::create_directory_symlink(home.path() / ".mozilla/firefox",
                               home.path() / ".config/mozilla/firefox");
  EXPECT_EQ(Found(home.path().string()), std::vector<std::string>{"Firefox / Work"});
}

TEST(FindFirefoxProfiles, NothingWithoutProfilesIni) {
  TempDir home;
  ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_TRUE(Found(home.path().string()).empty());
  fs::create_directories(home.path() / ".mozilla/firefox/x.default");
  WriteBytes(home.path() / ".mozilla/firefox/x.default/places.sqlite", "");
  EXPECT_TRUE(Found(home.path().string()).empty());
}

}  // namespace
}  // namespace marlgate
