// The settings file: written at exit where it may not be, read back from
// whatever lies there, however large.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "fuzz/properties.h"
#include "marlgate.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;

// With these sizes a centred window stands at Left = (15360 - 9600) / 2 = 2880 and Top = (11520 -
// 7200) / 2 = 2160.
constexpr double kScreen[] = {15360, 11520, 9600, 7200};  // twips: screen, then window
constexpr std::string_view kOldSettings = ";old\r\n[SYSTEM]\r\nTop=15\r\n";

// Starts the way the program does: the definitions are seeded before the file is read, so those of
// the file come after entry 0. No user settings folder is set, so a save has nowhere to go but the
// program folder.
State LoadedState(const std::string& folder) {
  State state;
  state.programFolder = folder;
  SeedDefinitions(state);
  LoadSettings(state, kScreen[0], kScreen[1], kScreen[2], kScreen[3]);
  return state;
}

TEST(SettingsAtExit, ASettingsFileThatCannotBeWrittenIsReportedAndTheWindowStillCloses) {
  struct Case {
    // The lambdas capture nothing, which lets them convert to this plain function pointer. They
    // run after the old file is written and before the state is loaded, so both the load and the
    // save meet the prepared obstacle.
    const char* what;
    void (*prepare)(const std::string& folder, const std::string& file);
    bool saved = false;  // in place: the folder is read-only, the file is not
  } cases[] = {
      {"read-only program folder",
       [](const std::string& folder, const std::string&) { ::chmod(folder.c_str(), 0555); }, true},
      {"read-only program folder and settings file",
       [](const std::string& folder, const std::string& file) {
         ::chmod(folder.c_str(), 0555);
         ::chmod(file.c_str(), 0444);
       }},
      {"read-only settings file",
       [](const std::string&, const std::string& file) { ::chmod(file.c_str(), 0444); }},
      {"settings file replaced by a folder",
       [](const std::string&, const std::string& file) {
         // The path still holds the regular file written before, and neither a folder nor a FIFO
         // can be created over it.
         fs::remove(file);
         fs::create_directory(file);
       }},
      {"settings file that is a FIFO",
       [](const std::string&, const std::string& file) {
         fs::remove(file);
         ::mkfifo(file.c_str(), 0644);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string folder = dir.path().string();
    const std::string file = dir.File(kSettingsFileName);
    test::WriteBytes(file, kOldSettings);
    c.prepare(folder, file);
    State state = LoadedState(folder);
    test::Recorder recorder;
    // Attached after the load, so the recorder holds only what the save reports.
    recorder.Attach(state);
    // The old file says Top=15, so Top=99 in the file can only come from this save.
    state.windowTop = 99;
    SaveSettings(state);  // the window closes after this, whatever it reports
    ::chmod(folder.c_str(), 0755);
    ::chmod(file.c_str(), 0644);
    // The permissions are back by now: a folder without write permission would not let its entries
    // be deleted when the temporary folder goes.
    if (c.saved) {
      EXPECT_EQ(recorder.errors, std::vector<std::string>{});
      EXPECT_NE(test::ReadBytes(file).find("Top=99"), std::string::npos);
      EXPECT_EQ(fs::directory_iterator(folder)->path(), file);  // no backup left
      continue;
    }
    EXPECT_EQ(recorder.errors,
              std::vector<std::string>{std::string(kMsgCanNotWrite) + SettingsFilePath(state)});
    // The folder and the FIFO have no old text to compare, and opening the FIFO to read it would
    // block for want of a writer.
    if (fs::is_regular_file(file)) {
      EXPECT_EQ(test::ReadBytes(file), kOldSettings);
    }
  }
}

// A settings file written in place (it has a second name) that a save left
// cut short, its backup kept: the next start reads the backup, so no
// definition is lost, and the next save writes the file whole and removes
// the backup.
TEST(SettingsAtExit, ASettingsFileCutShortByASaveLoadsAsItWasBefore) {
  test::TempDir dir;
  // The settings get a folder of their own, so the listing at the end of the test shows just what
  // the saves left there, without the second name.
  fs::create_directory(dir.path() / "program");
  const std::string folder = dir.File("program");
  const std::string file = folder + "/" + std::string(kSettingsFileName);
  const std::string mine = "\r\n[Mine]\r\nItem=<P>$title$</P>$nl$\r\n";
  test::WriteBytes(file, std::string(kOldSettings) + mine);
  // A rename over the file would leave this second name with the old content; that is why the file
  // has to be written in place.
  fs::create_hard_link(file, dir.path() / "second name.ini");

  // Gives nothing when the definition is gone, which differs from a definition whose Item is
  // empty.
  const auto itemOfMine = [](const State& loaded) -> std::optional<std::string> {
    for (const Definition& definition : loaded.definitions)
      if (definition.name == "Mine") return definition.templates.Item;
    return std::nullopt;
  };
  State state = LoadedState(folder);
  // The file's Item line has no marker; reading puts it in front of the template.
  const std::string item = std::string(kLinkMarker) + "<P>$title$</P>$nl$";
  ASSERT_EQ(itemOfMine(state), item);
  std::vector<std::string> errors;
  state.ui.errorBox = [&](std::string_view text) { errors.emplace_back(text); };
  // The hook is asked by step name, and false makes that step fail. Failing both the write and the
  // restore leaves the backup as the one whole copy. The hook is global, so it is cleared right
  // after the save.
  replaceFileFaultForTesting = [](std::string_view s) { return s != "write" && s != "restore"; };
  SaveSettings(state);
  replaceFileFaultForTesting = nullptr;
  ASSERT_EQ(errors.size(), 1u);
  // What a save killed early in its write leaves: the start of the new text.
  fs::resize_file(file, 10);

  State next = LoadedState(folder);
  // Ten bytes are too few to reach a [Mine] section in either the old or the new text, so this
  // Item must come from the backup.
  EXPECT_EQ(itemOfMine(next), item);
  next.ui.errorBox = [](std::string_view text) { ADD_FAILURE() << text; };
  SaveSettings(next);
  EXPECT_EQ(itemOfMine(LoadedState(folder)), item);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{std::string(kSettingsFileName)});
}

TEST(CorruptSettings, AnyBytesLoadAndThenSaveAndLoadToTheSameFile) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(20240601);
  std::string binary(1 << 16, '\0');
  for (char& c : binary) c = static_cast<char>(random());
  const std::string cases[] = {
      binary,
      std::string(1000, '\0'),
      std::string(1000, '\r'),
      "\xff\xfe[\0SYSTEM]\r\nTop=\xff\r\n\r\n[\xc3]\r\nItem=\xe6\x97\r\nBefore=\0\0\r\n",
      "Top=99999999999999999999999999999999999999999999999999999999999999999999999999999999999"
      "9999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
      "9999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
      "9999999999999999999999999999999999999999999999999999999999999999999999999999999999999",
      "Left=-.5e9\r\nTop=+.\r\nFolder=\t x \t\r\n",
  };
  // CheckSettings gives an empty string when the properties hold, else what went wrong. Only the
  // first 60 bytes of a case are printed, escaped, to keep the message readable.
  for (const std::string& bytes : cases)
    EXPECT_EQ(fuzz::CheckSettings(bytes), "") << testing::PrintToString(bytes.substr(0, 60));
}

