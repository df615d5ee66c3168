#include "targets/directory.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "convert/comments.h"
#include "convert/convert_tree.h"
#include "convert/definitions.h"
#include "convert/expand.h"
#include "convert/item_order.h"
#include "core/constants.h"
#include "core/selector.h"
#include "core/top_level.h"
#include "io/files.h"
#include "io/text.h"
#include "targets/empty_conversion.h"
#include "targets/folder_pages.h"
#include "targets/link_area.h"
#include "targets/page_names.h"
#include "targets/page_stream.h"
#include "targets/target_notes.h"

namespace marlgate {
namespace {

// The pages named in the one box of a run whose pages failed; the rest are counted.
constexpr std::size_t kListedFailures = 20;

// One page of the run: the folder it shows (nothing for the index), the
// version of it whose comments the run took, and the page built.
struct Page {
  std::optional<NodeId> folder;
  std::string path;
  std::optional<StampedBytes> read;
  std::string built;
  // An existing page takes its area as it is built, into the new file that
  // replaces it once every page is built; `built` then stays empty.
  std::unique_ptr<PageStream> stream;
};

// The top-level folders that get a page, with the page paths, in walk order.
std::vector<Page> PlanFolderPages(State& state, NodeId root, const std::string& folder,
                                  std::string_view extension) {
  std::vector<NodeId> folders;
  std::vector<std::string_view> texts;
  const std::size_t count = state.tree.Children(root);
  std::optional<NodeId> child = state.tree.Child(root);
  for (std::size_t i = 0; i < count && child; ++i, child = state.tree.Next(*child)) {
    if (IsLinkNode(state.tree, *child)) continue;
    folders.push_back(*child);
    texts.emplace_back(state.tree.TextView(*child));
  }
  const std::vector<std::string> names = DirectoryPageNames(texts, extension);
  std::vector<Page> pages(folders.size());
  state.page.folderPages.clear();
  for (std::size_t i = 0; i < folders.size(); ++i) {
    pages[i].folder = folders[i];
    pages[i].path = JoinPath(folder, names[i]);
    state.page.folderPages.emplace(folders[i], names[i]);
  }
  return pages;
}

// The comments on the pages as read, all in one table before a page is
// built: a link that moved to another page still finds the comment of its
// old page. The index comes first.
// Every page of the folder counts as the target's own, in this order: the
// index, the folder pages in walk order, the other marked pages by name.
// The store's notes stand in for the links none of them holds a note for.
void TakeComments(State& state, const Page& index, const std::vector<Page>& folderPages,
                  const std::vector<MarkedPage>& otherPages, TargetNotes& notes,
                  const std::vector<std::string>& identities) {
  ClearOwnNotes(state);
  std::uint32_t origin = 0;
  if (index.read) LoadPageNotes(state, *index.read, origin);
  for (const Page& page : folderPages) {
    ++origin;
    if (page.read) LoadPageNotes(state, *page.read, origin);
  }
  for (const MarkedPage& page : otherPages) LoadCommentsFromFileBytes(state, page.bytes, ++origin);
  std::vector<std::string_view> areas;
  areas.push_back(index.read ? LinkAreaOf(index.read->bytes) : std::string_view());
  for (const Page& page : folderPages)
    areas.push_back(page.read ? LinkAreaOf(page.read->bytes) : std::string_view());
  notes.TakeStoredNotes(identities, areas);
}

// Names the pages of the folder the run no longer writes, when their set
// changed since the last run.
void NamePagesNotWritten(State& state, const std::vector<MarkedPage>& otherPages) {
  std::vector<std::string> names;
  for (const MarkedPage& page : otherPages) names.push_back(page.name);
  if (names == state.pagesNotWritten) return;
  state.pagesNotWritten = names;
  if (names.empty()) return;
  std::string message(kMsgPagesNoLongerWritten);
  for (const std::string& name : names) message.append("\n").append(name);
  ShowNotice(state, message);
}

// The names the pages of one folder are recorded under (PageIdentity), with
// the folder resolved once instead of once a page: a page that is no
// symbolic link is recorded as the resolved folder and its name.
class PageIdentities {
 public:
  explicit PageIdentities(const std::string& folder) : folder_(PageIdentity(folder)) {}
  std::string Of(const std::string& path) const {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return PageIdentity(path);
    return (std::filesystem::path(folder_) / std::filesystem::path(path).filename()).string();
  }

