#include "matchcalc/PaintProdotti.h"

#include "matchcalc/PaintStatus.h"
#include "platform/paths.h"

using namespace mc;

namespace {

void GetCans(const Bytes& b, size_t off, std::array<std::array<CanRecord, 6>, 10>& cans)
{
    for (size_t i = 0; i < 10; ++i)
        for (size_t c = 0; c < 6; ++c) {
            size_t o = off + 96 * i + 16 * c;
            cans[i][c] = CanRecord{GetI32(b, o), GetI32(b, o + 4), GetI32(b, o + 8), GetI32(b, o + 12)};
        }
}

void PutCans(Bytes& b, size_t off, const std::array<std::array<CanRecord, 6>, 10>& cans)
{
    for (size_t i = 0; i < 10; ++i)
        for (size_t c = 0; c < 6; ++c) {
            size_t o = off + 96 * i + 16 * c;
            PutI32(b, o, cans[i][c].Nominal);
            PutI32(b, o + 4, cans[i][c].MinTotal);
            PutI32(b, o + 8, cans[i][c].MaxTotal);
            PutI32(b, o + 12, cans[i][c].MaxSize);
        }
}

template <size_t N> void GetI16s(const Bytes& b, size_t off, std::array<std::int16_t, N>& a)
{
    for (size_t i = 0; i < N; ++i)
        a[i] = GetI16(b, off + 2 * i);
}

template <size_t N> void PutI16s(Bytes& b, size_t off, const std::array<std::int16_t, N>& a)
{
    for (size_t i = 0; i < N; ++i)
        PutI16(b, off + 2 * i, a[i]);
}

void GetPrices(const Bytes& b, size_t off, std::array<std::array<float, 6>, 10>& p)
{
    for (size_t i = 0; i < 10; ++i)
        for (size_t c = 0; c < 6; ++c)
            p[i][c] = GetF32(b, off + 24 * i + 4 * c);
}

void PutPrices(Bytes& b, size_t off, const std::array<std::array<float, 6>, 10>& p)
{
    for (size_t i = 0; i < 10; ++i)
        for (size_t c = 0; c < 6; ++c)
            PutF32(b, off + 24 * i + 4 * c, p[i][c]);
}

bool WriteAt(std::FILE* f, long pos, const Bytes& b)
{
    if (!f || std::fseek(f, pos, SEEK_SET) != 0)
        return false;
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
    NomeGruppo = GetText(b, 0, 33);
    for (size_t p = 0; p < NomiProdotti.size(); ++p)
        NomiProdotti[p] = GetText(b, 33 + 33 * p, 33);
}

Bytes sNomeProdotto::Encode() const
{
    Bytes b(sNomeProdottoSize, 0);
    PutText(b, 0, 33, NomeGruppo);
    for (size_t p = 0; p < NomiProdotti.size(); ++p)
        PutText(b, 33 + 33 * p, 33, NomiProdotti[p]);
    return b;
}

void sProdotto::Decode(const Bytes& b)
{
    Raw = b;
    Raw.resize(sProdottoSize, 0);
    NomeProdotto = GetText(Raw, 0, 10);
    VolumeProduct = GetI16(Raw, 10);
    CompletionColorant = GetI16(Raw, 12);
    GetI16s(Raw, 14, WhiteBaseColorant);
    NumWhiteBases = GetI16(Raw, 34);
    GetI16s(Raw, 36, Colorant);
    GetI16s(Raw, 96, ColorantRestriction);
    NumColorants = GetI16(Raw, 216);
    for (size_t i = 0; i < 6; ++i)
        SizeName[i] = GetText(Raw, 218 + 11 * i, 11);
    GetCans(Raw, 284, WhiteBaseCan);
    TransparentBaseDensity = GetF64(Raw, 1484);
    NumColouredBases = GetI16(Raw, 1580);
    GetI16s(Raw, 1582, ColouredBaseColorant);
    GetCans(Raw, 1602, ColouredBaseCan);
    WhiteningCoefficient = GetF64(Raw, 2602);
    ColorFile = GetText(Raw, 2610, 40);
    GetI16s(Raw, 2650, PseudoTitaniumFlag);
    for (size_t i = 0; i < 10; ++i)
        PseudoTitaniumFile[i] = GetText(Raw, 2670 + 12 * i, 12);
    GetPrices(Raw, 2790, WhiteBaseCanPrice);
    GetPrices(Raw, 3030, ColouredBaseCanPrice);
    for (size_t i = 0; i < 10; ++i)
        ParallelColorFile[i] = GetText(Raw, 3270 + 12 * i, 12);
}

Bytes sProdotto::Encode() const
{
    Bytes b = Raw;
    b.resize(sProdottoSize, 0);
    PutText(b, 0, 10, NomeProdotto);
    PutI16(b, 10, VolumeProduct);
    PutI16(b, 12, CompletionColorant);
    PutI16s(b, 14, WhiteBaseColorant);
    PutI16(b, 34, NumWhiteBases);
    PutI16s(b, 36, Colorant);
    PutI16s(b, 96, ColorantRestriction);
    PutI16(b, 216, NumColorants);
    for (size_t i = 0; i < 6; ++i)
        PutText(b, 218 + 11 * i, 11, SizeName[i]);
    PutCans(b, 284, WhiteBaseCan);
    PutF64(b, 1484, TransparentBaseDensity);
    PutI16(b, 1580, NumColouredBases);
    PutI16s(b, 1582, ColouredBaseColorant);
    PutCans(b, 1602, ColouredBaseCan);
    PutF64(b, 2602, WhiteningCoefficient);
    PutText(b, 2610, 40, ColorFile);
    PutI16s(b, 2650, PseudoTitaniumFlag);
    for (size_t i = 0; i < 10; ++i)
        PutText(b, 2670 + 12 * i, 12, PseudoTitaniumFile[i]);
    PutPrices(b, 2790, WhiteBaseCanPrice);
    PutPrices(b, 3030, ColouredBaseCanPrice);
    for (size_t i = 0; i < 10; ++i)
        PutText(b, 3270 + 12 * i, 12, ParallelColorFile[i]);
    return b;
}

bool sProdotto::CountsValid() const
{
    return NumWhiteBases >= 0 && NumWhiteBases <= 9 && NumColorants >= 0 && NumColorants <= 30 &&
           NumColouredBases >= 0 && NumColouredBases <= 10;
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
    if (!ReadAt(defs_, long(sProdottoSize) * (NumProductsPerGroup * group + product), b))
        return false;
    rec->Decode(b);
    if (rec->ColorFile.empty() && !rec->NomeProdotto.empty())
        rec->ColorFile = rec->NomeProdotto;
    for (auto& n : rec->SizeName)
        n = TrimRight(n);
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
    if (rec->ColorFile.empty() && !rec->NomeProdotto.empty())
        rec->ColorFile = rec->NomeProdotto;
    return WriteAt(defs_, long(sProdottoSize) * (NumProductsPerGroup * group + product), rec->Encode());
}

bool PaintProdotti::CloseGruppi()
{
    return CloseFile(defs_);
}
