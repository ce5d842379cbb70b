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
    const size_t n = std::fread(b.data(), 1, b.size(), f);
    std::fclose(f);
    return n == b.size();
}

} // namespace

void PaintGlobalStatus::Decode(const Bytes& b)
{
    Raw = b;
    Raw.resize(PaintGlobalStatusSize, 0);
    StatusName = GetText(Raw, 0, 40);
    StatusNumber = GetI32(Raw, 40);
    StandardName = GetText(Raw, 44, 40);
    GetF64s(Raw, 84, StandardSpectrum);
    StandardStart = GetI16(Raw, 396);
    StandardEnd = GetI16(Raw, 398);
    StandardStep = GetI16(Raw, 400);
    BatchName = GetText(Raw, 408, 40);
    GetF64s(Raw, 448, BatchSpectrum);
    BatchStart = GetI16(Raw, 760);
    BatchEnd = GetI16(Raw, 762);
    BatchStep = GetI16(Raw, 764);
    ColorFileName = GetText(Raw, 768, 40);
    MaxResidual = GetF64(Raw, 820);
    for (size_t i = 0; i < 8; ++i)
        IlluminantOrder[i] = GetI16(Raw, 830 + 2 * i);
    Observer = GetI16(Raw, 850);
    FileDir = GetText(Raw, 854, 60);
    KsDir = GetText(Raw, 914, 60);
    MetamerismWeight = GetF64(Raw, 980);
    UnitIndex = GetI16(Raw, 1118);
    OunceSize = GetF64(Raw, 1120);
    DispenseUnit = GetI16(Raw, 1250);
    // A symbol that fills its 12 bytes without a terminator is too long.
    CurrencySymbol = GetText(Raw, 1256, 12);
    if (CurrencySymbol.size() > 11)
        CurrencySymbol.clear();
    QualityThreshold = GetF64(Raw, 1268);
}

Bytes PaintGlobalStatus::Encode(bool* folderTooLong) const
{
    Bytes b = Raw;
    b.resize(PaintGlobalStatusSize, 0);
    PutText(b, 0, 40, StatusName);
    PutI32(b, 40, StatusNumber);
    PutText(b, 44, 40, StandardName);
    PutF64s(b, 84, StandardSpectrum);
    PutI16(b, 396, StandardStart);
    PutI16(b, 398, StandardEnd);
    PutI16(b, 400, StandardStep);
    PutText(b, 408, 40, BatchName);
    PutF64s(b, 448, BatchSpectrum);
    PutI16(b, 760, BatchStart);
    PutI16(b, 762, BatchEnd);
    PutI16(b, 764, BatchStep);
    PutText(b, 768, 40, ColorFileName);
    PutF64(b, 820, MaxResidual);
    for (size_t i = 0; i < 8; ++i)
        PutI16(b, 830 + 2 * i, IlluminantOrder[i]);
    PutI16(b, 850, Observer);
    bool tooLong = false;
    // A folder that does not fit is not stored cut short: a cut path would
    // name another folder.
    for (auto [off, dir] : {std::pair{size_t(854), &FileDir}, std::pair{size_t(914), &KsDir}}) {
        if (dir->size() > PaintStatus::MaxStoredFolder) {
            tooLong = true;
            PutText(b, off, 60, std::string());
        } else {
            PutText(b, off, 60, *dir);
        }
    }
    if (folderTooLong)
        *folderTooLong = tooLong;
    PutF64(b, 980, MetamerismWeight);
    PutI16(b, 1118, UnitIndex);
    PutF64(b, 1120, OunceSize);
    PutI16(b, 1250, DispenseUnit);
    PutText(b, 1256, 12, CurrencySymbol);
    PutF64(b, 1268, QualityThreshold);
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
    PutI16(r, 974, 1);
    PutI16(r, 988, 5);
    for (size_t i = 0; i < 10; ++i)
        PutF64(r, 992 + 8 * i, 1.0);
    for (size_t off : {1072, 1080, 1088, 1096})
        PutF64(r, off, 1.0);
    PutF64(r, 1104, 5.0);
    PutI16(r, 1116, 1);
    s->UnitIndex = 1;
    s->OunceSize = 31.24;
    PutI16(r, 1128, 1);
    PutI16(r, 1224, 1);
    PutF64(r, 1228, 100.0);
    PutI16(r, 1236, 1);
    PutI16(r, 1238, 1);
    PutI16(r, 1246, 1);
    PutI16(r, 1248, 2);
    s->DispenseUnit = 1;
    s->CurrencySymbol = "\xA3";
    s->QualityThreshold = 0.4;
}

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
    if (!WorkFileExists(StatusFile))
        return DelPaintStatus(s);
    Bytes b(PaintGlobalStatusSize);
    if (!ReadRecord(WorkPath(StatusFile), b))
        return false;
    s->Decode(b);
    Bytes& r = s->Raw;
    double d1132 = GetF64(r, 1132);
    if (!(d1132 >= 0.05 && d1132 <= 2.0))
        PutF64(r, 1132, 0.15);
    if (s->UnitIndex < 0 || s->UnitIndex > 2)
        s->UnitIndex = 1;
    if (std::int16_t v = GetI16(r, 1224); v != 0 && v != 1)
        PutI16(r, 1224, 1);
    if (std::int16_t v = GetI16(r, 1252); v < 0 || v > 3)
        PutI16(r, 1252, 0);
    if (s->QualityThreshold < 0.1)
        s->QualityThreshold = 0.1;
    else if (s->QualityThreshold > 1.0)
        s->QualityThreshold = 1.0;
    if (std::int16_t v = GetI16(r, 1254); v < 0 || v > 1)
        PutI16(r, 1254, 0);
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
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        return false;
    Bytes back(PaintGlobalStatusSize);
    if (!ReadRecord(path, back))
        return false;
    PaintGlobalStatus readBack;
    readBack.Decode(back);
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
