// What the window tests share: a desktop that answers the windows' dialogs
// without a human and records what they asked, and a Wine prefix made on
// the fly.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>

#include "gui/desktop.h"

namespace marlgate::test {

struct FakeDesktop {
  QStringList errors;     // "title|text"
  QStringList notices;    // information boxes, "title|text"
  QStringList questions;  // "title|text"
  bool answerYes = true;
  QString fileAnswer, folderAnswer;  // empty: the user cancels
  int fileDialogs = 0, folderDialogs = 0;
  QStringList startFolders;  // where each dialog opened
  QStringList opened;
  int informationSounds = 0, beeps = 0;

  // The desktop's functions report into this object, which must outlive it.
  Desktop Make();
};

// A Wine prefix whose registry offers the given sources: a Netscape 3.x
// with a bookmark file and/or an Internet Explorer with a Favorites folder
// (an empty path leaves that browser out).
void WritePrefix(const std::string& prefix, const std::string& bookmarkFile,
                 const std::string& favoritesFolder);

// The child of that name, failing the test when it is missing.
template <typename T>
T* Find(const QWidget& window, const char* name) {
  T* child = window.findChild<T*>(QString::fromLatin1(name));
  if (!child) qFatal("no control %s", name);
  return child;
}

}  // namespace marlgate::test
