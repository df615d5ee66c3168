// The main window's source list: what it shows, when it opens, and which
// choice in it reads a source.
#include <QTimer>

#include "core/selector.h"
#include "gui/frm_main.h"
#include "gui/qt_text.h"
#include "sources/source_reading.h"

namespace marlgate {

void FrmMain::AddSource(const SourceEntry& entry) {
  sources_.push_back(entry);
  ui_.cmbBrowser.addItem(ToQt(entry.text));
  ui_.cmbBrowser.setCurrentIndex(-1);  // nothing chosen until the user chooses
}

void FrmMain::DropDownSourceList() {
  // After the event that asked for it, so a mouse press that gave the focus
  // does not close the list again at once.
  QTimer::singleShot(0, this, [this] {
    if (ui_.cmbBrowser.isEnabled() && ui_.cmbBrowser.isVisible() &&
        !ui_.cmbBrowser.view()->isVisible())
      ui_.cmbBrowser.showPopup();
  });
}

void FrmMain::cmbBrowser_GotFocus() { DropDownSourceList(); }

// Keys only move the choice (SourceListKeys): Enter reads it. A click in
// the open list reads what it clicks, whatever keys went before.
void FrmMain::cmbBrowser_KeyDown(int key) {
  if (IsEnterKey(key)) cmbBrowser_Click();
}

void FrmMain::cmbBrowser_Click() {
  if (reading_ || writing_) return;
  const int index = ui_.cmbBrowser.currentIndex();
  // Enter with no entry chosen has nothing to read.
  if (index < 0) return;
  reading_ = true;
  Guarded([&] {
    const SourceEntry& entry = sources_.at(static_cast<std::size_t>(index));
    std::string file;
    if (AsksForFile(entry.kind)) {
      file = FromQt(Choose(desktop_.chooseHtmlFile, QString()));
      if (file.empty()) return;  // cancelled: nothing read
    }
    sourceLastRead_ = index;
    ReadSourceEntry(state_, entry, file);
  });
  reading_ = false;
  ShowSourceLastRead();
  status_.Flush();
  ui_.fraTopLevel.setEnabled(true);
  ui_.fraOption.setEnabled(true);
  ui_.cmdPickUp.setEnabled(true);
  CloseIfSessionEnded();
}

// The box names the source the tree was read from, never one chosen but
// not read (moved to by the arrow keys, or a cancelled file dialog).
void FrmMain::ShowSourceLastRead() {
  if (reading_ || ui_.cmbBrowser.view()->isVisible()) return;
  if (ui_.cmbBrowser.currentIndex() != sourceLastRead_)
    ui_.cmbBrowser.setCurrentIndex(sourceLastRead_);
}

// The list closes before it tells which entry was clicked: the box is set
// once that choice has been handled.
void FrmMain::ShowSourceLastReadSoon() {
  QTimer::singleShot(0, this, [this] { ShowSourceLastRead(); });
}

}  // namespace marlgate
