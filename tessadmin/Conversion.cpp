/*
 * Builds new product and colorant files from a partner database and later swaps them in for the
 * files in use. Both conversions load the present data file, index it by code, lay each partner
 * row over the matching record and write the result under the header that was loaded. They touch
 * only the .NEW files, so a run that fails or is stopped leaves the data files alone.
 * SwapConvertedFiles is a separate last step that needs both .NEW files in place, as it replaces
 * the two data files as a pair. Progress, complaints, the stop request and the reason for a
 * failure all travel through ConversionRun.
 */
#include "tessadmin/Conversion.h"

#include "tessadmin/Installation.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/ProductData.h"
#include "tessadmin/TessoraColbase.h"
#include "tessadmin/TessoraProd.h"
#include "tessadmin/modMain.h"

#include "platform/nocase.h"
#include "platform/paths.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

// The first loaded line of each code, without regard to case, found without
// a pass over the whole file for every partner row: a shop converting again
// over a full product file would otherwise wait on the square of its size.
template <class Record, class OwnCode>
std::unordered_map<std::string, const Record*> FirstByCode(const std::vector<Record>& loaded, OwnCode own)
{
    // The index points into `loaded`, so that vector must outlive it and must not grow or be
    // reordered while it is in use.
    std::unordered_map<std::string, const Record*> index;
    index.reserve(loaded.size());
    for (const Record& r : loaded)
        index.try_emplace(plat::FoldCase(own(r)), &r);
    // try_emplace leaves an existing entry alone, which is what makes the first of several lines
    // with one code win.
    return index;
}

// The replacement rename lives here for the whole process; while it is empty, Rename uses the
// system's.
std::function<bool(const std::string&, const std::string&)>& SwapRename()
{
    static std::function<bool(const std::string&, const std::string&)> rename;
    return rename;
}

bool Rename(const std::string& from, const std::string& to)
{
    if (SwapRename())
        return SwapRename()(from, to);
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Splits a complaint at each CR LF and reports the pieces one by one, skipping empty ones:
// "a\r\n\r\nb" gives "a" and "b". Without a listener the text is dropped.
void AddLines(ConversionRun& run, const std::string& text)
{
    if (text.empty() || !run.addError)
        return;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find("\r\n", start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty())
            run.addError(line);
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
}

void Add(ConversionRun& run, const std::string& line)
{
    if (!line.empty() && run.addError)
        run.addError(line);
}

// Reports progress and asks whether to go on. Without a callback the run cannot be stopped.
// `stopped` lets the caller tell the operator's wish from a real failure.
bool KeepGoing(ConversionRun& run, int done, int total)
{
    if (run.row && !run.row(done, total)) {
        run.stopped = true;
        run.failure = "Stopped";
        return false;
    }
    return true;
}

// Looks at the first row only, as the rows of one table share their fields. `rows` must not be
// empty, so callers test that first.
bool MissingField(ConversionRun& run, const std::vector<PartnerRow>& rows, const std::string& table,
                  std::initializer_list<const char*> fields)
{
    for (const char* f : fields)
        if (!rows.front().Has(f)) {
            run.failure = "The table " + table + " has no field " + f;
            return true;
        }
    return false;
}

// The file of that name in the folder (any case), else the name as given.
std::string Beside(const std::string& folder, const std::string& name)
{
    return plat::FindPath(folder + name);
}

} // namespace

std::string ProdNewFile()
{
    return Beside(modMain::DatabaseDir, "PROD.NEW");
}

std::string ColbaseNewFile()
{
    return Beside(modMain::ColorantGroupDir, "COLBASE.NEW");
}

// A file that is not there makes unlink fail without harm, so this can be called at any time.
void RemoveConvertedFiles()
{
    for (const std::string& f : {ProdNewFile(), ColbaseNewFile()})
        ::unlink(f.c_str());
}

