// One line of the colorant file COLBASE.DAT: nine text fields, read from and
// written to a tab-separated line, and filled from a colorant row of a
// partner colour database (its screen colour turned into CIELAB).
#pragma once

#include <string>

class PartnerRow;

class TessoraColbase {
public:
    static constexpr int kFields = 9;

    std::string Cod1, Name2, L3, a4, b5, Flags6, WSpec7, Group8, CodList9;

    std::string& Field(int k);
    const std::string& Field(int k) const;

    void Copy(const TessoraColbase& colbase) { *this = colbase; }
    bool IsEmpty() const { return Cod1.empty() || Name2.empty() || Group8.empty(); }
    bool IsEqualCod(const std::string& code) const;
    void ReadFromLine(const std::string& line);
    void SetGroup(int iGroup) { Group8 = std::to_string(iGroup); }
    void SetEmpty() { *this = TessoraColbase(); }
    void SetLab(const PartnerRow& row);
    void UpdateFromDB(const PartnerRow& row);
    // A tab, CR or LF inside a field is written as a blank.
    std::string WriteToLine() const;

    std::string Code() const { return Cod1; }
    std::string Description() const { return Name2; }
};
