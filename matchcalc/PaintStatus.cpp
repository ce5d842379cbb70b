/*
 * Moves the status record between its file and PaintGlobalStatus. A read goes from the file
 * through Decode, then range checks, then the folders of the run. A write lays the named fields
 * over the bytes kept in Raw, stores the image and reads it again. One table of offsets serves
 * both directions. The run's folders are held once for the whole process, so they must be set
 * before the first read that needs them.
 */
#include "matchcalc/PaintStatus.h"

#include "matchcalc/JobFiles.h"
#include "platform/paths.h"

#include <cstdio>

using namespace mc;

namespace {

const char* const StatusFile = "WSTATUS.DTF";

struct RunFolders {
    bool set = false;
    std::string fileDir, ksDir;
};
RunFolders& Run()
{
    static RunFolders r;
    return r;
}

// The record at the start of a file, whole; false when it cannot be read.
bool ReadRecord(const std::string& path, Bytes& b)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // The caller sizes the buffer, and that size is the length demanded: a shorter file fails, and
    // bytes beyond it in a longer file are ignored.
    const size_t n = std::fread(b.data(), 1, b.size(), f);
    std::fclose(f);
    return n == b.size();
}

// The record's fields, each at its offset, for Decode and Encode alike.
// The two folders are left to Encode, which writes a folder too long for
// its field as an empty one.
template <class Io, class Status> void StatusFields(Io& io, Status& s)
{
    // Neighbouring offsets must leave room for the whole field: the 39 doubles at 84 take 312
    // bytes and end at 396, just where StandardStart begins.
    io.Text(0, 40, s.StatusName);
    io.Num(40, s.StatusNumber);
    io.Text(44, 40, s.StandardName);
    io.Nums(84, s.StandardSpectrum);
    io.Num(396, s.StandardStart);
    io.Num(398, s.StandardEnd);
    io.Num(400, s.StandardStep);
    io.Text(408, 40, s.BatchName);
    io.Nums(448, s.BatchSpectrum);
    io.Num(760, s.BatchStart);
    io.Num(762, s.BatchEnd);
    io.Num(764, s.BatchStep);
    io.Text(768, 40, s.ColorFileName);
    io.Num(820, s.MaxResidual);
    io.Nums(830, s.IlluminantOrder);
    io.Num(850, s.Observer);
    io.Num(980, s.MetamerismWeight);
    io.Num(1118, s.UnitIndex);
    io.Num(1120, s.OunceSize);
    io.Num(1250, s.DispenseUnit);
    io.Text(1256, 12, s.CurrencySymbol);
    io.Num(1268, s.QualityThreshold);
}

// The folder fields lie back to back: 854 + 60 = 914, and 914 + 60 = 974, the first spare field.
constexpr size_t FileDirOffset = 854, KsDirOffset = 914, FolderFieldSize = 60;

// Spare fields: the calculator never uses them, but a new record gets their
// defaults, and a read holds some of them to a range (a value outside it
// becomes `fallback`). Everything else of the record travels in Raw.
struct SpareI16 {
    size_t off;
    std::int16_t initial;
    bool checked = false;
    std::int16_t lo = 0, hi = 0, fallback = 0;
};
// An offset here must not fall inside a field of StatusFields, since Encode writes those over Raw
// and the spare value would be lost.
constexpr SpareI16 SpareI16s[] = {
    {974, 1},
    {988, 5},
    {1116, 1},
    {1128, 1},
    {1224, 1, true, 0, 1, 1},
    {1236, 1},
    {1238, 1},
    {1246, 1},
    {1248, 2},
    {1252, 0, true, 0, 3, 0},
    {1254, 0, true, 0, 1, 0},
};
struct SpareF64 {
    size_t off;
    double initial;
    bool checked = false;
    double lo = 0, hi = 0, fallback = 0;
};
constexpr SpareF64 SpareF64s[] = {
    {992, 1.0}, {1000, 1.0}, {1008, 1.0}, {1016, 1.0}, {1024, 1.0}, {1032, 1.0}, {1040, 1.0},
    {1048, 1.0}, {1056, 1.0}, {1064, 1.0}, {1072, 1.0}, {1080, 1.0}, {1088, 1.0}, {1096, 1.0},
    {1104, 5.0}, {1132, 0.0, true, 0.05, 2.0, 0.15}, {1228, 100.0},
};

} // namespace

void PaintGlobalStatus::Decode(const Bytes& b)
{
    // Raw is brought to full length before any field is read, so a short image gives zeros for its
    // missing tail.
    Raw = b;
    Raw.resize(PaintGlobalStatusSize, 0);
    RecReader io(Raw);
    StatusFields(io, *this);
    io.Text(FileDirOffset, FolderFieldSize, FileDir);
    io.Text(KsDirOffset, FolderFieldSize, KsDir);
    // A symbol that fills its 12 bytes without a terminator is too long.
    if (CurrencySymbol.size() > 11)
        CurrencySymbol.clear();
}

