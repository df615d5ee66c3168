// The everyday actions that used to lose a typed note, each through the
// public procedures, one run of the program being one fresh State, with a
// note store in a scratch data folder.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/constants.h"
#include "io/text.h"
#include "notes/note_store.h"
#include "support/scoped_env.h"
#include "target_test_support.h"
#include "targets/directory.h"
#include "targets/link_area.h"

namespace marlgate {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

// Has no markup or line break, so it can be looked for on a page byte for byte as it was typed.
constexpr std::string_view kNote = "typed by the user";

// The note has to fill the whole space between the two comment markers, so an empty note matches
// only markers that touch, never the kNoComment placeholder. A page that does not exist holds
// nothing. The search does not look at which link the note belongs to.
bool Holds(const std::string& path, std::string_view note) {
  if (!fs::exists(path)) return false;
  return ReadBytes(path).find(std::string(kCommentFrom) + std::string(note) +
                              std::string(kCommentEnd)) != std::string::npos;
}

// One run of the program at a time; the store lives across them.
class Runs {
 public:
  // dir_ is declared before data_, so the scratch folder exists when the variable is set, and
  // DefaultNoteStorePath() is asked only after that. Without a store storePath_ stays empty, and
  // each run gets that empty path.
  explicit Runs(bool withStore) : data_("XDG_DATA_HOME", dir_.File("data")) {
    if (withStore) storePath_ = DefaultNoteStorePath();
  }
  // A new run: a fresh state with its tree.
  State& Run(const std::function<void(test::TreeBuilder&)>& fill) {
    // The previous State is destroyed here, so a reference returned by an earlier Run is dead from
    // now on; an action must finish with one run before it starts the next. Only files on disk
    // pass from one run to another.
    state_ = std::make_unique<State>();
    // Starts empty for each run, so Recorded() tells the notices and errors of the latest run
    // alone.
    recorder_ = test::Recorder{};
    recorder_.Attach(*state_);
    state_->notesStorePath = storePath_;
    test::TreeBuilder tree(*state_);
    // The callback only adds links and folders; Finish is called here, once, after it.
    fill(tree);
    tree.Finish();
    return *state_;
  }
  std::string Page(std::string_view name) const { return dir_.File(name); }
  // An existing page with an empty link area.
  std::string NewPage(std::string_view name) const {
    const std::string page = Page(name);
    WriteBytes(page, std::string(kLinkAreaStart) + "\r\n" + std::string(kLinkAreaEnd) + "\r\n");
    return page;
  }
  // Only builds the path. An action that converts into the folder calls MakeFolder first.
  std::string Folder() const { return dir_.path().string() + "/site"; }
  std::string InFolder(std::string_view name) const { return Folder() + "/" + std::string(name); }
  void MakeFolder() const { fs::create_directories(Folder()); }
  const test::Recorder& Recorded() const { return recorder_; }
  // False without a store as well, since the path is then empty.
  bool StoreExists() const { return !storePath_.empty() && fs::exists(storePath_); }

