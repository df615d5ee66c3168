// The windows' fonts: the Arial captions, the selector's Japanese Gothic
// face and the desktop's own font.
#pragma once

#include <QFont>
#include <QStringList>

namespace marlgate {

// "Arial" (fontconfig maps it to a metric-compatible face) in points.
QFont ArialFont(double points, bool bold);
// The font of the top-level selector: Latin letters in "Arial", Japanese
// ones in the Japanese proportional Gothic font, through whatever
// fontconfig offers where that is not installed under its own name.
QFont SelectorFont();
// The face list every text without a font of its own is drawn with: the
// Latin face first, then the Japanese one.
QStringList LatinFirstFamilies();
// The desktop's own size in that face list, with every attribute spelled
// out, so that a frame's font does not pass down to a control that carries it.
QFont DefaultFont();
// Makes DefaultFont the program's font, for the controls, the message boxes,
// the dialogs and the tooltips: in a Japanese desktop its default face
// draws "\" as a yen sign, in paths and in messages.
void UseLatinFirstFonts();

}  // namespace marlgate
