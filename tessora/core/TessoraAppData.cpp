// The application data of CTessoraApp: products, colorants, the archive
// list, colour flags and the look-ups the screens and machines share.
#include "tessora/core/TessoraApp.h"

#include "tessora/core/ColorArchive.h"
#include "tessora/core/TextUtils.h"

#include "platform/atomicfile.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace {

// Fields read per row; what lies beyond them is ignored.
constexpr int kProdFields = 32;
// ForEachRow pads each row to this count, so it must stay above the highest index LoadColorants
// reads, c[8].
constexpr int kColbaseFields = 9;
constexpr std::size_t kMaxLine = 1023;

// Splits at every tab into at most `max` fields, each trimmed, a blank one
// empty; `more` tells whether something was left beyond them.
std::vector<std::string> SplitTabs(const std::string& line, int max, bool& more)
{
    // With max 2, "A\tB\tC" gives "A" and "B" and sets more. "A\tB\t" gives the same two but
    // leaves more false, because nothing but blank text follows the last tab.
    std::vector<std::string> out;
    std::size_t start = 0;
    more = false;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // Tested before a field is added, so this point is reached only when a tab followed the
        // last field taken. start is then at most the line's length, which keeps substr from
        // throwing.
        if (int(out.size()) == max) {
            more = !IsBlank(line.substr(start));
            break;
        }
        std::string f = TrimString(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (IsBlank(f))
            f.clear();
        out.push_back(std::move(f));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    return out;
}

// True when a field is blank or a number as a whole (point or comma).
bool IsCleanNumber(const std::string& text)
{
    if (text.empty())
        return true;
    std::string t = text;
    // The first comma alone becomes a point: "1,5" passes as 1.5, while "1,234.5" becomes
    // "1.234.5", stops at the second point and counts as unclean.
    if (const std::size_t comma = t.find(','); comma != std::string::npos)
        t[comma] = '.';
    const char* b = t.c_str();
    // from_chars takes no leading plus, so the sign is stepped over. The parsed value is thrown
    // away, so losing a minus does no harm.
    if (*b == '+' || *b == '-')
        ++b;
    const char* e = t.c_str() + t.size();
    double v = 0;
    const auto r = std::from_chars(b, e, v);
    // The parse must reach the end of the text: "1/4" stops at the slash and fails. The isfinite
    // test is needed because from_chars also accepts "inf" and "nan".
    return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

// Stricter than IsCleanNumber: "12.0" stops at the point and fails, and so does a number too large
// for an int.
bool IsCleanInt(const std::string& text)
{
    if (text.empty())
        return true;
    const char* b = text.c_str();
    if (*b == '+' || *b == '-')
        ++b;
    const char* e = text.c_str() + text.size();
    int v = 0;
    const auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e;
}

// The field's leading number; a field that is not a number as a whole is
// logged with the value it was read as.
double LeadingNumber(const CTessoraApp& app, const char* file, int lineNo, const char* column,
                     const std::string& text, double blank)
{
    // A blank field is no fault: it takes the caller's default without a log line, 1.0 for UM and
    // FRAZIONE, 0 for the density.
    if (text.empty())
        return blank;
    double v = StrToDouble(text);
    // Infinity or NaN would spread through later arithmetic. It is made 0 here, before the message
    // is built, so the log shows the value really used.
    if (!std::isfinite(v))
        v = 0;
    if (!IsCleanNumber(text))
        app.LogDataProblem(std::string(file) + " line " + std::to_string(lineNo) + ": " + column + " \"" + text +
                           "\" is not a number, read as " + FormatDoubleC("%g", v));
    return v;
}

int LeadingInt(const CTessoraApp& app, const char* file, int lineNo, const char* column, const std::string& text)
{
    const int v = StrToInt(text);
    if (!IsCleanInt(text))
        app.LogDataProblem(std::string(file) + " line " + std::to_string(lineNo) + ": " + column + " \"" + text +
                           "\" is not a whole number, read as " + std::to_string(v));
    return v;
}

// Returns null when the file cannot be opened. Otherwise the caller owns the handle and must close
// it, as ForEachRow reads it but leaves it open.
std::FILE* OpenText(const std::string& path) { return std::fopen(plat::FindPath(path).c_str(), "rb"); }

// Hands each data row of a tab-separated table to `row` with its line
// number and `fields` fields (missing ones empty): the header line skipped,
// rows without a first field passed over. A supplier's file in a slightly
// other shape still loads: a line too long is cut and fields beyond the
// last read are ignored, each noted in LOADDATA.LOG.
template <typename Row> void ForEachRow(const CTessoraApp& app, std::FILE* f, const char* file, int fields, Row row)
{
    std::string line;
    // The result can be ignored: in an empty file the first read of the loop fails as well, and no
    // row is handed out.
    ReadLine(f, line); // header
    int lineNo = 1;
    while (ReadLine(f, line)) {
        ++lineNo;
        const bool cut = line.size() > kMaxLine;
        if (cut)
            line.resize(kMaxLine);
        bool more = false;
        std::vector<std::string> c = SplitTabs(line, fields, more);
        // Skipping comes before the logging below, so a row without a first field leaves no note
        // even when it is too long.
        if (c.empty() || c[0].empty())
            continue;
        const std::string where = std::string(file) + " line " + std::to_string(lineNo) + ": ";
        if (cut)
            app.LogDataProblem(where + "longer than " + std::to_string(kMaxLine) + " characters, the rest ignored");
        if (more)
            app.LogDataProblem(where + "more than " + std::to_string(fields) + " fields, the rest ignored");
        // SplitTabs returns at most this many fields, so resizing can only add empty ones. The row
        // callbacks rely on it to index their columns without checking the size.
        c.resize(std::size_t(fields));
        row(lineNo, c);
    }
}

// The whole-number part of a field that may carry decimals (CIELAB times
// 100: 5234, 5234.00 and 5234,00 all read 5234); logged only when the field
// is no number at all.
int LeadingWholeOfNumber(const CTessoraApp& app, const char* file, int lineNo, const char* column,
                         const std::string& text)
{
    // Differs from LeadingInt in the check alone: decimals are dropped without a log line, since
    // they still make a valid number.
    const int v = StrToInt(text);
    if (!IsCleanNumber(text))
        app.LogDataProblem(std::string(file) + " line " + std::to_string(lineNo) + ": " + column + " \"" + text +
                           "\" is not a number, read as " + std::to_string(v));
    return v;
}

bool EqualNoCase(const std::string& a, const char* b)
{
    // b must not be null, as strlen reads it at once; FindColorant tests its code before calling.
    // Comparing the lengths first keeps a mere prefix from matching.
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (LowerByte((unsigned char)a[i]) != LowerByte((unsigned char)b[i]))
            return false;
    return true;
}

} // namespace

// ===== Products and colorants ==============================================

BOOL CTessoraApp::LoadProducts()
{
    static const char kFile[] = "PROD.DAT";
    std::FILE* f = OpenText(m_strDatabaseDir + kFile);
    // A missing file is not an error and leaves the products loaded before in place, because the
    // list is cleared only once the file is open.
    if (!f)
        return TRUE;
    // Clearing destroys the records, so pointers obtained from GetProduct before a reload must not
    // be used afterwards. The current product is reset with it, since its index belonged to the
    // old list.
    m_Products.clear();
    m_nCurProduct = -1;
    ForEachRow(*this, f, kFile, kProdFields, [&](int lineNo, const std::vector<std::string>& c) {
        auto p = std::make_unique<CProductRec>();
        p->m_strCode = c[0];
        p->m_strCodeVC = c[1];
        p->m_strDescr = c[2];
        p->m_strFlags = c[3];
        for (int i = 0; i < 5; ++i)
            p->m_strSizes[i] = c[std::size_t(4 + i)]; // text: "1/4 GAL" is a size
        p->m_strFormulation[0] = c[14];
        p->m_strFormulation[1] = c[15];
        p->m_bWeight = p->m_strFlags.find('W') != std::string::npos;
        p->m_nGroup = LeadingInt(*this, kFile, lineNo, "GRUPPO", c[19]);
        p->m_strUnitDescr = c[20];
        p->m_dUnit = LeadingNumber(*this, kFile, lineNo, "UM", c[21], 1.0);
        p->m_dFraction = LeadingNumber(*this, kFile, lineNo, "FRAZIONE", c[22], 1.0);
        p->m_strFile = c[23];
        p->m_strColorantPos = c[24];
        // Stored as a fraction: a COL_PERC of 250 becomes 2.5. Dividing by 100.0 rather than 100
        // keeps the decimals.
        p->m_dColorantPerc = LeadingInt(*this, kFile, lineNo, "COL_PERC", c[25]) / 100.0;
        p->m_strCategory = c[26];
        p->m_strTrademark = c[27];
        // Taken before the push, so it equals the record's position and can be passed to
        // GetProduct.
        p->m_nIndex = int(m_Products.size());
        m_Products.push_back(std::move(p));
    });
    std::fclose(f);
    // Runs after the list is filled and the file closed, so the hook finds the complete products.
    // It needs both an installed hook and this setting, in any letter case.
    if (m_Hooks.loadCalcProducts && EqualNoCase(m_Settings.Get(settings::key::OptionsColorMatching), "DARVEST"))
        m_Hooks.loadCalcProducts(*this);
    return TRUE;
}

int CTessoraApp::LoadColorants()
{
    static const char kFile[] = "COLBASE.DAT";
    // The language text is joined directly in front of the file name, so any separator has to be
    // part of it. Log lines name just COLBASE.DAT.
    std::FILE* f = OpenText(m_strDatabaseDir + m_strLanguage + kFile);
    // UpdateDatabases takes 0 as failure and stops there. A file without usable rows gives 0 too,
    // but by then the old list is gone, while here it is kept.
    if (!f)
        return 0;
    m_Colorants.clear();
    ForEachRow(*this, f, kFile, kColbaseFields, [&](int lineNo, const std::vector<std::string>& c) {
        auto col = std::make_unique<CColorantRec>();
        col->m_strCode = c[0];
        col->m_strName = c[1];
        static const char* const kLab[] = {"L*", "a*", "b*"};
        // The file holds hundredths: 5234 becomes 52.34 and -1250 becomes -12.5.
        for (int i = 0; i < 3; ++i)
            col->m_dLab[i] = LeadingWholeOfNumber(*this, kFile, lineNo, kLab[i], c[std::size_t(2 + i)]) / 100.0;
        const double density = LeadingNumber(*this, kFile, lineNo, "density", c[6], 0);
        col->m_nGroup = LeadingInt(*this, kFile, lineNo, "group", c[7]);
        const LabValue lab{col->m_dLab[0], col->m_dLab[1], col->m_dLab[2]};
        const COLORREF rgb = ovLabToRGB(&lab, &m_Monitor, &m_Gamma, nullptr);
        // The all-ones result is no colour and is stored as 0, which is black as a COLORREF.
        col->m_crColor = rgb == 0xFFFFFFFFu ? 0 : rgb;
        col->m_bFlagW = c[5].find('W') != std::string::npos ? 1 : 0;
        col->m_bFlagP = c[5].find('P') != std::string::npos ? 1 : 0;
        // The file's figure is a thousand times the stored one: 1250 becomes 1.25, and a blank
        // field gives 0.
        col->m_dDensity = density / 1000.0;
        col->m_strText = c[8];
        m_Colorants.push_back(std::move(col));
    });
    std::fclose(f);
    return int(m_Colorants.size());
}

// Reads every record of each product's archive and collects the distinct pairs of product code and
// base in the order first met, then writes them as tab-separated lines. A failed write is logged
// but still returns TRUE, so the result does not tell whether the list was renewed.
BOOL CTessoraApp::WriteArchiveList()
{
    std::vector<std::string> entries;
    auto known = [&entries](const std::string& e) {
        // Letter case is ignored, so bases "a" and "A" of one product make one entry, spelled as
        // first met.
        for (const std::string& x : entries)
            if (EqualNoCase(x, e.c_str()))
                return true;
        return false;
    };
    for (const auto& p : m_Products) {
        // The code becomes part of a path, so one that is no plain file name is logged and its
        // archive is not opened.
        if (!plat::IsPlainFileName(p->m_strCode + ".BIN")) {
            LogDataProblem("PROD.DAT: product code \"" + p->m_strCode + "\" is not a file name, no archive read");
            continue;
        }
        ARCHIVE* ar = ArchiveOpen(m_strBinDir + p->m_strCode + ".BIN");
        if (!ar)
            continue;
        COLORREC rec;
        while (ArchiveReadNext(ar, &rec)) {
            // Product P1 with base A gives "P1;A"; a record without a base gives plain "P1".
            const std::string e = IsBlank(rec.Base) ? p->m_strCode : p->m_strCode + ";" + rec.Base;
            if (!known(e))
                entries.push_back(e);
        }
        ArchiveClose(ar);
    }
    std::string text;
    for (const std::string& e : entries) {
        // Split at the first semicolon: "P1;A" is written as "P1", a tab and "A". Plain "P1" keeps
        // its tab with nothing after it, and the price seeding passes over such a line.
        const std::size_t semi = e.find(';');
        const std::string code = TrimString(e.substr(0, semi));
        const std::string base = semi == std::string::npos ? std::string() : TrimString(e.substr(semi + 1));
        if (!IsBlank(code))
            text += code + "\t" + base + "\r\n";
    }
    // Replaced whole: a full disk keeps the list there was.
    if (!plat::WriteFileAtomic(plat::FindPath(m_strBasesFile), text))
        LogDataProblem("BASES.DAT: cannot be written");
    return TRUE;
}

CProductRec* CTessoraApp::GetProduct(int i) const
{
    // The list keeps ownership of the record. An index out of range, such as the -1 of no current
    // product, gives null.
    return i >= 0 && i < int(m_Products.size()) ? m_Products[std::size_t(i)].get() : nullptr;
}

CColorantRec* CTessoraApp::GetColorant(int i) const
{
    return i >= 0 && i < int(m_Colorants.size()) ? m_Colorants[std::size_t(i)].get() : nullptr;
}

// ===== Look-ups ============================================================

CColorantRec* CTessoraApp::FindColorant(const char* code, int* index) const
{
    // Set before anything can return, so the caller reads -1 for a null code as well as for an
    // unknown one.
    if (index)
        *index = -1;
    if (!code)
        return nullptr;
    for (std::size_t i = 0; i < m_Colorants.size(); ++i) {
        if (EqualNoCase(m_Colorants[i]->m_strCode, code)) {
            if (index)
                *index = int(i);
            return m_Colorants[i].get();
        }
    }
    return nullptr;
}

CColorantRec* CTessoraApp::GetColorantOfGroup(int group, int n) const
{
    // n counts from 0 and drops only on a colorant of the group, as the group test comes first.
    // With groups 2, 3, 2, asking for group 2 and n 1 returns the third colorant.
    for (const auto& c : m_Colorants)
        if (c->m_nGroup == group && n-- == 0)
            return c.get();
    return nullptr;
}

int CTessoraApp::CountColorantsOfGroup(int group) const
{
    int n = 0;
    for (const auto& c : m_Colorants)
        n += c->m_nGroup == group ? 1 : 0;
    return n;
}

std::string CTessoraApp::GetColorGroupName(int group) const
{
    return m_Settings.GetNamed(settings::key::ColGroupName, std::to_string(group));
}

std::string CTessoraApp::GetTrademarkName(const std::string& code) const
{
    return m_Settings.GetNamed(settings::key::MarchiDescr, code);
}

std::string CTessoraApp::GetCustomDir(int group) const
{
    // A negative group asks for the common folder whatever the setting; UpdateDatabases passes -1
    // to place the measurement database. With the setting on, group 3 gives CUSTOM/3/.
    if (group >= 0 && m_Settings.Get(settings::key::OptionsGroupDir) != 0)
        return m_strDatabaseDir + "CUSTOM/" + std::to_string(group) + "/";
    return m_strDatabaseDir + "CUSTOM/";
}

// ===== Colour flags ========================================================

std::string CTessoraApp::GetProductFlagsText(const COLORREC* rec) const
{
    std::string out;
    if (!rec)
        return out;
    for (int n = 1; n <= COLORREC_PROPERTIES; ++n) {
        if (!(rec->Flags & ColorPropertyBit(n)))
            continue;
        if (!out.empty())
            out += ". ";
        // The property number is also the number of its message text, so the texts from 1 to
        // COLORREC_PROPERTIES must keep the order of the bits.
        out += m_Messages.GetText(n);
    }
    return out;
}

// Properties 1 and 3 give "1;3;", a form that ParseColorFlags splits again at the semicolons.
std::string CTessoraApp::FormatColorFlags(const COLORREC* rec) const
{
    std::string out;
    if (!rec)
        return out;
    for (int n = 1; n <= COLORREC_PROPERTIES; ++n)
        if (rec->Flags & ColorPropertyBit(n))
            out += std::to_string(n) + ";";
    return out;
}

DWORD CTessoraApp::ParseColorFlags(COLORREC* rec, const char* text) const
{
    // A null text leaves the record as it is and returns its flags, unlike an empty text, which
    // goes on to the clearing below.
    if (!rec || !text)
        return rec ? rec->Flags : 0;
    // Only the properties are replaced: bit 0 tells that a spectre follows
    // the record, and the archive's other bits are not the list's to clear.
    DWORD flags = rec->Flags & ~COLORREC_PROPERTY_MASK;
    std::string t(text, strnlen(text, 1023));
    std::size_t start = 0;
    // For "2;5" start goes 0, 2, 4 and the loop ends, as 4 is past the length 3. Stepping one
    // beyond the end is what stops it.
    while (start <= t.size()) {
        // The minus sign is a separator too, so "3-5" sets properties 3 and 5, not the range
        // between them.
        std::size_t end = t.find_first_of(" ,;.:-_#=\"", start);
        if (end == std::string::npos)
            end = t.size();
        // Read as the files' writers did: the token's leading integer.
        const int n = StrToInt(t.substr(start, end - start));
        // Numbers outside the range are passed over, so no bit beyond the properties can be set
        // from the text.
        if (n >= 1 && n <= COLORREC_PROPERTIES)
            flags |= ColorPropertyBit(n);
        start = end + 1;
    }
    rec->Flags = flags;
    return flags;
}

// ===== Machines ============================================================

CMachine* CTessoraApp::GetMachine(int index, BOOL filtered, BOOL withBalances) const
{
    const ConfiguredMachine* m = m_Machines.Get(index, filtered, withBalances);
    return m ? m->object : nullptr;
}

CMachine* CTessoraApp::GetCurrentMachine() const
{
    const ConfiguredMachine* m = m_Machines.Current();
    return m ? m->object : nullptr;
}

// ===== Logs ================================================================

std::string DbErrorText(const DbErrorInfo* e)
{
    // Empty text for a null error makes LogDbError write "Unknown error".
    if (!e)
        return std::string();
    std::string msg;
    char buf[1100];
    if (!e->hasRecord) {
        msg = e->message.substr(0, 1024);
    } else if (e->code && !e->description.empty()) {
        // "0x", eight digits and a space take 11 characters; with at most 1012 of the description
        // that makes 1023, which fits the buffer.
        std::snprintf(buf, sizeof buf, "0x%08X %.1012s", unsigned(e->code), e->description.c_str());
        msg = buf;
    } else if (e->code) {
        std::snprintf(buf, sizeof buf, "0x%08X", unsigned(e->code));
        msg = buf;
    } else {
        msg = e->description.substr(0, 1023);
    }
    return msg;
}

void CTessoraApp::LogDbError(const char* place, const DbErrorInfo* error) const
{
    std::string msg = DbErrorText(error);
    if (IsBlank(msg))
        msg = "Unknown error";
    std::string line = plat::FormatNow("%m/%d/%y") + "\t" + plat::FormatNow("%H:%M:%S") + "\t" + (place ? place : "") +
                       "\t" + msg;
    // The limit covers the whole line. Date, time and three tabs take 19 characters, so a message
    // of 1023 loses at least its last 19.
    if (line.size() > 1023)
        line.resize(1023);
    // Opened for appending, so unlike LOADDATA.LOG this log keeps the lines of earlier runs.
    std::FILE* f = std::fopen(plat::FindPath(m_strWorkDir + "dbErrors.log").c_str(), "a");
    if (!f)
        return;
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
}

void CTessoraApp::LogDataProblem(const std::string& text) const
{
    // The log holds the problems of the last run: its first line of a run
    // starts the file anew, so it never grows from start to start.
    static std::mutex lock;
    // Keyed by path and shared by all application objects in the process, so each work folder's
    // log is started anew once.
    static std::set<std::string> started;
    std::string path = plat::FindPath(m_strWorkDir + "LOADDATA.LOG");
    bool fresh;
    {
        std::lock_guard<std::mutex> hold(lock);
        // insert reports true just for the first caller with this path. The lock makes sure that
        // two threads cannot both get it and wipe each other's first line.
        fresh = started.insert(path).second;
    }
    std::FILE* f = std::fopen(path.c_str(), fresh ? "w" : "a");
    if (!f) {
        // Without a log file the problem still goes to the error stream, without its time.
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    std::fprintf(f, "%s\t%s\n", plat::FormatNow().c_str(), text.c_str());
    std::fclose(f);
}

void SortColorList(COLORREC** list, int count)
{
    const CTessoraApp* app = TheApp();
    // The order comes from the settings; where no application object exists, order 0 is used, so
    // the list can still be sorted.
    const int order = app ? app->Settings().Get(settings::key::OptionsCmpColors) : 0;
    SortColorList(list, count, order);
}
