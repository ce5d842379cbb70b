#include "matchcalc/PaintColorFile.h"

#include "matchcalc/PaintStatus.h"
#include "platform/paths.h"

#include <cmath>

using namespace mc;

namespace {

bool RowUsable(const Spectrum39& row, int nwl)
{
    for (int i = 0; i < nwl; ++i)
        if (!std::isfinite(row[size_t(i)]) || row[size_t(i)] < 0)
            return false;
    return true;
}

} // namespace

void TSPigbase::Decode(const Bytes& b)
{
    Raw = b;
    Raw.resize(TSPigbaseSize, 0);
    SpectrumStart = GetI16(Raw, 6);
    SpectrumEnd = GetI16(Raw, 8);
    SpectrumStep = GetI16(Raw, 10);
    Saunder1 = GetF64(Raw, 12);
    Saunder2 = GetF64(Raw, 20);
    BaseOption = GetI16(Raw, 2244);
    BasePrice = GetF64(Raw, 2320);
    BaseName = GetText(Raw, 2328, 40);
    GetF64s(Raw, 2372, BackgroundSpectrum1);
    GetF64s(Raw, 2684, BackgroundSpectrum2);
    GetF64s(Raw, 4268, FilmBaseK);
    GetF64s(Raw, 4580, FilmBaseS);
    BaseDensity = GetF64(Raw, 6908);
}

Bytes TSPigbase::Encode() const
{
    Bytes b = Raw;
    b.resize(TSPigbaseSize, 0);
    PutI16(b, 6, SpectrumStart);
    PutI16(b, 8, SpectrumEnd);
    PutI16(b, 10, SpectrumStep);
    PutF64(b, 12, Saunder1);
    PutF64(b, 20, Saunder2);
    PutI16(b, 2244, BaseOption);
    PutF64(b, 2320, BasePrice);
    PutText(b, 2328, 40, BaseName);
    PutF64s(b, 2372, BackgroundSpectrum1);
    PutF64s(b, 2684, BackgroundSpectrum2);
    PutF64s(b, 4268, FilmBaseK);
    PutF64s(b, 4580, FilmBaseS);
    PutF64(b, 6908, BaseDensity);
    return b;
}

bool TSPigbase::RangeValid() const
{
    return SpectrumStart == 400 && SpectrumEnd == 700 && (SpectrumStep == 10 || SpectrumStep == 20);
}

void TSKes::Decode(const Bytes& b)
{
    Raw = b;
    Raw.resize(TSKesSize, 0);
    ColorantNumber = GetI16(Raw, 0);
    ColorantName = GetText(Raw, 4, 40);
    NumLevels = GetI16(Raw, 46);
    ColorantKind = GetI16(Raw, 48);
    for (size_t r = 0; r < LevelConc.size(); ++r)
        LevelConc[r] = GetF64(Raw, 72 + 8 * r);
    for (size_t r = 0; r < 8; ++r) {
        GetF64s(Raw, 128 + 312 * r, Reflectance[r]);
        GetF64s(Raw, 2624 + 312 * r, K[r]);
        GetF64s(Raw, 5120 + 312 * r, S[r]);
    }
    MinConc = GetF64(Raw, 7616);
    MaxConc = GetF64(Raw, 7624);
    Price = GetF64(Raw, 7632);
    PasteFactor = GetF64(Raw, 7640);
    Density = GetF64(Raw, 7648);
    StrengthFactor = GetF64(Raw, 7656);
    CodeText = GetText(Raw, 7668, 9608 - 7668);
    GetF64s(Raw, 9608, FilmK);
    GetF64s(Raw, 9920, FilmS);
}

Bytes TSKes::Encode() const
{
    Bytes b = Raw;
    b.resize(TSKesSize, 0);
    PutI16(b, 0, ColorantNumber);
    PutText(b, 4, 40, ColorantName);
    PutI16(b, 46, NumLevels);
    PutI16(b, 48, ColorantKind);
    for (size_t r = 0; r < LevelConc.size(); ++r)
        PutF64(b, 72 + 8 * r, LevelConc[r]);
    for (size_t r = 0; r < 8; ++r) {
        PutF64s(b, 128 + 312 * r, Reflectance[r]);
        PutF64s(b, 2624 + 312 * r, K[r]);
        PutF64s(b, 5120 + 312 * r, S[r]);
    }
    PutF64(b, 7616, MinConc);
    PutF64(b, 7624, MaxConc);
    PutF64(b, 7632, Price);
    PutF64(b, 7640, PasteFactor);
    PutF64(b, 7648, Density);
    PutF64(b, 7656, StrengthFactor);
    PutText(b, 7668, 9608 - 7668, CodeText);
    PutF64s(b, 9608, FilmK);
    PutF64s(b, 9920, FilmS);
    return b;
}

