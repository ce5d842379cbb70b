/*
 * Keeps a colorant as nine texts and converts it from and to a tab-separated line or from a
 * partner's row. Reading and writing both go through Field, whose numbering from 1 to 9 is the
 * column order of the file. UpdateFromDB takes code, name, colour and weight from a row, with
 * SetLab turning the screen colour into L, a and b.
 */
#include "tessadmin/TessoraColbase.h"

#include "tessadmin/KitChroma.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/PartnerDb.h"
#include "tessadmin/Regional.h"
#include "tessadmin/modMain.h"

#include <algorithm>
#include <cmath>
#include <strings.h>
#include <vector>

// An index out of range is clamped, not refused: 0 gives Cod1 and 12 gives CodList9. The order of
// this array is the file's column order.
std::string& TessoraColbase::Field(int k)
{
    std::string* const fields[kFields] = {&Cod1, &Name2, &L3, &a4, &b5, &Flags6, &WSpec7, &Group8, &CodList9};
    return *fields[std::clamp(k, 1, kFields) - 1];
}

const std::string& TessoraColbase::Field(int k) const
{
    return const_cast<TessoraColbase*>(this)->Field(k);
}

bool TessoraColbase::IsEqualCod(const std::string& code) const
{
    return strcasecmp(Cod1.c_str(), code.c_str()) == 0;
}

// When the split yields nothing, the old fields stay. Otherwise `pieces` must hold nine entries,
// as each is read.
void TessoraColbase::ReadFromLine(const std::string& line)
{
    std::vector<std::string> pieces;
    if (SplitDelimited(line, pieces, kFields, '\t') == 0)
        return;
    for (int k = 1; k <= kFields; ++k)
        Field(k) = pieces[size_t(k - 1)];
}

// Always writes eight tabs, so empty fields keep their place. Separators inside a field become
// blanks, or they would shift the columns or break the line.
std::string TessoraColbase::WriteToLine() const
{
    std::string line;
    for (int k = 1; k <= kFields; ++k) {
        if (k > 1)
            line += '\t';
        std::string f = Field(k);
        for (char& c : f)
            if (c == '\t' || c == '\r' || c == '\n')
                c = ' ';
        line += f;
    }
    return line;
}

void TessoraColbase::SetLab(const PartnerRow& row)
{
    int channel[3] = {0, 0, 0};
    bool readable = true;
    const char* const names[3] = {"r", "G", "b"};
    for (int i = 0; i < 3 && readable; ++i) {
        long v = 0;
        // A channel above 255 is clipped, so 300 becomes 255. One that is missing, negative, not
        // whole or above 32767 turns the whole colour black.
        readable = row.WholeNumber(names[i], v) && v >= 0 && v <= 32767;
        channel[i] = int(std::min(v, 255L));
    }
    if (!readable)
        channel[0] = channel[1] = channel[2] = 0;
    // Red is the lowest byte: 255, 128, 0 gives 255 + 128 * 256 = 33023.
    const uint32_t rgb = uint32_t(channel[0]) | uint32_t(channel[1]) << 8 | uint32_t(channel[2]) << 16;
    double lab[3] = {0, 0, 0};
    KitRGBToLab(rgb, nullptr, lab);
    // The fields hold whole hundredths, so an L of 53.24 is stored as "5324".
    std::string* const fields[3] = {&L3, &a4, &b5};
    for (int i = 0; i < 3; ++i) {
        // Ties go to the even neighbour.
        const double v = std::nearbyint(lab[i] * 100);
        *fields[i] = std::to_string(static_cast<long long>(v == 0 ? 0 : v));
    }
}

// Flags6, Group8 and CodList9 are not touched, so an existing record keeps them.
void TessoraColbase::UpdateFromDB(const PartnerRow& row)
{
    Cod1 = row.Text("CodiceColorante");
    Name2 = row.Text("Descrizione");
    SetLab(row);
    const PartnerValue w = row.Get("PesoSpecifico");
    if (w.null)
        WSpec7.clear();
    else if (w.kind == PartnerValue::Number)
        WSpec7 = regional::General(w.number);
    else
        WSpec7 = w.text;
}