 private:
  test::TempDir dir_;
  test::ScopedEnv data_;
  std::string storePath_;
  std::unique_ptr<State> state_;
  test::Recorder recorder_;
};

// One row of the table below. needsStore is also the expected result turned round: with a store
// each action has to return true, without one it has to return exactly !needsStore.
struct Action {
  const char* name;
  bool needsStore;  // a store never consulted loses the note
  // True when the note the user left (or the deletion) came through.
  std::function<bool(Runs&)> keepsTheNote;
};

// The same address as the link in InFolderF, so a note typed on a single page and one typed in the
// folder concern the same link.
void OneLink(test::TreeBuilder& tree) { tree.Link("http://u.example/", "U"); }
// Gives two pages in the directory target: top.example goes to index.html and u.example to F.html.
void InFolderF(test::TreeBuilder& tree) {
  tree.Link("http://top.example/", "Top");
  tree.Link("http://u.example/", "U", tree.Folder("F"));
}

// The run's definition writes its items without the link marker: its pages
// give no note back.
State& Unmarked(State& state) {
  // $comment$ is still in the template, so the note shows on the page and Holds can find it there;
  // only the marker in front of the item is gone.
  state.current.Item = "<LI><A HREF=\"$url$\">$title$</A> $comment$$nl$";
  // current is copied after its Item was changed, and the list then has this one entry, which is
  // why index 0 selects it.
  state.definitions = {{"unmarked", state.current}};
  state.selectedDefinition = 0;
  return state;
}

// Each action gets a Runs of its own from the test, so the rows share no files and their order
// does not matter.
const Action kActions[] = {
    {"a folder renamed in the browser", false,
     [](Runs& runs) {
       runs.MakeFolder();
       ConvertToDirectory(
           runs.Run([](auto& t) { t.Link("http://u.example/", "U", t.Folder("Tools")); }),
           runs.Folder());
       test::TypeCommentInFile(runs.InFolder("Tools.html"), "http://u.example/", kNote);
       // The same address now sits under another folder name, so its note has to be found on
       // Tools.html, a page this run has no folder for. That works without a store, because the
       // old file is still in the folder.
       ConvertToDirectory(
           runs.Run([](auto& t) { t.Link("http://u.example/", "U", t.Folder("Toolbox")); }),
           runs.Folder());
       // The old page has to stay with its note, and the last run has to give exactly one notice,
       // which names it.
       return Holds(runs.InFolder("Toolbox.html"), kNote) &&
              Holds(runs.InFolder("Tools.html"), kNote) && runs.Recorded().notices.size() == 1 &&
              runs.Recorded().notices[0].find("Tools.html") != std::string::npos;
     }},
    {"a folder left out of one run", true,
     [](Runs& runs) {
       runs.MakeFolder();
       const auto fill = [](auto& t) {
         t.Link("http://top.example/", "Top");
         t.Link("http://u.example/", "U", t.Folder("F"));
       };
       ConvertToDirectory(runs.Run(fill), runs.Folder());
       test::TypeCommentInFile(runs.InFolder("F.html"), "http://u.example/", kNote);
       // This run meets the typed note while F is still selected; the next one leaves F out.
       ConvertToDirectory(runs.Run(fill), runs.Folder());
       State& skipping = runs.Run(fill);
       // Leaves F out while the top-level link stays selected, so there is still something to
       // write.
       skipping.selector[1].ticked = false;
       ConvertToDirectory(skipping, runs.Folder());
       // The note has to be gone from the page here. Otherwise the last run could take it from
       // F.html, and the check would say nothing about the store.
       if (Holds(runs.InFolder("F.html"), kNote)) return false;
       ConvertToDirectory(runs.Run(fill), runs.Folder());
       return Holds(runs.InFolder("F.html"), kNote);
     }},
    {"a link moved to another page in a later run", true,
     [](Runs& runs) {
       const std::string a = runs.NewPage("a.html"), b = runs.NewPage("b.html");
       WriteLinkArea(runs.Run(OneLink), a, true);
       test::TypeCommentInFile(a, "http://u.example/", kNote);
       // The run that reads the typed note from a. The next run has a fresh State and writes b,
       // which never held the note, so the store is the only way across.
       WriteLinkArea(runs.Run(OneLink), a, true);
       WriteLinkArea(runs.Run(OneLink), b, true);
       return Holds(b, kNote);
     }},
    {"a note typed on another page later reaches a page written before", true,
     [](Runs& runs) {
       const std::string a = runs.NewPage("a.html"), b = runs.NewPage("b.html");
       WriteLinkArea(runs.Run(OneLink), a, true);
       WriteLinkArea(runs.Run(OneLink), a, true);
       WriteLinkArea(runs.Run(OneLink), b, true);
       test::TypeCommentInFile(b, "http://u.example/", kNote);
       WriteLinkArea(runs.Run(OneLink), b, true);
       // Page a has held this link without the user's note since its first run, and that must not
       // win over the note typed later on b.
       WriteLinkArea(runs.Run(OneLink), a, true);
       return Holds(a, kNote);
     }},
    {"a deleted note stays deleted after its link moves", false,
     [](Runs& runs) {
       const std::string a = runs.NewPage("a.html"), b = runs.NewPage("b.html");
       WriteLinkArea(runs.Run(OneLink), a, true);
       test::TypeCommentInFile(a, "http://u.example/", kNote);
       WriteLinkArea(runs.Run(OneLink), a, true);
       // Typing an empty note is how the user deletes one: the markers stay with nothing between
       // them.
       test::TypeCommentInFile(a, "http://u.example/", "");
       WriteLinkArea(runs.Run(OneLink), a, true);
       if (!Holds(a, "")) return false;
       // Page b never showed this link, so it has to get the placeholder. With a store, this shows
       // that the deletion replaced the recorded note; without one, b has nowhere to get the old
       // note from.
       WriteLinkArea(runs.Run(OneLink), b, true);
       return !Holds(b, kNote) && Holds(b, kNoComment);
     }},
    // A page written again as it was recorded, from the same links, looks
    // none of them up: what changes the store or the links must still reach it.
    {"a note typed on another page reaches a page run unchanged several times", true,
     [](Runs& runs) {
       const std::string a = runs.NewPage("a.html"), b = runs.NewPage("b.html");
       for (int run = 0; run < 3; ++run) WriteLinkArea(runs.Run(OneLink), a, true);
       WriteLinkArea(runs.Run(OneLink), b, true);
       test::TypeCommentInFile(b, "http://u.example/", kNote);
       WriteLinkArea(runs.Run(OneLink), b, true);
       // The links of a are the same as in its three runs above; only the store has changed since,
       // through b.
       WriteLinkArea(runs.Run(OneLink), a, true);
       return Holds(a, kNote);
     }},
    {"a link moved in from another page reaches a page run unchanged several times", true,
     [](Runs& runs) {
       const std::string a = runs.NewPage("a.html"), b = runs.NewPage("b.html");
       const auto moved = [](auto& t) { t.Link("http://v.example/", "V"); };
       WriteLinkArea(runs.Run(moved), b, true);
       test::TypeCommentInFile(b, "http://v.example/", kNote);
       WriteLinkArea(runs.Run(moved), b, true);
       for (int run = 0; run < 3; ++run) WriteLinkArea(runs.Run(OneLink), a, true);
       // Here the store has not changed since a was last written, but the links have: V joins U,
       // and its note was recorded from b before the first run of a.
       WriteLinkArea(runs.Run([](auto& t) {
         t.Link("http://u.example/", "U");
         t.Link("http://v.example/", "V");
       }),
                     a, true);
       return Holds(a, kNote);
     }},
    {"a note deleted on a page run unchanged several times stays deleted", false,
     [](Runs& runs) {
       const std::string a = runs.NewPage("a.html"), b = runs.NewPage("b.html");
       WriteLinkArea(runs.Run(OneLink), a, true);
       test::TypeCommentInFile(a, "http://u.example/", kNote);
       WriteLinkArea(runs.Run(OneLink), a, true);
       test::TypeCommentInFile(a, "http://u.example/", "");
       // Checked after each run, because an emptied note must neither come back nor turn into the
       // placeholder on a later one.
       for (int run = 0; run < 3; ++run) {
         WriteLinkArea(runs.Run(OneLink), a, true);
         if (!Holds(a, "")) return false;
       }
       WriteLinkArea(runs.Run(OneLink), b, true);
       return !Holds(b, kNote) && Holds(b, kNoComment);
     }},
    // A definition whose items carry no link marker writes notes that no
    // page gives back: they come from the store on every run.
    {"a page whose items carry no link marker run unchanged several times", true,
     [](Runs& runs) {
       const std::string a = runs.NewPage("a.html"), b = runs.NewPage("b.html");
       WriteLinkArea(runs.Run(OneLink), b, true);
       test::TypeCommentInFile(b, "http://u.example/", kNote);
       // Puts the note into the store before a is written for the first time, so even the first of
       // the three runs below has to show it.
       WriteLinkArea(runs.Run(OneLink), b, true);
       for (int run = 0; run < 3; ++run) {
         WriteLinkArea(Unmarked(runs.Run(OneLink)), a, true);
         if (!Holds(a, kNote)) return false;
       }
       return true;
     }},
    // The same for a folder of pages, which knows that only from a run that
    // found every link on its pages as they stand.
    {"a note typed on another page reaches a folder run unchanged several times", true,
     [](Runs& runs) {
       runs.MakeFolder();
       // One run more than for a single page: the first makes the pages, and only a later one can
       // find every link already on them.
       for (int run = 0; run < 4; ++run) ConvertToDirectory(runs.Run(InFolderF), runs.Folder());
       const std::string b = runs.NewPage("b.html");
       WriteLinkArea(runs.Run(OneLink), b, true);
       test::TypeCommentInFile(b, "http://u.example/", kNote);
       WriteLinkArea(runs.Run(OneLink), b, true);
       ConvertToDirectory(runs.Run(InFolderF), runs.Folder());
       return Holds(runs.InFolder("F.html"), kNote);
     }},
    {"a link moved in from another page reaches a folder run unchanged several times", true,
     [](Runs& runs) {
       runs.MakeFolder();
       const std::string b = runs.NewPage("b.html");
       const auto moved = [](auto& t) { t.Link("http://v.example/", "V"); };
       WriteLinkArea(runs.Run(moved), b, true);
       test::TypeCommentInFile(b, "http://v.example/", kNote);
       WriteLinkArea(runs.Run(moved), b, true);
       for (int run = 0; run < 4; ++run) ConvertToDirectory(runs.Run(InFolderF), runs.Folder());
       // V is new to the folder, whose four earlier runs held only top.example and u.example.
       ConvertToDirectory(runs.Run([](auto& t) {
         t.Link("http://top.example/", "Top");
         // The key is kept so that both links go under the one folder and end up on F.html.
         const std::string folder = t.Folder("F");
         t.Link("http://u.example/", "U", folder);
         t.Link("http://v.example/", "V", folder);
       }),
                          runs.Folder());
       return Holds(runs.InFolder("F.html"), kNote);
     }},
    {"a note deleted on a folder run unchanged several times stays deleted", false,
     [](Runs& runs) {
       runs.MakeFolder();
       ConvertToDirectory(runs.Run(InFolderF), runs.Folder());
       test::TypeCommentInFile(runs.InFolder("F.html"), "http://u.example/", kNote);
       ConvertToDirectory(runs.Run(InFolderF), runs.Folder());
       test::TypeCommentInFile(runs.InFolder("F.html"), "http://u.example/", "");
       for (int run = 0; run < 4; ++run) {
         ConvertToDirectory(runs.Run(InFolderF), runs.Folder());
         if (!Holds(runs.InFolder("F.html"), "")) return false;
       }
       // A page outside the folder, so nothing in the folder's own files can hand it the old note.
       const std::string b = runs.NewPage("b.html");
       WriteLinkArea(runs.Run(OneLink), b, true);
       return !Holds(b, kNote) && Holds(b, kNoComment);
     }},
    // What a folder's pages know together, its index alone does not.
    {"the index of a folder run unchanged several times written as a page of its own", true,
     [](Runs& runs) {
       runs.MakeFolder();
       ConvertToDirectory(runs.Run(InFolderF), runs.Folder());
       test::TypeCommentInFile(runs.InFolder("F.html"), "http://u.example/", kNote);
       for (int run = 0; run < 4; ++run) ConvertToDirectory(runs.Run(InFolderF), runs.Folder());
       // Now the whole tree goes into index.html, which until here held only top.example. The note
       // for u.example is on F.html and in the store, and this target is given only the index, so
       // the store has to supply it.
       WriteLinkArea(runs.Run(InFolderF), runs.InFolder("index.html"), true);
       return Holds(runs.InFolder("index.html"), kNote);
     }},
    {"a folder whose items carry no link marker run unchanged several times", true,
     [](Runs& runs) {
       runs.MakeFolder();
       const std::string b = runs.NewPage("b.html");
       WriteLinkArea(runs.Run(OneLink), b, true);
       test::TypeCommentInFile(b, "http://u.example/", kNote);
       WriteLinkArea(runs.Run(OneLink), b, true);
       // b was written and read back first, so the note is in the store before the folder's first
       // run.
       for (int run = 0; run < 4; ++run) {
         ConvertToDirectory(Unmarked(runs.Run(InFolderF)), runs.Folder());
         if (!Holds(runs.InFolder("F.html"), kNote)) return false;
       }
       return true;
     }},
    {"the same address from another browser (&amp; and &)", false,
     [](Runs& runs) {
       const std::string page = runs.NewPage("page.html");
       WriteLinkArea(runs.Run([](auto& t) { t.Link("http://x.example/?q=a&amp;b=2", "X"); }), page,
                     true);
       test::TypeCommentInFile(page, "http://x.example/?q=a&amp;b=2", kNote);
       // The source now spells the address with a bare &, while the page was written from &amp;.
       // Both have to count as one link, or the note would be left behind.
       WriteLinkArea(runs.Run([](auto& t) { t.Link("http://x.example/?q=a&b=2", "X"); }), page,
                     true);
       return Holds(page, kNote);
     }},
    {"a page written before addresses were encoded (' and %27)", false,
     [](Runs& runs) {
       const std::string page = runs.Page("old.html");
       // Written by hand and not by a run, so no store knows this note: it can come only from
       // reading the page, where the apostrophe stands unencoded.
       WriteBytes(page, std::string(kLinkAreaStart) +
                            "\r\n<!--LINK ITEM--><LI><A HREF=\"http://x.example/Ender's\">E</A>\r\n"
                            "<P>\r\n<!--FROM-->" +
                            std::string(kNote) + "<!--END-->\r\n" + std::string(kLinkAreaEnd));
       WriteLinkArea(runs.Run([](auto& t) { t.Link("http://x.example/Ender's", "E"); }), page,
                     true);
       // Looking for Ender%27s as well proves that the page was really written again; a page left
       // untouched would also still hold the note.
       return Holds(page, kNote) && ReadBytes(page).find("Ender%27s") != std::string::npos;
     }},
    {"an empty source", false,
     [](Runs& runs) {
       const std::string page = runs.NewPage("page.html");
       WriteLinkArea(runs.Run(OneLink), page, true);
       test::TypeCommentInFile(page, "http://u.example/", kNote);
       // The tree is not empty, as it has a folder, but it holds no link, and that alone has to
       // stop the writing.
       State& empty = runs.Run([](auto& t) { t.Folder("Bookmarks Menu"); });
       empty.sourcePath = "/etc/passwd";
       WriteLinkArea(empty, page, true);
       // Comparing the whole list means that this message is the only error of the run.
       return Holds(page, kNote) &&
              runs.Recorded().errors ==
                  std::vector<std::string>{
                      "The source holds no bookmarks: /etc/passwd. Nothing was written."};
     }},
    {"a choice that selects nothing", false,
     [](Runs& runs) {
       const std::string page = runs.NewPage("page.html");
       WriteLinkArea(runs.Run(OneLink), page, true);
       test::TypeCommentInFile(page, "http://u.example/", kNote);
       State& none = runs.Run(OneLink);
       // The tree has one top-level link, so with the first entry unticked nothing is left to
       // write.
       none.selector[0].ticked = false;
       WriteLinkArea(none, page, true);
       return Holds(page, kNote) &&
              runs.Recorded().errors == std::vector<std::string>{"Target not Exist!!"};
     }},
    {"the carry-over from one page to the next after one read", false,
     [](Runs& runs) {
       const std::string a = runs.NewPage("a.html"), b = runs.NewPage("b.html");
       WriteLinkArea(runs.Run(OneLink), a, true);
       test::TypeCommentInFile(a, "http://u.example/", kNote);
       // Both pages are written from one State. The note read from a is still in its comments when
       // b is written, so no store is needed, unlike in the action where each page has a run of
       // its own.
       State& state = runs.Run(OneLink);
       WriteLinkArea(state, a, true);
       WriteLinkArea(state, b, true);
       return Holds(b, kNote);
     }},
    {"pages named by the earlier version", false,
     [](Runs& runs) {
       runs.MakeFolder();
       // The two folder names differ only in case. The second gets the page "misc (1).html", also
       // on a file system that could hold both names.
       const auto fill = [](auto& t) {
         t.Link("http://m1.example/", "M1", t.Folder("Misc"));
         t.Link("http://u.example/", "U", t.Folder("misc"));
       };
       ConvertToDirectory(runs.Run(fill), runs.Folder());
       test::TypeCommentInFile(runs.InFolder("misc (1).html"), "http://u.example/", kNote);
       ConvertToDirectory(runs.Run(fill), runs.Folder());
       // The second run has to choose the same names again; a new misc.html would mean that the
       // page had been renamed away from its note.
       return Holds(runs.InFolder("misc (1).html"), kNote) &&
              !fs::exists(runs.InFolder("misc.html"));
     }},
};

class NotesKept : public testing::TestWithParam<Action> {};

TEST_P(NotesKept, WithTheStore) {
  Runs runs(true);
  EXPECT_TRUE(GetParam().keepsTheNote(runs));
  // Many actions pass on the pages alone, so this makes sure that the store was really in use.
  EXPECT_TRUE(runs.StoreExists());
}

// Without a store only what the pages themselves hold can keep a note.
TEST_P(NotesKept, WithoutTheStoreOnlyWhatThePagesHold) {
  Runs runs(false);
  // An equality and not just a check for failure: an action marked as needing the store must lose
  // the note here, and the others must keep it, so a wrong flag shows up either way.
  EXPECT_EQ(GetParam().keepsTheNote(runs), !GetParam().needsStore);
}

// GoogleTest wants non-empty, unique test names without spaces or punctuation. "an empty source"
// becomes "anemptysource", so two actions must differ in more than spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(EverydayActions, NotesKept, testing::ValuesIn(kActions),
                         [](const testing::TestParamInfo<Action>& info) {
                           std::string name;
                           for (const char c : std::string_view(info.param.name))
                             if (IsAsciiAlphanumeric(c)) name += c;
                           return name;
                         });

