// The rows of the price list page and what it does to Prices.mdb: one row
// per colorant and one per can size of every base in BASES.DAT, in the
// page's order; the names of the twelve lists; a list derived from
// another by a percentage. No widgets: the page shows what this builds.
#pragma once

#include <string>
#include <vector>

class CTessoraApp;

struct CPriceRow {
    int kind = 0; // 0 colorant, 1 base
    int group = 0;
    std::string productCode; // base rows only
    std::string description;
    std::string base;      // colorant code or base name
    std::string shownCode; // as base
    long size = 0;         // thousandths of the unit; 0 for colorants
    std::string unitText;
    double price = 0;
};

namespace pricelist {

// <0, 0 or >0: rows of the preselected group first, then by group; in a
// group colorants before bases; colorants by code, bases by description,
// base name and size.
int ComparePriceRows(const CPriceRow& a, const CPriceRow& b, int preselectedGroup);

// Every colorant, then every can size of every base of BASES.DAT whose
// product is known, priced in the current list at the exact size; sorted.
// A missing BASES.DAT gives the colorants only.
std::vector<CPriceRow> BuildPriceRows(CTessoraApp& app, int preselectedGroup);

// The row's size as shown ("0.75 L"); empty for a colorant.
std::string SizeText(const CPriceRow& row);
// "12.50 EUR" with the decimals of [Options] Cents.
std::string PriceText(CTessoraApp& app, double price);

// The names of the twelve lists as stored (Desc1 to Desc12); empty when
// unreadable (logged with the place given).
std::vector<std::string> ReadListNames(CTessoraApp& app, const char* place);
// A name as the selector shows it: an empty one becomes "(<text 212> n)".
std::string ShownListName(CTessoraApp& app, const std::string& name, int list);
// Stores the name of one list (0 to 11) in the first row of Main.
bool WriteListName(CTessoraApp& app, int list, const std::string& name);
// Price<dest> = Price<source> x (1 + percent / 100) for the rows of one
// group; nothing for group -1. Lists 0 to 11.
bool CopyPrices(CTessoraApp& app, int dest, int source, double percent, int group);

} // namespace pricelist
