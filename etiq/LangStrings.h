// The library's user-interface strings in English, French and Italian.
#pragma once

#include <QString>

namespace etiq {

constexpr int LANG_ENGLISH = 0x409, LANG_FRENCH = 0x40C, LANG_ITALIAN = 0x410;

// Number of the last string (1 to this exist).
constexpr int LAST_STRING = 24;

// The language used for a caller's language identifier: its primary
// language (low ten bits) with the default sublanguage, English for any
// language the library does not speak.
int ChooseLanguage(int languageId);

// The language the strings come in; Italian until the caller sets one.
int CurrentLanguage();
void SetCurrentLanguage(int language);

// String n in the current language; Italian when the language has no text
// for it, empty for an unknown number.
QString GetLangString(int n);
QString GetLangString(int n, int language);

} // namespace etiq
