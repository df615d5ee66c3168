/*
 * Builds and runs the frameless, modal About dialog. The constructor creates the controls at fixed
 * places given in twips, then Form_Load fills in the version. The link buttons hand an address to
 * the desktop's open hook, while the close button and Esc both end in accept(). Each time it is
 * shown, the dialog centres itself over its owner.
 */
#include "gui/frm_about.h"

#include "core/version.h"

#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QPixmap>
#include <QShowEvent>

#include "core/constants.h"
#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/qt_text.h"
#include "gui/resources.h"
#include "gui/twips.h"

namespace marlgate {

namespace {

// Places are in twips, 1440 to the inch: at 96 dpi one pixel is 15 twips, so the window is 164 by
// 266 pixels.
constexpr int kClientWidth = 2460, kClientHeight = 3990;
constexpr TwipRect kLogoPlace{0, 0, 2460, 3660};
constexpr TwipRect kVersionPlace{30, 30, 1290, 255};
// Indexed like kUrlPictures and cmdURL_: 0 is the home page, 1 the mail address.
constexpr TwipRect kUrlPlaces[] = {{1740, 30, 615, 555}, {1740, 630, 615, 555}};
constexpr TwipRect kOkPlace{0, 3660, 2460, 345};
constexpr const char* kUrlPictures[] = {":/marlgate/home.png", ":/marlgate/mail.png"};
constexpr const char* kLogoPicture = ":/marlgate/logo.png";
constexpr int kButtonPicturePixels = 32;

}  // namespace

QString VersionText(int major, int minor) {
  return ToQt(gui::kVersionLabelPrefix) + ToQt(VersionNumber(major, minor));
}

// The dialog keeps a reference to desktop, which must therefore outlive it.
FrmAbout::FrmAbout(QWidget* owner, const Desktop& desktop)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), desktop_(desktop) {
  // Comes before BuildControls, which loads its pictures from ":/marlgate/" resource paths.
  EnsureResources();
  setObjectName(QStringLiteral("frmAbout"));
  setModal(true);
  BuildControls();
  Form_Load();
}

void FrmAbout::BuildControls() {
  const double dpi = LogicalDpi(parentWidget());
  setFixedSize(TwipsToPixels(kClientWidth, dpi), TwipsToPixels(kClientHeight, dpi));

  // A sunken picture box around the logo; its children are placed relative
  // to the inside of the frame.
  picLogo_.setObjectName(QStringLiteral("picLogo"));
  picLogo_.setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  picLogo_.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  picLogo_.setPixmap(QPixmap(QString::fromLatin1(kLogoPicture)));
  picLogo_.setGeometry(TwipsToPixels(kLogoPlace, dpi));
  // Read after the frame style is set, since the border's width decides this offset. Child
  // positions count from the label's outer corner, so the offset is added to each.
  const QPoint inside = picLogo_.contentsRect().topLeft();

  lblVersion_.setObjectName(QStringLiteral("lblVersion"));
  QFont versionFont = ArialFont(11.25, true);
  versionFont.setItalic(true);
  versionFont.setUnderline(true);
  lblVersion_.setFont(versionFont);
  // Just the corner of the place is used; Form_Load sizes the label once it has its text.
  lblVersion_.move(TwipsToPixels(kVersionPlace, dpi).topLeft() + inside);

  const std::string_view addresses[] = {gui::kHomePageAddress, gui::kContactMailAddress};
  for (int i = 0; i < 2; ++i) {
    QPushButton& button = cmdURL_[static_cast<std::size_t>(i)];
    button.setObjectName(QStringLiteral("cmdURL%1").arg(i));
    button.setIcon(QIcon(QString::fromLatin1(kUrlPictures[i])));
    button.setIconSize(QSize(kButtonPicturePixels, kButtonPicturePixels));
    button.setToolTip(ToQt(addresses[i]));
    // Enter always means the close button, wherever the focus is.
    button.setAutoDefault(false);
    button.setGeometry(TwipsToPixels(kUrlPlaces[i], dpi).translated(inside));
    connect(&button, &QPushButton::clicked, this, [this, i] { cmdURL_Click(i); });
  }

  cmdOK_.setObjectName(QStringLiteral("cmdOK"));
  cmdOK_.setText(ToQt(gui::kThanksCaption));
  cmdOK_.setFont(ArialFont(9, true));
  cmdOK_.setGeometry(TwipsToPixels(kOkPlace, dpi));
  cmdOK_.setDefault(true);
  cmdOK_.setFocus();
  connect(&cmdOK_, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
}

void FrmAbout::Form_Load() {
  lblVersion_.setText(VersionText(kVersionMajor, kVersionMinor));
  lblVersion_.adjustSize();
}

void FrmAbout::cmdURL_Click(int index) {
  // Without an open hook a click does nothing.
  if (desktop_.open)
    desktop_.open(ToQt(index == 0 ? gui::kHomePageAddress : gui::kContactMailAddress));
}

void FrmAbout::cmdOK_Click() { accept(); }

// Esc presses the close button, which is also the cancel button.
void FrmAbout::reject() { cmdOK_Click(); }

void FrmAbout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOverOwner();
}

void FrmAbout::CentreOverOwner() {
  const QWidget* owner = parentWidget();
  // With no owner the dialog stays where it was put.
  if (!owner) return;
  QRect place = frameGeometry();
  place.moveCenter(owner->frameGeometry().center());
  move(place.topLeft());
}

}  // namespace marlgate
