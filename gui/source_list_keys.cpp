#include "gui/source_list_keys.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>

namespace marlgate {

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

SourceListKeys::SourceListKeys(QComboBox& list, Handlers handlers)
    : list_(list), openList_(list.view()), handlers_(std::move(handlers)) {
  list_.installEventFilter(this);
  openList_->installEventFilter(this);
}

// The list's last events must not reach a filter that is half gone.
SourceListKeys::~SourceListKeys() {
  list_.removeEventFilter(this);
  openList_->removeEventFilter(this);
}

bool SourceListKeys::eventFilter(QObject* watched, QEvent* event) {
  const bool fromOpenList = watched == openList_;
  if (watched != &list_ && !fromOpenList) return false;
  if (event->type() == QEvent::KeyPress) return Key(static_cast<QKeyEvent*>(event), fromOpenList);
  if (!fromOpenList && event->type() == QEvent::FocusIn) {
    // The list's own drop-down and the window's activation hand the focus
    // back; only a real move of the focus counts.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
      handlers_.gotFocus();
  }
  return false;
}

// Enter takes the entry under the cursor of the open list as the choice and
// is not passed on, so the list itself does not choose a second time.
bool SourceListKeys::Key(QKeyEvent* key, bool fromOpenList) {
  if (!IsEnterKey(key->key())) {
    handlers_.keyDown(key->key());
    return false;
  }
  if (fromOpenList) {
    const int row = list_.view()->currentIndex().row();
    if (row >= 0) list_.setCurrentIndex(row);
    list_.hidePopup();
  }
  handlers_.keyDown(key->key());
  return true;
}

}  // namespace marlgate
