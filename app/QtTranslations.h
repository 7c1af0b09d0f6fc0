#pragma once
// Qt's own texts in the program's language: the standard buttons of message boxes ("OK",
// "Cancel"), the file dialogs, the edit menus. They come from Debian's qt6-translations-l10n
// in Qt's translation folder; without it they stay English.
#include <QString>

namespace QtTranslations {

// The translation file's locale of a language index (0 English ... 6 Spanish, the language
// menu's order); empty for English and for an index out of range.
QString LocaleName(int languageIndex);

// Puts Qt's translation of the index in place of the one installed before; English removes it.
// False when the language's translation file cannot be loaded (Qt's texts are English then).
bool Apply(int languageIndex);

} // namespace QtTranslations
