#include "cli/conversion.h"

#include "cli/cli_texts.h"
#include "cli/folder_choice.h"
#include "cli/folder_making.h"
#include "cli/top_choice.h"
#include "convert/convert_tree.h"
#include "targets/directory.h"
#include "targets/link_area.h"

namespace marlgate::cli {
namespace {

std::size_t CountLinks(const BookmarkTree& tree) {
  std::size_t links = 0;
  for (NodeId id = 0; id < tree.Count(); ++id)
    if (!IsFolderKey(tree.KeyView(id)) && tree.Parent(id)) ++links;
  return links;
}

void Count(ConversionResult& result, const std::string& path, PageWrite page) {
  if (page == PageWrite::Written) ++result.written;
  if (page == PageWrite::Unchanged) ++result.unchanged;
  if (page == PageWrite::Written || page == PageWrite::Unchanged) result.pages.push_back(path);
}

// The same core procedures the window's Pick Up runs for its three targets.
void WriteTarget(State& state, TerminalUi& ui, const Options& options, ConversionResult& result) {
  ui.Concerning(TargetPath(options));
  if (options.toPage) {
    Count(result, *options.toPage,
          WriteLinkAreaReporting(state, *options.toPage, true, nullptr, options.createPage));
  } else if (options.toDirectory) {
    if (options.makeFolder) MakeFolderInExistingParent(*options.toDirectory);
    for (const WrittenPage& page : ConvertToDirectoryReporting(state, *options.toDirectory))
      Count(result, page.path, page.result);
  } else {
    ConvertToClipboard(state);
  }
}

}  // namespace

std::string TargetPath(const Options& options) {
  if (options.toPage) return *options.toPage;
  if (options.toDirectory) return *options.toDirectory;
  return {};
}

ConversionResult ConvertSource(State& state, TerminalUi& ui, const Options& options,
                               const Source& source) {
  ConversionResult result;
  const std::size_t errorsBefore = ui.Errors();
  ui.Progress().Begin(ProgressLine::Phase::Reading);
  ReadSource(state, source);
  // A tree that was not read whole would drop links, and their comments,
  // from the pages.
  if (ui.Errors() > errorsBefore) {
    ShowError(state, kMsgReadFailed);
    result.failed = true;
    return result;
  }
  result.links = CountLinks(state.tree);
  if ((options.top && !ChooseTop(state, *options.top)) ||
      !ChooseFolders(state, options.only, options.skip)) {
    result.failed = true;
    return result;
  }
  ui.Progress().Begin(ProgressLine::Phase::Converting);
  WriteTarget(state, ui, options, result);
  result.failed = ui.Errors() > errorsBefore;
  return result;
}

}  // namespace marlgate::cli
