// One measurement: CIELAB, reflectance curve, kind, date and description; a
// row of table Measures of Measure.mdb, or one line of MEASURE.DAT.
#pragma once

#include "platform/dao.h"
#include "platform/wintypes.h"

#include <string>
#include <vector>

class CDaoDatabaseEx;

class CMeasure {
public:
    CMeasure();

    // Fills the record from a tab-separated line (id, type, date,
    // description, L*, a*, b*, first nm, last nm, step nm, values by ";").
    // FALSE for an empty line or, with spectre, a grid that is refused.
    BOOL ParseText(const std::string& line, BOOL withSpectre);
    // Appends the record to Measures of the database and sets IdMeas.
    BOOL Write(CDaoDatabaseEx* db);

    bool HasSpectre() const { return m_nStep > 0; }
    // A grid on 400 to 700 nm that the Measures columns can hold, or any
    // other grid of positive wavelengths; false refuses it.
    bool SpectreAlloc(int first, int last, int step);
    void SpectreFree();

    long IdMeas = 0;
    long Type = 0;
    dao::COleDateTime Date;
    std::string Desc;
    double LabL = 0, Laba = 0, Labb = 0;
    int m_nFirst = 0, m_nLast = 0, m_nStep = 0;
    std::vector<double> m_Values;

private:
    void LabFromSpectre();
};
