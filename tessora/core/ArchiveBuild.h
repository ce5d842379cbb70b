// Building colour archives from the supplier's colour tables and formula
// files (the way back to text is ArchiveExport.h).
#pragma once

#include "tessora/core/ColorRec.h"
#include "tessora/core/ProductRec.h"

#include "chroma/ovChroma.h"

#include <cstdio>
#include <string>

// Flags of the builders.
constexpr int BUILD_ARCHIVE = 1;    // build; without it only answer whether out of date
constexpr int BUILD_APPEND = 2;     // add to the existing archive
constexpr int BUILD_IF_OLDER = 4;   // nothing when the archive is not older than the source

// A colour table (headed CIELAB1976, RGB255, SPECTRE16, SPECTRE31, or a
// semicolon list) into an archive. 1 when built (or, without flag 1, out of
// date), 0 when up to date or failed (the old archive then stays).
int BuildColorArchive(int flags, const std::string& archive, const std::string& table, std::FILE* log,
                      const MonitorProfile* monitor);
// A formula file (FORMAT=FIX, FORMAT=TAB, .FRM, keyword lines, .DBF) into
// a product archive; colours are taken from the archives the wildcard
// matches. `dyes` is a list ended by a null entry, or null.
int ImportFormulaFile(int flags, const std::string& archive, const std::string& source, std::FILE* log,
                      const char* colorArchives, const CProductRec* product, const char* const* dyes);

// The separator of code and name in the first field of a semicolon list
// (the DarvestDescrSep setting of the settings file); empty when none.
std::string ColorListSeparator(const std::string& iniFile);
