// The tank table SERBATOI of ColorTecmecDriver's machine database
// Macchina.mdb, read-only: a real Jet file (by its header) through libmdb,
// otherwise our own database format (platform/dao.h), which the stand-in
// writes.
#pragma once

#include <string>
#include <vector>

namespace tecmec {

struct TankRow {
    std::string col;         // colorant code
    double cap = 0, all = 0; // capacity and alarm level (litres)
    double qnt = 0;          // current quantity (litres)
    int cod = 0;             // canister number
};

// True when the file starts as a Jet database does.
bool IsJetFile(const std::string& path);

// Every row, or false with the reason (nothing half read is given back).
// `errorLog` gets a line for a database error on the own-format path.
bool ReadTanks(const std::string& path, const std::string& errorLog, std::vector<TankRow>& rows, std::string& error);

} // namespace tecmec
