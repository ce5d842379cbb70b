// Price look-ups and the price line of a formula.
#include "tessora/core/PriceEngine.h"

#include "tessora/core/FormatText.h"

#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/DaoRecordsetEx.h"
#include "tessora/core/FormulaRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"

#include "platform/profile.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using dao::CDaoException;
using dao::COleVariant;

namespace prices {

// The list number is 0 to 11, and one outside that falls back to 0. GetPrice adds 1 to reach the
// columns Price1 to Price12.
int CurrentList(const std::string& iniFile)
{
    int list = int(GetPrivateProfileInt("Options", "CurPricelist", 0, iniFile.c_str()));
    return (list < 0 || list > 11) ? 0 : list;
}

std::string FormatMoney(double amount, bool cents)
{
    return FormatNumber(amount, cents ? 2 : 0, true);
}

} // namespace prices

// Looks for the exact size first. Only a caller that passes foundSize accepts another size; it
// then gets the price of the nearest one and learns which it was. A result of 0 can mean no row,
// no open database or an error.
double CTessoraApp::GetPrice(const char* code, const char* base, long size, long* foundSize, int group)
{
    double result = 0;
    if (foundSize)
        *foundSize = 0;
    // A blank code or base drops its condition from the query. With both blank the whole group
    // would match, so that ends here.
    bool noCode = IsBlankOrControl(code), noBase = IsBlankOrControl(base);
    if (noCode && noBase)
        return 0;
    if (!m_pPriceDb || !m_pPriceDb->IsOpen())
        return 0;
    int list = prices::CurrentList(m_strIniFile);
    // A column name cannot be a bound parameter, so it is built from the list number, which
    // CurrentList keeps in range. Each value below is pushed in the order its mark is added.
    std::string sql = "SELECT Size, Price" + std::to_string(list + 1) + " AS Price FROM Prices WHERE \"Group\"=?";
    CDaoRecordsetEx rs(m_pPriceDb.get());
    rs.m_FilterParams = {COleVariant::FromLong(group)};
    if (!noCode) {
        sql += " AND Code=?";
        rs.m_FilterParams.push_back(COleVariant::FromText(code));
    }
    if (!noBase) {
        sql += " AND Base=?";
        rs.m_FilterParams.push_back(COleVariant::FromText(base));
    }
    try {
        rs.Open(dao::dbOpenSnapshot, sql);
        bool current = rs.FindFirst("Size", COleVariant::FromLong(size));
        if (current) {
            if (foundSize)
                *foundSize = size;
        } else if (foundSize) {
            // For a wanted 900 with sizes 500 and 1000 the distances are 400 and 100, so 1000
            // wins. On equal distances the row met first stays. Without a row the found size is 0.
            long best = 0;
            bool any = false;
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
                long s = 0;
                if (!rs.GetFieldValue("Size", &s))
                    continue;
                if (!any || std::labs(s - size) < std::labs(best - size)) {
                    best = s;
                    any = true;
                }
            }
            *foundSize = best;
            // The loop has run past the last row, so the chosen one must be found again before its
            // price is read.
            if (any)
                current = rs.FindFirst("Size", COleVariant::FromLong(best));
        }
        if (current) {
            double p = 0;
            if (rs.GetFieldValue("Price", &p))
                result = p;
        }
        rs.Close();
    } catch (const CDaoException& e) {
        char name[300];
        std::snprintf(name, sizeof name, "%.100s#%.100s#%ld#%d", code ? code : "", base ? base : "", size, group);
        m_pPriceDb->LogError("GetPrice", name, &e);
        rs.Close();
    }
    return result;
}

// The price from the table is for 1000 units of BaseQuantity, and the product's colorant share, a
// fraction of 1, is taken off. For quantity 2500, price 4.00 and share 0.02 this gives 2500 * 4 *
// 0.98 / 1000 = 9.80. The quantity stays that of the record even when the price came from another
// size.
double CFormulaRec::GetBasePrice(const COLORREC* rec, long* foundSize) const
{
    if (foundSize)
        *foundSize = 0;
    CTessoraApp* app = TheApp();
    if (!rec || !app || m_nProduct < 0)
        return 0;
    const CProductRec* product = app->GetProduct(m_nProduct);
    if (!product)
        return 0;
    std::string base = RecText(rec->Base);
    double price = app->GetPrice(product->m_strCode.c_str(), base.c_str(), long(rec->BaseQuantity), foundSize,
                                 product->m_nGroup);
    return double(rec->BaseQuantity) * price * (1.0 - product->m_dColorantPerc) / 1000.0;
}

