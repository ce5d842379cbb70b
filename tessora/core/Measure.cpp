/*
 * Turns one measurement between its text line, its object and its row in Measures. ParseText
 * splits a line, fills the CIELAB and curve and computes the CIELAB from the curve when the line
 * gives none; Write or CMeasureSaver::Save then stores the object, and Read loads it back through
 * ReadFields. The table has a column only for every 10 nm from 400 to 700, so a curve on another
 * grid has to pass through ClipToColumns before it is stored. First, last, step and the value list
 * describe one curve together and must change together; a step of 0 means no curve.
 */
#include "tessora/core/Measure.h"

#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/DaoRecordsetEx.h"
#include "tessora/core/FileUtils.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TextUtils.h"

#include "chroma/ovChroma.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

std::vector<dao::CDaoTableDefInfo> MeasureTables()
{
    using dao::CDaoFieldInfo;
    using dao::FieldType;
    // The default of 0 lets Write leave out the curve fields of a record without a spectre, and
    // Save binds the same zeros, so both ways store alike.
    auto Long = [](const std::string& n) { return CDaoFieldInfo{n, FieldType::Long, 0, false, "0", true}; };
    auto Double = [](const std::string& n) { return CDaoFieldInfo{n, FieldType::Double, 0, false, "0", true}; };
    dao::CDaoTableDefInfo main{"Main", {Long("Version")}};
    dao::CDaoTableDefInfo m{"Measures",
                            {{"IdMeas", FieldType::Long, 0, true, "", true},
                             Long("Type"),
                             {"Date", FieldType::Date, 0, false, "Now()", true},
                             {"Desc", FieldType::Text, 128, false, "", true},
                             Double("LabL"),
                             Double("Laba"),
                             Double("Labb"),
                             Long("nmFrom"),
                             Long("nmTo"),
                             Long("nmStep")}};
    // Gives 31 columns, nm400 to nm700. The same bounds stand in FitsColumns, MeasureColumnList
    // and kMeasureColumns, and all of them have to change together.
    for (int nm = 400; nm <= 700; nm += 10)
        m.m_Fields.push_back(Double("nm" + std::to_string(nm)));
    return {main, m};
}

CMeasure::CMeasure() : Date(dao::COleDateTime::GetCurrentTime()) {}

// Says whether each wavelength of the grid has its own column; ReadFields uses it to refuse a row
// and ClipToColumns to decide whether there is work to do.
bool CMeasure::FitsColumns(int first, int last, int step)
{
    // The step is tested above 0 before it divides. 400 to 700 by 20 fits; 405 to 695 by 10 fails
    // on its start, and 400 to 700 by 40 fails because 300 is no multiple of 40.
    return first >= 400 && last <= 700 && last >= first && step > 0 && first % 10 == 0 && step % 10 == 0 &&
           (last - first) % step == 0;
}

// Works in up to two passes: a grid finer than 10 nm is first thinned to 10 nm, then the call to
// itself cuts the ends to 400 and 700. Values are picked, not interpolated, so a grid that misses
// the round tens is refused.
bool CMeasure::ClipToColumns()
{
    if (!HasSpectre())
        return false;
    if (FitsColumns(m_nFirst, m_nLast, m_nStep))
        return true;
    // A finer grid that meets every 10 nm (5 nm, 2 nm...) is read at its
    // 10 nm wavelengths.
    if (m_nStep < 10 && 10 % m_nStep == 0) {
        // Finds the first wavelength on a round ten. A 5 nm curve from 385 starts at 390; one from
        // 383 runs 383, 388, 393 and never meets a ten, so the loop stops past the end and the
        // curve is refused.
        int first = m_nFirst;
        while (first % 10 != 0 && first <= m_nLast)
            first += m_nStep;
        if (first % 10 != 0 || first > m_nLast)
            return false;
        // Number of old steps in 10 nm: 2 for a 5 nm curve, 5 for a 2 nm curve. From 380 to 730 by
        // 5 the 71 values become 36, still 380 to 730.
        const int every = 10 / m_nStep;
        std::vector<double> kept;
        for (size_t i = size_t((first - m_nFirst) / m_nStep); i < m_Values.size(); i += size_t(every))
            kept.push_back(m_Values[i]);
        // The second pass works on the members, so the old curve is kept aside. It fails for a
        // curve that lies wholly outside the columns, such as 300 to 390 nm, and the caller must
        // then get its spectre back unchanged.
        const std::vector<double> all = m_Values;
        const int oldFirst = m_nFirst, oldLast = m_nLast, oldStep = m_nStep;
        m_nFirst = first;
        m_nStep = 10;
        m_nLast = first + int(kept.size() - 1) * 10;
        m_Values = std::move(kept);
        if (ClipToColumns())
            return true;
        m_nFirst = oldFirst, m_nLast = oldLast, m_nStep = oldStep;
        m_Values = all;
        return false;
    }
    if (m_nStep % 10 != 0 || m_nFirst % 10 != 0)
        return false;
    // Both ends move by whole steps, so the remaining wavelengths stay on the measured grid: by 30
    // nm a start of 380 moves to 410, not 400.
    int first = m_nFirst, last = m_nLast;
    while (first < 400)
        first += m_nStep;
    while (last > 700)
        last -= m_nStep;
    if (last < first)
        return false;
    // The offsets count from the old m_nFirst, so the values are copied out before the members
    // change. For 380 to 730 by 10 this takes indexes 2 to 32, which are the 31 values from 400 to
    // 700.
    std::vector<double> kept(m_Values.begin() + (first - m_nFirst) / m_nStep,
                             m_Values.begin() + (last - m_nFirst) / m_nStep + 1);
    m_nFirst = first;
    m_nLast = last;
    m_Values = std::move(kept);
    return FitsColumns(m_nFirst, m_nLast, m_nStep);
}

