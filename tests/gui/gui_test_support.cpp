/*
 * Gives the window tests a scripted desktop and a Wine registry on disk. Each function of the
 * desktop notes its call in the FakeDesktop that made it, and those that need an answer take it
 * from that object's fields. The registry part builds a machine text and a user text in memory,
 * adds a browser's keys to both when its path is given, and then writes them into the prefix.
 */
#include "gui_test_support.h"

#include "support/test_support.h"

namespace marlgate::test {

Desktop FakeDesktop::Make() {
  Desktop desktop;
  // The text arrives before the title but is recorded after it: text "Sure?" with title "Quit"
  // becomes "Quit|Sure?".
  desktop.errorBox = [this](QWidget*, const QString& text, const QString& title) {
    errors << title + QLatin1Char('|') + text;
  };
  desktop.informationBox = [this](QWidget*, const QString& text, const QString& title) {
    notices << title + QLatin1Char('|') + text;
  };
  desktop.askYesNo = [this](QWidget*, const QString& text, const QString& title) {
    questions << title + QLatin1Char('|') + text;
    // Read through the captured object at call time, so a test can change the answer after Make.
    return answerYes;
  };
  desktop.chooseHtmlFile = [this](QWidget*, const QString& startFolder) {
    ++fileDialogs;
    startFolders << startFolder;
    return fileAnswer;
  };
  desktop.chooseFolder = [this](QWidget*, const QString& startFolder) {
    ++folderDialogs;
    startFolders << startFolder;
    return folderAnswer;
  };
  desktop.open = [this](const QString& what) { opened << what; };
  desktop.informationSound = [this] { ++informationSounds; };
  desktop.defaultBeep = [this] { ++beeps; };
  return desktop;
}

namespace {

// Registry text keeps backslashes doubled inside strings and key names.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    // One pass over the raw text: C:\a becomes C:\\a, and a quote gets a backslash so that it
    // cannot end the string early.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

void WritePrefix(const std::string& prefix, const std::string& bookmarkFile,
                 const std::string& favoritesFolder) {
  std::string machine =
      "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";
  std::string user =
      "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
      "#arch=win64\n";
  if (!bookmarkFile.empty()) {
    machine +=
        "\n[Software\\\\Netscape\\\\Netscape Navigator] 1700000000\n#time=1da0000000000000\n"
        "\"CurrentVersion\"=\"3.04\"\n";
    user +=
        "\n[Software\\\\Netscape\\\\Netscape Navigator\\\\Bookmark List] 1700000000\n"
        "\"File Location\"=\"" +
        Escaped(bookmarkFile) + "\"\n";
  }
  if (!favoritesFolder.empty()) {
    machine += "\n[Software\\\\Microsoft\\\\Internet Explorer] 1700000000\n\"Version\"=\"6.0\"\n";
    user +=
        "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] "
        "1700000000\n\"Favorites\"=\"" +
        Escaped(favoritesFolder) + "\"\n";
  }
  std::filesystem::create_directories(prefix);
  WriteBytes(std::filesystem::path(prefix) / "system.reg", machine);
  WriteBytes(std::filesystem::path(prefix) / "user.reg", user);
}

}  // namespace marlgate::test
