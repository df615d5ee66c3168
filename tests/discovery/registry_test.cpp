/*
 * Points WINEPREFIX at a fixture folder or a temporary one and checks what the discovery functions
 * make of it. ReadRegistryString is tried on fixture hives, on bytes written by each case and on
 * paths that hold no regular file; a missing value and a refused file both come back as empty
 * text, never as an error. WinePrefix and NativePath are then checked for how they choose the
 * prefix folder and map drive letters into it. The environment variable is the link between setup
 * and call, so each ScopedEnv has to be alive while the function under test runs.
 */
#include "discovery/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/scoped_env.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

using test::Fixture;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

// Ends with one line feed, so cases can append a key line directly. The four backslashes are two
// in the file.
constexpr std::string_view kHeader =
    "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n";

// An empty name asks for the key's default value, which is not the value named "@": the table
// expects different texts for the two. An empty expected text covers both "missing" and "not a
// plain string", as the function has one result for both.
struct Lookup {
  RootKey root;
  const char* key;
  const char* name;
  const char* expected;
};

TEST(ReadRegistryString, DecodesWineRegistryFiles) {
  ScopedEnv prefix("WINEPREFIX", Fixture("discovery/registry"));
  const auto LM = RootKey::LocalMachine, CU = RootKey::CurrentUser;
  // Some expected texts are split into two literals because a C++ \x escape takes every hex digit
  // after it: "\x1bf" would be one escape, not ESC and the letter f. In the HexLimit row the bytes
  // e4 86 bc are the single character U+41BC, followed by the plain letters D and E.
  const Lookup lookups[] = {
      {LM, "Software\\Values", "Backslashes", "C:\\Program Files\\Netscape"},
      {LM, "Software\\Values", "Quotes", "say \"hi\""},
      {LM, "Software\\Values", "Controls",
       "a\tb\nc\rd\ae\x1b"
       "f"},
      {LM, "Software\\Values", "Japanese", "日本語のフォルダ"},
      {LM, "Software\\Values", "Emoji", "smile 😀!"},
      {LM, "Software\\Values", "", "default text"},
      {LM, "Software\\Values", "@", "named at"},
      {LM, "Software\\Values", "Typed", "typed plain"},
      {LM, "Software\\Values", "Twice", "second"},
      {LM, "Software\\Values", "Name \"quoted\"", "quoted name"},
      // hex(1): a plain string kept as UTF-16LE bytes, continued over lines
      {LM, "Software\\Values", "Wide", "C:\\users\\日本\\Favorites"},
      {LM, "Software\\Values", "WideLong",
       "C:\\Documents and Settings\\demo\\Favorites\\Japanese ニュース\\More"},
      {LM, "Software\\Values", "WideOdd", "A"},
      // an empty string and every other type count as missing
      {LM, "Software\\Values", "Empty", ""},
      {LM, "Software\\Values", "WideEmpty", ""},
      {LM, "Software\\Values", "Expandable", ""},
      {LM, "Software\\Values", "WideExpandable", ""},
      {LM, "Software\\Values", "Multi", ""},
      {LM, "Software\\Values", "Number", ""},
      {LM, "Software\\Values", "Binary", ""},
      {LM, "Software\\Values", "Missing", ""},
      // key paths and value names ignore case; empty pieces do not count
      {LM, "SOFTWARE\\values", "BACKSLASHES", "C:\\Program Files\\Netscape"},
      {LM, "software\\mixed case\\key", "mixe", ""},
      {LM, "software\\mixed case\\key", "mixeD", "found"},
      {LM, "Software\\Values\\", "Quotes", "say \"hi\""},
      {LM, "Software\\\\Values", "Quotes", "say \"hi\""},
      {LM, "Software\\Brackets [1]", "Value", "bracketed"},
      // sections end at the next key line
      {LM, "Software\\Values", "SubOnly", ""},
      {LM, "Software\\Values\\Sub", "Backslashes", "from the subkey"},
      {LM, "Software\\Value", "Backslashes", ""},
      {LM, "Software", "Backslashes", ""},
      // escapes
      {LM, "Software\\Escapes", "Octal", "ABC"},
      {LM, "Software\\Escapes", "HexLimit",
       "\xe4\x86\xbc"
       "DE"},
      {LM, "Software\\Escapes", "HexShort", "Az"},
      {LM, "Software\\Escapes", "LoneX", "xg"},
      {LM, "Software\\Escapes", "Surrogates", "😀"},
      {LM, "Software\\Escapes", "LoneSurrogate",
       "a\xef\xbf\xbd"
       "b"},
      {LM, "Software\\Escapes", "Unknown", "q]["},
      {LM, "Software\\Escapes", "Raw", "日本"},
      {LM, "Software\\Escapes", "Unterminated", ""},
      {LM, "Software\\Escapes", "NoEquals", ""},
      {LM, "Software\\Linked", "SymbolicLinkValue", ""},
      // a key written in two sections
      {LM, "Software\\Split", "First", "in the first section"},
      {LM, "Software\\Split", "Later", "in the second section"},
      // each root key has its own file
      {CU, "Software\\Values", "Backslashes", "from the user hive"},
      {CU, "Software\\Values", "Quotes", ""},
  };
  for (const auto& l : lookups) {
    SCOPED_TRACE(std::string(l.key) + " / " + l.name);
    EXPECT_EQ(ReadRegistryString(l.root, l.key, l.name), l.expected);
  }
}