 private:
  std::string folder_;
};

bool FolderExists(const std::string& folder) {
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_directory(folder, ec);
}

// Fills the output buffer with one folder's page.
void BuildFolderPage(State& state, const CompiledDefinition& templates, NodeId folder,
                     const TopLevelFolderTicks& ticks) {
  const std::string_view text = state.tree.TextView(folder);
  state.output.clear();
  state.page.title = text;
  templates.Before.AppendTo(state, state.output, folder);
  // A definition for published pages leaves an empty folder's page without
  // a folder heading: with no child to be expanded with, the heading would
  // read "level".
  const bool publishing = IsForPublishing(state.current);
  if (ticks.Ticked(folder) && !(publishing && state.tree.Children(folder) == 0)) {
    SetStatus(state, kStatusConvertingFolder, text);
    Yield(state);
    ConvertFolder(state, templates, folder);
  }
  templates.After.AppendTo(state, state.output, folder);
}

// Fills the output buffer with "index.html": the top-level links, opened
// and closed with the first. A definition with an Index template adds a
// link to each folder page behind them, and then opens and closes the page
// also when it has no top-level link.
void BuildIndexPage(State& state, const CompiledDefinition& templates, NodeId root,
                    const std::vector<Page>& folderPages, bool withIndexTemplate) {
  state.output.clear();
  state.page.title = kIndexPageTitle;
  std::string suffix;
  bool opened = false;
  ChildWalk children(state.tree, root, templates.order);
  for (auto child = children.Next(); child; child = children.Next()) {
    if (!IsLinkNode(state.tree, *child)) continue;
    if (!opened) {
      templates.Before.AppendTo(state, state.output, *child);
      templates.After.AppendTo(state, suffix, *child);
      opened = true;
    }
    templates.Item.AppendTo(state, state.output, *child);
  }
  if (withIndexTemplate) {
    if (!opened) {
      templates.Before.AppendTo(state, state.output, std::nullopt);
      templates.After.AppendTo(state, suffix, std::nullopt);
    }
    for (const Page& page : folderPages) {
      templates.Index.AppendTo(state, state.output, page.folder);
      BoundOutput(state.output.size());
    }
  }
  state.output += suffix;
}

// What a run could not write, told in one box at its end.
struct DirectoryFailures {
  explicit DirectoryFailures(const std::string& folder) : folder(folder) {}

  // True when the folder itself refuses writing; its reason is kept.
  bool FolderRefuses() {
    const int refusal = WriteRefusal(folder);
    if (refusal != 0) folderReason = SystemReason(kMsgFolderUnwritable, refusal);
    return refusal != 0;
  }

  // The text of one box: the folder and why, or the one page's own box, or
  // a list of the first pages and how many more. Empty when nothing failed.
  std::string Message() const {
    if (!folderReason.empty()) return CanNotWriteText(folder) + "\n" + folderReason;
    if (pages.empty()) return {};
    // A page's own box where it names the page; in a folder of pages
    // "does not have linkage" alone would not say which.
    if (pages.size() == 1 && pages.front().message.find(pages.front().path) != std::string::npos)
      return pages.front().message;
    std::string message(kMsgCanNotWrite);
    message += std::to_string(pages.size());
    message += pages.size() == 1 ? kMsgDirectoryPage : kMsgDirectoryPages;
    const std::size_t listed = std::min(pages.size(), kListedFailures);
    for (std::size_t i = 0; i < listed; ++i) {
      message.append("\n").append(pages[i].path);
      if (!pages[i].reason.empty()) message.append(kMsgPageReasonJoin).append(pages[i].reason);
    }
    AppendAndMore(message, pages.size() - listed);
    return message;
  }

