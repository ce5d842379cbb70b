/*
 * Stores product groups in two files of fixed-size records: GRUPPI.LST holds one name record per
 * group, GRUPPI.DEF one definition for each product of each group. Opening either file first
 * creates it with blank records if it is missing, so the Get and Put calls can address a record by
 * its position alone. They share the handles names_ and defs_ and need the matching open call
 * first. GetGruppi also tidies the values it hands out.
 */
#include "matchcalc/PaintProdotti.h"

#include "matchcalc/PaintStatus.h"
#include "platform/paths.h"

using namespace mc;

namespace {

// The fields of each record, at their offsets, for Decode and Encode alike.
template <class Io, class Rec> void NomeProdottoFields(Io& io, Rec& r)
{
    io.Text(0, 33, r.NomeGruppo);
    for (size_t p = 0; p < r.NomiProdotti.size(); ++p)
        io.Text(33 + 33 * p, 33, r.NomiProdotti[p]);
}

// Ten bases of six cans, a can 16 bytes.
template <class Io, class Cans> void CanFields(Io& io, size_t off, Cans& cans)
{
    for (size_t i = 0; i < 10; ++i)
        for (size_t c = 0; c < 6; ++c) {
            // A base takes 6·16 = 96 bytes; with off = 284, base 1 and can 2 start at 284 + 96 +
            // 32 = 412.
            const size_t o = off + 96 * i + 16 * c;
            io.Num(o, cans[i][c].Nominal);
            io.Num(o + 4, cans[i][c].MinTotal);
            io.Num(o + 8, cans[i][c].MaxTotal);
            io.Num(o + 12, cans[i][c].MaxSize);
        }
}

// Ten bases of six can prices.
template <class Io, class Prices> void PriceFields(Io& io, size_t off, Prices& prices)
{
    for (size_t i = 0; i < 10; ++i)
        io.Nums(off + 24 * i, prices[i]);
}

// These offsets are the file format, and some tables adjoin: SizeName ends at 218 + 66 = 284,
// where the white cans begin, and ten rows of 24 bytes take WhiteBaseCanPrice from 2790 to 3030.
// Bytes between the listed fields survive through Raw.
template <class Io, class Rec> void ProdottoFields(Io& io, Rec& r)
{
    io.Text(0, 10, r.NomeProdotto);
    io.Num(10, r.VolumeProduct);
    io.Num(12, r.CompletionColorant);
    io.Nums(14, r.WhiteBaseColorant);
    io.Num(34, r.NumWhiteBases);
    io.Nums(36, r.Colorant);
    io.Nums(96, r.ColorantRestriction);
    io.Num(216, r.NumColorants);
    for (size_t i = 0; i < 6; ++i)
        io.Text(218 + 11 * i, 11, r.SizeName[i]);
    CanFields(io, 284, r.WhiteBaseCan);
    io.Num(1484, r.TransparentBaseDensity);
    io.Num(1580, r.NumColouredBases);
    io.Nums(1582, r.ColouredBaseColorant);
    CanFields(io, 1602, r.ColouredBaseCan);
    io.Num(2602, r.WhiteningCoefficient);
    io.Text(2610, 40, r.ColorFile);
    io.Nums(2650, r.PseudoTitaniumFlag);
    for (size_t i = 0; i < 10; ++i)
        io.Text(2670 + 12 * i, 12, r.PseudoTitaniumFile[i]);
    PriceFields(io, 2790, r.WhiteBaseCanPrice);
    PriceFields(io, 3030, r.ColouredBaseCanPrice);
    for (size_t i = 0; i < 10; ++i)
        io.Text(3270 + 12 * i, 12, r.ParallelColorFile[i]);
}

bool WriteAt(std::FILE* f, long pos, const Bytes& b)
{
    if (!f || std::fseek(f, pos, SEEK_SET) != 0)
        return false;
    // The flush runs even after a short write, and both have to succeed.
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fflush(f) == 0 && ok;
}

// A new file of `count` copies of a blank record.
void WriteBlankFile(const std::string& path, const Bytes& blank, int count)
{
    if (path.empty())
        return;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        for (int i = 0; i < count; ++i)
            std::fwrite(blank.data(), 1, blank.size(), f);
        std::fclose(f);
    }
}

// False when no file was open.
bool CloseFile(std::FILE*& f)
{
    if (!f)
        return false;
    std::fclose(f);
    f = nullptr;
    return true;
}

bool InRange(int group, int product)
{
    return group >= 0 && group < NumGroups && product >= 0 && product < NumProductsPerGroup;
}

} // namespace

void sNomeProdotto::Decode(const Bytes& b)
{
    RecReader io(b);
    NomeProdottoFields(io, *this);
}

Bytes sNomeProdotto::Encode() const
{
    Bytes b(sNomeProdottoSize, 0);
    RecWriter io(b);
    NomeProdottoFields(io, *this);
    return b;
}

void sProdotto::Decode(const Bytes& b)
{
    Raw = b;
    Raw.resize(sProdottoSize, 0);
    RecReader io(Raw);
    ProdottoFields(io, *this);
}

Bytes sProdotto::Encode() const
{
    Bytes b = Raw;
    b.resize(sProdottoSize, 0);
    RecWriter io(b);
    ProdottoFields(io, *this);
    return b;
}

