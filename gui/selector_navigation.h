// Going into a folder of the top-level selector and back up: a double-click
// on a row, or Enter on the current row, opens it. A single click still
// ticks, as before.
#pragma once

#include <QObject>
#include <functional>

class QListWidget;

namespace marlgate {

class SelectorNavigation : public QObject {
 public:
  // Watches the list; the list outlives this.
  SelectorNavigation(QListWidget& list, std::function<void(int row)> open);
  ~SelectorNavigation() override;
  SelectorNavigation(const SelectorNavigation&) = delete;
  SelectorNavigation& operator=(const SelectorNavigation&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QListWidget& list_;
  std::function<void(int row)> open_;
};

}  // namespace marlgate
