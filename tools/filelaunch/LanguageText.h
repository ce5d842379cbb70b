// Names of Windows language identifiers (LCIDs), as the document folders'
// settings give them, through a table of the locales we know.
#pragma once

#include <QString>

#include <cstdint>

// The native name of the language, first letter capital; " (English
// name)" follows when the locale's ANSI code page is not 1252. Empty for 0
// and for identifiers we do not know.
QString GetLanguageText(std::uint16_t lcid);

// The locale's ANSI code page; 0 when unknown.
int GetLocaleCodePage(std::uint16_t lcid);
