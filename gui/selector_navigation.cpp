/*
 * Routes a double-click and a plain Enter on the list to the one open_ callback, which gets the
 * row number. The mouse comes through a signal, the key through an event filter that sees it
 * before the list does.
 */
#include "gui/selector_navigation.h"

#include <QKeyEvent>
#include <QListWidget>

#include "gui/source_list_keys.h"

namespace marlgate {

SelectorNavigation::SelectorNavigation(QListWidget& list, std::function<void(int row)> open)
    : list_(list), open_(std::move(open)) {
  list_.installEventFilter(this);
  // Not itemActivated: some desktops activate on a single click, which
  // must keep ticking.
  connect(&list_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { open_(list_.row(item)); });
}

SelectorNavigation::~SelectorNavigation() { list_.removeEventFilter(this); }

bool SelectorNavigation::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &list_ || event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Enter with a modifier held, or with no current row (-1), goes on to the list.
  if (!IsEnterKey(key->key()) || key->modifiers() != Qt::NoModifier || list_.currentRow() < 0)
    return false;
  open_(list_.currentRow());
  // True ends the event here, so the list doesn't handle the same Enter again.
  return true;
}

}  // namespace marlgate