bool sProdotto::CountsValid() const
{
    // White bases stop at 9, not 10, because CanOf treats numbers 0 to NumWhiteBases as white,
    // which makes ten rows.
    return NumWhiteBases >= 0 && NumWhiteBases <= 9 && NumColorants >= 0 && NumColorants <= 30 &&
           NumColouredBases >= 0 && NumColouredBases <= 10;
}

// Bases are numbered with the white ones first, 0 to NumWhiteBases, then the coloured ones: with
// NumWhiteBases = 3, base 4 is coloured row 0 and base 14 gives null. CountsValid has to hold for
// the white index to stay within its ten rows. The pointer refers into this record and lives no
// longer than it.
const CanRecord* sProdotto::CanOf(int base, int can) const
{
    if (base < 0 || can < 0 || can > 5)
        return nullptr;
    if (base <= NumWhiteBases)
        return &WhiteBaseCan[size_t(base)][size_t(can)];
    const int j = base - NumWhiteBases - 1;
    if (j >= 10)
        return nullptr;
    return &ColouredBaseCan[size_t(j)][size_t(can)];
}

PaintProdotti::~PaintProdotti()
{
    if (names_)
        std::fclose(names_);
    if (defs_)
        std::fclose(defs_);
}

std::string PaintProdotti::FilePath(const char* name) const
{
    PaintStatus ps;
    PaintGlobalStatus st;
    if (!ps.GetPaintStatus(&st))
        return {};
    return StatusFolderFile(st.FileDir, name);
}

// Replaces any existing GRUPPI.LST, since WriteBlankFile truncates; OpenForUpdate calls it only
// when the file is missing.
void PaintProdotti::InitProdotti()
{
    WriteBlankFile(FilePath("GRUPPI.LST"), Bytes(sNomeProdottoSize, 0), NumGroups);
}

void PaintProdotti::InitGruppi()
{
    sProdotto blank;
    blank.WhiteningCoefficient = 1.0;
    WriteBlankFile(FilePath("GRUPPI.DEF"), blank.Encode(), NumGroups * NumProductsPerGroup);
}

// The old handle is closed first, so a failure leaves none open. create builds a missing file, and
// if that did not work the r+b open fails, because this mode never creates one.
bool PaintProdotti::OpenForUpdate(std::FILE*& file, const char* name, void (PaintProdotti::*create)())
{
    std::string path = FilePath(name);
    CloseFile(file);
    if (path.empty())
        return false;
    if (!plat::PathExists(path)) {
        (this->*create)();
        path = FilePath(name);
    }
    file = std::fopen(path.c_str(), "r+b");
    return file != nullptr;
}

bool PaintProdotti::OpenNomeProdotti()
{
    return OpenForUpdate(names_, "GRUPPI.LST", &PaintProdotti::InitProdotti);
}

bool PaintProdotti::CloseNomeProdotti()
{
    return CloseFile(names_);
}

bool PaintProdotti::GetNomeProdotto(sNomeProdotto* rec, std::int16_t group)
{
    if (group < 0 || group >= NumGroups)
        return false;
    Bytes b(sNomeProdottoSize);
    if (!ReadAt(names_, long(sNomeProdottoSize) * group, b))
        return false;
    rec->Decode(b);
    rec->NomeGruppo = TrimRight(rec->NomeGruppo);
    for (auto& n : rec->NomiProdotti)
        n = TrimRight(n);
    return true;
}

bool PaintProdotti::PutNomeProdotto(const sNomeProdotto* rec, std::int16_t group)
{
    if (group < 0 || group >= NumGroups)
        return false;
    return WriteAt(names_, long(sNomeProdottoSize) * group, rec->Encode());
}

bool PaintProdotti::OpenGruppi()
{
    return OpenForUpdate(defs_, "GRUPPI.DEF", &PaintProdotti::InitGruppi);
}

bool PaintProdotti::GetGruppi(sProdotto* rec, std::int16_t group, std::int16_t product)
{
    if (!InRange(group, product))
        return false;
    Bytes b(sProdottoSize);
    // Products of a group lie together: group 2, product 3 is record 2·NumProductsPerGroup + 3.
    if (!ReadAt(defs_, long(sProdottoSize) * (NumProductsPerGroup * group + product), b))
        return false;
    rec->Decode(b);
    // An empty ColorFile falls back to the product's name. This and the corrections below change
    // only rec, and reach the file when it is put back.
    if (rec->ColorFile.empty() && !rec->NomeProdotto.empty())
        rec->ColorFile = rec->NomeProdotto;
    for (auto& n : rec->SizeName)
        n = TrimRight(n);
    // Flags other than 0 and 1 are read as 0, and so are the negative prices below.
    for (auto& f : rec->PseudoTitaniumFlag)
        if (f != 0 && f != 1)
            f = 0;
    for (auto* prices : {&rec->WhiteBaseCanPrice, &rec->ColouredBaseCanPrice})
        for (auto& row : *prices)
            for (float& p : row)
                if (p < 0)
                    p = 0;
    return true;
}

bool PaintProdotti::PutGruppi(sProdotto* rec, std::int16_t group, std::int16_t product)
{
    if (!InRange(group, product))
        return false;
    // The same fallback is applied to the caller's record, which is why rec is not const here.
    if (rec->ColorFile.empty() && !rec->NomeProdotto.empty())
        rec->ColorFile = rec->NomeProdotto;
    return WriteAt(defs_, long(sProdottoSize) * (NumProductsPerGroup * group + product), rec->Encode());
}

bool PaintProdotti::CloseGruppi()
{
    return CloseFile(defs_);
}