// The directory target records each page under its full path with links
// resolved, also when the folder is named through a link: a page file is
// the resolved folder and its name; a page that is a symbolic link is the
// file it leads to.
TEST(DirectoryPagesInTheStore, AreRecordedUnderTheirResolvedPaths) {
  Runs runs(true);
  runs.MakeFolder();
  // canonical needs the folder to exist, hence MakeFolder first. The scratch folder may itself lie
  // behind a link, so the expected paths are resolved too.
  const fs::path real = fs::canonical(runs.Folder());
  const std::string elsewhere = runs.Page("elsewhere.html");
  WriteBytes(elsewhere, std::string(kLinkAreaStart) + "\r\n" + std::string(kLinkAreaEnd) + "\r\n");
  // Made before the first run, so the page of the folder "Linked" is already a link when the
  // target comes to write it.
  fs::create_symlink(elsewhere, runs.InFolder("Linked.html"));
  const std::string throughLink = runs.Page("site-link");
  fs::create_directory_symlink(real, throughLink);
  const auto fill = [](auto& t) {
    t.Link("http://top.example/", "Top");
    t.Link("http://plain.example/", "P", t.Folder("Plain"));
    t.Link("http://linked.example/", "L", t.Folder("Linked"));
  };
  // Both runs name the folder through the link, while the notes are typed under the real names.
  ConvertToDirectory(runs.Run(fill), throughLink);
  test::TypeCommentInFile(runs.InFolder("index.html"), "http://top.example/", kNote);
  test::TypeCommentInFile(runs.InFolder("Plain.html"), "http://plain.example/", kNote);
  test::TypeCommentInFile(elsewhere, "http://linked.example/", kNote);
  // The second run reads the typed notes back from the pages; the store is opened only after it.
  ConvertToDirectory(runs.Run(fill), throughLink);
  ASSERT_TRUE(runs.Recorded().errors.empty());
  std::string problem;
  // The path is worked out again from XDG_DATA_HOME, which still points into the scratch folder
  // while runs is alive, so this is the store the runs wrote.
  const auto store = NoteStore::Open(DefaultNoteStorePath(), problem);
  ASSERT_TRUE(store) << problem;
  const struct {
    const char* address;
    std::string page;
  } expected[] = {
      {"http://top.example/", (real / "index.html").string()},
      {"http://plain.example/", (real / "Plain.html").string()},
      {"http://linked.example/", fs::canonical(elsewhere).string()},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.address);
    const auto found = store->Find(e.address);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->page, e.page);
  }
}

}  // namespace
}  // namespace marlgate
