/*
 * Lists, imports and exports the shop's custom formulas. The list is built by SQL over Formula
 * joined with Color, and its rows carry parsed tin and date values so that CManListRow::Compare
 * can sort without parsing again. Import checks the database version, stores each text file as a
 * new formula and deletes it, then compacts the database. Export goes the other way: it checks and
 * empties the target folder, writes one file per formula and sets a marker last. The list
 * functions let database exceptions pass, while import and export report through their result
 * structs.
 */
#include "tessora/core/CustomFormulas.h"

#include "tessora/core/CustomDbMain.h"
#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/DaoRecordsetEx.h"
#include "tessora/core/FileUtils.h"
#include "tessora/core/FormulaRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/core/TokenString.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using dao::CDaoException;
using dao::COleVariant;

namespace custom {

// The positions are shared: ListFormulas takes its filters, DistinctValues its column and
// CManListRow::Compare its cases in this order. The names go into the SQL text as they stand.
const char* const kColumns[5] = {"Product", "Code", "Tin", "Customer", "Date"};

namespace {

// Day, month and year of a date text: its parts at backslashes, slashes
// and dashes.
std::vector<int> DateParts(const std::string& text)
{
    CTokenString t(text);
    std::vector<int> parts;
    for (int i = 0, n = t.Split("\\/-"); i < n; ++i)
        parts.push_back(StrToInt(t.GetToken(i)));
    return parts;
}

int Sign(long long v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// The left join keeps a formula that has no Color row; its Code is then null.
const char* const kFrom = " FROM Formula LEFT JOIN Color ON Color.IDFormula = Formula.IDFormula";

} // namespace

int CompareNumberText(const std::string& a, const std::string& b)
{
    // The difference is scaled by 1000 and cut to a whole number before its sign is taken. 1.5
    // against 1.25 gives 250 and so 1, while 1.0004 against 1 gives 0 and counts as equal.
    return Sign((long long)((ParseDecimal(a) - ParseDecimal(b)) * 1000));
}

int CompareDayMonthYear(const std::string& a, const std::string& b)
{
    std::vector<int> x = DateParts(a), y = DateParts(b);
    // Missing parts become 0 and parts beyond the third are dropped, so an empty text sorts as
    // 0/0/0, before real dates.
    x.resize(3, 0);
    y.resize(3, 0);
    // Year, month, day: 31/12/2001 comes before 1/1/2002 although its day is greater.
    for (int i : {2, 1, 0})
        if (x[size_t(i)] != y[size_t(i)])
            return x[size_t(i)] < y[size_t(i)] ? -1 : 1;
    return 0;
}

std::time_t DateValue(const std::string& text, std::time_t now)
{
    // Empty parts count ("1//2001" has three); a trailing separator adds none.
    const std::vector<int> p = DateParts(text);
    if (p.size() != 3)
        return now;
    std::tm tm{};
    tm.tm_mday = p[0];
    // tm counts months from 0 and years from 1900, so 5/3/2001 becomes day 5, month 2, year 101.
    // mktime carries overflowing parts on: 31/2/2001 turns into 3 March.
    tm.tm_mon = p[1] - 1;
    tm.tm_year = p[2] - 1900;
    // Leaves it to mktime whether daylight saving time applies on that day.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    return t == std::time_t(-1) ? now : t;
}

std::vector<std::string> DistinctValues(CDaoDatabaseEx& db, int column)
{
    std::vector<std::string> values;
    CDaoRecordsetEx rs(&db);
    // The column is not checked and must be 0 to 4.
    rs.Open(dao::dbOpenSnapshot, std::string("SELECT DISTINCT ") + kColumns[column] + kFrom);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string v;
        rs.GetFieldValue(kColumns[column], &v);
        values.push_back(v);
    }
    rs.Close();
    // Tins and dates are texts in the database, where "10" would sort before "9", so they are
    // ordered by their parsed values. The stable sort keeps the query's order for texts of equal
    // value.
    if (column == 2)
        std::stable_sort(values.begin(), values.end(),
                         [](const std::string& a, const std::string& b) { return CompareNumberText(a, b) < 0; });
    else if (column == 4)
        std::stable_sort(values.begin(), values.end(),
                         [](const std::string& a, const std::string& b) { return CompareDayMonthYear(a, b) < 0; });
    else
        std::sort(values.begin(), values.end());
    return values;
}

std::vector<CManListRow> ListFormulas(CDaoDatabaseEx& db, const std::array<std::string, 5>& filters)
{
    std::string sql = "SELECT Formula.IDFormula AS IDFormula, Product, Code, Customer, Tin, Date";
    sql += kFrom;
    CDaoRecordsetEx rs(&db);
    std::string where;
    for (int i = 0; i < 5; ++i) {
        std::string f = TrimString(filters[size_t(i)]);
        if (f.empty())
            continue;
        where += where.empty() ? " WHERE " : " AND ";
        where += kColumns[i] + std::string("=?");
        // Values are bound in the same order as their placeholders: filters for product and date
        // give " WHERE Product=? AND Date=?" and two parameters. The filter text itself never
        // enters the SQL.
        rs.m_FilterParams.push_back(COleVariant::FromText(f));
    }
    sql += where + " ORDER BY Formula.IDFormula DESC";
    rs.Open(dao::dbOpenSnapshot, sql);
    // Taken once for the whole list, so that all rows without a usable date share one value and
    // Compare orders them by id.
    std::time_t now = std::time(nullptr);
    std::vector<CManListRow> rows;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CManListRow r;
        if (!rs.GetFieldValue("IDFormula", &r.id))
            continue;
        rs.GetFieldValue("Product", &r.product);
        rs.GetFieldValue("Code", &r.code);
        rs.GetFieldValue("Tin", &r.tin);
        rs.GetFieldValue("Customer", &r.customer);
        rs.GetFieldValue("Date", &r.date);
        r.tinNumber = ParseDecimal(r.tin);
        r.dateValue = DateValue(r.date, now);
        rows.push_back(std::move(r));
    }
    rs.Close();
    return rows;
}

