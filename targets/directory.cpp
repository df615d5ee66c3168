#include "targets/directory.h"

#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "convert/comments.h"
#include "convert/convert_tree.h"
#include "convert/definitions.h"
#include "convert/expand.h"
#include "core/constants.h"
#include "core/files.h"
#include "core/selector.h"
#include "core/text.h"
#include "targets/link_area.h"

namespace marlgate {
namespace {

// A page name leaves room for the temporary name of its rewrite
// (".NAME.XXXXXX") within the longest name a file system takes.
constexpr std::size_t kLongestPageName = 255 - 8;
constexpr char kNameReplacement = '_';

// The folder's text as the start of a file name.
std::string PageBase(std::string_view text) {
  std::string base(text);
  for (char& c : base)
    if (c == '/' || c == '\\' || c == '\0') c = kNameReplacement;
  if (base.empty() || base.front() == '.') base.insert(base.begin(), kNameReplacement);
  return base;
}

// `base` + `suffix` + ".html", the base cut behind a whole character when
// the name would be too long.
std::string PageName(std::string_view base, std::string_view suffix = {}) {
  const std::size_t room = kLongestPageName - suffix.size() - kPageExtension.size();
  if (base.size() > room) {
    std::size_t keep = room;
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    base = base.substr(0, keep);
  }
  std::string name(base);
  name += suffix;
  name += kPageExtension;
  return name;
}

std::string NumberedPageName(std::string_view base, unsigned number) {
  return PageName(base, " (" + std::to_string(number) + ")");
}

struct FolderPage {
  NodeId folder;
  std::string path;
};

// The top-level folders that get a page, with the page paths, in walk order.
std::vector<FolderPage> PlanFolderPages(const State& state, NodeId root,
                                        const std::string& folder) {
  std::vector<NodeId> folders;
  std::vector<std::string_view> texts;
  const std::size_t count = state.tree.Children(root);
  std::optional<NodeId> child = state.tree.Child(root);
  for (std::size_t i = 0; i < count && child; ++i, child = state.tree.Next(*child)) {
    if (!IsFolderKey(state.tree.KeyView(*child))) continue;
    folders.push_back(*child);
    texts.emplace_back(state.tree.TextView(*child));
  }
  const std::vector<std::string> names = DirectoryPageNames(texts);
  std::vector<FolderPage> pages;
  for (std::size_t i = 0; i < folders.size(); ++i)
    pages.push_back({folders[i], JoinPath(folder, names[i])});
  return pages;
}

bool FolderExists(const std::string& folder) {
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_directory(folder, ec);
}

// Fills the output buffer with one folder's page.
void BuildFolderPage(State& state, const CompiledDefinition& templates, NodeId folder,
                     const TopLevelFolderTicks& ticks) {
  const std::string_view text = state.tree.TextView(folder);
  state.output.clear();
  templates.Before.AppendTo(state, state.output, folder);
  if (ticks.Ticked(folder)) {
    SetStatus(state, kStatusConvertingFolder, text);
    Yield(state);
    ConvertFolder(state, templates, folder);
  }
  templates.After.AppendTo(state, state.output, folder);
}

// "index.html" opens and closes with the first top-level link.
struct IndexPage {
  std::string text, suffix;
  bool opened = false;

  void AddLink(const State& state, const CompiledDefinition& templates, NodeId link) {
    if (!opened) {
      templates.Before.AppendTo(state, text, link);
      templates.After.AppendTo(state, suffix, link);
      opened = true;
    }
    templates.Item.AppendTo(state, text, link);
  }
};

}  // namespace

std::vector<std::string> DirectoryPageNames(const std::vector<std::string_view>& folderTexts) {
  std::vector<std::string> bases, names(folderTexts.size());
  bases.reserve(folderTexts.size());
  for (std::string_view text : folderTexts) bases.push_back(PageBase(text));
  std::unordered_set<std::string> taken{std::string(kIndexPageName)};
  // Every folder that can keep its own name does, so adding a duplicate
  // folder never renames the page of another.
  for (std::size_t i = 0; i < bases.size(); ++i) {
    std::string name = PageName(bases[i]);
    if (taken.insert(name).second) names[i] = std::move(name);
  }
  // A name always ends in ".html": an empty one is still to be given.
  std::unordered_map<std::string, unsigned> nextNumber;  // per base
  for (std::size_t i = 0; i < bases.size(); ++i) {
    if (!names[i].empty()) continue;
    unsigned& number = nextNumber[bases[i]];
    std::string name;
    do name = NumberedPageName(bases[i], ++number);
    while (!taken.insert(name).second);
    names[i] = std::move(name);
  }
  return names;
}

void ConvertToDirectory(State& state, const std::string& folder) {
  if (!RequireTree(state)) return;
  if (!FolderExists(folder)) {
    ShowError(state, kMsgFolderNotExist);
    return;
  }
  const NodeId root = *RootNode(state);
  TakeCurrentDefinition(state);
  state.depth = 1;

  const std::string indexPath = JoinPath(folder, kIndexPageName);
  const std::vector<FolderPage> pages = PlanFolderPages(state, root, folder);
  // The comments on this folder's pages now, all in the table before any
  // page is rewritten: a link that moved to an earlier page still finds the
  // comment of its old page.
  state.comments.Clear();
  LoadComments(state, indexPath);
  for (const FolderPage& page : pages) LoadComments(state, page.path);

  // Every page is built before the first is written, so that a run whose
  // pages together pass the size bound stops with every page as it was.
  const TopLevelFolderTicks ticks(state);
  const CompiledDefinition templates(state.current);
  IndexPage index;
  std::vector<std::pair<const std::string*, std::string>> built;  // path, text
  built.reserve(pages.size());
  std::size_t total = 0;
  auto page = pages.begin();
  const std::size_t count = state.tree.Children(root);
  std::optional<NodeId> child = state.tree.Child(root);
  for (std::size_t i = 0; i < count && child; ++i, child = state.tree.Next(*child)) {
    if (!IsFolderKey(state.tree.KeyView(*child))) {
      if (TopLevelLinksTicked(state)) index.AddLink(state, templates, *child);
      continue;
    }
    if (page == pages.end() || page->folder != *child) continue;  // planned from this walk
    BuildFolderPage(state, templates, *child, ticks);
    BoundOutput(total += state.output.size());
    built.emplace_back(&page->path, std::move(state.output));
    state.output = {};
    ++page;
  }
  const bool withIndex = TopLevelLinksTicked(state);
  if (withIndex) BoundOutput(total + index.text.size() + index.suffix.size());

  // Leftovers of killed runs are looked for once in the folder, after all
  // pages are written, not once per page.
  LeftoverSweep sweep;
  bool allWritten = true;
  for (auto& [path, text] : built) {
    state.output = std::move(text);
    allWritten &= WriteLinkAreaReporting(state, *path, false, &sweep) != PageWrite::Failed;
  }
  state.output.clear();
  if (withIndex) {
    state.output = std::move(index.text);
    state.output += index.suffix;
    allWritten &= WriteLinkAreaReporting(state, indexPath, false, &sweep) != PageWrite::Failed;
  }
  sweep.Run();
  if (allWritten) SetStatus(state, kStatusDirectoryComplete);
}

}  // namespace marlgate