// Clears the grid along with the values, because HasSpectre looks at the step alone.
void CMeasure::SpectreFree()
{
    m_nFirst = m_nLast = m_nStep = 0;
    m_Values.clear();
}

// Sets the grid and makes one zero value per wavelength, both ends included. The old curve is
// dropped before the check, so a refused grid leaves the record with no spectre.
bool CMeasure::SpectreAlloc(int first, int last, int step)
{
    SpectreFree();
    // At most 1000 values are allowed, which bounds the buffer when the numbers come from a text
    // line or a table row. The step is known to be above 0 before it is used as a divisor.
    if (first <= 0 || step <= 0 || last < first || (last - first) % step != 0 || (last - first) / step >= 1000)
        return false;
    m_nFirst = first;
    m_nLast = last;
    m_nStep = step;
    m_Values.assign(size_t((last - first) / step + 1), 0.0);
    return true;
}

// Computes into locals and copies them to the members only when all three are finite, so a failure
// keeps the CIELAB the record had.
bool CMeasure::LabFromSpectre()
{
    if (!HasSpectre())
        return false;
    // The library takes one block: a 16-byte header followed directly by the doubles. A curve of
    // 31 values needs 16 + 31 * 8 = 264 bytes, and that total also goes into the size field.
    std::vector<unsigned char> block(16 + m_Values.size() * sizeof(double));
    auto* s = reinterpret_cast<SPECTRE*>(block.data());
    s->size = int32_t(block.size());
    s->first = m_nFirst;
    s->last = m_nLast;
    s->step = m_nStep;
    std::memcpy(block.data() + 16, m_Values.data(), m_Values.size() * sizeof(double));
    LabValue xyz{}, lab{};
    if (!ovSpectreToXYZ(&xyz, s))
        return false;
    ovXYZToLab(&lab, &xyz);
    if (!std::isfinite(lab.L) || !std::isfinite(lab.a) || !std::isfinite(lab.b))
        return false;
    LabL = lab.L;
    Laba = lab.a;
    Labb = lab.b;
    return true;
}