ImportResult ImportTextFiles(CTessoraApp& app, CDaoDatabaseEx& db, int group, const std::string& folder,
                             const std::function<void(int, int)>& step)
{
    ImportResult result;
    {
        // The block ends the version recordset before the import starts to write to the same
        // database.
        CCustomDbMain main(&db, group);
        if (!main.VerifyVersion()) {
            result.versionOk = false;
            return result;
        }
    }
    // The paths are gathered before any file is touched, because the import deletes files and a
    // running directory iteration need not cope with that.
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(plat::FindPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        std::error_code fec;
        // The extension was lowered, so "A.TXT" counts too. Links and folders named like text
        // files are passed over.
        if (ext == ".txt" && it->is_regular_file(fec) && !it->is_symlink(fec))
            files.push_back(it->path());
    }
    result.files = int(files.size());
    if (files.empty())
        return result;
    int done = 0;
    for (const fs::path& f : files) {
        CFormulaRec rec;
        if (rec.ReadCustomFile(f.string())) {
            std::string name = f.filename().string();
            // Id 0 asks for a new formula, so an import does not overwrite one already stored.
            if (rec.WriteToDb(&db, group, 0, name.c_str()) != 0) {
                std::error_code rec2;
                // The file is deleted only after its formula was stored, and stored counts only
                // files that are really gone.
                if (fs::remove(f, rec2))
                    ++result.stored;
            } else {
                // Each further file would wait on the same lock in vain.
                result.writeFailed = true;
                break;
            }
        }
        plat::ProfileFlushCache();
        if (step)
            step(++done, result.files);
    }
    if (result.writeFailed)
        return result; // the rest waits for the next take-in
    fs::remove(fs::path(plat::FindPath(plat::WithTrailingSlash(folder) + "custom.dat")), ec);
    // The answer is ignored on purpose: the formulas are stored already, and a failed compaction
    // does not change the result.
    db.Compact();
    (void)app;
    return result;
}

bool IsSafeExportFolder(CTessoraApp& app, const std::string& folder)
{
    if (IsBlank(folder))
        return false;
    std::error_code ec;
    fs::path raw = fs::path(plat::FindPath(folder));
    // ExportFormulas passes the folder with a trailing slash, which leaves no file name and would
    // make the test follow a link. The parent path of "/a/link/" is "/a/link", the link itself.
    if (fs::is_symlink(raw.has_filename() ? raw : raw.parent_path(), ec))
        return false;
    // Links further up the path are resolved here, and the last parts need not exist yet.
    fs::path target = fs::weakly_canonical(raw, ec);
    if (ec || target.empty() || target == target.root_path())
        return false;
    std::vector<fs::path> keep;
    if (const char* home = std::getenv("HOME"))
        keep.push_back(home);
    keep.push_back(app.m_strWorkDir);
    keep.push_back(app.m_strBinDir);
    keep.push_back(app.m_strDatabaseDir);
    keep.push_back(plat::ProgramDir());
    for (const fs::path& k : keep) {
        if (k.empty())
            continue;
        std::error_code kec;
        fs::path kc = fs::weakly_canonical(k, kec);
        if (kec)
            continue;
        // The folder itself, or one holding it.
        auto t = target.lexically_normal(), c = kc.lexically_normal();
        // The slash at both ends makes the prefix test compare whole folder names. "/home/" is a
        // prefix of "/home/user/" and is refused; "/home/user/out/" is not and passes, and
        // "/home/us/" does not match "/home/user/".
        std::string ts = plat::WithTrailingSlash(t.string()), cs = plat::WithTrailingSlash(c.string());
        if (cs.compare(0, ts.size(), ts) == 0)
            return false;
    }
    return true;
}

