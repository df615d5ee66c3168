/*
 * Runs one conversion from start to end: read the source into the state, narrow it by the chosen
 * top and folders, write one target. Each step's Outcome goes through Went, which shows it, merges
 * it into the result and says whether to go on. ConvertSource therefore returns at the first step
 * that fails, with what the result holds so far.
 */
#include "cli/conversion.h"

#include <memory>

#include "cli/cli_texts.h"
#include "cli/folder_choice.h"
#include "cli/folder_making.h"
#include "cli/top_choice.h"
#include "convert/convert_tree.h"
#include "targets/directory.h"
#include "targets/link_area.h"
#include "targets/target_notes.h"

namespace marlgate::cli {
namespace {

// A link node for which Parent gives nothing is not counted.
std::size_t CountLinks(const BookmarkTree& tree) {
  std::size_t links = 0;
  for (NodeId id = 0; id < tree.Count(); ++id)
    if (IsLinkNode(tree, id) && tree.Parent(id)) ++links;
  return links;
}

// A page with another outcome is neither counted nor listed, so result.pages always has written +
// unchanged entries.
void Count(ConversionResult& result, const std::string& path, OutcomeKind page) {
  if (page == OutcomeKind::Done) ++result.written;
  if (page == OutcomeKind::Unchanged) ++result.unchanged;
  if (page == OutcomeKind::Done || page == OutcomeKind::Unchanged) result.pages.push_back(path);
}

// The same core procedures the window's Pick Up runs for its three targets.
Outcome WriteTarget(State& state, TerminalUi& ui, const Options& options, ConversionResult& result,
                    PageReadAhead* ahead) {
  ui.Concerning(TargetPath(options));
  if (options.toPage) {
    Outcome page =
        ahead ? TryWriteLinkArea(state, *ahead, options.createPage)
              : TryWriteLinkArea(state, *options.toPage, true, nullptr, options.createPage);
    Count(result, *options.toPage, page.kind());
    return page;
  }
  if (options.toDirectory) {
    if (options.makeFolder) MakeFolderInExistingParent(*options.toDirectory);
    std::vector<WrittenPage> pages;
    Outcome written = TryConvertToDirectory(state, *options.toDirectory, &pages);
    // Each page is counted whatever the overall outcome is, so pages written before a failure
    // still show in the result.
    for (const WrittenPage& page : pages) Count(result, page.path, page.result);
    return written;
  }
  TakeStoredNotesForOutput(state);
  Outcome converted = TryConvertToClipboard(state);
  // Printing has an outcome of its own, which has to count along with that of the conversion.
  converted.Add(ui.Printed());
  return converted;
}

// Shows what a step told and keeps it in the result; false when the step
// did not succeed.
bool Went(State& state, ConversionResult& result, Outcome step) {
  // Shown and tested before the move below, after which step must not be read.
  ShowOutcome(state, step);
  const bool succeeded = step.Succeeded();
  result.outcome.Add(std::move(step));
  return succeeded;
}

}  // namespace

// Asks for the page first, as WriteTarget does; the order must stay the same in both, or messages
// would name a path other than the one written.
std::string TargetPath(const Options& options) {
  if (options.toPage) return *options.toPage;
  if (options.toDirectory) return *options.toDirectory;
  return {};
}

ConversionResult ConvertSource(State& state, TerminalUi& ui, const Options& options,
                               const Source& source) {
  ConversionResult result;
  // The page is read while the source is.
  const std::unique_ptr<PageReadAhead> ahead =
      options.toPage ? StartPageReadAhead(state, *options.toPage) : nullptr;
  ui.Progress().Begin(ProgressLine::Phase::Reading);
  // A tree that was not read whole would drop links, and their comments,
  // from the pages.
  if (!Went(state, result, ReadSource(state, source))) {
    ShowError(state, kMsgReadFailed);
    return result;
  }
  // Counted before the choices are applied, so links covers the tree as read, not just the folders
  // converted.
  result.links = CountLinks(state.tree);
  if (options.top && !Went(state, result, ChooseTop(state, *options.top))) return result;
  if (!Went(state, result, ChooseFolders(state, options.only, options.skip))) return result;
  ui.Progress().Begin(ProgressLine::Phase::Converting);
  // The argument is evaluated first, so WriteTarget has put its page counts into result before
  // Went merges the outcome.
  Went(state, result, WriteTarget(state, ui, options, result, ahead.get()));
  return result;
}

}  // namespace marlgate::cli