bool ConvertProducts(ConversionRun& run)
{
    std::vector<TessoraProd> loaded;
    std::string header, complaint;
    const int count = LoadProdFile(loaded, header, complaint);
    AddLines(run, complaint);
    if (count == 0) {
        run.failure = "PROD.DAT is missing or holds no product";
        return false;
    }
    if (!modMain::HasTrademarks) {
        // Every product would be left out: no file rather than an empty one.
        run.failure = "No trademarks are defined";
        return false;
    }
    std::vector<PartnerRow> rows;
    if (!run.db || !run.db->Select("Prodotti", "Cod_Prodotto", rows, run.failure))
        return false;
    if (rows.empty()) {
        run.failure = "The table Prodotti holds no product";
        return false;
    }
    // Checked once before the loop, so that a table of another layout stops the run with one clear
    // reason instead of a complaint for each row.
    if (MissingField(run, rows, "Prodotti", {"Cod_Prodotto", "CodMarchio", "Desc_Prodotto"}))
        return false;

    const auto byCode = FirstByCode(loaded, [](const TessoraProd& p) { return p.OwnCode(); });
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    std::vector<PartnerValue> packings;
    const int total = int(rows.size());
    for (int i = 0; i < total; ++i) {
        if (!KeepGoing(run, i, total))
            return false;
        const PartnerRow& row = rows[size_t(i)];
        // Rows without a code or a trademark are listed for the operator and left out; the run
        // itself goes on.
        if (row.IsNull("Cod_prodotto")) {
            Add(run, "CodProdotto=Null");
            continue;
        }
        const std::string code = row.Text("Cod_prodotto");
        if (row.IsNull("CodMarchio")) {
            Add(run, "CodMarchio=Null - " + code);
            continue;
        }
        // Products with an unusable code or a trademark the kit does not know are passed over
        // without a line in the error list.
        if (!TessoraProd::IsValidCode(code, true) || !IsKnownTrademark(row.Text("CodMarchio")))
            continue;
        TessoraProd record;
        // Starts from a copy of the loaded record, so that what the partner row does not set keeps
        // its present value. A code not found starts from a fresh record.
        if (const auto found = byCode.find(plat::FoldCase(code)); found != byCode.end())
            record = *found->second;
        // A failed query ends the whole run, since going on would write the product without its
        // packings.
        if (!run.db->Packings(code, packings, run.failure))
            return false;
        std::vector<PartnerValue> sizes;
        // A null packing is listed and left out, but the product is still converted with the
        // remaining ones.
        for (const PartnerValue& v : packings) {
            if (v.null)
                Add(run, "CodiceLattaggio=Null - " + code);
            else
                sizes.push_back(v);
        }
        record.UpdateFromDB(row, sizes);
        lines.push_back(record.WriteToLine());
    }
    // Reports the full count, for example 200 of 200, and gives the last chance to stop before the
    // file is written.
    if (!KeepGoing(run, total, total))
        return false;
    if (!kitdata::WriteDataFile(ProdNewFile(), header, lines)) {
        run.failure = "The file cannot be written: " + ProdNewFile();
        return false;
    }
    return true;
}

// Follows the steps of ConvertProducts, but collects records instead of lines, because each one is
// written twice.
bool ConvertColorants(ConversionRun& run)
{
    std::vector<TessoraColbase> loaded, converted;
    std::string header, complaint;
    const int count = LoadColbaseFile(loaded, header, complaint);
    AddLines(run, complaint);
    if (count == 0) {
        run.failure = "COLBASE.DAT is missing or holds no colorant";
        return false;
    }
    std::vector<PartnerRow> rows;
    if (!run.db || !run.db->Select("Coloranti", "Riferimento", rows, run.failure))
        return false;
    if (rows.empty()) {
        run.failure = "The table Coloranti holds no colorant";
        return false;
    }
    if (MissingField(run, rows, "Coloranti", {"CodiceColorante", "Descrizione"}))
        return false;
    const auto byCode = FirstByCode(loaded, [](const TessoraColbase& c) { return c.Cod1; });
    const int total = int(rows.size());
    for (int i = 0; i < total; ++i) {
        if (!KeepGoing(run, i, total))
            return false;
        const PartnerRow& row = rows[size_t(i)];
        if (row.IsNull("CodiceColorante")) {
            Add(run, "CodiceColorante=Null");
            continue;
        }
        const std::string code = row.Text("CodiceColorante");
        if (row.IsNull("Descrizione")) {
            Add(run, "Descrizione=Null - " + code);
            continue;
        }
        // Each row gets its own copy of the matching line, so two rows of
        // one code keep their own data.
        TessoraColbase record;
        if (const auto found = byCode.find(plat::FoldCase(code)); found != byCode.end())
            record = *found->second;
        record.UpdateFromDB(row);
        converted.push_back(record);
    }
    if (!KeepGoing(run, total, total))
        return false;
    if (converted.empty()) {
        run.failure = "The table Coloranti holds no usable colorant";
        return false;
    }
    std::vector<std::string> lines;
    lines.reserve(converted.size() * 2);
    // Writes the whole list for group 0 and then again for group 1. Colorants A and B thus give
    // four lines: A and B in group 0, then A and B in group 1.
    for (int group : {0, 1})
        for (TessoraColbase& c : converted) {
            c.SetGroup(group);
            lines.push_back(c.WriteToLine());
        }
    if (!kitdata::WriteDataFile(ColbaseNewFile(), header, lines)) {
        run.failure = "The file cannot be written: " + ColbaseNewFile();
        return false;
    }
    return true;
}