// A prefix whose system.reg holds the given bytes; the test reads "V" of
// "Software\K" from it.
class HiveFile : public ::testing::Test {
 protected:
  // Writes the whole hive anew, so a case sees nothing of the one before it. The key is Software\K
  // here, while the bytes passed in spell it with a doubled backslash, as the hive format escapes
  // it.
  std::string Read(std::string_view bytes) {
    WriteBytes(prefix_.path() / "system.reg", bytes);
    return ReadRegistryString(RootKey::LocalMachine, "Software\\K", "V");
  }
  // Must stay above env_: members are initialised in the order they are declared, and env_ reads
  // this path. googletest builds a new fixture object for each test, so each test starts with an
  // empty folder.
  TempDir prefix_;
  ScopedEnv env_{"WINEPREFIX", prefix_.path().string()};
};

TEST_F(HiveFile, ToleratesOrRefusesUnusualContent) {
  // Has to be longer than the reader's line limit. If that limit were raised past 5 MiB, the
  // over-long cases that expect empty text would start to find their value.
  const std::string hugeLine(5 * 1024 * 1024, 'a');
  // A hex(1) value continued over lines that together pass the line limit.
  std::string longHex;
  // Each line is only 52 bytes, far below the limit by itself, and about 100,000 of them make up
  // the 5 MiB. Only the length of the joined value can therefore trigger the refusal.
  for (const std::string line = "  41,00,41,00,41,00,41,00,41,00,41,00,41,00,41,00,\\\n";
       longHex.size() < 5 * 1024 * 1024;)
    longHex += line;
  // The bytes are a std::string because one case contains a NUL, at which a C string would end.
  struct Case {
    const char* what;
    std::string bytes;
    const char* expected;
  };
  // A std::string copy, so that the literals in the table can be appended with +.
  const std::string h(kHeader);
  // Hex bytes are UTF-16LE pairs: 41,00,42,00 gives U+0041 and U+0042, so "AB", with or without a
  // closing 00,00. The last entry of a name wins even when its type is not text, which is why a
  // string followed by a dword reads as empty. A dropped over-long value must not take its
  // neighbours along: V after the long W is still found. An over-long key line must still close
  // the section, or its values would be credited to Software\K.
  const Case cases[] = {
      {"plain", h + "\n[Software\\\\K] 1\n\"V\"=\"x\"\n", "x"},
      {"CR LF line ends", "WINE REGISTRY Version 2\r\n\r\n[Software\\\\K] 1\r\n\"V\"=\"x\"\r\n",
       "x"},
      {"no final line end", h + "[Software\\\\K] 1\n\"V\"=\"x\"", "x"},
      {"a lone CR ends no line", h + "[Software\\\\K] 1\n\"V\"=\"a\rb\"\n", "a\rb"},
      {"indented lines", h + "  [Software\\\\K] 1\n\t\"V\"=\"x\"\n", "x"},
      {"no header", "[Software\\\\K] 1\n\"V\"=\"x\"\n", ""},
      {"another version", "WINE REGISTRY Version 1\n[Software\\\\K] 1\n\"V\"=\"x\"\n", ""},
      {"header with more text", "WINE REGISTRY Version 2x\n[Software\\\\K] 1\n\"V\"=\"x\"\n", ""},
      {"empty file", "", ""},
      {"binary bytes",
       std::string("\x7f"
                   "ELF\0\x01\x02\xff\xfe[Software\\\\K]",
                   18) +
           hugeLine,
       ""},
      {"key line without closing bracket", h + "[Software\\\\K 1\n\"V\"=\"x\"\n", ""},
      {"value before any key", h + "\"V\"=\"x\"\n[Software\\\\K] 1\n", ""},
      {"hex(1) continued past the end", h + "[Software\\\\K] 1\n\"V\"=hex(1):41,00,\\\n", ""},
      {"hex(1) byte out of range", h + "[Software\\\\K] 1\n\"V\"=hex(1):141,00\n", ""},
      {"hex(1) with stray text", h + "[Software\\\\K] 1\n\"V\"=hex(1):41,00 zz\n", ""},
      {"hex(1) unterminated", h + "[Software\\\\K] 1\n\"V\"=hex(1):41,00,42,00\n", "AB"},
      {"hex(0001) is type 1", h + "[Software\\\\K] 1\n\"V\"=hex(0001):41,00\n", "A"},
      {"string then another type", h + "[Software\\\\K] 1\n\"V\"=\"x\"\n\"V\"=dword:1\n", ""},
      {"embedded NUL", h + "[Software\\\\K] 1\n\"V\"=\"ab\\0cd\"\n", "ab"},
      {"over-long line skipped", h + "[Software\\\\K] 1\n\"P\"=\"" + hugeLine + "\"\n\"V\"=\"x\"\n",
       "x"},
      {"over-long value dropped", h + "[Software\\\\K] 1\n\"V\"=\"" + hugeLine + "\"\n", ""},
      {"hex(1) over two lines", h + "[Software\\\\K] 1\n\"V\"=hex(1):41,00,\\\n  42,00\n", "AB"},
      {"hex(1) continued past the line limit dropped",
       h + "[Software\\\\K] 1\n\"V\"=hex(1):41,00,\\\n" + longHex + "  42,00\n", ""},
      {"hex(1) past the limit, then a value of its own",
       h + "[Software\\\\K] 1\n\"W\"=hex(1):41,00,\\\n" + longHex + "  42,00\n\"V\"=\"x\"\n", "x"},
      {"over-long key line ends the section",
       h + "[Software\\\\K] 1\n[" + hugeLine + "] 1\n\"V\"=\"x\"\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(c.bytes), c.expected);
  }
}

// The keys K0 to K99999 all begin with the wanted key's path and hold a V of their own, so a match
// on the beginning of the path would return "other". The wanted key comes last, after roughly 4 MB
// of text, so the reader can't give up early.
TEST_F(HiveFile, FindsAValueBehindManyKeys) {
  std::string bytes(kHeader);
  for (int i = 0; i < 100000; ++i)
    bytes += "\n[Software\\\\K" + std::to_string(i) + "] 1\n#time=1\n\"V\"=\"other\"\n";
  bytes += "\n[Software\\\\K] 1\n\"V\"=\"the one\"\n";
  EXPECT_EQ(Read(bytes), "the one");
}

// Tries three states of the same path in turn. The directory has to be removed before mkfifo,
// which fails if the name exists.
TEST_F(HiveFile, NoRegularFileGivesEmptyText) {
  const auto hive = prefix_.path() / "system.reg";
  EXPECT_EQ(ReadRegistryString(RootKey::LocalMachine, "Software\\K", "V"), "");  // missing
  std::filesystem::create_directory(hive);
  EXPECT_EQ(ReadRegistryString(RootKey::LocalMachine, "Software\\K", "V"), "");
  std::filesystem::remove(hive);
  // Opening a FIFO for reading normally blocks until someone opens it for writing, so a plain open
  // would hang the test here. The assertion stops the test if no FIFO was made, since a missing
  // file would give the same empty text and prove nothing.
  ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0);  // must not wait for a writer
  EXPECT_EQ(ReadRegistryString(RootKey::LocalMachine, "Software\\K", "V"), "");
}

