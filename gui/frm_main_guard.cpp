// What the core throws at an entry from the main window: an error box,
// every file as it was, the window running.
#include <new>
#include <stdexcept>

#include "gui/frm_main.h"
#include "gui/gui_texts.h"
#include "gui/qt_text.h"

namespace marlgate {

void FrmMain::Guarded(const std::function<void()>& work) {
  bool outOfMemory = false;
  std::string reason;
  ++guardDepth_;
  try {
    work();
    --guardDepth_;
    return;
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  } catch (const std::exception& error) {
    reason = error.what();
  }
  --guardDepth_;
  // First give back what the unfinished work holds: the report needs memory.
  // A handler that ran inside another one's yield leaves that work alone.
  if (guardDepth_ == 0) DropUnfinishedWork();
  ShowError(state_, outOfMemory ? std::string(gui::kMsgOutOfMemory)
                                : FromQt(ToQt(gui::kMsgCouldNotFinish).arg(ToQt(reason))));
}

void FrmMain::DropUnfinishedWork() {
  state_.output = std::string();
  if (!state_.busy) return;
  // A read that failed part-way leaves no tree, as a read error does.
  state_.tree.Clear();
  state_.comments.Clear();
  state_.selector.clear();
  state_.topLevel.reset();
  FillTopLevel();
  SetBusy(state_, false);
}

}  // namespace marlgate