namespace {

// The paths of one data file during the swap, and whether that file existed when the swap began.
struct SwapSide {
    std::string dat, next, bak, held; // held: the old data file's copy, made before the swap
    bool hadDat = false;
};

SwapSide Side(const std::string& folder, const char* dat, const char* next, const char* bak)
{
    SwapSide s;
    s.dat = Beside(folder, dat);
    s.next = Beside(folder, next);
    s.bak = Beside(folder, bak);
    // In the same folder as the data file, so that the link and the later renames stay within one
    // file system. For PROD.BAK the name is ".PROD.BAK.swap".
    s.held = folder + "." + std::string(bak) + ".swap";
    std::error_code ec;
    s.hadDat = fs::exists(s.dat, ec);
    return s;
}

// A copy of the data file under a temporary name: a hard link where it
// can be made, else a copy.
bool Hold(const SwapSide& s)
{
    ::unlink(s.held.c_str());
    // With no data file yet there is nothing to keep; going back then means deleting the new file.
    if (!s.hadDat)
        return true;
    // The link gives the old content a second name, so it survives when the new file is renamed
    // over the first.
    if (::link(s.dat.c_str(), s.held.c_str()) == 0)
        return true;
    std::error_code ec;
    return fs::copy_file(s.dat, s.held, fs::copy_options::overwrite_existing, ec);
}

} // namespace

bool SwapConvertedFiles(std::string& error)
{
    SwapSide sides[2] = {Side(modMain::DatabaseDir, "PROD.DAT", "PROD.NEW", "PROD.BAK"),
                         Side(modMain::ColorantGroupDir, "COLBASE.DAT", "COLBASE.NEW", "COLBASE.BAK")};
    const auto dropHeld = [&] {
        for (const SwapSide& s : sides)
            ::unlink(s.held.c_str());
    };
    // Both copies must exist before either data file is replaced, or the way back would be
    // missing.
    for (const SwapSide& s : sides)
        if (!Hold(s)) {
            dropHeld();
            error = "A copy of " + s.dat + " cannot be made";
            return false;
        }
    if (!Rename(sides[0].next, sides[0].dat)) {
        dropHeld();
        error = sides[0].next + " cannot replace " + sides[0].dat;
        return false;
    }
    if (!Rename(sides[1].next, sides[1].dat)) {
        // Back to the previous products, beside the previous colorants.
        bool back = sides[0].hadDat ? Rename(sides[0].held, sides[0].dat) : ::unlink(sides[0].dat.c_str()) == 0;
        error = sides[1].next + " cannot replace " + sides[1].dat +
                (back ? "; the previous files were put back" : "; " + sides[0].dat + " could not be put back");
        dropHeld();
        return false;
    }
    // The backups are made only after both replacements succeeded, so a failed swap leaves the
    // earlier .BAK files as they were. A backup that cannot be written does not undo the swap: the
    // result is still true and `error` names the file.
    for (const SwapSide& s : sides)
        if (s.hadDat && !Rename(s.held, s.bak))
            error += (error.empty() ? "" : "; ") + s.bak + " cannot be written";
    dropHeld();
    for (const SwapSide& s : sides)
        KitTrace("WRITE " + s.dat);
    return true;
}

void SetSwapRename(std::function<bool(const std::string& from, const std::string& to)> rename)
{
    SwapRename() = std::move(rename);
}
