/*
 * Pins down the settings file format in both directions. A test writes bytes or builds a state,
 * loads it into a fresh state and compares a readable dump, single fields or the text that would
 * be saved; most then save and load again to show that nothing more changes. Start-up order
 * matters throughout: FreshState seeds the definitions and sets the folder, and Load then reads
 * the file over it. The user's definitions sit between the default at index 0 and the built-in
 * ones added by loading, and the indexes and counts below rest on that.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/definitions.h"
#include "core/constants.h"
#include "io/files.h"
#include "support/test_support.h"

namespace marlgate {
namespace {

using test::Fixture;
using test::ReadBytes;
using test::Recorder;
using test::TempDir;
using test::WriteBytes;

// Stands before kDefault and kReadCases because strings at namespace scope are built in the order
// they are defined, and the case table joins this one into its texts.
const std::string M(kLinkMarker);

// A state as start-up leaves it just before the settings are read, with a
// window position that shows when a line leaves it alone.
constexpr double kUntouched = 77;
// Keeps only the path of the temporary folder, so that folder has to outlive the state's loads and
// saves. No user settings folder is set, so saves stay in the program folder.
State FreshState(const TempDir& dir) {
  State state;
  state.programFolder = dir.path().string();
  SeedDefinitions(state);
  state.windowTop = state.windowLeft = kUntouched;
  return state;
}

void AppendField(std::string& out, std::string_view name, const std::string& value,
                 const std::string& base) {
  // A value equal to the base is left out, which keeps the expected texts down to what the file
  // changed.
  if (value != base) out += " " + std::string(name) + "=" + value;
}

// Position, folder and every definition but the built-in ones that follow
// the user's; a template is listed only where it differs from the built-in
// one (entry 0) or from empty (the user's).
std::string Dump(const State& state) {
  std::string out = "Top=" + FormatPosition(state.windowTop) +
                    " Left=" + FormatPosition(state.windowLeft) + " Folder=[" + state.folderBox +
                    "]\n";
  for (std::size_t i = 0; i < state.definitions.size(); ++i) {
    const Definition& d = state.definitions[i];
    // Entry 0 is shown although it is built in, because lines before the first header can change
    // it. A user's definition named like a built-in one is not flagged and is shown too.
    if (i > 0 && d.builtIn) continue;
    const ConvertDefinition base = i == 0 ? DefaultDefinition() : ConvertDefinition{};
    out += "[" + d.name + "]";
    // Five templates are listed; the skeleton, extension, index and sort keys are checked by tests
    // of their own.
    AppendField(out, "Before", d.templates.Before, base.Before);
    AppendField(out, "After", d.templates.After, base.After);
    AppendField(out, "Begin", d.templates.Begin, base.Begin);
    AppendField(out, "Finish", d.templates.Finish, base.Finish);
    AppendField(out, "Item", d.templates.Item, base.Item);
    out += "\n";
  }
  return out;
}

// "HTML5" and "Markdown", after the user's definitions.
constexpr std::size_t kPublishedDefinitions = 2;

// Screen 19200 x 14400 twips, window 9600 x 7201: centred at 4800, 3599.5.
void Load(State& state) { LoadSettings(state, 19200, 14400, 9600, 7201); }

struct ReadCase {
  // The name is what a failure shows through SCOPED_TRACE; the expected text is compared with Dump
  // character by character.
  const char* name;
  // No file and an empty file differ: the first centres the window at 4800, 3599.5, the second
  // leaves both positions at 77.
  std::optional<std::string> file;  // nothing: no settings file at all
  std::string expected;
};

// What Dump gives for a default definition that the file left alone: its name and no templates.
const std::string kDefault = "[Marlgate Default]\n";

// The first empty line ends the system part, where only position and folder count; after it come
// headers and templates. So "[SYSTEM]" after a leading empty line becomes a definition of that
// name, and "[A]" without an empty line before it becomes none. A header is cut by position and
// not by bracket: "[Links" gives "Link", and a lone "[" gives an empty name. A 77 in an expected
// text means that no line set that position.
const ReadCase kReadCases[] = {
    {"no file: centred, nothing else", std::nullopt, "Top=3599.5 Left=4800 Folder=[]\n" + kDefault},
    {"empty file changes nothing", "", "Top=77 Left=77 Folder=[]\n" + kDefault},
    {"written layout with LF ends",
     ";Marlgate Version 2.00\n;free\n[SYSTEM]\nTop=100\nLeft=200\nFolder= /srv/www \n\n"
     ";Convert Definition Area [START]\n\n[A]\nBefore=<UL>\nItem=<LI>$title$\n\n"
     ";Convert Definition Area [END]\n",
     "Top=100 Left=200 Folder=[/srv/www]\n" + kDefault + "[A] Before=<UL> Item=" + M +
         "<LI>$title$\n"},
    {"written layout with CR ends", ";v\r[SYSTEM]\rTop=100\rLeft=200\r\r[A]\rBefore=<UL>\r",
     "Top=100 Left=200 Folder=[]\n" + kDefault + "[A] Before=<UL>\n"},
    {"lower-case keys", "top=1\r\nleft=2\r\nfolder=/x\r\n\r\n[A]\r\nbefore=<UL>\r\nitem=x\r\n",
     "Top=1 Left=2 Folder=[/x]\n" + kDefault + "[A] Before=<UL> Item=" + M + "x\n"},
    {"a blank before '=' is part of the key", "Top =1\r\nFolder =/x\r\n\r\n[A]\r\nBefore =y\r\n",
     "Top=77 Left=77 Folder=[]\n" + kDefault + "[A]\n"},
    {"blanks after '=' are skipped", "Top=   250\r\nLeft=  -3\r\n",
     "Top=250 Left=-3 Folder=[]\n" + kDefault},
    {"an empty value gives 0 and an empty folder", "Top=\r\nLeft=\r\nFolder=\r\n",
     "Top=0 Left=0 Folder=[]\n" + kDefault},
    {"a number followed by letters gives the number", "Top=12.5twips\r\nLeft=-40px\r\n",
     "Top=12.5 Left=-40 Folder=[]\n" + kDefault},
    {"a value without a number gives 0", "Top=abc\r\nLeft=px40\r\n",
     "Top=0 Left=0 Folder=[]\n" + kDefault},
    {"Item with and without the marker, empty, missing",
     "\r\n[A]\r\nItem=<LI>$title$\r\n[B]\r\nItem=  " + M +
         "<LI>$title$  \r\n[C]\r\nItem=\r\n"
         "[D]\r\nBefore=x\r\n",
     "Top=77 Left=77 Folder=[]\n" + kDefault + "[A] Item=" + M + "<LI>$title$\n[B] Item=" + M +
         "<LI>$title$\n[C] Item=" + M + "\n[D] Before=x\n"},
    {"blanks and markers in front give one marker",
     "\r\n[A]\r\nItem=" + M + "  x y\r\n[B]\r\nItem= " + M + " " + M + "<LI>\r\n",
     "Top=77 Left=77 Folder=[]\n" + kDefault + "[A] Item=" + M + "x y\n[B] Item=" + M + "<LI>\n"},
    {"headers lose their first and last character", "\r\n[Links\r\n[]\r\n[\r\n[日本語の定義]\r\n",
     "Top=77 Left=77 Folder=[]\n" + kDefault + "[Link]\n[]\n[]\n[日本語の定義]\n"},
    {"lines before the first header change the default",
     "\r\n;c\r\nBefore=<OL>\r\nItem=<LI>$title$\r\n[A]\r\nBefore=<UL>\r\n",
     "Top=77 Left=77 Folder=[]\n[Marlgate Default] Before=<OL> Item=" + M +
         "<LI>$title$\n[A] Before=<UL>\n"},
    {"a file beginning with an empty line has no system part",
     "\r\n;Marlgate Version 2.00\r\n[SYSTEM]\r\nTop=5\r\nLeft=6\r\nFolder=/x\r\n",
     "Top=77 Left=77 Folder=[]\n" + kDefault + "[SYSTEM]\n"},
    {"a file without an empty line is all system part",
     "[SYSTEM]\r\nTop=5\r\n[A]\r\nBefore=x\r\n;c\r\n", "Top=5 Left=77 Folder=[]\n" + kDefault},
    {"a line of blanks is not empty", "Top=5\r\n   \r\nLeft=6\r\n\r\n[A]\r\n",
     "Top=5 Left=6 Folder=[]\n" + kDefault + "[A]\n"},
    {"a line without '=' is ignored", "Top=5\r\n12\r\n\r\n[A]\r\nBefore=x\r\n<UL>\r\n",
     "Top=5 Left=77 Folder=[]\n" + kDefault + "[A] Before=x\n"},
    {"only the first '=' separates",
     "\r\n[A]\r\nItem=<A HREF=\"$url$\">$title$</A>\r\nBefore=a=b\r\n",
     "Top=77 Left=77 Folder=[]\n" + kDefault + "[A] Before=a=b Item=" + M +
         "<A HREF=\"$url$\">$title$</A>\n"},
    {"a later key wins; a repeated header is a second definition",
     "Top=1\r\nTop=2\r\n\r\n[A]\r\nBefore=1\r\nBefore=2\r\n[A]\r\nAfter=3\r\n",
     "Top=2 Left=77 Folder=[]\n" + kDefault + "[A] Before=2\n[A] After=3\n"},
    {"only space characters are trimmed",
     "Folder=\t/x \r\n\r\n[A]\r\nBefore=   <UL>   \r\nAfter=\t</UL>\t\r\n",
     "Top=77 Left=77 Folder=[\t/x]\n" + kDefault + "[A] Before=<UL> After=\t</UL>\t\n"},
};

TEST(LoadSettings, ReadsEachCaseAsItShould) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Without a file the folder stays empty, which is the first start of the program.
    if (c.file) WriteBytes(dir.path() / kSettingsFileName, *c.file);
    State state = FreshState(dir);
    Load(state);
    EXPECT_EQ(Dump(state), c.expected);

    // Whatever was read, saving and reading again changes nothing more.
    SaveSettings(state);
    // Loaded into a new state, so nothing left from the first load can hide a lost line.
    State again = FreshState(dir);
    Load(again);
    // The saved texts are compared, not the dumps: changes to the default definition are not
    // saved, so the dumps differ in the case that puts templates before the first header.
    EXPECT_EQ(SettingsText(again), SettingsText(state));
  }
}

TEST(LoadSettings, EntriesBeforeTheFirstHeaderAreNotSavedBack) {
  TempDir dir;
  // The leading empty line ends the system part at once, so the Before line lands in the default
  // definition at index 0.
  WriteBytes(dir.path() / kSettingsFileName, "\r\nBefore=<OL>\r\n[A]\r\nBefore=<UL>\r\n");
  State state = FreshState(dir);
  Load(state);
  ASSERT_EQ(state.definitions[0].templates.Before, "<OL>");
  const std::string text = SettingsText(state);
  // Entry 0 is left out of the saved text, changed or not, while the definition after it is
  // written as usual.
  EXPECT_EQ(text.find("<OL>"), std::string::npos);
  EXPECT_NE(text.find("[A]\r\nBefore=<UL>\r\n"), std::string::npos);
}

// Three user definitions, one without an Item, "=" in templates, Japanese
// names and folder, a fractional and a negative position, and one template
// with blanks at both ends.
State RichState(const TempDir& dir) {
  State state = FreshState(dir);
  state.windowTop = -300;
  state.windowLeft = 1234.5;
  // The blanks at both ends are there to be lost: the folder is expected back without them.
  state.folderBox = "  /home/user/ブックマーク  ";
  const auto add = [&](std::string_view name, ConvertDefinition templates) {
    // The definition is added before the index is applied, so the lookup already sees the longer
    // list.
    state.definitions[AddDefinition(state, name)].templates = std::move(templates);
  };
  // The values are in field order: Before, After, Begin, Finish, Item.
  add("Plain List", {"<UL>$nl$", "</UL>$nl$", "$tab$<LI>$level$$nl$$tab$<UL>$nl$", "$tab$</UL>$nl$",
                     M + "<LI><A HREF=\"$url$\">$title$</A>$nl$"});
  add("日本語の一覧",
      {"<TABLE BORDER=1>$nl$", "</TABLE>$nl$", "<TR><TH COLSPAN=2>$level$</TH></TR>$nl$",
       "  <TR><TD>&nbsp;</TD></TR>  ",
       M + "<TR><TD><A HREF=\"$url$\">$title$</A></TD><TD>$comment$</TD></TR>$nl$"});
  // Its Item is empty and lacks even the marker, the one template that does not read back as it
  // was.
  add("Folders Only", {"", "", "<H3>$level$</H3>$nl$", "", ""});
  // The "=" in the name must not turn the header into a key line, and those in the Item come after
  // the first "=" of the line, which alone separates key from value.
  add("Count=Depth", {"", "", "", "", M + "$number$: $title$ = $url$$nl$"});
  return state;
}

TEST(SaveSettings, WriteReadWriteKeepsEverythingButOuterBlanks) {
  TempDir dir;
  State first = RichState(dir);
  SaveSettings(first);
  const std::string written = ReadBytes(dir.path() / kSettingsFileName);
  // Compared byte for byte with a stored file, so a change in layout, key order or line ends shows
  // up here even if it still reads back.
  EXPECT_EQ(written, ReadBytes(Fixture("settings/written.INI")));

  State second = FreshState(dir);
  Load(second);
  EXPECT_EQ(second.windowTop, first.windowTop);
  EXPECT_EQ(second.windowLeft, first.windowLeft);
  EXPECT_EQ(second.folderBox, "/home/user/ブックマーク");
  // Five definitions, the default and four of the user's, come back as seven with the built-in
  // ones.
  ASSERT_EQ(second.definitions.size(), first.definitions.size() + kPublishedDefinitions);
  // From here on the first state is the expectation, so the two values that reading changes are
  // adjusted: outer blanks go, and an empty Item gains the marker.
  first.definitions[2].templates.Finish = "<TR><TD>&nbsp;</TD></TR>";
  first.definitions[3].templates.Item = M;  // an empty Item reads back as the bare marker
  // Runs over the first state's definitions only; the built-in ones at the end of the second have
  // no counterpart there.
  for (std::size_t i = 0; i < first.definitions.size(); ++i) {
    SCOPED_TRACE(first.definitions[i].name);
    const Definition& want = first.definitions[i];
    const Definition& got = second.definitions[i];
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.templates.Before, want.templates.Before);
    EXPECT_EQ(got.templates.After, want.templates.After);
    EXPECT_EQ(got.templates.Begin, want.templates.Begin);
    EXPECT_EQ(got.templates.Finish, want.templates.Finish);
    EXPECT_EQ(got.templates.Item, want.templates.Item);
  }

  SaveSettings(second);
  std::string withoutBlanks = written;
  const std::string padded = "Finish=  <TR><TD>&nbsp;</TD></TR>  \r\n";
  // The padded Finish line is the only difference expected in the second file, so the folder must
  // have been written without its outer blanks the first time. If the padded line were missing,
  // find would give npos and replace would throw, failing the test.
  withoutBlanks.replace(withoutBlanks.find(padded), padded.size(),
                        "Finish=<TR><TD>&nbsp;</TD></TR>\r\n");
  EXPECT_EQ(ReadBytes(dir.path() / kSettingsFileName), withoutBlanks);

  // A third round shows that the text has settled after the blanks were lost once.
  State third = FreshState(dir);
  Load(third);
  EXPECT_EQ(SettingsText(third), withoutBlanks);
}

// The keys a definition may add are read in any letter case, with blanks
// around the value removed, and written back after the Item line, each only
// when set; the built-in definitions that follow the user's are never
// written, a user's definition of the same name is.
TEST(SaveSettings, TheKeysADefinitionMayAddComeBackAfterItsItemLine) {
  TempDir dir;
  // The added keys stand in an order other than the one they are written in, with mixed case,
  // blanks around two values and a key that is not known.
  WriteBytes(dir.path() / kSettingsFileName,
             "[SYSTEM]\r\nTop=1\r\n\r\n"
             "[Site]\r\nItem=<li>$title$\r\nindex=  <li>$page$  \r\n"
             "SKELETON=<p>$area$</p>\r\nExtension= htm \r\nColour=a key no version knows\r\n"
             "[HTML5]\r\nBefore=<ul>\r\n\r\n"
             "[Plain]\r\nItem=x\r\n");
  State state = FreshState(dir);
  Load(state);
  // Six in all: the default, "Site", the user's "HTML5", "Plain" and the two built-in ones.
  ASSERT_EQ(state.definitions.size(), 4u + kPublishedDefinitions);
  // Refers into the state and is used to the end of the test, so no definition may be added to
  // that state meanwhile.
  const ConvertDefinition& site = state.definitions[1].templates;
  EXPECT_EQ(site.Skeleton, "<p>$area$</p>");
  EXPECT_EQ(site.Extension, "htm");
  EXPECT_EQ(site.Index, "<li>$page$");
  EXPECT_EQ(state.definitions[2].name, "HTML5");
  // The flag, not the name, decides what is written, so the user's HTML5 is saved while the
  // built-in one of the same name is not.
  EXPECT_FALSE(state.definitions[2].builtIn);

  // Cut from the first user definition to the end, to leave the header and the system part out of
  // the comparison.
  const std::string area = SettingsText(state).substr(SettingsText(state).find("[Site]"));
  // The five basic keys are written even when empty, the added ones only when set. Item goes out
  // without the marker it carries in memory, and the unknown Colour line is dropped.
  EXPECT_EQ(area,
            "[Site]\r\nBefore=\r\nAfter=\r\nBegin=\r\nFinish=\r\nItem=<li>$title$\r\n"
            "Skeleton=<p>$area$</p>\r\nExtension=htm\r\nIndex=<li>$page$\r\n\r\n"
            "[HTML5]\r\nBefore=<ul>\r\nAfter=\r\nBegin=\r\nFinish=\r\nItem=\r\n\r\n"
            "[Plain]\r\nBefore=\r\nAfter=\r\nBegin=\r\nFinish=\r\nItem=x\r\n\r\n"
            ";Convert Definition Area [END]\r\n");

  // Saved and read again: the same definitions, the built-in ones once.
  SaveSettings(state);
  State again = FreshState(dir);
  Load(again);
  // Had a built-in definition been written too, it would come back as the user's and the count
  // would grow.
  ASSERT_EQ(again.definitions.size(), state.definitions.size());
  EXPECT_EQ(again.definitions[1].templates.Skeleton, site.Skeleton);
  EXPECT_EQ(SettingsText(again), SettingsText(state));
}

// What the README says to do: a built-in definition copied into the file
// under a name of one's own is read back as the same definition.
TEST(SaveSettings, ABuiltInDefinitionCopiedUnderAnotherNameReadsBackTheSame) {
  for (const std::string_view name : {kHtml5DefinitionName, kMarkdownDefinitionName}) {
    SCOPED_TRACE(name);
    TempDir dir;
    State state = FreshState(dir);
    // Loading adds these as a rule, but nothing is loaded into this state, so they are added by
    // hand to have something to copy.
    AddBuiltInDefinitions(state);
    const auto builtIn = std::find_if(state.definitions.begin(), state.definitions.end(),
                                      [&](const Definition& d) { return d.name == name; });
    // Stops the test before a missing name leads to reading through the end iterator.
    ASSERT_NE(builtIn, state.definitions.end());
    // Copied by value, since the insertion below may move the definitions and leave the iterator
    // dangling.
    Definition copy = *builtIn;
    copy.name = "Mine";
    // With the flag still set the copy would be taken for a built-in definition and left out of
    // the file.
    copy.builtIn = false;
    // Put at index 1, behind the default and before the built-in ones, where a definition read
    // from a file would stand.
    state.definitions.insert(state.definitions.begin() + 1, copy);
    SaveSettings(state);
    State loaded = FreshState(dir);
    Load(loaded);
    ASSERT_EQ(loaded.definitions.size(), 2u + kPublishedDefinitions);
    const ConvertDefinition& got = loaded.definitions[1].templates;
    const ConvertDefinition& want = copy.templates;
    EXPECT_EQ(loaded.definitions[1].name, "Mine");
    // The first pair names its type so that the braced ones after it can follow. Pointers avoid
    // copying the long templates. Sort is not among the fields compared.
    for (const auto& [g, w] : {std::pair{&got.Before, &want.Before},
                               {&got.After, &want.After},
                               {&got.Begin, &want.Begin},
                               {&got.Finish, &want.Finish},
                               {&got.Item, &want.Item},
                               {&got.Skeleton, &want.Skeleton},
                               {&got.Extension, &want.Extension},
                               {&got.Index, &want.Index}})
      EXPECT_EQ(*g, *w);
  }
}

// The order of a definition's links: its name in any letter case; a name
// this version does not know, like no Sort line, is the source's order and
// is not written back; the others follow every other key of the section.
TEST(SaveSettings, SortComesBackAfterTheOtherKeysOfItsDefinition) {
  TempDir dir;
  // The Sort lines cover lower and upper case, blanks around the value, an unknown name and the
  // source's order given outright.
  WriteBytes(dir.path() / kSettingsFileName,
             "[SYSTEM]\r\nTop=1\r\n\r\n"
             "[ByTitle]\r\nsort= title \r\nItem=x\r\nIndex=<li>$page$\r\n"
             "[Newest]\r\nSORT=Added\r\n"
             "[Unknown]\r\nSort=Colour\r\n"
             "[Plain]\r\nSort=Source\r\n");
  State state = FreshState(dir);
  Load(state);
  // Five are enough to make the indexes below valid; the built-in ones come after them.
  ASSERT_GE(state.definitions.size(), 5u);
  EXPECT_EQ(state.definitions[1].templates.Sort, ItemOrder::Title);
  EXPECT_EQ(state.definitions[2].templates.Sort, ItemOrder::Added);
  EXPECT_EQ(state.definitions[3].templates.Sort, ItemOrder::Source);
  EXPECT_EQ(state.definitions[4].templates.Sort, ItemOrder::Source);

  const std::string text = SettingsText(state);
  // The length is the distance from "[ByTitle]" to "[Plain]", so three whole sections are
  // compared. In "ByTitle" the Sort line came first in the file and is now last, after Index; in
  // "Unknown" it is gone.
  EXPECT_EQ(text.substr(text.find("[ByTitle]"), text.find("[Plain]") - text.find("[ByTitle]")),
            "[ByTitle]\r\nBefore=\r\nAfter=\r\nBegin=\r\nFinish=\r\nItem=x\r\n"
            "Index=<li>$page$\r\nSort=Title\r\n\r\n"
            "[Newest]\r\nBefore=\r\nAfter=\r\nBegin=\r\nFinish=\r\nItem=\r\nSort=Added\r\n\r\n"
            "[Unknown]\r\nBefore=\r\nAfter=\r\nBegin=\r\nFinish=\r\nItem=\r\n\r\n");
  SaveSettings(state);
  State again = FreshState(dir);
  Load(again);
  // Losing the unknown order costs nothing more on the second round, as it already stood for the
  // source's order.
  EXPECT_EQ(SettingsText(again), text);
}

TEST(SettingsText, WithoutUserDefinitionsTheAreaIsEmpty) {
  TempDir dir;
  State state = FreshState(dir);
  // Fixed values take the place of the 77s, and zero is written as a plain 0, not left out.
  state.windowTop = 0;
  state.windowLeft = 15;
  // The default definition is in the state but not in the text, so only the two area lines remain,
  // with an empty line between them.
  EXPECT_EQ(SettingsText(state), ";Marlgate Version 2.00\r\n" + std::string(kSettingsComment) +
                                     "\r\n[SYSTEM]\r\nTop=0\r\nLeft=15\r\nFolder=\r\n\r\n"
                                     ";Convert Definition Area [START]\r\n\r\n"
                                     ";Convert Definition Area [END]\r\n");
}

TEST(SettingsText, PositionsArePlainDecimalsThatReadBack) {
  // No value may be written with an exponent, because reading stops at the "e": "1e20" would come
  // back as 1. Two thirds shows that enough digits are written to give the same double again, and
  // negative zero loses its sign.
  const struct {
    double twips;
    const char* text;
  } cases[] = {
      {1500, "1500"},      {-300, "-300"},
      {1234.5, "1234.5"},  {0.1, "0.1"},
      {-0.0, "0"},         {1e20, "100000000000000000000"},
      {1e-7, "0.0000001"}, {2.0 / 3.0, "0.6666666666666666"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatPosition(c.twips), c.text);
    State state = FreshState(dir);
    state.windowTop = c.twips;
    // Goes through a real file as well as the formatter, so writer and reader are shown to agree
    // on each text.
    ASSERT_TRUE(WriteSettingsFile(state));
    State back = FreshState(dir);
    Load(back);
    // An exact comparison, with no tolerance. Negative zero passes because it compares equal to
    // the 0 that is read.
    EXPECT_EQ(back.windowTop, c.twips);
  }
  // Neither has digits that could be read back, so the file gets 0 in their place.
  EXPECT_EQ(FormatPosition(std::nan("")), "0");
  EXPECT_EQ(FormatPosition(INFINITY), "0");
}

TEST(LoadSettings, LeadingNumberRule) {
  // Leading spaces are skipped but not a tab, then come an optional sign, digits and at most one
  // point; the first character that does not fit ends the number. So "12.5.3" gives 12.5 and "1,5"
  // gives 1, while "- 5" gives 0 because the blank follows the sign.
  const struct {
    const char* value;
    std::optional<double> number;
  } cases[] = {
      {"", 0},    {"42", 42},  {"   42", 42},   {"+7", 7},  {"-40px", -40}, {"12.5.3", 12.5},
      {"5.", 5},  {".5", 0.5}, {"-.25", -0.25}, {".", 0},   {"- 5", 0},     {"abc", 0},
      {"1,5", 1}, {"1e5", 1},  {"\t5", 0},      {"007", 7}, {"-", 0},       {"3 4", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(LeadingNumber(c.value), c.number);
  }
  // A number too large to hold leaves the position where it was.
  EXPECT_EQ(LeadingNumber("1" + std::string(400, '0')), std::nullopt);
  // The number has 401 digits, far beyond the largest double of about 1.8e308. This is told apart
  // from text without a number, which gives 0 and would move the window.
  TempDir dir;
  WriteBytes(dir.path() / kSettingsFileName, "Top=1" + std::string(400, '0') + "\r\nLeft=9\r\n");
  State state = FreshState(dir);
  Load(state);
  EXPECT_EQ(state.windowTop, kUntouched);
  // The line after the rejected one is still read.
  EXPECT_EQ(state.windowLeft, 9);
}

TEST(SettingsFilePath, AFileNamedInAnotherCaseIsReadAndWrittenBack) {
  TempDir dir;
  WriteBytes(dir.path() / "MARLGATE.INI", "Top=5\r\n\r\n[Copied]\r\n");
  State state = FreshState(dir);
  Load(state);
  EXPECT_EQ(state.windowTop, 5);
  ASSERT_EQ(state.definitions.size(), 2u + kPublishedDefinitions);
  SaveSettings(state);
  // No second file under the usual name may appear beside the one found. This check needs a file
  // system that tells upper from lower case.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / kSettingsFileName));
  EXPECT_EQ(ReadBytes(dir.path() / "MARLGATE.INI"), SettingsText(state));

  // The exact name wins over any other spelling.
  WriteBytes(dir.path() / kSettingsFileName, "Top=8\r\n");
  // Both spellings lie in the folder now, one with Top=5 and one with Top=8, so the position read
  // tells which was chosen.
  State exact = FreshState(dir);
  Load(exact);
  EXPECT_EQ(exact.windowTop, 8);
  EXPECT_EQ(SettingsFilePath(exact), (dir.path() / kSettingsFileName).string());
}

// A folder name holding a line break would put lines of its own into the
// file (a convert definition on the next start): it is not saved, the value
// the file held stays, and the rest of the file is written as always.
TEST(SaveSettings, AValueThatCannotStandOnOneLineKeepsTheFilesValue) {
  // Each kind of line end that reading accepts is tried, since any of them would split the
  // folder's line in the file.
  for (const char* lineBreak : {"\r\n", "\n", "\r"}) {
    for (const bool previousFile : {true, false}) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(lineBreak) << previousFile);
      TempDir dir;
      const std::filesystem::path file = dir.path() / kSettingsFileName;
      // Without this file there is no earlier value to keep, and the folder is expected to come
      // back empty.
      if (previousFile) WriteBytes(file, ";old\r\n[SYSTEM]\r\nFolder=/home/u/pages\r\n\r\n");
      State state = FreshState(dir);
      // Written as it is, this would put "[Evil]" and "Item=x" on lines of their own.
      state.folderBox = "/home/u/x" + std::string(lineBreak) + "[Evil]" + lineBreak + "Item=x";
      AddDefinition(state, "Mine");
      SaveSettings(state);
      const std::string saved = ReadBytes(file);
      EXPECT_EQ(saved.find("[Evil]"), std::string::npos);
      State loaded = FreshState(dir);
      // The sizes may be zero because a settings file exists by now and the window is not centred.
      LoadSettings(loaded, 0, 0, 0, 0);
      EXPECT_EQ(loaded.folderBox, previousFile ? "/home/u/pages" : "");
      // Four: the default, "Mine" and the built-in ones. A definition made from the folder's text
      // would be a fifth.
      ASSERT_EQ(loaded.definitions.size(), 2u + kPublishedDefinitions);
      EXPECT_EQ(loaded.definitions[1].name, "Mine");
    }
  }
}

TEST(SaveSettings, AFailedWriteIsReportedAndKeepsTheOldFile) {
  const std::string old = "Top=1\r\n";
  const struct {
    const char* name;
    // The three flags are independent; a missing folder has no file, so neither protection nor old
    // content applies to it.
    bool folderExists;
    bool readOnly;
    bool diskFull;
  } cases[] = {
      {"program folder missing", false, false, false},
      {"read-only settings file", true, true, false},
      {"disk full", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    State state = FreshState(dir);
    // Points the state at a folder that is never created; the save is expected to report it, not
    // to make it.
    if (!c.folderExists) state.programFolder = (dir.path() / "missing").string();
    const std::filesystem::path file =
        std::filesystem::path(state.programFolder) / kSettingsFileName;
    if (c.folderExists) WriteBytes(file, old);
    // The folder stays writable, so a new file could be moved over this one; the protection on the
    // file itself is still respected.
    if (c.readOnly) std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    // Refuses each step it is asked about, which stands in for a full disk without needing one.
    if (c.diskFull) replaceFileFaultForTesting = [](std::string_view) { return false; };
    Recorder recorder;
    recorder.Attach(state);
    SaveSettings(state);
    // Cleared before the checks, because the hook is global and would make later saves fail as
    // well.
    replaceFileFaultForTesting = nullptr;
    // Exactly one message, ending in the full path of the file, even where its folder does not
    // exist.
    EXPECT_EQ(recorder.errors,
              std::vector<std::string>{std::string(kMsgCanNotWrite) + file.string()});
    // With the folder missing there was no old file whose content could be compared.
    if (c.folderExists) {
      EXPECT_EQ(ReadBytes(file), old);
    }
  }
}

}  // namespace
}  // namespace marlgate
