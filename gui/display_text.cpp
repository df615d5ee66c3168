/*
 * Decodes the character references first and then converts the result to a QString.
 */
#include "gui/display_text.h"

#include "gui/qt_text.h"
#include "io/text.h"

namespace marlgate {

QString DecodedForDisplay(std::string_view text) { return ToQt(DecodeCharacterReferences(text)); }

}  // namespace marlgate
