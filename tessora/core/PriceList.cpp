/*
 * Builds the sorted rows of the price page from the colorants, the products and the bases file,
 * and reads, names and derives the lists in the price database. Lists count from 0 to 11 in the
 * calls but from 1 to 12 in the column names, hence the + 1 wherever a name is built. The database
 * functions test for an open database first and turn a DAO exception into a log entry and a plain
 * result.
 */
#include "tessora/core/PriceList.h"

#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/DaoRecordsetEx.h"
#include "tessora/core/PriceEngine.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"

#include "platform/atomicfile.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstdio>

using dao::CDaoException;
using dao::COleVariant;

namespace pricelist {

namespace {

// Case is ignored first and decides only between texts that are otherwise equal: "abc" and "ABC"
// sort side by side, yet 0 is returned for identical texts only.
int CompareText(const std::string& a, const std::string& b)
{
    int c = plat::FoldCase(a).compare(plat::FoldCase(b));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

bool PriceDbOpen(CTessoraApp& app)
{
    return app.m_pPriceDb && app.m_pPriceDb->IsOpen();
}

} // namespace

int ComparePriceRows(const CPriceRow& a, const CPriceRow& b, int preselectedGroup)
{
    // With group 3 preselected, rows of groups 1, 3 and 5 come out as 3, 1, 5. Both rows in the
    // preselected group skip this block and are ordered by the keys below.
    if (a.group != b.group) {
        if (a.group == preselectedGroup)
            return -1;
        if (b.group == preselectedGroup)
            return 1;
        return a.group < b.group ? -1 : 1;
    }
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    // Colorants have no further key: two with the same code compare as 0.
    if (a.kind == 0)
        return CompareText(a.shownCode, b.shownCode);
    if (int c = CompareText(a.description, b.description))
        return c;
    if (int c = CompareText(a.base, b.base))
        return c;
    return a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
}

std::vector<CPriceRow> BuildPriceRows(CTessoraApp& app, int preselectedGroup)
{
    std::vector<CPriceRow> rows;
    for (int i = 0; i < app.GetColorantCount(); ++i) {
        const CColorantRec* c = app.GetColorant(i);
        CPriceRow r;
        r.kind = 0;
        r.group = c->m_nGroup;
        r.description = c->m_strName.substr(0, 63);
        r.base = r.shownCode = c->m_strCode.substr(0, 63);
        // A colorant is priced without a product and with size 0; its code takes the place of the
        // base.
        r.price = app.GetPrice(nullptr, r.base.c_str(), 0, nullptr, r.group);
        rows.push_back(std::move(r));
    }
    std::string bases;
    plat::ReadWholeFile(plat::FindPath(app.m_strBasesFile), bases);
    for (const std::string& line : SplitLines(bases, 1024)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        std::string code = TrimString(line.substr(0, tab));
        std::string base = line.substr(tab + 1);
        // A second tab ends the base name and the rest of the line is ignored. Without one, find
        // gives npos and substr keeps everything.
        base = TrimString(base.substr(0, base.find('\t')));
        if (code.empty() || base.empty())
            continue;
        // The first product whose code matches, ignoring case, is taken; a base whose product is
        // not in the list gives no rows.
        const CProductRec* product = nullptr;
        for (int i = 0; i < app.GetProductCount() && !product; ++i)
            if (plat::EqualsNoCase(app.GetProduct(i)->m_strCode, code))
                product = app.GetProduct(i);
        if (!product)
            continue;
        for (const std::string& sz : product->m_strSizes) {
            if (IsBlankOrControl(sz))
                continue;
            CPriceRow r;
            r.kind = 1;
            r.group = product->m_nGroup;
            r.productCode = product->m_strCode.substr(0, 63);
            r.description = product->m_strDescr.substr(0, 63);
            r.base = r.shownCode = base.substr(0, 63);
            // Whole thousandths of the unit: "0.75" becomes 750. The same number is the size in
            // the price look-up and the last sort key.
            r.size = long(StrToDouble(sz) * 1000);
            r.unitText = product->m_strUnitDescr.substr(0, 7);
            r.price = app.GetPrice(r.productCode.c_str(), r.base.c_str(), r.size, nullptr, r.group);
            rows.push_back(std::move(r));
        }
    }
    // A stable sort keeps rows that compare as 0 in the order they were built, so the page does
    // not change between calls on the same data.
    std::stable_sort(rows.begin(), rows.end(), [preselectedGroup](const CPriceRow& a, const CPriceRow& b) {
        return ComparePriceRows(a, b, preselectedGroup) < 0;
    });
    return rows;
}

std::string SizeText(const CPriceRow& row)
{
    if (row.kind == 0)
        return {};
    return FormatNumber(double(row.size) / 1000.0, -1, true) + " " + row.unitText;
}

std::string PriceText(CTessoraApp& app, double price)
{
    char currency[64] = {};
    GetPrivateProfileString("Options", "Currency", "", currency, sizeof currency, app.m_strIniFile.c_str());
    bool cents = GetPrivateProfileInt("Options", "Cents", 0, app.m_strIniFile.c_str()) != 0;
    return prices::FormatMoney(price, cents) + " " + currency;
}

std::vector<std::string> ReadListNames(CTessoraApp& app, const char* place)
{
    // The result has twelve entries on every path, so callers can index it with 0 to 11. After an
    // exception the names read before it are kept and the others stay empty.
    std::vector<std::string> names(12);
    if (!PriceDbOpen(app))
        return names;
    CDaoRecordsetEx rs(app.m_pPriceDb.get());
    try {
        rs.Open(dao::dbOpenSnapshot, "SELECT * FROM Main");
        if (!rs.IsEOF())
            for (int i = 0; i < 12; ++i)
                rs.GetFieldValue(("Desc" + std::to_string(i + 1)).c_str(), &names[size_t(i)]);
        rs.Close();
    } catch (const CDaoException& e) {
        app.m_pPriceDb->LogError(place, "Init", &e);
        rs.Close();
    }
    return names;
}

std::string ShownListName(CTessoraApp& app, const std::string& name, int list)
{
    if (!name.empty())
        return name;
    // The list number is shown counted from 1: list 2 without a name shows as 3.
    return "(" + app.GetText(212) + " " + std::to_string(list + 1) + ")";
}

bool WriteListName(CTessoraApp& app, int list, const std::string& name)
{
    if (!PriceDbOpen(app))
        return false;
    // A number outside 0 to 11 falls back to the first list, so 12 writes Desc1.
    if (list < 0 || list > 11)
        list = 0;
    CDaoRecordsetEx rs(app.m_pPriceDb.get());
    try {
        rs.Open(dao::dbOpenDynaset, "Main");
        // Main may still have no row; the first name stored then creates it. Later calls edit that
        // row, because ReadListNames reads the first one only.
        if (rs.IsEOF()) {
            rs.AddNew();
            rs.SetFieldValue("Version", 1L);
        } else
            rs.Edit();
        rs.SetFieldValue(("Desc" + std::to_string(list + 1)).c_str(), name.c_str());
        rs.Update();
        rs.Close();
        return true;
    } catch (const CDaoException& e) {
        app.m_pPriceDb->LogError("PriceChild", "OnMoney", &e);
        // Drops an AddNew or Edit left pending by the exception before the recordset is closed.
        rs.CancelUpdate();
        rs.Close();
        return false;
    }
}

bool CopyPrices(CTessoraApp& app, int dest, int source, double percent, int group)
{
    if (!PriceDbOpen(app) || dest < 0 || dest > 11 || source < 0 || source > 11)
        return false;
    // Column numbers come from the checked range; the factor and the group
    // are bound.
    std::string sql = "UPDATE Prices SET Price" + std::to_string(dest + 1) + "=(Price" + std::to_string(source + 1) +
                      "*?) WHERE \"Group\"=?";
    try {
        // A percent of 5 gives the factor 1.05 and -10 gives 0.9. Source and destination may be
        // the same list, which is then rescaled in place, so a second call compounds the change.
        // Prices are not rounded here.
        app.m_pPriceDb->Execute(sql, {COleVariant::FromDouble(1.0 + percent / 100.0), COleVariant::FromLong(group)});
        return true;
    } catch (const CDaoException& e) {
        app.m_pPriceDb->LogError("CopyPrice", sql.c_str(), &e);
        return false;
    }
}

} // namespace pricelist
