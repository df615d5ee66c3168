/*
 * Checks which folder the settings are read from and written to, where the help page is looked for
 * and which version is shown. Places lays out a program folder, an optional installed data folder
 * and a user folder inside one temporary folder; the tests take write permission away and then ask
 * for the paths or run a start and a save. Reading and writing are decided separately, so a first
 * run may read the file beside the program and save to the user's folder, from which the next
 * start reads. Files have to be put in place before their folder is made read-only.
 */
#include "settings/program_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "convert/definitions.h"
#include "core/constants.h"
#include "core/version.h"
#include "settings/settings_file.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::Recorder;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

// Loading this gives four definitions: the default, "Mine" and the two built-in ones that follow.
constexpr const char* kMine = "Top=5\r\n\r\n[Mine]\r\nItem=$title$\r\n";

// A program folder and a user settings folder that does not exist yet.
// Whatever was made read-only is made writable again before the folder goes.
struct Places {
  // Members are initialised in the order they are declared and the paths below are built from this
  // one, so it has to stay first. It is also destroyed last, after the destructor's body has given
  // the permissions back.
  TempDir dir;
  fs::path program = dir.path() / "bin";
  fs::path user = dir.path() / "home" / ".config" / "marlgate";
  fs::path beside = program / kSettingsFileName;
  fs::path own = user / kSettingsFileName;

