#include "gui/source_list_keys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <algorithm>

namespace marlgate {

namespace {

bool IsTabKey(const QKeyEvent& key) {
  return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
         !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// Only a real move of the focus counts: the list's own drop-down and the
// window's activation hand it back and forth.
bool RealMove(QEvent* event) {
  const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
  return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

}  // namespace

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

SourceListKeys::SourceListKeys(QComboBox& list, Handlers handlers)
    : list_(list),
      openList_(list.view()),
      container_(list.view()->window()),
      handlers_(std::move(handlers)) {
  list_.installEventFilter(this);
  openList_->installEventFilter(this);
  container_->installEventFilter(this);
}

// The list's last events must not reach a filter that is half gone.
SourceListKeys::~SourceListKeys() {
  list_.removeEventFilter(this);
  openList_->removeEventFilter(this);
  container_->removeEventFilter(this);
}

bool SourceListKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched == container_) {
    if (event->type() == QEvent::Hide) handlers_.closed();
    return false;
  }
  const bool fromOpenList = watched == openList_;
  if (watched != &list_ && !fromOpenList) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
      return Key(static_cast<QKeyEvent*>(event), fromOpenList);
    case QEvent::Wheel:
      // The wheel over the closed list would choose, and so read, entry
      // after entry; it chooses nothing.
      return !fromOpenList;
    case QEvent::FocusIn:
      if (!fromOpenList && RealMove(event)) handlers_.gotFocus();
      return false;
    case QEvent::FocusOut:
      if (!fromOpenList && RealMove(event)) handlers_.lostFocus();
      return false;
    default:
      return false;
  }
}

// Enter takes the entry under the cursor of the open list as the choice, once,
// and is not passed on. Tab
// and Shift+Tab leave the open list as they leave any other control.
bool SourceListKeys::Key(QKeyEvent* key, bool fromOpenList) {
  if (fromOpenList && IsTabKey(*key)) {
    list_.hidePopup();
    QKeyEvent moveOn(QEvent::KeyPress, key->key(), key->modifiers());
    QApplication::sendEvent(&list_, &moveOn);
    return true;
  }
  if (!IsEnterKey(key->key())) {
    handlers_.keyDown(key->key());
    return fromOpenList ? false : ClosedListKey(*key);
  }
  if (fromOpenList) {
    // Qt's list chooses on the key's shortcut check, before the key itself
    // arrives: then it is closed and has read its choice.
    if (!list_.view()->isVisible()) return true;
    const int row = list_.view()->currentIndex().row();
    if (row >= 0) list_.setCurrentIndex(row);
    list_.hidePopup();
  }
  handlers_.keyDown(key->key());
  return true;
}

// The closed list would answer an arrow or a letter by choosing another
// entry, and so read it: here the arrows move the choice without choosing,
// and letters do nothing. Space, F4 and Alt with an arrow open the list.
bool SourceListKeys::ClosedListKey(const QKeyEvent& key) {
  if (key.modifiers() & Qt::AltModifier) return false;
  const int last = list_.count() - 1;
  const int current = list_.currentIndex();
  int next = current;
  switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
      next = std::max(0, current - 1);
      break;
    case Qt::Key_Down:
    case Qt::Key_Right:
      next = std::min(last, current + 1);
      break;
    case Qt::Key_Home:
    case Qt::Key_PageUp:
      next = 0;
      break;
    case Qt::Key_End:
    case Qt::Key_PageDown:
      next = last;
      break;
    case Qt::Key_Space:
    case Qt::Key_F4:
    case Qt::Key_Escape:
      return false;
    default:
      return !key.text().isEmpty() && key.text().front().isPrint();
  }
  if (last >= 0 && next != current) list_.setCurrentIndex(next);
  return true;
}

}  // namespace marlgate
