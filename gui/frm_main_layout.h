// The main window's controls: where each one sits, its caption, font and
// tooltip, and the focus order. Built once by setupUi, owned here; the
// window's behaviour lives in FrmMain.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <array>

#include "gui/frame_caption_style.h"

namespace marlgate {

// A drop-down list opens below its box, as the platform's own lists do,
// not over it as some styles have it.
class DropDownBelowStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override;
};

struct FrmMainLayout {
  // Places every control on `frmMain` and gives it its texts and font;
  // `frmMain` outlives this.
  void setupUi(QWidget& frmMain);

  DropDownBelowStyle dropDownBelow;      // outlives the lists that use it
  CaptionOnBorderStyle captionOnBorder;  // outlives the frames that use it
  // Declared parents before children, so children go first.
  QLabel imgIcon;
  QLabel lblTitle;
  QLabel lblCopyright;
  QLabel lblPickFrom;
  QComboBox cmbBrowser;
  QGroupBox fraTopLevel;
  QPushButton cmdToggleTopLevel;
  QListWidget lstTopLevel;
  QGroupBox fraOption;
  QLabel lblConvertType;
  QComboBox cmbConvertType;
  std::array<QRadioButton, 3> optConvertTo;
  QLineEdit txtFileLocation;
  QLineEdit txtDirLocation;
  std::array<QPushButton, 2> cmdBrowse;
  QPushButton cmdPickUp;
  QPushButton cmdHelp;
  QPushButton cmdAbout;
  QPushButton cmdExit;
  QFrame picStatus;
  QWidget statusClient;  // clips the status text inside the strip's border
  QLabel lblStatus;

 private:
  void Place(QWidget& frmMain);
  void SetTexts();
  void SetFonts();
  void SetFocusOrder(QWidget& frmMain);
};

}  // namespace marlgate
