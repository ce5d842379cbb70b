// One measurement: CIELAB, reflectance curve, kind, date and description; a
// row of table Measures of Measure.mdb, or one line of MEASURE.DAT.
#pragma once

#include "platform/dao.h"
#include "platform/wintypes.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CDaoDatabaseEx;
class CDaoRecordsetEx;

// Tables Main and Measures of Measure.mdb, as the data update creates them.
std::vector<dao::CDaoTableDefInfo> MeasureTables();

class CMeasure {
public:
    CMeasure();

    // Fills the record from a tab-separated line (id, type, date,
    // description, L*, a*, b*, first nm, last nm, step nm, values by ";").
    // FALSE for an empty line or, with spectre, a step that is not above 0
    // or a range shorter than one step; a last wavelength between steps is
    // taken down to the step below it. An L*, a* or b* that is not a finite
    // number is computed from the spectre; FALSE when it cannot be.
    BOOL ParseText(const std::string& line, BOOL withSpectre);
    // Why a line's spectre would be stored other than it was written: values
    // that are not numbers, or fewer or more of them than its range has
    // wavelengths. Empty when the values fit (or the range is not valid,
    // which ParseText refuses).
    static std::string SpectreTextFault(const std::string& line);
    // Why a line's L*, a*, b* cannot be stored: one that is neither blank
    // nor a finite number. Empty when they can.
    static std::string LabTextFault(const std::string& line);
    // The longest row a measurement file may hold, in characters.
    static constexpr size_t kMaxRow = 1023;
    // One row of a measurement file, whole whatever its length, without
    // its line end. False at the end of the file.
    static bool ReadRow(std::FILE* f, std::string& row);
    // The file beside the log `errorLog` that keeps the rows refused from
    // the measurement file `source` ("MEASURE.DAT": "MEASURE.REFUSED.DAT").
    static std::string RefusedFile(const std::string& errorLog, const std::string& source);
    // Appends the record to Measures of the database and sets IdMeas.
    BOOL Write(CDaoDatabaseEx* db);
    // Deletes the row with that id and type, or every row of the type when
    // id is 0. TRUE when the statement ran.
    static BOOL Delete(CDaoDatabaseEx* db, long id, long type);
    // Reads the row with that id; FALSE when there is none or it fails.
    BOOL Read(CDaoDatabaseEx* db, long id, BOOL withSpectre);
    // Reads the current row of an open recordset on Measures. Nulls read as
    // 0, empty text or the zero date. With spectre, a grid that the nm400 to
    // nm700 columns cannot hold fails before anything is allocated, and the
    // CIELAB is that of the spectre.
    BOOL ReadFields(CDaoRecordsetEx* rs, BOOL withSpectre);

    bool HasSpectre() const { return m_nStep > 0; }
    // A grid on 400 to 700 nm that the Measures columns can hold, or any
    // other grid of positive wavelengths; false refuses it.
    bool SpectreAlloc(int first, int last, int step);
    // A grid whose every wavelength is one of the nm400 to nm700 columns.
    static bool FitsColumns(int first, int last, int step);
    // Keeps the part of the spectre that the columns can hold (a curve from
    // 380 to 730 nm keeps 400 to 700; a 5 nm curve every other value);
    // false, spectre unchanged, when no wavelength of it has a column. The
    // CIELAB is left as it is.
    bool ClipToColumns();
    void SpectreFree();

    long IdMeas = 0;
    long Type = 0;
    dao::COleDateTime Date;
    std::string Desc;
    // The date came from the line (ParseText), not the clock.
    bool DateGiven = false;
    double LabL = 0, Laba = 0, Labb = 0;
    int m_nFirst = 0, m_nLast = 0, m_nStep = 0;
    std::vector<double> m_Values;

private:
    // False (CIELAB unchanged) when the spectre gives no finite colour.
    bool LabFromSpectre();
};

// Saves the measurements of a take-in into one open Measure.mdb with two
// statements prepared once: each record is looked for first (kind,
// description as stored, CIELAB, curve, and the date when its line gave
// one), so the same line taken in twice is stored once, and added when new.
// A saved row costs the same whatever the table holds. Throws
// dao::CDaoException.
class CMeasureSaver {
public:
    explicit CMeasureSaver(CDaoDatabaseEx& db);
    ~CMeasureSaver();
    CMeasureSaver(const CMeasureSaver&) = delete;
    CMeasureSaver& operator=(const CMeasureSaver&) = delete;

    // True when the record was stored now, false when a row held it
    // already; its row's id in IdMeas either way.
    bool Save(CMeasure& m);

private:
    CDaoDatabaseEx& m_db;
    size_t m_descSize = 0;
    std::unique_ptr<dao::CDaoStatement> m_find, m_add;
};