  // Only the program folder is made; the user folder is left for a save to create.
  Places() { fs::create_directories(program); }
  // The installed data folder beside the bin folder, as make install leaves it.
  void Installed() const { fs::create_directories(dir.path() / "share" / "marlgate"); }
  ~Places() {
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
    // Changing the permissions of a missing path throws, and many cases put no file here.
    if (fs::exists(beside)) fs::permissions(beside, fs::perms::owner_write, fs::perm_options::add);
  }
  // Takes the write bits of owner, group and others and leaves the rest, so the file or folder can
  // still be read and entered.
  void ReadOnly(const fs::path& path) const {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  // One start of the program: folders, seeded definitions, then the settings. Calling it again on
  // the same Places plays a later run that sees what the earlier one saved.
  State Start() const {
    State state;
    state.programFolder = program.string();
    state.userSettingsFolder = user.string();
    SeedDefinitions(state);
    LoadSettings(state, 19200, 14400, 9600, 7200);
    return state;
  }
};

TEST(SettingsPlace, WhereTheFileIsReadAndWritten) {
  // ReadOnly is about the file itself; whether its folder can be written is a separate column.
  enum class Beside { None, Writable, ReadOnly };
  const struct {
    const char* name;
    bool installed;
    bool programFolderWritable;
    Beside beside;
    bool ownExists;
    // In these cases the own file is read when saves go there and it either exists or has no file
    // beside the program to give way to. A read-only medium with settings thus reads beside and
    // writes own on the first run, then does both in the user's folder.
    bool readsOwn, writesOwn;
  } cases[] = {
      {"portable copy, first run", false, true, Beside::None, false, false, false},
      {"portable copy with its settings", false, true, Beside::Writable, false, false, false},
      {"portable copy wins over an own copy", false, true, Beside::Writable, true, false, false},
      {"read-only program folder, first run", false, false, Beside::None, false, true, true},
      {"read-only program folder, later runs", false, false, Beside::None, true, true, true},
      {"read-only medium with settings, first run", false, false, Beside::Writable, false, false,
       true},
      {"read-only medium with settings, later runs", false, false, Beside::Writable, true, true,
       true},
      {"write-protected settings beside the program", false, true, Beside::ReadOnly, false, false,
       true},
      // root may write /usr/bin, the user a prefix of their own: an installed
      // program still keeps its settings in the user's folder.
      {"installed, its folder writable", true, true, Beside::None, false, true, true},
      {"installed, its folder read-only", true, false, Beside::None, false, true, true},
      {"installed, with settings put beside it", true, true, Beside::Writable, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Places places;
    if (c.installed) places.Installed();
    if (c.beside != Beside::None) WriteBytes(places.beside, kMine);
    if (c.beside == Beside::ReadOnly) places.ReadOnly(places.beside);
    if (c.ownExists) {
      fs::create_directories(places.user);
      WriteBytes(places.own, kMine);
    }
    // Comes after the files are written, since nothing can be created in the folder from here on.
    if (!c.programFolderWritable) places.ReadOnly(places.program);
    // Filled by hand instead of through Start(), because only the two paths are asked for and
    // nothing needs loading.
    State state;
    state.programFolder = places.program.string();
    state.userSettingsFolder = places.user.string();
    EXPECT_EQ(SettingsReadPath(state), (c.readsOwn ? places.own : places.beside).string());
    EXPECT_EQ(SettingsFilePath(state), (c.writesOwn ? places.own : places.beside).string());
  }
}

TEST(SettingsPlace, AReadOnlyProgramFolderSavesToTheUserFolderAndReadsItBack) {
  Places places;
  WriteBytes(places.beside, kMine);
  places.ReadOnly(places.program);

  State first = places.Start();
  // the settings beside the program are read; "HTML5" and "Markdown" follow
  ASSERT_EQ(first.definitions.size(), 4u);
  // The file beside the program says Top=5, so 1234 at the second start proves that the saved copy
  // was read.
  first.windowTop = 1234;
  Recorder recorder;
  recorder.Attach(first);
  SaveSettings(first);
  EXPECT_TRUE(recorder.errors.empty());
  EXPECT_EQ(ReadBytes(places.own), SettingsText(first));
  EXPECT_EQ(ReadBytes(places.beside), kMine);
  // The folders made on the way are private.
  for (const fs::path& made : {places.user, places.user.parent_path()}) {
    // The mask 0777 drops the file type bits, leaving the permissions: 0700 lets in the owner
    // alone.
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }

  const State second = places.Start();
  EXPECT_EQ(second.windowTop, 1234);
  // Still four: the built-in definitions were not written to the file, so loading does not add
  // them twice.
  ASSERT_EQ(second.definitions.size(), 4u);
  EXPECT_EQ(second.definitions[1].name, "Mine");
}

TEST(SettingsPlace, AUserFolderThatCannotBeMadeIsReported) {
  Places places;
  places.ReadOnly(places.program);
  // A regular file named "home" blocks the way to home/.config/marlgate, whatever rights the user
  // running the test has.
  WriteBytes(places.dir.path() / "home", "a file where the folder should be");
  State state = places.Start();
  Recorder recorder;
  recorder.Attach(state);
  SaveSettings(state);
  EXPECT_EQ(recorder.errors,
            std::vector<std::string>{std::string(kMsgCanNotWrite) + places.own.string()});
}

TEST(SettingsPlace, TheUserFolderFollowsTheXdgRules) {
  const struct {
    const char* name;
    // Nothing means the variable is unset, which is a different case from one set to an empty
    // string. Both are given for each case, so the result does not hang on the environment the
    // suite runs in.
    std::optional<std::string> configHome, home;
    // Empty when neither variable gives an absolute path: there is no user folder then.
    std::string expected;
  } cases[] = {
      {"XDG_CONFIG_HOME set", "/cfg", "/home/u", "/cfg/marlgate"},
      {"XDG_CONFIG_HOME unset", std::nullopt, "/home/u", "/home/u/.config/marlgate"},
      {"XDG_CONFIG_HOME empty", "", "/home/u", "/home/u/.config/marlgate"},
      {"a relative XDG_CONFIG_HOME is ignored", "cfg", "/home/u", "/home/u/.config/marlgate"},
      {"no home at all", std::nullopt, std::nullopt, ""},
      {"a relative home", std::nullopt, "home", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnv configHome("XDG_CONFIG_HOME", c.configHome);
    const ScopedEnv home("HOME", c.home);
    EXPECT_EQ(UserSettingsFolder(), c.expected);
  }
}

TEST(HelpPage, BesideTheProgramElseInTheInstalledDataFolder) {
  const struct {
    const char* name;
    bool beside, installed;
    // The installed page is expected only when it is the only one. With neither present the path
    // beside the program is still given, though no file is there.
    bool expectInstalled;
  } cases[] = {
      {"beside only", true, false, false},
      {"installed only", false, true, true},
      {"both: the one beside the program", true, true, false},
      {"neither", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path bin = dir.path() / "bin";
    const fs::path installed = dir.path() / "share" / "marlgate" / kHelpFileName;
    fs::create_directories(bin);
    fs::create_directories(installed.parent_path());
    if (c.beside) WriteBytes(bin / kHelpFileName, "<HTML></HTML>");
    if (c.installed) WriteBytes(installed, "<HTML></HTML>");
    // Compared as text, so the installed path has to come back without a ".." step through the bin
    // folder.
    EXPECT_EQ(HelpPagePath(bin.string()),
              (c.expectInstalled ? installed : bin / kHelpFileName).string());
  }
}

TEST(Version, TheProgramShowsTheVersionTheBuildGivesThePackage) {
  // The macro brings in the build's version text, so a version changed in only one of the two
  // places fails here.
  EXPECT_EQ(VersionNumber(), MARLGATE_BUILD_VERSION_TEXT);
}

}  // namespace
}  // namespace marlgate
