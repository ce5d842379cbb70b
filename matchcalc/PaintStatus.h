// WSTATUS.DTF: the calculator's status record (settings and the job's
// spectra) in the working folder, one 1,464-byte record.
#pragma once

#include "matchcalc/BinRec.h"

#include <array>
#include <cstdint>
#include <string>

constexpr size_t PaintGlobalStatusSize = 1464;

struct PaintGlobalStatus {
    std::string StatusName;
    std::int32_t StatusNumber = 0;
    std::string StandardName;
    std::array<double, 39> StandardSpectrum{};
    std::int16_t StandardStart = 0, StandardEnd = 0, StandardStep = 0;
    std::string BatchName;
    std::array<double, 39> BatchSpectrum{};
    std::int16_t BatchStart = 0, BatchEnd = 0, BatchStep = 0;
    std::string ColorFileName;
    double MaxResidual = 0;
    std::array<std::int16_t, 8> IlluminantOrder{};
    std::int16_t Observer = 0;
    // The folders as config.dat gives them, whatever their length; the
    // record's 60-byte fields keep them only when they fit.
    std::string FileDir;
    std::string KsDir;
    double MetamerismWeight = 0;
    std::int16_t UnitIndex = 0;
    double OunceSize = 0;
    std::int16_t DispenseUnit = 0;
    std::string CurrencySymbol;
    double QualityThreshold = 0;

    // The whole record image: fields the calculator does not read travel
    // here unchanged from read to write.
    mc::Bytes Raw = mc::Bytes(PaintGlobalStatusSize, 0);

    void Decode(const mc::Bytes& image);
    // The image to write; `folderTooLong` is set when a folder does not fit
    // its field (that field is then written empty).
    mc::Bytes Encode(bool* folderTooLong = nullptr) const;
};

class PaintStatus {
public:
    bool GetPaintStatus(PaintGlobalStatus* status);
    bool PutPaintStatus(PaintGlobalStatus* status);
    bool DelPaintStatus(PaintGlobalStatus* status);
    void PaintDefaultStatus(PaintGlobalStatus* status);

    // Folders of this run from config.dat. Once set, every read of the
    // record gives them in place of what the file holds, so a folder longer
    // than its field still serves the whole run.
    static void SetRunFolders(const std::string& fileDir, const std::string& ksDir);
    static void ClearRunFolders();
    // Largest folder the record can store (59 bytes and the terminator).
    static constexpr size_t MaxStoredFolder = 59;
};

// Path of a file in a folder of the status record ("folder\name"), found
// without regard to case. Empty when the folder is empty (no status record
// could be read): the file is then not looked for in the root folder.
std::string StatusFolderFile(const std::string& folder, const std::string& name);
