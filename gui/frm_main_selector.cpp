// The main window's top-level selector: its rows, ticks and tooltips, and
// going into a folder and back up.
#include <QStyle>

#include "core/selector.h"
#include "core/top_level.h"
#include "gui/display_text.h"
#include "gui/frm_main.h"
#include "gui/gui_texts.h"
#include "gui/qt_text.h"

namespace marlgate {

int FrmMain::RowsBeforeEntries() const { return state_.topLevel ? 1 : 0; }

void FrmMain::FillTopLevel() {
  const QSignalBlocker quiet(&ui_.lstTopLevel);
  ui_.lstTopLevel.clear();
  QString caption = ToQt(gui::kTopLevelFrameCaption);
  if (state_.topLevel) {
    caption += ToQt(gui::kTopLevelFramePathSeparator);
    caption += ToQt(JoinFolderPath(TopLevelNames(state_)));
    // A row to go back up by, with no tick: it is no entry of the selector.
    ui_.lstTopLevel.addItem(ToQt(gui::kTopLevelUpRow));
    ui_.lstTopLevel.item(0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  }
  ui_.fraTopLevel.setTitle(caption);
  for (const SelectorEntry& entry : state_.selector) {
    ui_.lstTopLevel.addItem(DecodedForDisplay(entry.text));
    QListWidgetItem* item = ui_.lstTopLevel.item(ui_.lstTopLevel.count() - 1);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(entry.ticked ? Qt::Checked : Qt::Unchecked);
    // A name cut off at the list's right edge is shown whole in its
    // tooltip; the others keep the list's own.
    if (ui_.lstTopLevel.fontMetrics().horizontalAdvance(item->text()) > SelectorTextRoom())
      item->setToolTip(item->text());
  }
  // The focus mark needs a current row; being current selects nothing.
  if (ui_.lstTopLevel.count() > 0)
    ui_.lstTopLevel.selectionModel()->setCurrentIndex(ui_.lstTopLevel.model()->index(0, 0),
                                                      QItemSelectionModel::NoUpdate);
  ui_.lstTopLevel.scrollToTop();
}

// The width an entry's text has beside its tick box, with the vertical
// scroll bar shown.
int FrmMain::SelectorTextRoom() const {
  const QListWidget& list = ui_.lstTopLevel;
  const QStyle* style = list.style();
  return list.width() - 2 * list.frameWidth() - style->pixelMetric(QStyle::PM_ScrollBarExtent) -
         style->pixelMetric(QStyle::PM_IndicatorWidth) -
         4 * style->pixelMetric(QStyle::PM_FocusFrameHMargin);
}

void FrmMain::lstTopLevel_ItemCheck(int index, bool ticked) {
  if (index < 0) return;
  Guarded(
      [&] { marlgate::lstTopLevel_ItemCheck(state_, static_cast<std::size_t>(index), ticked); });
}

void FrmMain::lstTopLevel_DblClick(int row) {
  if (row < 0 || Working()) return;
  const int entry = row - RowsBeforeEntries();
  Guarded([&] {
    if (entry < 0)
      LeaveTopLevel(state_);
    else
      EnterSelectorEntry(state_, static_cast<std::size_t>(entry));
  });
  ui_.lstTopLevel.setFocus();
}

void FrmMain::cmdToggleTopLevel_Click() {
  Guarded([this] { marlgate::cmdToggleTopLevel_Click(state_); });
  ui_.lstTopLevel.setFocus();
}

}  // namespace marlgate
