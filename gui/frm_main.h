// The main window: the source list, the top-level selector, the convert
// options, the four buttons and the status line. It owns the one State and
// answers the core's Ui hooks; everything else is done by the core.
#pragma once

#include <QPointer>
#include <QShortcut>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/state.h"
#include "discovery/source_detection.h"
#include "gui/desktop.h"
#include "gui/frm_about.h"
#include "gui/frm_main_layout.h"
#include "gui/selector_navigation.h"
#include "gui/source_list_keys.h"
#include "gui/status_line.h"

namespace marlgate {

class FrmMain : public QWidget {
 public:
  // Created hidden; the start-up fills it and shows it.
  explicit FrmMain(Desktop desktop);
  FrmMain(const FrmMain&) = delete;
  FrmMain& operator=(const FrmMain&) = delete;

  State& state() { return state_; }
  const Desktop& desktop() const { return desktop_; }

  // Start-up: one source-list entry, with the reader it runs.
  void AddSource(const SourceEntry& entry);
  // Start-up: runs LoadSettings with the screen's and the window's sizes,
  // then shows what it set (position, folder box, convert types).
  void LoadWindowSettings();
  // The window's place on the screen, in twips, into State (before saving).
  void KeepWindowPlace();

  // Handlers, named after the control and event they answer.
  void Form_Activate();
  // True when the close may go on.
  bool Form_QueryUnload();
  void cmbBrowser_Click();
  void cmbBrowser_GotFocus();
  void cmbBrowser_KeyDown(int key);
  void optConvertTo_Click(int index);
  void cmdBrowse_Click(int index);
  void txtFileLocation_Change();
  void cmdPickUp_Click();
  void cmdHelp_Click();
  void cmdAbout_Click();
  void cmdExit_Click();
  void lstTopLevel_ItemCheck(int index, bool ticked);
  // A double-click or Enter on a row of the selector: into the entry's
  // folder, or back up from the ".." row.
  void lstTopLevel_DblClick(int row);
  void cmdToggleTopLevel_Click();

  // The session is ending (logout, shutdown): save and close, no question.
  void SessionEnding();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Connect();
  void ConnectUi();

  void ShowBusy(bool busy);
  void ShowWriting(bool writing);
  void FillTopLevel();
  int SelectorTextRoom() const;
  // Rows of lstTopLevel before the selector's entries: the ".." row, when
  // a folder is the top level.
  int RowsBeforeEntries() const;
  void FillConvertTypes();
  void DropDownSourceList();
  void KeepOnScreen();
  void ShowSourceLastRead();
  void ShowSourceLastReadSoon();
  void YieldToWindowSystem();
  // Whether a yield now lets the window system run.
  bool YieldDue() const;
  void SaveFocus();
  void RestoreFocus();
  bool Working() const { return state_.busy || reading_ || writing_; }
  void CloseIfSessionEnded();
  // Runs a file or folder dialog where the user was, and remembers its answer.
  QString Choose(const std::function<QString(QWidget*, const QString&)>& dialog,
                 const QString& boxText);
  // Runs one entry into the core. What the core throws ends only that piece
  // of work: it is reported in an error box, the half-read tree and the
  // half-built output are dropped, and the window goes on.
  void Guarded(const std::function<void()>& work);
  void DropUnfinishedWork();

  Desktop desktop_;
  State state_;
  FrmMainLayout ui_;
  StatusLine status_{ui_.lblStatus, state_.status};
  SourceListKeys sourceListKeys_;
  SelectorNavigation selectorNavigation_;

  int sourceLastRead_ = -1;  // the source-list entry the tree was read from
  bool activatedOnce_ = false;
  bool reading_ = false, writing_ = false;
  std::vector<SourceEntry> sources_;  // parallel to cmbBrowser's entries
  bool sessionEnding_ = false, settingsSaved_ = false;
  bool restoringFocus_ = false;
  QPointer<QWidget> savedFocus_;
  RepaintTimer sinceYield_;
  QString lastChosen_;  // the file or folder a dialog gave last
  int guardDepth_ = 0;  // Guarded handlers running, inner ones in a yield
  std::unique_ptr<FrmAbout> about_;
  std::vector<std::unique_ptr<QShortcut>> pickUpKeys_;
};

}  // namespace marlgate
