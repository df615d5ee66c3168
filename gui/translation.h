// The window's texts in the user's language. The described Japanese texts
// are the source texts; every language but Japanese gets the English
// catalog, compiled from gui/translations/marlgate_en.ts into the program.
#pragma once

#include <QLocale>
#include <QString>
#include <string_view>

namespace marlgate {

// A text of gui_texts.h in the chosen language; `source` is one of those
// constants (a string literal, so it ends with a NUL).
QString Tr(std::string_view source);

// Chooses the language of the texts from the locale: Japanese keeps the
// source texts, any other language reads the English catalog. Texts
// already shown stay as they are.
void UseLanguageOf(const QLocale& locale);

}  // namespace marlgate
