/*
 * Converts a product record of 28 text columns to and from a tab-separated line, and fills one
 * from a database row. Reading and writing both go through the numbered Field access, so the order
 * of its array is the column order of the line. The database update settles the code first, since
 * the name and the file name are built from it, and leaves the columns it does not mention as they
 * were.
 */
#include "tessadmin/TessoraProd.h"

#include "tessadmin/KitHelpers.h"
#include "tessadmin/PartnerDb.h"
#include "tessadmin/Regional.h"
#include "tessadmin/modMain.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace {
std::string Blanked(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return out;
}
} // namespace

bool HasLineBreakOrTab(const std::string& text)
{
    return text.find_first_of("\t\r\n") != std::string::npos;
}

std::string& TessoraProd::Field(int k)
{
    std::string* const fields[kFields] = {&Cod1,       &CodVC2,    &Name3,    &Flags4,     &Conf5,      &Conf6,
                                          &Conf7,      &Conf8,     &Conf9,    &Unused10,   &Unused11,   &Unused12,
                                          &Unused13,   &Unused14,  &Formul15, &Formul16,   &Formul17,   &Formul18,
                                          &Formul19,   &Group20,   &UMdesc21, &Unit22,     &Fraction23, &File24,
                                          &ColOrder25, &ColPerc26, &Desc27,   &Trademark28};
    // Out-of-range numbers are clamped: 0 gives Cod1 and 29 gives Trademark28.
    return *fields[std::clamp(k, 1, kFields) - 1];
}

const std::string& TessoraProd::Field(int k) const
{
    // The cast is harmless because the other overload only picks a member and changes nothing.
    return const_cast<TessoraProd*>(this)->Field(k);
}

void TessoraProd::SetEmpty()
{
    *this = TessoraProd();
}

bool TessoraProd::IsEmpty() const
{
    // One missing column of these five is enough; the others may be filled.
    return Cod1.empty() || Name3.empty() || Group20.empty() || Unit22.empty() || Fraction23.empty();
}

std::string TessoraProd::OwnCode() const
{
    // Only the first dot separates: "A.1.2" gives "1.2".
    const size_t dot = Cod1.find('.');
    return dot == std::string::npos ? Cod1 : Cod1.substr(dot + 1);
}

bool TessoraProd::IsEqualCod(const std::string& code) const
{
    const std::string own = OwnCode();
    // strcasecmp stops at a NUL character, so the sizes are compared too, to tell apart codes that
    // differ after one.
    return strcasecmp(own.c_str(), code.c_str()) == 0 && own.size() == code.size();
}

bool TessoraProd::IsValidCode(const std::string& code, bool strict)
{
    // Without this edition flag any code passes, even an empty one.
    if (!(modMain::EditionFlags & EF_CORVANE))
        return true;
    if (strict)
        return std::all_of(code.begin(), code.end(),
                           [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    return !code.empty() && std::isdigit(static_cast<unsigned char>(code[0]));
}

void TessoraProd::ReadFromLine(const std::string& line)
{
    std::vector<std::string> pieces;
    // The loop below indexes all 28 pieces, so it relies on the split filling the vector to
    // kFields even for a short line.
    if (SplitDelimited(line, pieces, kFields, '\t') == 0)
        return;
    for (int k = 1; k <= kFields; ++k)
        Field(k) = pieces[size_t(k - 1)];
}

std::string TessoraProd::WriteToLine() const
{
    std::string line;
    for (int k = 1; k <= kFields; ++k) {
        if (k > 1)
            line += '\t';
        line += Blanked(Field(k));
    }
    return line;
}

void TessoraProd::UpdateFromDB(const PartnerRow& prod, const std::vector<PartnerValue>& conf)
{
    const std::string raw = prod.Text("Cod_prodotto");
    const std::string trademark = prod.Text("CodMarchio");
    // The code up to its first letter, behind the trademark's prefix.
    std::string kept = raw;
    // "1234A5" gives "1234"; a code that starts with a letter leaves nothing, and one without
    // letters is kept whole.
    for (size_t i = 0; i < raw.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(raw[i])));
        if (c >= 'A' && c <= 'Z') {
            kept = raw.substr(0, i);
            break;
        }
    }
    std::string code = kept;
    if (modMain::HasTrademarks)
        for (const TrademarkEntry& t : modMain::Trademarks)
            if (strcasecmp(t.Code.c_str(), trademark.c_str()) == 0) {
                // The first entry whose code matches wins; without a match the code stays bare.
                code = t.Prefix + kept;
                break;
            }
    Cod1 = code;
    Name3 = Cod1 + " " + prod.Text("Desc_Prodotto"); // a null description reads as empty text

    // Cleared first, so that a product with fewer than five packings keeps no old sizes.
    for (int i = 0; i < 5; ++i)
        Conf(i)->clear();
    std::vector<double> sizes;
    for (const PartnerValue& v : conf)
        if (!v.null)
            sizes.push_back(v.kind == PartnerValue::Number ? v.number : TextToDouble(v.text));
    // Sorted as numbers, since as text "10" would come before "2.5". With more than five sizes the
    // smallest five are kept.
    std::sort(sizes.begin(), sizes.end());
    for (size_t i = 0; i < sizes.size() && i < 5; ++i)
        *Conf(int(i)) = regional::General(sizes[i]);

    Group20 = "0";
    // The unit columns get a default only when empty, so values already in the record survive the
    // update, unlike the group above.
    if (UMdesc21.empty())
        UMdesc21 = "L";
    if (Unit22.empty())
        Unit22 = "31.20";
    if (Fraction23.empty())
        Fraction23 = "192";
    File24 = Cod1 + ".TXT";
    Desc27.clear();
    Trademark28 = trademark;
}