namespace {
// A CIELAB value of a measurement line: a decimal number within the range
// of a double ("1e400" is none: it read as 0).
bool MeasureLabNumber(const std::string& text, double& value)
{
    // The format is checked first, since from_chars alone would also take words such as "nan" and
    // "inf".
    if (!IsDecimalNumber(text))
        return false;
    // from_chars skips no blanks, knows only the point as decimal sign and refuses a leading plus,
    // so " +5,2 " is turned into "5.2" first.
    const size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    std::string t = text.substr(b, e - b + 1);
    std::replace(t.begin(), t.end(), ',', '.');
    if (!t.empty() && t[0] == '+')
        t.erase(0, 1);
    const auto read = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole text must have been used and the number must lie in range; an overflow comes back
    // as an error code, not as a value.
    return read.ec == std::errc() && read.ptr == t.data() + t.size() && std::isfinite(value);
}

// "YYYY-MM-DD hh:mm[:ss]" or the shop's "DD/MM/YYYY hh:mm[:ss]".
bool ParseMeasureDate(const std::string& text, dao::COleDateTime& out)
{
    if (out.ParseDateTime(text))
        return true;
    dao::COleDateTime d;
    // The count of fields read tells how much of the time was given. The result is built in a
    // local and handed out only when every part is in range.
    int n =
        std::sscanf(text.c_str(), "%2d/%2d/%4d %2d:%2d:%2d", &d.day, &d.month, &d.year, &d.hour, &d.minute, &d.second);
    if (n < 3 || d.year < 100 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31)
        return false;
    // An hour without minutes is not taken as a time: "05/03/2021 14" reads four fields and
    // becomes midnight of that day.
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

// Starts from an empty record, so a reused object carries nothing over from the line before.
// IdMeas and Type are the exception: they keep what the caller set, and the line's first two
// fields are not read here. After FALSE the record may be partly filled.
BOOL CMeasure::ParseText(const std::string& text, BOOL withSpectre)
{
    Date = dao::COleDateTime::GetCurrentTime();
    DateGiven = false;
    Desc.clear();
    LabL = Laba = Labb = 0;
    SpectreFree();
    std::string line = text.substr(0, 1023);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    std::vector<std::string> f;
    if (SplitFields(line, f, 11, '\t', false) <= 0 || IsBlankOrControl(line))
        return FALSE;
    // A short line gets empty fields at its end, so the fixed indexes up to 10 below are valid.
    f.resize(11);
    // DateGiven later decides whether CMeasureSaver compares dates. The clock is set again after a
    // failed parse because the parse was given the member itself to write to.
    DateGiven = ParseMeasureDate(f[2], Date);
    if (!DateGiven)
        Date = dao::COleDateTime::GetCurrentTime();
    Desc = f[3];
    // A CIELAB value that is not a finite number ("abc", "nan", "1e400")
    // would rank the measurement anywhere: the curve gives it, or the line
    // is refused.
    bool labRead = true;
    // A blank field counts as 0 and is no fault; only text that is present but unreadable clears
    // labRead.
    for (auto [text, value] : {std::pair{&f[4], &LabL}, std::pair{&f[5], &Laba}, std::pair{&f[6], &Labb}}) {
        if (IsBlankOrControl(*text))
            *value = 0;
        else if (!MeasureLabNumber(*text, *value))
            labRead = false;
    }
    // One bad value discards all three, since a mix of read and zero values would be a different
    // colour. The zeros also make the test at the end turn to the curve.
    if (!labRead)
        LabL = Laba = Labb = 0;
    if (!withSpectre)
        return labRead ? TRUE : FALSE;
    int first = StrToInt(f[7]), last = StrToInt(f[8]), step = StrToInt(f[9]);
    // At least two values; the last wavelength on the grid of the first.
    const long long span = static_cast<long long>(last) - first;
    if (step <= 0 || span < step)
        return FALSE;
    // Rounds the end down to the grid, as SpectreAlloc takes only whole steps: 400 to 705 by 10
    // has a span of 305, gives 30 steps and ends at 700.
    last = static_cast<int>(first + span / step * step);
    if (!SpectreAlloc(first, last, step))
        return FALSE;
    size_t i = 0;
    size_t pos = 0;
    const std::string& v = f[10];
    // Blank items are skipped without using up a wavelength, so later values move forward. Values
    // beyond the grid are dropped and missing ones stay 0; SpectreTextFault is the place that
    // reports a wrong count.
    while (pos <= v.size() && i < m_Values.size()) {
        size_t end = v.find(';', pos);
        std::string item = v.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!IsBlankOrControl(item))
            m_Values[i++] = ParseDecimal(item);
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    // Three zeros stand for no CIELAB given, so the curve supplies it. When the curve gives none
    // either, a line with blank or zero values is still accepted with zeros, and only one with
    // unreadable values is refused.
    if (LabL == 0 && Laba == 0 && Labb == 0 && !LabFromSpectre() && !labRead)
        return FALSE;
    return TRUE;
}

// Splits the line the same way as ParseText but changes no record. The count is checked before the
// single values, so a line with both faults reports the count.
std::string CMeasure::SpectreTextFault(const std::string& text)
{
    std::string line = text.substr(0, 1023);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    std::vector<std::string> f;
    if (SplitFields(line, f, 11, '\t', false) <= 0)
        return {};
    f.resize(11);
    const long long first = StrToInt(f[7]), last = StrToInt(f[8]), step = StrToInt(f[9]);
    if (step <= 0 || last - first < step)
        return {};
    // Both ends count: 400 to 700 by 10 needs 300 / 10 + 1 = 31 values. The division rounds down,
    // which matches the shortened end in ParseText.
    const long long wanted = (last - first) / step + 1;
    std::vector<std::string> values;
    const std::string& v = f[10];
    // Unlike ParseText this keeps empty items, so a gap inside the list counts as a value.
    for (size_t pos = 0;;) {
        size_t end = v.find(';', pos);
        values.push_back(v.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    // One ";" after the last value is a common way to end the list.
    if (values.size() > 1 && IsBlankOrControl(values.back()))
        values.pop_back();
    // Splitting an empty list yields one empty item; without this it would be reported as 1 value
    // instead of 0.
    if (values.size() == 1 && IsBlankOrControl(values.front()))
        values.clear();
    if ((long long)(values.size()) != wanted)
        return std::to_string(values.size()) + " values for the " + std::to_string(wanted) + " wavelengths from " +
               std::to_string(first) + " to " + std::to_string(last) + " nm by " + std::to_string(step);
    for (size_t i = 0; i < values.size(); ++i)
        if (!IsDecimalNumber(values[i]))
            return "value " + std::to_string(i + 1) + " \"" + values[i].substr(0, 20) + "\" is not a number";
    return {};
}

// Names the first unreadable value. The curve itself is not tried here, so the text is right only
// for a line that ParseText has already refused.
std::string CMeasure::LabTextFault(const std::string& text)
{
    std::vector<std::string> f;
    if (SplitFields(text.substr(0, kMaxRow), f, 11, '\t', false) <= 0)
        return {};
    f.resize(11);
    const char* names[] = {"L*", "a*", "b*"};
    double v = 0;
    for (size_t i = 0; i < 3; ++i)
        if (!IsBlankOrControl(f[4 + i]) && !MeasureLabNumber(f[4 + i], v))
            return std::string(names[i]) + " \"" + f[4 + i].substr(0, 20) +
                   "\" is not a number and the curve gives no colour";
    return {};
}

bool CMeasure::ReadRow(std::FILE* f, std::string& row)
{
    row.clear();
    char buf[1024];
    bool any = false;
    // A row longer than the buffer arrives in pieces, which are joined until one ends in a
    // newline. The last row of a file may have none and ends with the file.
    while (std::fgets(buf, sizeof buf, f)) {
        any = true;
        row += buf;
        if (!row.empty() && row.back() == '\n')
            break;
    }
    while (!row.empty() && (row.back() == '\n' || row.back() == '\r'))
        row.pop_back();
    // Tells an empty row, which gives true with empty text, from the end of the file.
    return any;
}

std::string CMeasure::RefusedFile(const std::string& errorLog, const std::string& source)
{
    // The slash stays with the folder, and a log name without one gives a path in the current
    // folder. With log "out/errors.log" and source "MEASURE.DAT" the result is
    // "out/MEASURE.REFUSED.DAT"; a source without a dot just gets ".REFUSED" at its end.
    const size_t slash = errorLog.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : errorLog.substr(0, slash + 1);
    const size_t dot = source.find_last_of('.');
    return folder + source.substr(0, dot) + ".REFUSED" + (dot == std::string::npos ? "" : source.substr(dot));
}

// Adds a row without looking for an equal one, which is what CMeasureSaver does. A database error
// is logged and returned as FALSE, not thrown on.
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
        // The description is cut to the column's own size, with a negative size taken as 0.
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
            // The field name is made from the wavelength and exists only for the columns of
            // MeasureTables, so the curve must already satisfy FitsColumns.
            for (int nm = m_nFirst; nm <= m_nLast; nm += m_nStep)
                rs.SetFieldValue("nm" + std::to_string(nm), dao::COleVariant::FromDouble(m_Values[i++]));
        }
        rs.Update();
        // The id is assigned by the database, so it is known only after Update.
        IdMeas = rs.GetLastInsertedId();
        rs.Close();
        return TRUE;
    } catch (const dao::CDaoException& e) {
        char name[200];
        std::snprintf(name, sizeof name, "%ld - %.150s", IdMeas, Desc.c_str());
        db->LogError("WriteMeasure", name, &e);
        // Drops the row begun by AddNew before the recordset is closed.
        rs.CancelUpdate();
        rs.Close();
        return FALSE;
    }
}

namespace {

constexpr int kMeasureColumns = 31; // nm400 to nm700 by 10

std::string MeasureColumnList()
{
    // Each name brings its own leading comma, so the list can be appended straight after nmStep.
    std::string list;
    for (int nm = 400; nm <= 700; nm += 10)
        list += ", nm" + std::to_string(nm);
    return list;
}

// The value each nm column of Measures gets from the record (0 where the
// curve has none, as the column's default).
double MeasureColumnValue(const CMeasure& m, int column)
{
    // Column 0 is 400 nm and column 30 is 700 nm. With a curve from 400 by 20, column 1 (410 nm)
    // falls between two values and gives 0, while column 2 (420 nm) takes index 1.
    const int nm = 400 + 10 * column;
    if (!m.HasSpectre() || nm < m.m_nFirst || nm > m.m_nLast || (nm - m.m_nFirst) % m.m_nStep != 0)
        return 0;
    const size_t i = size_t((nm - m.m_nFirst) / m.m_nStep);
    return i < m.m_Values.size() ? m.m_Values[i] : 0;
}

} // namespace

// Prepares both statements once for many calls of Save. Only a reference to the database is kept,
// so it must outlive the saver.
CMeasureSaver::CMeasureSaver(CDaoDatabaseEx& db) : m_db(db)
{
    // Found through the CIELAB index: a look-up costs the same whatever
    // the table's size.
    db.Execute("CREATE INDEX IF NOT EXISTS \"MeasuresSame\" ON \"Measures\" (\"LabL\")");
    // Save cuts the description to this size before it searches; a longer text would never equal
    // its stored, shortened form and would be added again each time.
    for (const auto& f : db.GetTableDefInfo("Measures").m_Fields)
        if (f.m_strName == "Desc")
            m_descSize = size_t(std::max(f.m_lSize, 0L));
    // With ?6 at 0 the date condition is always met, so the date counts only when the line gave
    // one.
    std::string find = "SELECT IdMeas FROM Measures WHERE LabL=?1 AND Laba=?2 AND Labb=?3 AND Type=?4 AND "
                       "\"Desc\"=?5 AND (?6=0 OR \"Date\"=?7) AND nmFrom=?8 AND nmTo=?9 AND nmStep=?10";
    std::string marks;
    // The curve's parameters follow the fixed ones: ten in the search, so ?11 to ?41, and nine in
    // the insert, so ?10 to ?40. The Bind calls in Save rely on these numbers.
    for (int c = 0; c < kMeasureColumns; ++c) {
        find += " AND nm" + std::to_string(400 + 10 * c) + "=?" + std::to_string(11 + c);
        marks += ", ?" + std::to_string(10 + c);
    }
    m_find = std::make_unique<dao::CDaoStatement>(db, find + " LIMIT 1", true);
    m_add = std::make_unique<dao::CDaoStatement>(
        db,
        "INSERT INTO Measures (Type, \"Date\", \"Desc\", LabL, Laba, Labb, nmFrom, nmTo, nmStep" +
            MeasureColumnList() + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9" + marks + ")",
        true);
}

