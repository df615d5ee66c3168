// The main window: the source list, the top-level selector, the convert
// options, the four buttons and the status line. It owns the one State and
// answers the core's Ui hooks; everything else is done by the core.
#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <array>
#include <string>

#include "core/state.h"
#include "gui/desktop.h"

namespace marlgate {

class FrmMain : public QWidget {
 public:
  // Created hidden; the start-up fills it and shows it.
  explicit FrmMain(Desktop desktop);
  ~FrmMain() override;
  FrmMain(const FrmMain&) = delete;
  FrmMain& operator=(const FrmMain&) = delete;

  State& state() { return state_; }
  const Desktop& desktop() const { return desktop_; }

  // Start-up: one source-list entry.
  void AddSource(const std::string& entry);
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
  void cmdToggleTopLevel_Click();

  // The session is ending (logout, shutdown): save and close, no question.
  void SessionEnding();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void SetFonts();
  void SetToolTips();
  void SetFocusOrder();
  void Connect();
  void ConnectUi();

  void ShowStatus(std::string_view text);
  void FlushStatus();
  void ShowBusy(bool busy);
  void ShowWriting(bool writing);
  void FillTopLevel();
  void FillConvertTypes();
  void DropDownSourceList();
  void YieldToWindowSystem();
  void SaveFocus();
  void RestoreFocus();
  bool Working() const { return state_.busy || reading_ || writing_; }
  void CloseIfSessionEnded();
  bool SourceListKey(QKeyEvent* key, bool fromOpenList);

  Desktop desktop_;
  State state_;

  bool keyboardFlag_ = false;
  bool activatedOnce_ = false;
  bool reading_ = false, writing_ = false;
  bool sessionEnding_ = false, settingsSaved_ = false;
  bool restoringFocus_ = false;
  QPointer<QWidget> savedFocus_;
  QElapsedTimer sinceYield_;
  QElapsedTimer sinceStatus_;
  bool statusPending_ = false;         // the label lags behind state_.status
  QObject* sourceListView_ = nullptr;  // the dropped-down list of cmbBrowser

  // Parents are declared before their children, so children go first.
  QLabel imgIcon_{this};
  QLabel lblTitle_{this};
  QLabel lblCopyright_{this};
  QLabel lblPickFrom_{this};
  QComboBox cmbBrowser_{this};
  QGroupBox fraTopLevel_{this};
  QPushButton cmdToggleTopLevel_{&fraTopLevel_};
  QListWidget lstTopLevel_{&fraTopLevel_};
  QGroupBox fraOption_{this};
  QLabel lblConvertType_{&fraOption_};
  QComboBox cmbConvertType_{&fraOption_};
  std::array<QRadioButton, 3> optConvertTo_{QRadioButton(&fraOption_), QRadioButton(&fraOption_),
                                            QRadioButton(&fraOption_)};
  QLineEdit txtFileLocation_{&fraOption_};
  QLineEdit txtDirLocation_{&fraOption_};
  std::array<QPushButton, 2> cmdBrowse_{QPushButton(&fraOption_), QPushButton(&fraOption_)};
  QPushButton cmdPickUp_{this};
  QPushButton cmdHelp_{this};
  QPushButton cmdAbout_{this};
  QPushButton cmdExit_{this};
  QFrame picStatus_{this};
  QWidget statusClient_{&picStatus_};  // clips the status text inside the strip's border
  QLabel lblStatus_{&statusClient_};
};

}  // namespace marlgate
