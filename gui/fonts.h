// The windows' fonts: the Arial captions, the selector's Japanese Gothic
// face and the desktop's own font.
#pragma once

#include <QFont>

namespace marlgate {

// "Arial" (fontconfig maps it to a metric-compatible face) in points.
QFont ArialFont(double points, bool bold);
// The font of the top-level selector: Latin letters in "Arial", Japanese
// ones in the Japanese proportional Gothic font, through whatever
// fontconfig offers where that is not installed under its own name.
QFont SelectorFont();
// The desktop's own font, with every attribute spelled out, so that a
// frame's font does not pass down to a control that carries it.
QFont DefaultFont();

}  // namespace marlgate