ExportResult ExportFormulas(CTessoraApp& app, CDaoDatabaseEx& db, int group, const std::vector<long>& ids,
                            const std::string& folder)
{
    ExportResult r;
    std::string base = plat::WithTrailingSlash(folder);
    // The order matters: DeleteFiles runs only when the folder has passed the check.
    if (!IsSafeExportFolder(app, base) || !DeleteFiles(base)) {
        r.ok = false;
        r.error = EACCES;
        r.failed = base;
        return r;
    }
    std::error_code ec;
    std::string dest = base + "CUSTOM/";
    // Two group numbers that lead to different folders show that the groups are kept apart. Group
    // 3 then exports into "CUSTOM/3/"; a negative group stays in "CUSTOM/".
    if (group >= 0 && app.GetCustomDir(0) != app.GetCustomDir(-1))
        dest += std::to_string(group) + "/";
    fs::create_directories(plat::FindPath(dest), ec);
    if (ec) {
        r.ok = false;
        r.error = ec.value();
        r.failed = dest;
        return r;
    }
    for (long id : ids) {
        CFormulaRec rec;
        // A formula that cannot be read is skipped without failing the export, so written may be
        // less than the number of ids.
        if (!rec.ReadFromDb(&db, group, id))
            continue;
        // A private file of our own: a fixed name in the shared temporary
        // folder could be planted or read by others.
        std::string tmpl = (fs::temp_directory_path(ec) / "tessora-formula-XXXXXX").string();
        int fd = mkstemp(tmpl.data());
        if (fd < 0) {
            r.ok = false;
            r.error = errno;
            r.failed = tmpl;
            return r;
        }
        ::close(fd);
        fs::remove(tmpl, ec); // the writer makes a new file in one piece
        bool written = rec.WriteCustomFile(tmpl) != FALSE;
        plat::ProfileFlushCache();
        std::string name = MakeUniqueFileName(rec.m_strProduct.c_str(), RecText(rec.m_Color.Code).c_str(), dest);
        std::error_code cec;
        if (written && !name.empty())
            fs::copy_file(tmpl, plat::FindPath(name), fs::copy_options::none, cec);
        fs::remove(tmpl, ec);
        if (!written || name.empty() || cec) {
            r.ok = false;
            // A failed writer or an empty name brings no error code of its own, so EIO is
            // reported.
            r.error = cec ? cec.value() : EIO;
            r.failed = name.empty() ? dest : name;
            return r;
        }
        ++r.written;
    }
    // The marker comes after the last formula file, so an export that stopped at a failure above
    // does not write it.
    if (!plat::WriteFileAtomic(plat::FindPath(base + "TESSORA.1"), std::string())) {
        r.ok = false;
        r.error = errno ? errno : EIO;
        r.failed = base + "TESSORA.1";
    }
    return r;
}

} // namespace custom

// Orders two rows by one column, using the parsed tin and date values in place of their texts. The
// result is brought to -1, 0 or 1, since a string comparison may return any number. An unknown
// column leaves the order to the id, so two different rows never compare equal as long as their
// ids differ.
int CManListRow::Compare(const CManListRow& o, int column) const
{
    int c = 0;
    switch (column) {
    case 0:
        c = product.compare(o.product);
        break;
    case 1:
        c = code.compare(o.code);
        break;
    case 2:
        c = tinNumber < o.tinNumber ? -1 : (tinNumber > o.tinNumber ? 1 : 0);
        break;
    case 3:
        c = customer.compare(o.customer);
        break;
    case 4:
        c = dateValue < o.dateValue ? -1 : (dateValue > o.dateValue ? 1 : 0);
        break;
    default:
        break;
    }
    if (c != 0)
        return c < 0 ? -1 : 1;
    return id < o.id ? -1 : (id > o.id ? 1 : 0);
}
