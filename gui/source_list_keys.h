// The source list's keyboard, mouse-wheel and focus events, closed or
// dropped down, turned into the window's handlers for them.
#pragma once

#include <QObject>
#include <functional>

class QComboBox;
class QKeyEvent;

namespace marlgate {

bool IsEnterKey(int key);

class SourceListKeys : public QObject {
 public:
  struct Handlers {
    std::function<void(int key)> keyDown;  // every key that goes down, Enter included
    std::function<void()> gotFocus;        // a real move of the focus to the list
    std::function<void()> lostFocus;       // a real move of the focus away from it
    std::function<void()> closed;          // the dropped-down list closed, by any means
  };

  // Watches the list and its drop-down view; the list outlives this.
  SourceListKeys(QComboBox& list, Handlers handlers);
  ~SourceListKeys() override;
  SourceListKeys(const SourceListKeys&) = delete;
  SourceListKeys& operator=(const SourceListKeys&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Key(QKeyEvent* key, bool fromOpenList);
  bool ClosedListKey(const QKeyEvent& key);

  QComboBox& list_;
  QObject* openList_;   // the dropped-down view
  QObject* container_;  // the window the view drops down in
  Handlers handlers_;
};

}  // namespace marlgate