PaintColorFile::~PaintColorFile()
{
    if (f_)
        std::fclose(f_);
}

bool PaintColorFile::OpenColorFile(const std::string& name)
{
    PaintStatus ps;
    PaintGlobalStatus st;
    ksDir_ = ps.GetPaintStatus(&st) ? st.KsDir : std::string();
    CloseColorFile();
    // The name comes from the product database: it may only name a file
    // inside KSDIR.
    if (!plat::IsPlainFileName(name + ".KSF"))
        return false;
    std::string path = StatusFolderFile(ksDir_, name + ".KSF");
    if (path.empty() || !plat::PathExists(path))
        return false;
    f_ = std::fopen(path.c_str(), "r+b");
    if (!f_)
        f_ = std::fopen(path.c_str(), "rb"); // a read-only installation still works
    if (!f_)
        return false;
    path_ = path;
    return true;
}

bool PaintColorFile::CloseColorFile()
{
    if (!f_)
        return false;
    std::fclose(f_);
    f_ = nullptr;
    path_.clear();
    return true;
}

bool PaintColorFile::GetRecordBase(TSPigbase* base)
{
    Bytes b(TSPigbaseSize);
    if (!ReadAt(f_, 0, b))
        return false;
    base->Decode(b);
    base->BaseName = TrimRight(base->BaseName);
    return true;
}

bool PaintColorFile::GetColorant(TSKes* rec, std::int32_t n)
{
    // Slot 0 holds the base record, whose spare first bytes would read as
    // colorant 0 of a blank product.
    if (n < 1)
        return false;
    Bytes b(TSKesSize);
    if (!ReadAt(f_, (long long)ColorFileSlotSize * n, b))
        return false;
    TSKes k;
    k.Decode(b);
    if (k.ColorantNumber != n)
        return false;
    // A level count beyond the record's rows, or spectra the model cannot
    // use, make the record unusable rather than read past its arrays.
    if (k.NumLevels < 0 || k.NumLevels > MaxColorantLevels)
        return false;
    int nwl = 31;
    TSPigbase base;
    if (GetRecordBase(&base) && base.RangeValid())
        nwl = base.NumWavelengths();
    for (int r = 0; r <= k.NumLevels; ++r)
        if (!RowUsable(k.K[size_t(r)], nwl) || !RowUsable(k.S[size_t(r)], nwl))
            return false;
    for (int r = 0; r <= k.NumLevels + 1; ++r)
        if (!RowUsable(k.Reflectance[size_t(r)], nwl))
            return false;
    double price = GetColorantPrice(k.ColorantName);
    if (price != 0.0)
        k.Price = price;
    *rec = std::move(k);
    return true;
}

std::int32_t PaintColorFile::NumberOfColorant()
{
    if (!f_)
        return 0;
    std::int32_t count = 0;
    Bytes b(ColorFileSlotSize);
    for (long long slot = 1; ReadAt(f_, (long long)ColorFileSlotSize * slot, b); ++slot)
        if (GetI16(b, 0) > 0)
            ++count;
    return count;
}

void PaintColorFile::GetListOfColorant(std::int32_t* list)
{
    std::int32_t n = NumberOfColorant();
    for (std::int32_t i = 0; i < n; ++i)
        list[i] = 0;
    if (!f_)
        return;
    Bytes b(ColorFileSlotSize);
    std::int32_t i = 0;
    for (long long slot = 1; i < n && ReadAt(f_, (long long)ColorFileSlotSize * slot, b); ++slot)
        if (std::int16_t num = GetI16(b, 0); num > 0)
            list[i++] = num;
}

double PaintColorFile::GetColorantPrice(const std::string& name)
{
    // Price.dat belongs to KSDIR, not to a colour file: a look-up needs no
    // open file.
    std::string dir = ksDir_;
    if (!f_) {
        PaintStatus ps;
        PaintGlobalStatus st;
        dir = ps.GetPaintStatus(&st) ? st.KsDir : std::string();
    }
    std::string path = StatusFolderFile(dir, "Price.dat");
    if (path.empty())
        return 0.0;
    if (!plat::PathExists(path)) {
        if (std::FILE* c = std::fopen(path.c_str(), "wb"))
            std::fclose(c);
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0.0;
    Bytes b(TSGlobalPriceSize);
    double price = 0.0;
    while (std::fread(b.data(), 1, b.size(), f) == b.size()) {
        if (GetText(b, 0, 40) == name) {
            price = GetF64(b, 40);
            break;
        }
    }
    std::fclose(f);
    return price;
}
