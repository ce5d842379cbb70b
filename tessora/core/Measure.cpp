#include "tessora/core/Measure.h"

#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/DaoRecordsetEx.h"
#include "tessora/core/FileUtils.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TextUtils.h"

#include "chroma/ovChroma.h"

#include <cstdio>
#include <cstring>
#include <memory>

CMeasure::CMeasure() : Date(dao::COleDateTime::GetCurrentTime()) {}

void CMeasure::SpectreFree()
{
    m_nFirst = m_nLast = m_nStep = 0;
    m_Values.clear();
}

bool CMeasure::SpectreAlloc(int first, int last, int step)
{
    SpectreFree();
    if (first <= 0 || step <= 0 || last < first || (last - first) % step != 0 || (last - first) / step >= 1000)
        return false;
    m_nFirst = first;
    m_nLast = last;
    m_nStep = step;
    m_Values.assign(size_t((last - first) / step + 1), 0.0);
    return true;
}

void CMeasure::LabFromSpectre()
{
    if (!HasSpectre())
        return;
    std::vector<unsigned char> block(16 + m_Values.size() * sizeof(double));
    auto* s = reinterpret_cast<SPECTRE*>(block.data());
    s->size = int32_t(block.size());
    s->first = m_nFirst;
    s->last = m_nLast;
    s->step = m_nStep;
    std::memcpy(block.data() + 16, m_Values.data(), m_Values.size() * sizeof(double));
    LabValue xyz{}, lab{};
    if (!ovSpectreToXYZ(&xyz, s))
        return;
    ovXYZToLab(&lab, &xyz);
    LabL = lab.L;
    Laba = lab.a;
    Labb = lab.b;
}

namespace {
// "YYYY-MM-DD hh:mm[:ss]" or the shop's "DD/MM/YYYY hh:mm[:ss]".
bool ParseMeasureDate(const std::string& text, dao::COleDateTime& out)
{
    if (out.ParseDateTime(text))
        return true;
    dao::COleDateTime d;
    int n = std::sscanf(text.c_str(), "%2d/%2d/%4d %2d:%2d:%2d", &d.day, &d.month, &d.year, &d.hour, &d.minute,
                        &d.second);
    if (n < 3 || d.year < 100 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31)
        return false;
    if (n < 5)
        d.hour = d.minute = 0;
    if (n < 6)
        d.second = 0;
    if (d.hour < 0 || d.hour > 23 || d.minute < 0 || d.minute > 59 || d.second < 0 || d.second > 59)
        return false;
    out = d;
    return true;
}
} // namespace

BOOL CMeasure::ParseText(const std::string& text, BOOL withSpectre)
{
    Date = dao::COleDateTime::GetCurrentTime();
    Desc.clear();
    LabL = Laba = Labb = 0;
    SpectreFree();
    std::string line = text.substr(0, 1023);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    std::vector<std::string> f;
    if (SplitFields(line, f, 11, '\t', false) <= 0 || IsBlankOrControl(line))
        return FALSE;
    f.resize(11);
    if (!ParseMeasureDate(f[2], Date))
        Date = dao::COleDateTime::GetCurrentTime();
    Desc = f[3];
    LabL = ParseDecimal(f[4]);
    Laba = ParseDecimal(f[5]);
    Labb = ParseDecimal(f[6]);
    if (!withSpectre)
        return TRUE;
    if (!SpectreAlloc(StrToInt(f[7]), StrToInt(f[8]), StrToInt(f[9])))
        return FALSE;
    size_t i = 0;
    size_t pos = 0;
    const std::string& v = f[10];
    while (pos <= v.size() && i < m_Values.size()) {
        size_t end = v.find(';', pos);
        std::string item = v.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!IsBlankOrControl(item))
            m_Values[i++] = ParseDecimal(item);
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    if (LabL == 0 && Laba == 0 && Labb == 0)
        LabFromSpectre();
    return TRUE;
}

BOOL CMeasure::Write(CDaoDatabaseEx* db)
{
    if (!db)
        return FALSE;
    CDaoRecordsetEx rs(db);
    try {
        rs.Open(dao::dbOpenTable, "Measures");
        rs.AddNew();
        rs.SetFieldValue("Type", dao::COleVariant::FromLong(Type));
        rs.SetFieldValue("Date", dao::COleVariant::FromDate(Date));
        std::string desc = Desc.substr(0, size_t(std::max<long>(rs.GetFieldInfo("Desc").m_lSize, 0)));
        rs.SetFieldValue("Desc", dao::COleVariant::FromText(desc));
        rs.SetFieldValue("LabL", dao::COleVariant::FromDouble(LabL));
        rs.SetFieldValue("Laba", dao::COleVariant::FromDouble(Laba));
        rs.SetFieldValue("Labb", dao::COleVariant::FromDouble(Labb));
        if (HasSpectre()) {
            rs.SetFieldValue("nmFrom", dao::COleVariant::FromLong(m_nFirst));
            rs.SetFieldValue("nmTo", dao::COleVariant::FromLong(m_nLast));
            rs.SetFieldValue("nmStep", dao::COleVariant::FromLong(m_nStep));
            size_t i = 0;
            for (int nm = m_nFirst; nm <= m_nLast; nm += m_nStep)
                rs.SetFieldValue("nm" + std::to_string(nm), dao::COleVariant::FromDouble(m_Values[i++]));
        }
        rs.Update();
        IdMeas = rs.GetLastInsertedId();
        rs.Close();
        return TRUE;
    } catch (const dao::CDaoException& e) {
        char name[200];
        std::snprintf(name, sizeof name, "%ld - %.150s", IdMeas, Desc.c_str());
        db->LogError("WriteMeasure", name, &e);
        rs.CancelUpdate();
        rs.Close();
        return FALSE;
    }
}