Bytes PaintGlobalStatus::Encode(bool* folderTooLong) const
{
    // Starting from Raw carries over the bytes that have no named field; the named fields then
    // replace whatever Raw held for them.
    Bytes b = Raw;
    b.resize(PaintGlobalStatusSize, 0);
    RecWriter io(b);
    StatusFields(io, *this);
    bool tooLong = false;
    // A folder that does not fit is not stored cut short: a cut path would
    // name another folder.
    for (auto [off, dir] : {std::pair{FileDirOffset, &FileDir}, std::pair{KsDirOffset, &KsDir}}) {
        if (dir->size() > PaintStatus::MaxStoredFolder) {
            tooLong = true;
            // The empty text has to be written: skipping the field would leave the folder that Raw
            // still holds from the last read.
            io.Text(off, FolderFieldSize, std::string());
        } else {
            io.Text(off, FolderFieldSize, *dir);
        }
    }
    if (folderTooLong)
        *folderTooLong = tooLong;
    return b;
}

void PaintStatus::SetRunFolders(const std::string& fileDir, const std::string& ksDir)
{
    Run() = RunFolders{true, fileDir, ksDir};
}

void PaintStatus::ClearRunFolders()
{
    Run() = RunFolders{};
}

void PaintStatus::PaintDefaultStatus(PaintGlobalStatus* s)
{
    // Spare values go straight into Raw, while named fields are set in the struct and reach the
    // image only through Encode.
    Bytes& r = s->Raw;
    r.resize(PaintGlobalStatusSize, 0);
    s->StatusName = "GENERALE";
    s->StandardStart = 400;
    s->StandardEnd = 700;
    s->StandardStep = 20;
    s->BatchStart = 400;
    s->BatchEnd = 700;
    s->BatchStep = 20;
    s->MaxResidual = 5.0;
    for (size_t i = 0; i < 8; ++i)
        s->IlluminantOrder[i] = std::int16_t(i + 1);
    s->FileDir = "C:\\TINVAR\\DATI";
    s->KsDir = "C:\\TINVAR\\COLORFILE";
    for (const SpareI16& f : SpareI16s)
        PutI16(r, f.off, f.initial);
    for (const SpareF64& f : SpareF64s)
        PutF64(r, f.off, f.initial);
    s->UnitIndex = 1;
    s->OunceSize = 31.24;
    s->DispenseUnit = 1;
    s->CurrencySymbol = "\xA3";
    s->QualityThreshold = 0.4;
}

// The defaults set only some of the fields, so the record is emptied first; otherwise spectra and
// names of an earlier job would survive.
bool PaintStatus::DelPaintStatus(PaintGlobalStatus* s)
{
    *s = PaintGlobalStatus{};
    PaintDefaultStatus(s);
    if (Run().set) {
        s->FileDir = Run().fileDir;
        s->KsDir = Run().ksDir;
    }
    return PutPaintStatus(s);
}

bool PaintStatus::GetPaintStatus(PaintGlobalStatus* s)
{
    // Only a missing file is replaced by defaults. One that exists but is too short returns false
    // and leaves both it and `s` as they were.
    if (!WorkFileExists(StatusFile))
        return DelPaintStatus(s);
    Bytes b(PaintGlobalStatusSize);
    if (!ReadRecord(WorkPath(StatusFile), b))
        return false;
    s->Decode(b);
    Bytes& r = s->Raw;
    for (const SpareI16& f : SpareI16s)
        if (std::int16_t v = GetI16(r, f.off); f.checked && (v < f.lo || v > f.hi))
            PutI16(r, f.off, f.fallback);
    // The test is written as "not inside the range" so that a NaN, which fails both comparisons,
    // also takes the fallback.
    for (const SpareF64& f : SpareF64s)
        if (double v = GetF64(r, f.off); f.checked && !(v >= f.lo && v <= f.hi))
            PutF64(r, f.off, f.fallback);
    if (s->UnitIndex < 0 || s->UnitIndex > 2)
        s->UnitIndex = 1;
    // The threshold is moved to the nearest limit, not to a default: 0.05 becomes 0.1 and 1.7
    // becomes 1.0.
    if (s->QualityThreshold < 0.1)
        s->QualityThreshold = 0.1;
    else if (s->QualityThreshold > 1.0)
        s->QualityThreshold = 1.0;
    if (Run().set) {
        s->FileDir = Run().fileDir;
        s->KsDir = Run().ksDir;
    }
    return true;
}

bool PaintStatus::PutPaintStatus(PaintGlobalStatus* s)
{
    const std::string path = WorkPath(StatusFile);
    Bytes b = s->Encode();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // The call stands before `&& ok` so that flush and close run even after a failed write, and a
    // late write error still counts.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        return false;
    Bytes back(PaintGlobalStatusSize);
    if (!ReadRecord(path, back))
        return false;
    PaintGlobalStatus readBack;
    readBack.Decode(back);
    // The trace pairs the name given with the name read back; failing to open it does not change
    // the result.
    if (std::FILE* t = std::fopen(WorkPath("DebugText").c_str(), "ab")) {
        std::string line = s->StandardName + "\r\n" + readBack.StandardName + "\r\n ";
        std::fwrite(line.data(), 1, line.size(), t);
        std::fclose(t);
    }
    return true;
}

std::string StatusFolderFile(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return {};
    return plat::FindPath(folder + "\\" + name);
}
