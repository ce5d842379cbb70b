/*
 * Reads colour files made of fixed 12512-byte slots and looks up colorant prices in Price.dat. One
 * field list per record type ties members to byte offsets, and Decode and Encode run the same
 * list, so the two directions cannot drift apart. OpenColorFile comes before the record calls,
 * which share the handle f_. GetColorant checks a slot against the range in the base record and
 * lets a price from Price.dat replace the stored one.
 */
#include "matchcalc/PaintColorFile.h"

#include "matchcalc/PaintStatus.h"
#include "platform/paths.h"

#include <cmath>

using namespace mc;

namespace {

// Only the first nwl values count, 16 or 31 of the 39 stored; NaN and infinity fail as well as
// negative values.
bool RowUsable(const Spectrum39& row, int nwl)
{
    for (int i = 0; i < nwl; ++i)
        if (!std::isfinite(row[size_t(i)]) || row[size_t(i)] < 0)
            return false;
    return true;
}

// The fields of each record, at their offsets, for Decode and Encode alike.
template <class Io, class Rec> void PigbaseFields(Io& io, Rec& r)
{
    io.Num(6, r.SpectrumStart);
    io.Num(8, r.SpectrumEnd);
    io.Num(10, r.SpectrumStep);
    io.Num(12, r.Saunder1);
    io.Num(20, r.Saunder2);
    io.Num(2244, r.BaseOption);
    io.Num(2320, r.BasePrice);
    io.Text(2328, 40, r.BaseName);
    io.Nums(2372, r.BackgroundSpectrum1);
    io.Nums(2684, r.BackgroundSpectrum2);
    io.Nums(4268, r.FilmBaseK);
    io.Nums(4580, r.FilmBaseS);
    io.Num(6908, r.BaseDensity);
}

template <class Io, class Rec> void KesFields(Io& io, Rec& r)
{
    io.Num(TSKesNumberOffset, r.ColorantNumber);
    io.Text(4, 40, r.ColorantName);
    io.Num(46, r.NumLevels);
    io.Num(48, r.ColorantKind);
    io.Nums(72, r.LevelConc);
    for (size_t row = 0; row < 8; ++row) {
        // A row is 39 doubles, 312 bytes, and eight rows take 2496: Reflectance from 128 ends
        // where K starts at 2624, K ends at 5120 and S at 7616, where MinConc follows.
        io.Nums(128 + 312 * row, r.Reflectance[row]);
        io.Nums(2624 + 312 * row, r.K[row]);
        io.Nums(5120 + 312 * row, r.S[row]);
    }
    io.Num(7616, r.MinConc);
    io.Num(7624, r.MaxConc);
    io.Num(7632, r.Price);
    io.Num(7640, r.PasteFactor);
    io.Num(7648, r.Density);
    io.Num(7656, r.StrengthFactor);
    io.Text(7668, 9608 - 7668, r.CodeText);
    io.Nums(9608, r.FilmK);
    io.Nums(9920, r.FilmS);
}

template <class Io, class Rec> void PriceFields(Io& io, Rec& r)
{
    io.Text(0, 40, r.ColorantName);
    io.Num(40, r.Price);
}

} // namespace

// Raw keeps the whole record, also the bytes no field covers, so that Encode can give them back.
// Padding it to full size first keeps the fixed offsets inside the buffer when b is short.
void TSPigbase::Decode(const Bytes& b)
{
    Raw = b;
    Raw.resize(TSPigbaseSize, 0);
    RecReader io(Raw);
    PigbaseFields(io, *this);
}

Bytes TSPigbase::Encode() const
{
    Bytes b = Raw;
    b.resize(TSPigbaseSize, 0);
    RecWriter io(b);
    PigbaseFields(io, *this);
    return b;
}

bool TSPigbase::RangeValid() const
{
    // Other steps have to be refused, because NumWavelengths answers 16 for any step but 10.
    return SpectrumStart == 400 && SpectrumEnd == 700 && (SpectrumStep == 10 || SpectrumStep == 20);
}

void TSKes::Decode(const Bytes& b)
{
    Raw = b;
    Raw.resize(TSKesSize, 0);
    RecReader io(Raw);
    KesFields(io, *this);
}

Bytes TSKes::Encode() const
{
    Bytes b = Raw;
    b.resize(TSKesSize, 0);
    RecWriter io(b);
    KesFields(io, *this);
    return b;
}

void TSGlobalPrice::Decode(const Bytes& b)
{
    RecReader io(b);
    PriceFields(io, *this);
}

Bytes TSGlobalPrice::Encode() const
{
    Bytes b(TSGlobalPriceSize, 0);
    RecWriter io(b);
    PriceFields(io, *this);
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
    // Closing comes before the checks, so a failed open leaves no earlier file in use.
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

// The record is decoded into a local and moved to rec only after every check, so rec is unchanged
// when false is returned.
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
    // Slot n has to carry number n; an empty slot holds 0 or less and fails here too.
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
    // K and S are checked over one row more than NumLevels and Reflectance over two more, so the
    // limit of 6 levels reaches at most rows 6 and 7 of the eight.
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
    // An empty slot is skipped and only a failed read ends the scan, so gaps between colorants do
    // not cut the count short.
    for (long long slot = 1; ReadAt(f_, (long long)ColorFileSlotSize * slot, b); ++slot)
        if (GetI16(b, TSKesNumberOffset) > 0)
            ++count;
    return count;
}

// list must have room for NumberOfColorant() entries. Numbers come in slot order without gaps:
// slots 1, empty, 3 give 1, 3.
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
        if (std::int16_t num = GetI16(b, TSKesNumberOffset); num > 0)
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
    // A missing Price.dat is created empty, so a look-up can write to the folder.
    if (!plat::PathExists(path)) {
        if (std::FILE* c = std::fopen(path.c_str(), "wb"))
            std::fclose(c);
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0.0;
    Bytes b(TSGlobalPriceSize);
    double price = 0.0;
    // The first record with exactly this name wins; a tail shorter than 48 bytes ends the loop.
    while (std::fread(b.data(), 1, b.size(), f) == b.size()) {
        TSGlobalPrice rec;
        rec.Decode(b);
        if (rec.ColorantName == name) {
            price = rec.Price;
            break;
        }
    }
    std::fclose(f);
    return price;
}
