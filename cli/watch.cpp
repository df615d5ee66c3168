// The loop: wait in the kernel for a change, gather changes until the
// source has been quiet for the settle time (at most kLongestGathering
// after the first), read once, write what changed, and wait again.
#include "cli/watch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cli/cli_texts.h"
#include "cli/conversion.h"
#include "cli/definition_choice.h"
#include "cli/notes_command.h"
#include "cli/watch_plan.h"
#include "convert/definitions.h"
#include "core/constants.h"
#include "discovery/wine_paths.h"
#include "io/folder_watch.h"
#include "io/text.h"
#include "notes/note_store.h"
#include "sources/private_copy.h"
#include "targets/page_names.h"

namespace marlgate::cli {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A source that changes without a pause is still read this long after its
// first change.
constexpr milliseconds kLongestGathering{30'000};
// A source gone this long is reported; the watch waits on.
constexpr milliseconds kGoneTooLong{60'000};
// How often a folder that could not be watched (it is not there) is tried.
constexpr milliseconds kRetryFolders{1'000};
// The run line names this many changed files, then counts the rest.
constexpr std::size_t kNamedChanges = 3;

std::string ChangeText(const std::set<std::string>& changed) {
  if (changed.empty()) return std::string(kWatchStarted);
  std::string text;
  std::size_t named = 0;
  for (const std::string& name : changed) {
    if (named == kNamedChanges) break;
    text += named++ == 0 ? "" : ", ";
    text += name;
  }
  if (changed.size() > named)
    text +=
        std::string(kWatchAnd) + std::to_string(changed.size() - named) + std::string(kWatchMore);
  return text + std::string(kWatchChanged);
}

class Watcher {
 public:
  Watcher(State& state, TerminalUi& ui, const Options& options, const Source& source)
      : state_(state),
        ui_(ui),
        options_(options),
        source_(source),
        plan_(source, options, PageExtension(state.current.Extension)) {}

  bool Run() {
    WatchFolders();
    TellUnwatched();
    if (unwatched_ == plan_.Folders().size()) {
      ShowError(state_, std::string(kMsgCanNotWatch) + plan_.SourcePath());
      return false;
    }
    pendingSince_ = lastChange_ = Clock::now() - options_.settle;  // the first run at once
    while (!watch_.StopAsked()) {
      const Clock::time_point now = Clock::now();
      if (pendingSince_ && now >= Due()) RunOnce();
      if (!pendingPages_.empty() && now >= lastPageChange_ + options_.settle) RecordPages();
      if (watch_.StopAsked()) break;
      for (const FolderEvent& event : watch_.Wait(Timeout(Clock::now()))) Take(event);
      if (unwatched_ > 0 && Clock::now() >= nextRetry_) WatchFolders();
      TellUnwatched();
      ReportGone();
    }
    return true;
  }

 private:
  // Folders the kernel would not watch (its limit of watches reached, no
  // access): the watch goes on with the rest, and each is told once.
  void TellUnwatched() {
    // One line a reason: past the limit of watches a large tree would
    // otherwise give a line for each of its folders.
    std::vector<std::pair<std::string, std::vector<std::string>>> byReason;
    for (UnwatchedFolder& folder : watch_.TakeUnwatched()) {
      auto same = std::find_if(byReason.begin(), byReason.end(),
                               [&](const auto& told) { return told.first == folder.reason; });
      if (same == byReason.end()) same = byReason.insert(byReason.end(), {folder.reason, {}});
      same->second.push_back(std::move(folder.folder));
    }
    for (const auto& [reason, folders] : byReason) {
      std::string text = std::string(kMsgCanNotWatchFolder) + ShownEscaped(folders.front());
      if (folders.size() > 1)
        text.append(kWatchAnd).append(std::to_string(folders.size() - 1)).append(kMsgMoreFolders);
      text.append(kMsgPathJoin).append(reason);
      text.append(folders.size() > 1 ? kMsgChangesInThemNotSeen : kMsgChangesNotSeen);
      ShowNotice(state_, text);
    }
  }

  void WatchFolders() {
    unwatched_ = 0;
    for (const WatchPlan::Folder& folder : plan_.Folders()) {
      if (watch_.Watching(folder.path)) continue;
      if (!watch_.Watch(folder.path, folder.subfolders, folder.linksInto)) {
        ++unwatched_;
      } else if (everWatched_.contains(folder.path)) {
        // There (again): what it holds may have changed meanwhile.
        Changed(std::filesystem::path(folder.path).filename().string());
      }
      everWatched_.insert(folder.path);
    }
    nextRetry_ = Clock::now() + kRetryFolders;
  }

  void Changed(const std::string& what) {
    const Clock::time_point now = Clock::now();
    if (!pendingSince_) pendingSince_ = now;
    lastChange_ = now;
    changed_.insert(what);
  }

  void Take(const FolderEvent& event) {
    if (event.name.empty()) ++unwatched_;  // a watched folder went away
    switch (plan_.Classify(event)) {
      case WatchPlan::Belongs::Source:
        Changed(plan_.Describe(event));
        break;
      case WatchPlan::Belongs::Target:
        TargetChanged(plan_.PagePath(event));
        break;
      case WatchPlan::Belongs::Nothing:
        break;
    }
  }

  // A page changed by someone else (a note typed in an editor) is not
  // rewritten for that: once the editor is done with it (quiet for the
  // settle time), its notes go into the note store. The program's own writes
  // leave the stamp it took after writing, and are no change.
  void TargetChanged(const std::string& page) {
    if (IsOwnVersion(page)) return;
    pendingPages_.insert(page);
    lastPageChange_ = Clock::now();
  }

  bool IsOwnVersion(const std::string& page) const {
    const auto own = ownStamps_.find(page);
    return own != ownStamps_.end() && own->second == StampOfFile(page);
  }

  void RecordPages() {
    for (const std::string& page : pendingPages_) {
      if (IsOwnVersion(page)) continue;  // written by a run meanwhile
      const std::optional<StampedBytes> bytes = ReadStampedFile(page);
      if (!bytes) continue;  // gone, or being replaced: a later event tells
      ownStamps_[page] = bytes->stamp;
      if (!OpenStore()) continue;
      const Outcome recorded = RecordPageNotes(*store_, page, bytes->bytes);
      ShowOutcome(state_, recorded);
      if (recorded.Succeeded()) ui_.Note(std::string(kWatchNotesRecorded) + page);
    }
    pendingPages_.clear();
  }

  // The note store, opened when a page first needs it; told once when it
  // cannot be used.
  bool OpenStore() {
    if (store_ || state_.notesStorePath.empty() || storeUnusable_) return store_ != nullptr;
    std::string problem;
    store_ = NoteStore::Open(state_.notesStorePath, problem);
    if (!store_) {
      ShowNotice(state_, std::string(kMsgNoteStoreUnusable) + "\n" + problem);
      storeUnusable_ = true;
    }
    return store_ != nullptr;
  }

  Clock::time_point Due() const {
    return std::min(lastChange_ + options_.settle, *pendingSince_ + kLongestGathering);
  }

  std::optional<milliseconds> Timeout(Clock::time_point now) const {
    std::optional<Clock::time_point> wake;
    const auto earliest = [&](Clock::time_point at) { wake = wake ? std::min(*wake, at) : at; };
    if (pendingSince_) earliest(Due());
    if (unwatched_ > 0) earliest(nextRetry_);
    if (goneSince_ && !goneReported_) earliest(*goneSince_ + kGoneTooLong);
    if (!pendingPages_.empty()) earliest(lastPageChange_ + options_.settle);
    if (!wake) return std::nullopt;
    // Rounded up, so the wait does not end a moment early and spin.
    return std::chrono::ceil<milliseconds>(std::max(*wake - now, Clock::duration::zero()));
  }

  void RunOnce() {
    pendingSince_.reset();
    if (!plan_.SourceIsThere()) {
      // Being replaced or copied: waited for; a change brings it back.
      if (!goneSince_) goneSince_ = Clock::now();
      return;
    }
    goneSince_.reset();
    goneReported_ = false;
    const Clock::time_point begun = Clock::now();
    const ConversionResult result = ConvertSource(state_, ui_, options_, source_);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - begun);
    for (const std::string& page : result.pages) {
      const std::string path = WatchPlan::Absolute(page);
      ownStamps_[path] = StampOfFile(path);
    }
    if (result.outcome.Succeeded()) Report(result, took);
    changed_.clear();
  }

  void Report(const ConversionResult& result, milliseconds took) {
    const std::string target = TargetPath(options_);
    if (result.written == 0) {
      if (result.unchanged > 0) ui_.Note(std::string(kMsgUnchanged) + target);
      return;
    }
    std::string line = std::string(kWatchWritten) + target;
    if (options_.toDirectory)
      line.append(", ")
          .append(std::to_string(result.written))
          .append(kWatchOf)
          .append(std::to_string(result.written + result.unchanged))
          .append(kWatchPages);
    line += " (" + ChangeText(changed_) + ", " + std::to_string(result.links) +
            std::string(result.links == 1 ? kWatchLink : kWatchLinks) + ", " +
            std::to_string(took.count()) + " ms)";
    ui_.Note(line);
  }

  void ReportGone() {
    if (!goneSince_ || goneReported_ || Clock::now() < *goneSince_ + kGoneTooLong) return;
    ShowError(state_,
              std::string(kMsgSourceGone) + plan_.SourcePath() + std::string(kMsgWaitingOn));
    goneReported_ = true;
  }

  State& state_;
  TerminalUi& ui_;
  const Options& options_;
  const Source source_;
  const WatchPlan plan_;
  FolderWatch watch_;
  // A Firefox profile's database is copied again only when it changed.
  CopyReuse reuse_;
  std::set<std::string> everWatched_;
  std::size_t unwatched_ = 0;
  Clock::time_point nextRetry_{};
  std::optional<Clock::time_point> pendingSince_;
  Clock::time_point lastChange_{};
  std::set<std::string> changed_;
  std::optional<Clock::time_point> goneSince_;
  bool goneReported_ = false;
  std::unordered_map<std::string, FileStamp> ownStamps_;
  std::set<std::string> pendingPages_;  // changed by someone else
  Clock::time_point lastPageChange_{};
  std::unique_ptr<NoteStore> store_;
  bool storeUnusable_ = false;
};

}  // namespace

bool Watch(State& state, TerminalUi& ui, const Options& options) {
  if (options.definition) {
    const Outcome selected = SelectDefinition(state, *options.definition);
    ShowOutcome(state, selected);
    if (!selected.Succeeded()) return false;
  }
  Source source;
  const Outcome chosen = ChooseSource(state, options.source, HomeFolder(), source);
  ShowOutcome(state, chosen);
  if (!chosen.Succeeded()) return false;
  // The definition's templates, for the extension of a directory's pages.
  TakeCurrentDefinition(state);
  std::optional<Watcher> watcher;
  try {
    watcher.emplace(state, ui, options, source);
  } catch (const WatchUnavailable& unavailable) {
    ShowError(state, std::string(kMsgCanNotWatchAtAll) + unavailable.what());
    return false;
  }
  return watcher->Run();
}

}  // namespace marlgate::cli
