// The About window: logo, version, the two link buttons and the close button.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <array>

#include "gui/desktop.h"

namespace marlgate {

// "Version " and the version number.
QString VersionText(int major, int minor);

// Created anew each time it is opened; modal, no title bar.
class FrmAbout : public QDialog {
 public:
  FrmAbout(QWidget* owner, const Desktop& desktop);

  void Form_Load();
  void cmdURL_Click(int index);
  void cmdOK_Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  void BuildControls();
  void CentreOverOwner();

  const Desktop& desktop_;
  // Children are declared after their parents, so they go first.
  QLabel picLogo_{this};
  QLabel lblVersion_{&picLogo_};
  std::array<QPushButton, 2> cmdURL_{QPushButton(&picLogo_), QPushButton(&picLogo_)};
  QPushButton cmdOK_{this};
};

}  // namespace marlgate