TEST(ReadRegistryString, MissingPrefixGivesEmptyText) {
  TempDir dir;
  // The folder is named but not created, so here the prefix itself is absent and not just the hive
  // in it.
  ScopedEnv prefix("WINEPREFIX", dir.File("no-such-prefix"));
  EXPECT_EQ(ReadRegistryString(RootKey::CurrentUser, "Software\\K", "V"), "");
}

// A 32-bit program on a 64-bit prefix sees HKLM\Software through Wow6432Node.
TEST(ReadRegistryString, PrefersThe32BitViewOfA64BitPrefix) {
  // The arch line stands after the header and before the first key; it is the one difference
  // between the two kinds of prefix.
  const std::string win64 = std::string(kHeader) + "\n#arch=win64\n";
  const std::string win32 = std::string(kHeader) + "\n#arch=win32\n";
  // The two sections hold different texts, so the result tells which of them was read.
  const std::string both =
      "\n[Software\\\\K] 1\n\"V\"=\"64-bit view\"\n"
      "\n[Software\\\\Wow6432Node\\\\K] 1\n\"V\"=\"32-bit view\"\n";
  const std::string only64 = "\n[Software\\\\K] 1\n\"V\"=\"64-bit view\"\n";
  struct Case {
    const char* what;
    std::string hive;
    RootKey root;
    const char* key;
    const char* expected;
  };
  const auto LM = RootKey::LocalMachine, CU = RootKey::CurrentUser;
  // With win64 the Wow6432Node section is preferred, and the plain one serves when there is no
  // other. A key that already names Wow6432Node finds the same section, in any letter case. With
  // win32 that section is ignored even though it exists.
  const Case cases[] = {
      {"win64, both views", win64 + both, LM, "Software\\K", "32-bit view"},
      {"win64, 64-bit view only", win64 + only64, LM, "Software\\K", "64-bit view"},
      {"win64, asked for Wow6432Node", win64 + both, LM, "software\\wow6432node\\K", "32-bit view"},
      {"win32 prefix", win32 + both, LM, "Software\\K", "64-bit view"},
      {"user hive is not redirected", win64 + both, CU, "Software\\K", "64-bit view"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir prefix;
    ScopedEnv env("WINEPREFIX", prefix.path().string());
    // The root decides which file receives the hive, as LocalMachine is read from system.reg and
    // CurrentUser from user.reg.
    WriteBytes(prefix.path() / (c.root == LM ? "system.reg" : "user.reg"), c.hive);
    EXPECT_EQ(ReadRegistryString(c.root, c.key, "V"), c.expected);
  }
}

TEST(WinePrefix, ComesFromWineprefixElseHome) {
  struct Case {
    // nullopt stands for an unset variable and "" for one that is set but empty; an empty
    // WINEPREFIX counts as unset.
    std::optional<std::string> wineprefix, home;
    const char* expected;
  };
  const Case cases[] = {
      {"/srv/prefix", "/home/u", "/srv/prefix"},
      {std::nullopt, "/home/u", "/home/u/.wine"},
      {"", "/home/u", "/home/u/.wine"},
      {std::nullopt, "/home/u/", "/home/u/.wine"},
  };
  // Both variables are set for every row, so the caller's own environment can't decide the result.
  // The paths need not exist. A slash at the end of HOME is not doubled: "/home/u/" gives
  // "/home/u/.wine".
  for (const auto& c : cases) {
    ScopedEnv prefix("WINEPREFIX", c.wineprefix);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(WinePrefix(), c.expected);
  }
}

// Runs in two stages, first without a "c:" link in dosdevices and then with one, because the link
// changes where C: paths lead.
TEST(NativePath, TranslatesDrivesThroughThePrefix) {
  TempDir prefix;
  ScopedEnv env("WINEPREFIX", prefix.path().string());
  const auto dosdevices = prefix.path() / "dosdevices";
  std::filesystem::create_directories(dosdevices);
  std::filesystem::create_directories(prefix.path() / "drive_c" / "users");
  std::filesystem::create_directories(prefix.path() / "elsewhere" / "Netscape");
  // A relative link target is resolved from the folder that holds the link, so "../elsewhere"
  // leads to the prefix's own folder.
  std::filesystem::create_directory_symlink("../elsewhere", dosdevices / "d:");
  const std::string p = prefix.path().string();
  struct Case {
    const char* windows;
    std::string expected;
  };
  // Takes a pair of pointers because the two tables have different lengths.
  const auto translate = [&](const Case* begin, const Case* end) {
    for (auto c = begin; c != end; ++c) {
      SCOPED_TRACE(c->windows);
      EXPECT_EQ(NativePath(c->windows), c->expected);
    }
  };

  // Without its link C: falls back to drive_c, while any other letter goes to dosdevices in lower
  // case whether or not the link exists. Text that is not an ASCII letter, a colon and then a
  // separator or the end is returned unchanged, so "C:relative" keeps its form.
  const Case withoutCLink[] = {
      {"C:\\users\\demo\\Favorites", p + "/drive_c/users/demo/Favorites"},
      {"c:\\users", p + "/drive_c/users"},
      {"C:", p + "/drive_c"},
      {"D:\\Netscape\\bookmark.htm", p + "/dosdevices/d:/Netscape/bookmark.htm"},
      {"e:\\x", p + "/dosdevices/e:/x"},  // no link: left for the reader to report
      {"/home/demo/bookmarks.html", "/home/demo/bookmarks.html"},
      {"\\bookmark.htm", "\\bookmark.htm"},
      {"", ""},
      {"C:relative", "C:relative"},
      {"日:\\x", "日:\\x"},
  };
  translate(std::begin(withoutCLink), std::end(withoutCLink));
  // The table compares text only; this follows the link on disk and shows that the translated path
  // can be opened.
  EXPECT_TRUE(std::filesystem::is_directory(NativePath("D:\\Netscape")));

  // Has to come after the first table, whose C: rows expect drive_c. From here the same drive goes
  // through the link, and a backslash at the end becomes a slash.
  std::filesystem::create_directory_symlink("../drive_c", dosdevices / "c:");
  const Case withCLink[] = {
      {"C:\\users\\demo", p + "/dosdevices/c:/users/demo"},
      {"C:/users/demo", p + "/dosdevices/c:/users/demo"},
      {"C:\\users\\", p + "/dosdevices/c:/users/"},
  };
  translate(std::begin(withCLink), std::end(withCLink));
  EXPECT_TRUE(std::filesystem::is_directory(NativePath("C:\\users")));
}

}  // namespace
}  // namespace marlgate