CMeasureSaver::~CMeasureSaver() = default;

// Looks for an equal row and inserts only when there is none. Numbers are compared exactly, with
// no tolerance, so a tiny difference in one value makes a new row.
bool CMeasureSaver::Save(CMeasure& m)
{
    const std::string desc = m.Desc.substr(0, m_descSize);
    const std::string date = m.Date.Format();
    // A record without a curve is searched and stored with zeros, the same values the column
    // defaults give.
    const long first = m.HasSpectre() ? m.m_nFirst : 0, last = m.HasSpectre() ? m.m_nLast : 0,
               step = m.HasSpectre() ? m.m_nStep : 0;
    dao::CDaoStatement& find = *m_find;
    find.Bind(1, m.LabL);
    find.Bind(2, m.Laba);
    find.Bind(3, m.Labb);
    find.Bind(4, m.Type);
    find.Bind(5, std::string_view(desc));
    // A line without its own date was given the time it was read: any
    // date is its date.
    find.Bind(6, long(m.DateGiven ? 1 : 0));
    find.Bind(7, std::string_view(date));
    find.Bind(8, first);
    find.Bind(9, last);
    find.Bind(10, step);
    for (int c = 0; c < kMeasureColumns; ++c)
        find.Bind(11 + c, MeasureColumnValue(m, c));
    // The id has to be read while the statement stands on its row, thus before Reset. Reset comes
    // on both paths, so the statement can be bound again for the next record.
    const bool found = find.Step();
    if (found)
        m.IdMeas = long(find.ColumnInt64(0));
    find.Reset();
    if (found)
        return false;
    dao::CDaoStatement& add = *m_add;
    add.Bind(1, m.Type);
    add.Bind(2, std::string_view(date));
    add.Bind(3, std::string_view(desc));
    add.Bind(4, m.LabL);
    add.Bind(5, m.Laba);
    add.Bind(6, m.Labb);
    add.Bind(7, first);
    add.Bind(8, last);
    add.Bind(9, step);
    for (int c = 0; c < kMeasureColumns; ++c)
        add.Bind(10 + c, MeasureColumnValue(m, c));
    add.Step();
    add.Reset();
    // The database remembers only the latest insert of the connection, so the id is asked for
    // before anything else is added.
    m.IdMeas = long(m_db.QueryValue("SELECT last_insert_rowid()").m_l);
    return true;
}