// Adds up the price of up to five colorants. An empty slot, or a code that FindColorant does not
// know, adds nothing and is not reported.
double CFormulaRec::GetDyesPrice(const COLORREC* rec) const
{
    CTessoraApp* app = TheApp();
    if (!rec || !app)
        return 0;
    const ConfiguredMachine* machine = app->m_Machines.Current();
    double sum = 0;
    for (int i = 0; i < 5; ++i) {
        std::string code = RecText(rec->Dye[i]);
        if (code.empty())
            continue;
        const CColorantRec* colorant = app->FindColorant(code);
        if (!colorant)
            continue;
        // The colorant's code goes in as the base, with no product code. Size is 0 and no found
        // size is asked for, so only a row of size 0 gives a price.
        double price = app->GetPrice(nullptr, code.c_str(), 0, nullptr, colorant->m_nGroup);
        // The current machine's settings go before those of the formula record, which count only
        // when there is no machine.
        double unit = machine ? machine->unit : m_dUnit;
        double fraction = machine ? machine->fraction : m_dFraction;
        bool weight = machine ? machine->weight != 0 : m_bWeight != FALSE;
        // A zero fraction or density would make the price infinite: such a
        // colorant adds nothing.
        if (fraction == 0 || (weight && colorant->m_dDensity == 0))
            continue;
        // For quantity 96, unit 30 and fraction 48 the amount is 60. When amounts are weights,
        // dividing by a density of 1.5 makes it a volume of 40, and at a price of 20 per 1000 it
        // adds 0.80.
        double volume = double(rec->Quantity[i]) * unit / fraction;
        if (weight)
            volume /= colorant->m_dDensity;
        if (rec->Flags & 2)
            volume /= 100.0;
        double add = price * volume / 1000.0;
        if (std::isfinite(add))
            sum += add;
    }
    return sum;
}

// Chooses one of three layouts: PrTotal goes before PrDyes, and with neither set the line is put
// together from separate pieces. Currency and cents come from the ini file, the layout switches
// from the profile.
std::string CFormulaRec::FormatPrices(const COLORREC* rec) const
{
    CTessoraApp* app = TheApp();
    if (!rec || !app)
        return {};
    long found = 0;
    double base = GetBasePrice(rec, &found);
    double dyes = GetDyesPrice(rec);
    double total = base + dyes;

    const char* ini = app->m_strIniFile.c_str();
    const char* cfg = app->m_strProfile.c_str();
    char currencyBuf[64] = {};
    GetPrivateProfileString("Options", "Currency", "", currencyBuf, sizeof currencyBuf, ini);
    std::string currency = currencyBuf;
    bool cents = GetPrivateProfileInt("Options", "Cents", 0, ini) != 0;
    auto money = [&](double v) { return prices::FormatMoney(v, cents); };

    std::string unitText = RecText(rec->BaseUnit);
    // A found size of 0, when no price row was met, also counts as another size unless the
    // quantity is 0 too.
    bool otherSize = found != long(rec->BaseQuantity);
    std::string sizeNote;
    if (otherSize) {
        char buf[96];
        // Sizes are shown in thousands: a found size of 2500 with unit "L" gives "(2.5 L)".
        std::snprintf(buf, sizeof buf, "(%s %s)", FormatDoubleC("%g", double(found) / 1000.0).c_str(),
                      unitText.c_str());
        sizeNote = buf;
    }

    if (GetPrivateProfileInt("Options", "PrTotal", 0, cfg) != 0) {
        std::string baseText = money(base);
        if (otherSize)
            baseText += " " + sizeNote;
        return FormatText(app->GetText(524), {money(dyes), baseText, money(total), currency});
    }
    // PrBase defaults to off in this layout but to on in the pieces below, so a profile without
    // the entry behaves differently in the two.
    if (GetPrivateProfileInt("Options", "PrDyes", 0, cfg) != 0) {
        std::string out = FormatText(app->GetText(505), {money(dyes), currency, money(base), currency});
        if (GetPrivateProfileInt("Options", "PrBase", 0, cfg) != 0 && base != 0 && otherSize)
            out += " " + sizeNote;
        return out;
    }
    std::string out;
    // Puts one space between pieces and skips empty ones, so switched-off parts leave no gaps.
    auto add = [&out](const std::string& piece) {
        if (piece.empty())
            return;
        if (!out.empty())
            out += ' ';
        out += piece;
    };
    // These pieces are shown unless the profile turns them off. The price per unit divides by
    // thousands: a total of 9.80 for quantity 2500 gives 9.80 / 2.5 = 3.92.
    if (GetPrivateProfileInt("Options", "PrConf", 1, cfg) != 0)
        add(FormatText(app->GetText(369), {money(total), currency}));
    // A can of no size has no price per unit.
    if (GetPrivateProfileInt("Options", "PrLt", 1, cfg) != 0 && rec->BaseQuantity != 0)
        add(FormatText(app->GetText(370), {money(total / (double(rec->BaseQuantity) / 1000.0)), currency}));
    // A base price of 0 is answered with text 242 in place of the size note, since there is then
    // no priced size to name.
    if (GetPrivateProfileInt("Options", "PrBase", 1, cfg) != 0) {
        if (base == 0)
            add(app->GetText(242));
        else if (otherSize)
            add(sizeNote);
    }
    return out;
}