TEST(CorruptSettings, ASettingsFileThatIsNoFileCentresTheWindow) {
  for (bool fifo : {false, true}) {
    test::TempDir dir;
    const std::string file = dir.File(kSettingsFileName);
    // Nobody opens the FIFO for writing, so a plain blocking open for reading would wait forever.
    if (fifo)
      ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    else
      fs::create_directory(file);
    const State state = LoadedState(dir.path().string());  // and does not hang
    // Something that is not a regular file counts as no settings file: the window goes to 2880,
    // 2160 as worked out from kScreen.
    EXPECT_EQ(state.windowLeft, (kScreen[0] - kScreen[2]) / 2);
    EXPECT_EQ(state.windowTop, (kScreen[1] - kScreen[3]) / 2);
    EXPECT_EQ(state.definitions.size(), 3u);  // the built-in ones only
  }
}

// A state holding user definitions that make up a settings file of the size.
State StateWithDefinitions(std::size_t fileBytes, std::size_t templateBytes) {
  State state;
  SeedDefinitions(state);
  state.folderBox = "/home/user/pages";
  std::size_t bytes = 0;
  // Each round counts the template plus 80 bytes. With 20-byte templates that is 100 a round, so
  // 104857600 bytes take 1048576 definitions; with one template of the full size the loop ends
  // after one round.
  for (std::size_t i = 0; bytes < fileBytes; ++i) {
    // The definition is looked up by index after each insertion, so no reference has to outlive a
    // growing list.
    const std::size_t index = AddDefinition(state, "Definition " + std::to_string(i));
    ConvertDefinition& t = state.definitions[index].templates;
    t.Before = "<UL>$nl$";
    t.Item = std::string(kLinkMarker) + "<LI>" + std::string(templateBytes, 'i') + "$title$";
    bytes += templateBytes + 80;
  }
  return state;
}

TEST(LargeSettings, HundredMegabyteSettingsFilesReadBackWhole) {
  constexpr std::size_t kFileBytes = 100u << 20;
  struct Case {
    const char* what;
    std::size_t templateBytes;
  } cases[] = {{"one template of 100 MB", kFileBytes}, {"a million short definitions", 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    State written = StateWithDefinitions(kFileBytes, c.templateBytes);
    written.programFolder = dir.path().string();
    ASSERT_TRUE(WriteSettingsFile(written));
    const std::string text = test::ReadBytes(dir.File(kSettingsFileName));
    // The loop above only estimates the size, so the real one is checked before the rest means
    // anything.
    ASSERT_GE(text.size(), kFileBytes);

    const State loaded = LoadedState(dir.path().string());
    // "HTML5" and "Markdown" follow the file's definitions.
    ASSERT_EQ(loaded.definitions.size(), written.definitions.size() + 2);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both strings on a failure, 100 MB
    // each. The same goes for the whole text below.
    EXPECT_TRUE(loaded.definitions[written.definitions.size() - 1].templates.Item ==
                written.definitions.back().templates.Item);
    EXPECT_TRUE(SettingsText(loaded) == text);
  }
}

}  // namespace
}  // namespace marlgate