// Success means the statement ran, even when no row matched.
BOOL CMeasure::Delete(CDaoDatabaseEx* db, long id, long type)
{
    if (!db)
        return FALSE;
    std::string sql = id ? "DELETE FROM Measures WHERE [IdMeas]=? AND [Type]=?" : "DELETE FROM Measures WHERE [Type]=?";
    std::vector<dao::COleVariant> params;
    // Parameters are matched by position, so the id must come before the type, and is left out
    // when the statement has no mark for it.
    if (id)
        params.push_back(dao::COleVariant::FromLong(id));
    params.push_back(dao::COleVariant::FromLong(type));
    try {
        db->Execute(sql, params);
        return TRUE;
    } catch (const dao::CDaoException& e) {
        char what[160];
        std::snprintf(what, sizeof what, "%s (%ld, %ld)", sql.c_str(), id, type);
        db->LogError("DeleteMeasure", what, &e);
        return FALSE;
    }
}

BOOL CMeasure::Read(CDaoDatabaseEx* db, long id, BOOL withSpectre)
{
    if (!db)
        return FALSE;
    const char* sql = "SELECT * FROM Measures WHERE [IdMeas]=?";
    CDaoRecordsetEx rs(db);
    BOOL ok = FALSE;
    try {
        // The parameters must be in place before Open runs the query.
        rs.m_FilterParams = {dao::COleVariant::FromLong(id)};
        rs.Open(dao::dbOpenSnapshot, sql);
        ok = ReadFields(&rs, withSpectre);
    } catch (const dao::CDaoException& e) {
        char what[96];
        std::snprintf(what, sizeof what, "%s (%ld)", sql, id);
        db->LogError("ReadMeasure", what, &e);
        ok = FALSE;
    }
    rs.Close();
    return ok;
}

