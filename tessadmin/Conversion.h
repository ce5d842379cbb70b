// The conversion of a partner colour database into new product and
// colorant files (PROD.NEW beside PROD.DAT, COLBASE.NEW beside COLBASE.DAT)
// and their swap into place. No widgets: the conversion page drives it.
#pragma once

#include "tessadmin/PartnerDb.h"

#include <functional>
#include <string>

struct ConversionRun {
    PartnerDatabase* db = nullptr;
    // A line for the error list (rows left out, lines of the data files
    // that give no record).
    std::function<void(const std::string&)> addError;
    // Called before each row with the rows done and the rows in all; false
    // stops the run, which then fails.
    std::function<bool(int done, int total)> row;
    // Why a step failed, for the operator (never a password).
    std::string failure;
    bool stopped = false;
};

bool ConvertProducts(ConversionRun& run);
bool ConvertColorants(ConversionRun& run);

std::string ProdNewFile();
std::string ColbaseNewFile();
// Removes the new files where they exist.
void RemoveConvertedFiles();

// Puts both new files in place of the data files, keeping the previous data
// files once as PROD.BAK and COLBASE.BAK. Each data file stays in place
// until its new file replaces it; when the second cannot be replaced the
// first is put back. False with the reason, both data files as they were.
bool SwapConvertedFiles(std::string& error);

// Tests: the rename the swap uses (default std::rename semantics).
void SetSwapRename(std::function<bool(const std::string& from, const std::string& to)> rename);
