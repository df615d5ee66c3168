/*
 * Changes the shared State and tells the front end through its hooks; a hook that is not set is
 * skipped, so the same code runs without a window. Failures are built as Outcome values, which are
 * either shown here or handed back to the caller. ResetTree begins a read and turns the busy state
 * on, and each path that ends a read has to turn it off again.
 */
#include "core/state.h"

#include "core/constants.h"
#include "io/text.h"

namespace marlgate {

void SetStatus(State& state, std::string_view text) {
  state.status = text;
  if (state.ui.statusChanged) state.ui.statusChanged(state.status);
}

void SetStatus(State& state, std::string_view prefix, std::string_view item) {
  // Built in the status string itself, which reuses its memory; `item` must not be a view of
  // state.status, as assign overwrites that first.
  state.status.assign(prefix).append(item);
  if (state.ui.statusChanged) state.ui.statusChanged(state.status);
}

void ShowError(State& state, std::string_view text) {
  if (state.ui.errorBox) state.ui.errorBox(text);
}

void ShowCanNotRead(State& state, std::string_view path, std::string_view reason) {
  // Has to come before SetBusy below, because ResetTree turns the busy state on.
  ResetTree(state);  // a read that failed leaves nothing
  ShowOutcome(state, CanNotRead(path, reason));
  SetBusy(state, false);
}

std::string CanNotOpenText(std::string_view path, std::string_view reason) {
  std::string message(kMsgCanNotOpen);
  message.append(ShownEscaped(path)).append("\n").append(reason);
  return message;
}

std::string CanNotWriteText(std::string_view path, std::string_view keptBackup) {
  std::string message(kMsgCanNotWrite);
  message += ShownEscaped(path);
  if (!keptBackup.empty()) message.append("\n").append(KeptBackupText(keptBackup));
  return message;
}

void AppendAndMore(std::string& message, std::size_t notListed) {
  // Nothing is added for 0; for 3 a new line follows with the prefix, "3" and the suffix.
  if (notListed == 0) return;
  message.append("\n").append(kMsgAndMorePrefix);
  message.append(std::to_string(notListed)).append(kMsgAndMoreSuffix);
}

std::string KeptBackupText(std::string_view keptBackup) {
  if (keptBackup.empty()) return {};
  std::string text(kMsgFileKeptPrefix);
  text.append(ShownEscaped(keptBackup)).append(kMsgFileKeptSuffix);
  return text;
}

void ShowCanNotOpen(State& state, std::string_view path) {
  // The tree stays as it was, unlike in ShowCanNotRead.
  ShowOutcome(state, CanNotOpen(path));
  SetBusy(state, false);
}

void ShowCanNotWrite(State& state, std::string_view path, std::string_view keptBackup) {
  // The busy state is left to the caller.
  ShowOutcome(state, CanNotWrite(path, keptBackup));
}

void ShowOutcome(State& state, const Outcome& outcome) {
  for (const std::string& message : outcome.Messages()) ShowError(state, message);
}

void ShowOutcomeUnlessMissing(State& state, const Outcome& outcome) {
  if (!outcome.SourceMissing()) ShowOutcome(state, outcome);
}

Outcome SourceNotThere(std::string_view path) {
  std::string message(kMsgCanNotOpen);
  message += ShownEscaped(path);
  // The text is the same as CanNotOpen gives; only the missing mark differs, and
  // ShowOutcomeUnlessMissing goes by it.
  return Outcome::Missing(std::move(message), std::string(path));
}

Outcome CanNotOpen(std::string_view path) {
  std::string message(kMsgCanNotOpen);
  message += ShownEscaped(path);
  return Outcome::Failed(std::move(message), std::string(path));
}

Outcome CanNotRead(std::string_view path, std::string_view reason) {
  return Outcome::Failed(CanNotOpenText(path, reason), std::string(path));
}

Outcome CanNotWrite(std::string_view path, std::string_view keptBackup) {
  return Outcome::Failed(CanNotWriteText(path, keptBackup), std::string(path));
}

Outcome EndFailedRead(State& state, Outcome outcome) {
  // Nothing is shown here: the outcome goes back for the caller to show, and the tree keeps what
  // was read so far.
  SetBusy(state, false);
  return outcome;
}

Outcome DropFailedRead(State& state, Outcome outcome) {
  // Drops what was read but turns busy on, so EndFailedRead must follow.
  ResetTree(state);
  return EndFailedRead(state, std::move(outcome));
}

void ShowNotice(State& state, std::string_view text) {
  if (state.ui.noticeBox) state.ui.noticeBox(text);
}

void Yield(State& state) {
  if (state.ui.yield) state.ui.yield();
}

void PlayInformationSound(State& state) {
  if (state.ui.informationSound) state.ui.informationSound();
}

void PlayDefaultBeep(State& state) {
  if (state.ui.defaultBeep) state.ui.defaultBeep();
}

void SetBusy(State& state, bool busy) {
  state.busy = busy;
  if (state.ui.busyChanged) state.ui.busyChanged(busy);
}

void ResetTree(State& state) {
  state.tree.Clear();
  state.comments.Clear();
  state.sourcePath.clear();
  // The root goes in again right after the clearing, so an emptied tree still has the node
  // RootNode looks up.
  state.tree.Add(std::nullopt, kRootKey, kRootText);
  state.selector.clear();
  state.topLevel.reset();
  state.page = {};  // its nodes were those of the tree just cleared
  if (state.ui.selectorChanged) state.ui.selectorChanged();
  // Stays on until FinishReading or one of the failure paths ends it.
  SetBusy(state, true);
}

std::string MakeFolderKey(const State& state, std::string_view name) {
  return state.tree.FreeFolderKey(name);
}

void ClearOwnNotes(State& state) {
  // Only these three tiers are emptied; comments held in another tier stay, as do the tree and the
  // selector.
  state.comments.Clear(NoteTier::Own);
  state.comments.Clear(NoteTier::OwnBlank);
  state.comments.Clear(NoteTier::Stored);
}

std::optional<NodeId> RootNode(const State& state) { return state.tree.Item(kRootKey); }

// The test for an empty key comes first, since key[0] may not be read on an empty view.
bool IsFolderKey(std::string_view key) { return !key.empty() && key[0] == kFolderKeyPrefix; }

}  // namespace marlgate