  const std::string& folder;
  std::vector<PageFailure> pages;
  std::string folderReason;
};

}  // namespace

namespace {

// Why the target cannot run at all, before any page is looked at.
Outcome RefusalBeforeAnyPage(const State& state, const std::string& folder) {
  if (Outcome refused = TreeToConvert(state); !refused.Succeeded()) return refused;
  if (!FolderExists(folder)) return Outcome::Refused(std::string(kMsgFolderNotExist));
  return EmptyConversion(state);
}

}  // namespace

void ConvertToDirectory(State& state, const std::string& folder) {
  ShowOutcome(state, TryConvertToDirectory(state, folder));
}

Outcome TryConvertToDirectory(State& state, const std::string& folder,
                              std::vector<WrittenPage>* pagesTaken) {
  if (Outcome refused = RefusalBeforeAnyPage(state, folder); !refused.Succeeded()) {
    // A refusal, too, replaces what the run before left on the status line.
    SetStatus(state, kStatusDirectoryFailed);
    return refused;
  }
  // The chosen top level stands in for the root.
  const NodeId root = *TopLevelNode(state);
  TakeCurrentDefinition(state);
  state.depth = 1;

  const std::string extension = PageExtension(state.current.Extension);
  Page index;
  index.path = JoinPath(folder, std::string(kIndexPageStem) + extension);
  std::vector<Page> pages = PlanFolderPages(state, root, folder, extension);
  // Each page is read once: for its comments and, while it stays that
  // version, for its rewrite.
  index.read = ReadFileToRewrite(index.path);
  for (Page& page : pages) page.read = ReadFileToRewrite(page.path);
  std::vector<std::string> plannedNames{std::string(kIndexPageStem) + extension};
  for (const Page& page : pages)
    plannedNames.push_back(std::filesystem::path(page.path).filename().string());
  const std::vector<MarkedPage> otherPages = OtherMarkedPages(folder, plannedNames, extension);
  // In the order TakeComments numbers the pages: the index, the folder
  // pages, the other marked pages.
  const PageIdentities identityIn(folder);
  std::vector<std::string> identities{identityIn.Of(index.path)};
  for (const Page& page : pages) identities.push_back(identityIn.Of(page.path));
  for (const MarkedPage& page : otherPages) identities.push_back(identityIn.Of(page.path));
  TargetNotes notes(state);
  TakeComments(state, index, pages, otherPages, notes, identities);

  const TopLevelFolderTicks ticks(state);
  const CompiledDefinition templates(state.current);
  const auto build = [&](const Page& page) {
    if (page.folder)
      BuildFolderPage(state, templates, *page.folder, ticks);
    else
      BuildIndexPage(state, templates, root, pages, !state.current.Index.empty());
  };
  // Every page is built before the first is written, so that a run whose
  // pages together pass the size bound stops with every page as it was.
  std::size_t total = 0;
  const auto buildAhead = [&](Page& page) {
    if (page.read) page.stream = PageStreamFor(page.path, *page.read);
    // A page written in place would hold a descriptor until it is written.
    if (page.stream && page.stream->InPlace()) page.stream.reset();
    if (page.stream) {
      {
        const StreamedOutput streamed(state, page.stream.get());
        build(page);
        page.stream->Flush(state.output);
      }
      page.stream->End();
      page.stream->Seal();
      BoundOutput(total += page.stream->Taken());
    } else {
      build(page);
      BoundOutput(total += state.output.size());
      page.built = std::move(state.output);
    }
    state.output = {};
  };
  for (Page& page : pages) buildAhead(page);
  const bool withIndex = TopLevelLinksTicked(state);
  if (withIndex) buildAhead(index);

  // Leftovers of killed runs are looked for once in the folder, after all
  // pages are written, not once per page.
  LeftoverSweep sweep;
  DirectoryFailures failures(folder);
  // What became of the pages, their messages in `failures`.
  std::optional<OutcomeKind> worst;
  // False once the folder itself refuses writing: every page after would fail the same way.
  const auto write = [&](Page& page, const std::string& identity) {
    state.output = std::move(page.built);
    // A new page's skeleton is expanded for the page it holds.
    state.page.title = page.folder ? state.tree.TextView(*page.folder) : kIndexPageTitle;
    // A page saved since it was read may hold comments typed into it: they
    // join the others and the page is built again.
    const auto rebuild = [&] {
      TakeComments(state, index, pages, otherPages, notes, identities);
      build(page);
    };
    std::optional<std::uint64_t> streamedDigest;
    const OutcomeKind result =
        WriteBuiltLinkArea(state, page.path, page.read, rebuild, &sweep, &failures.pages,
                           page.stream.get(), &streamedDigest)
            .kind();
    page.stream.reset();
    const bool written = result == OutcomeKind::Done || result == OutcomeKind::Unchanged;
    if (written && !streamedDigest)
      notes.RecordWritten(identity, state.output, result == OutcomeKind::Unchanged);
    // The area went into the page as it was built; where the store needs
    // its notes, the page is built once more.
    if (written && streamedDigest)
      notes.RecordWritten(identity, *streamedDigest, [&]() -> std::string_view {
        build(page);
        return state.output;
      });
    if (pagesTaken) pagesTaken->push_back({page.path, result});
    if (!worst || result > *worst) worst = result;
    return result != OutcomeKind::Failed || !failures.FolderRefuses();
  };
  bool goOn = true;
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (!(goOn = write(pages[i], identities[i + 1]))) break;
  state.output.clear();
  if (goOn && withIndex) write(index, identities[0]);
  sweep.Run();
  for (std::size_t i = 0; i < otherPages.size(); ++i)
    notes.RecordRead(identities[1 + pages.size() + i], otherPages[i].bytes);
  NamePagesNotWritten(state, otherPages);
  std::string message = failures.Message();
  if (message.empty()) {
    SetStatus(state, kStatusDirectoryComplete);
    return worst == OutcomeKind::Unchanged ? Outcome::Unchanged() : Outcome::Done();
  }
  SetStatus(state, kStatusDirectoryFailed);
  if (worst == OutcomeKind::Failed) return Outcome::Failed(std::move(message), folder);
  return Outcome::Refused(std::move(message));
}

}  // namespace marlgate