// Fills the record field by field, so after FALSE the earlier fields already hold the new row.
// Without withSpectre the curve in the object is left as it was.
BOOL CMeasure::ReadFields(CDaoRecordsetEx* rs, BOOL withSpectre)
{
    if (!rs)
        return FALSE;
    if (!rs->GetFieldValue("IdMeas", &IdMeas) || !rs->GetFieldValue("Type", &Type) ||
        !rs->GetFieldValue("Date", &Date) || !rs->GetFieldValue("Desc", &Desc) || !rs->GetFieldValue("LabL", &LabL) ||
        !rs->GetFieldValue("Laba", &Laba) || !rs->GetFieldValue("Labb", &Labb))
        return FALSE;
    if (!withSpectre)
        return TRUE;
    // From here on a failure leaves no curve of the previous row. A row stored without a curve has
    // a step of 0, which FitsColumns refuses, so such a row can be read only with withSpectre off.
    SpectreFree();
    long first = 0, last = 0, step = 0;
    if (!rs->GetFieldValue("nmFrom", &first) || !rs->GetFieldValue("nmTo", &last) ||
        !rs->GetFieldValue("nmStep", &step))
        return FALSE;
    // The columns bound the grid: anything else is a damaged row, refused
    // before a buffer of its size is made.
    if (!FitsColumns(int(first), int(last), int(step)) || !SpectreAlloc(int(first), int(last), int(step)))
        return FALSE;
    size_t i = 0;
    for (int nm = m_nFirst; nm <= m_nLast; nm += m_nStep) {
        double v = 0;
        if (!rs->GetFieldValue(("nm" + std::to_string(nm)).c_str(), &v))
            return FALSE;
        m_Values[i++] = v;
    }
    // Replaces the stored CIELAB with that of the curve. The result is not tested because on
    // failure the values read from the row simply stay.
    LabFromSpectre();
    return TRUE;
}
