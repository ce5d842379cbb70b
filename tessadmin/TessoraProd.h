// One line of the product file PROD.DAT: its 28 columns as text, read from
// and written to a tab-separated line, and filled from a product row of a
// partner colour database with its packings.
#pragma once

#include <string>
#include <vector>

class PartnerRow;
struct PartnerValue;

class TessoraProd {
public:
    static constexpr int kFields = 28;

    TessoraProd() = default;

    std::string Cod1, CodVC2, Name3, Flags4;
    std::string Conf5, Conf6, Conf7, Conf8, Conf9;
    std::string Unused10, Unused11, Unused12, Unused13, Unused14;
    std::string Formul15, Formul16, Formul17, Formul18, Formul19;
    std::string Group20, UMdesc21, Unit22, Fraction23, File24, ColOrder25, ColPerc26, Desc27, Trademark28;

    // Field k (1 to 28) by number.
    std::string& Field(int k);
    const std::string& Field(int k) const;
    std::string* Conf(int i) { return &Field(5 + i); }    // i = 0..4
    std::string* Formul(int i) { return &Field(15 + i); } // i = 0..4

    void SetEmpty();
    void Copy(const TessoraProd& prod) { *this = prod; }
    std::string GetFilename() const { return File24; }
    bool IsEmpty() const;
    bool IsEqualCod(const std::string& code) const;
    // The code without its trademark prefix (what IsEqualCod compares).
    std::string OwnCode() const;
    static bool IsValidCode(const std::string& code, bool strict);
    // A line without its line end; a line without a tab changes nothing.
    void ReadFromLine(const std::string& line);
    // The line without its line end: 27 tabs. A tab, CR or LF inside a field
    // would shift the columns, so it is written as a blank.
    std::string WriteToLine() const;
    // From a partner product row and that product's packing values.
    void UpdateFromDB(const PartnerRow& prod, const std::vector<PartnerValue>& conf);

    // For the file loader's complaint text.
    std::string Code() const { return Cod1; }
    std::string Description() const { return Name3; }
};

// A field typed by the user may not hold a tab, CR or LF.
bool HasLineBreakOrTab(const std::string& text);
