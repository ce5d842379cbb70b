// Writing archives back as text: formula lines, product tables, custom
// formula files and colour lists. The folders and settings they need are
// passed in; nothing here reaches for the application.
#pragma once

#include "tessora/core/ColorRec.h"
#include "tessora/core/ProductRec.h"

#include <string>

// The record as a FORMAT=TAB line, replacing the line of the same code or
// appended; `flags` is the record's flags column as the application formats
// it. 0 only when the working copy cannot be made.
int WriteFormulaTabLine(const std::string& path, const COLORREC& rec, const std::string& flags);
// Every record as a row of a tab-separated table with a header row.
int ExportProductTable(const std::string& archive, const std::string& text);
// Every record as a line of the product's custom formula file (FORMAT=TAB)
// in `customDir`, the custom-formula folder of the product's group.
int ExportCustomFormulas(const std::string& archive, const CProductRec* product, const std::string& customDir);
// binDir + subfolder + name + ".BIN" as a semicolon list ".TXT" beside it;
// `descrSep` (ColorListSeparator) joins code and name where set.
int ExportColorArchive(const std::string& binDir, const std::string& subfolder, const std::string& name,
                       const std::string& descrSep);
