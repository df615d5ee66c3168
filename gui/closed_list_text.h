// A closed drop-down list shows its chosen entry whole: an entry wider
// than the box's room is drawn condensed, by as little as it takes, while
// the opened list keeps the list's own font.
#pragma once

#include <QFont>

class QComboBox;

namespace marlgate {

// From now on `box` shows each entry chosen in `font`, condensed where the
// entry would not fit; its opened list shows every entry in `font`.
void KeepChosenEntryWhole(QComboBox& box, const QFont& font);
// For a choice made while the box's signals were blocked.
void ShowChosenEntryWhole(QComboBox& box);

}  // namespace marlgate
