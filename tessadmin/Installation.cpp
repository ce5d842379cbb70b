/*
 * Fills the shared tables of modMain from the main program's folders and writes the machines back.
 * LoadInstallation comes before the product and colorant list loaders, since it sets DatabaseDir
 * and ColorantGroupDir, from which they build their paths. Colorant groups come from an INI file
 * or a database, depending on the edition, and both routes fill the same array by group number.
 * LoadMachines reads the machine slots and closes the gaps between them; SaveMachinesFile numbers
 * the sections anew from the order it is given.
 */
#include "tessadmin/Installation.h"

#include "tessadmin/KitHelpers.h"
#include "tessadmin/PartnerDb.h"

#include "platform/atomicfile.h"
#include "platform/dao.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <regex>
#include <strings.h>

using namespace modMain;

namespace {

// True for the section names SaveMachinesFile may rewrite. The number must read back exactly as it
// was typed, so "machine 0" in any letter case matches, while "Machine 00" does not and counts as
// a foreign section.
bool IsManagedSection(const std::string& name)
{
    static const std::regex machine(R"(\s*machine (\d{1,2})\s*)", std::regex::icase);
    std::smatch m;
    if (!std::regex_match(name, m, machine))
        return false;
    // The pattern lets through two digits at most, so the conversion cannot overflow or throw.
    int n = std::stoi(m[1]);
    return n >= 0 && n < kMaxMachines && std::to_string(n) == m[1].str();
}

// Stores a group at the index equal to its number, so a gap in the numbering leaves that entry as
// LoadInstallation reset it. Numbers outside the array are dropped, and a repeated number
// overwrites the earlier name.
void TakeGroup(long k, const std::string& name, bool& found)
{
    if (k < 0 || k >= kMaxGroups)
        return;
    Groups[k].Id = std::to_string(k);
    Groups[k].Name = name;
    found = true;
}

// The customer's own file is a Jet database: read it with the partner reader.
void LoadGroupsFromJetFile(const std::string& path, bool& found)
{
    std::string error;
    std::unique_ptr<PartnerDatabase> db = OpenPartnerDatabase(path, "", error);
    std::vector<PartnerRow> rows;
    // A failure is only traced here: found stays false, and LoadInstallation then reports that
    // there are no groups.
    if (!db || !db->Select("Groups", "IdGroup", rows, error)) {
        KitTrace("GROUPS.MDB " + error);
        return;
    }
    for (const PartnerRow& r : rows) {
        long k = 0;
        if (r.WholeNumber("IdGroup", k))
            TakeGroup(k, r.Text("Name"), found);
    }
}

// Picks the reader by the kind of file; both end in TakeGroup. Exceptions stop here, so groups
// read before an error are kept, and a single one is enough for the load to count as found.
void LoadGroupsFromDatabase(bool& found)
{
    const std::string path = plat::FindPath(DatabaseDir + "GROUPS.MDB");
    if (IsJetDatabase(path)) {
        LoadGroupsFromJetFile(path, found);
        return;
    }
    try {
        dao::CDaoDatabase db;
        db.Open(path, false, true);
        dao::CDaoRecordset rs(&db);
        rs.Open(dao::dbOpenSnapshot, "SELECT * From [Groups] ORDER BY [IdGroup]");
        for (; !rs.IsEOF(); rs.MoveNext()) {
            dao::COleVariant id = rs.GetFieldValue("IdGroup");
            if (id.m_type == dao::COleVariant::Null)
                continue;
            // The number may arrive as a real, a text or an integer: 3.0, "3" and 3 all give group
            // 3. Text that does not start with a number gives 0.
            long k = id.m_type == dao::COleVariant::Double ? long(id.m_d)
                     : id.m_type == dao::COleVariant::Text ? std::atol(id.m_s.c_str())
                                                           : id.m_l;
            dao::COleVariant name = rs.GetFieldValue("Name");
            TakeGroup(k, name.m_type == dao::COleVariant::Null ? std::string() : name.m_s, found);
        }
    } catch (const std::exception& e) {
        KitTrace(std::string("GROUPS.MDB ") + e.what());
    }
}

} // namespace

bool LoadInstallation()
{
    // Settled first, because the trademarks, the language folder and the group database are all
    // looked up below it.
    DatabaseDir = plat::WithTrailingSlash(plat::FindPath(
        plat::MapWindowsPath(GetIniString("Directories", "Database", WorkDir + "Database", MainSettingsFile()))));
    HasTrademarks = LoadTrademarks();
    // Index into Languages: 1040 gives 0, 1036 gives 2, 1031 gives 3, any other id 1. When the
    // table is too short for the index, the folder name falls back to "En".
    size_t lang = LanguageId == 1040 ? 0 : LanguageId == 1036 ? 2 : LanguageId == 1031 ? 3 : 1;
    std::string code = lang < Languages.size() ? Languages[lang].Code : "En";
    ColorantGroupDir = plat::WithTrailingSlash(plat::FindPath(DatabaseDir + code));
    for (auto& g : Groups) {
        g.Name = Text(167);
        g.Id.clear();
    }
    bool found = false;
    if (!(EditionFlags & EF_PELVORA)) {
        const std::string file = plat::FindPath(ColorantGroupDir + "COLGROUP.INI");
        for (int k = 0; k < kMaxGroups; ++k) {
            Groups[k].Name = GetIniString("Colgroup", std::to_string(k), "", file);
            if (!Groups[k].Name.empty()) {
                Groups[k].Id = std::to_string(k);
                found = true;
            }
        }
    } else {
        LoadGroupsFromDatabase(found);
    }
    const std::string images = KitDir + "IMAGES/";
    for (auto& g : Groups) {
        for (auto [size, picture] : {std::pair{"_32", &g.Picture32}, std::pair{"_64", &g.Picture64}}) {
            QImage own(QString::fromStdString(plat::FindPath(images + "GR" + g.Id + size + ".BMP")));
            // A group without a picture of its own takes the common one: Id "3" tries GR3_32.BMP,
            // then GR_32.BMP. If neither loads, the picture already held stays.
            if (own.isNull())
                own = QImage(QString::fromStdString(plat::FindPath(images + "GR" + size + ".BMP")));
            if (!own.isNull())
                *picture = own;
        }
    }
    if (!found) {
        KitMessage(12, MB_OK | MB_ICONSTOP);
        return false;
    }
    return true;
}

// Rebuilds the list from nothing, so the old entries are gone even when the file is missing. False
// means that no trademark was read.
bool LoadTrademarks()
{
    Trademarks.clear();
    const std::string file = plat::FindPath(DatabaseDir + "MARCHI.INI");
    if (!plat::PathExists(file))
        return false;
    const std::string conversion = plat::FindPath(KitDir + "CONVERSION.INI");
    for (const std::string& line : plat::ProfileSectionLines("Descr", file)) {
        // The first empty line ends the list, while a line without "=" is only passed over.
        if (line.empty())
            break;
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        TrademarkEntry t;
        // Split at the first "=", so "AB=Red = 5" gives the code "AB" and the description "Red =
        // 5".
        t.Code = line.substr(0, eq);
        t.Descr = line.substr(eq + 1);
        t.Prefix = GetIniString(t.Code, "Prefix", "", conversion);
        Trademarks.push_back(t);
    }
    return !Trademarks.empty();
}

bool IsKnownTrademark(const std::string& code)
{
    for (const auto& t : Trademarks)
        if (strcasecmp(t.Code.c_str(), code.c_str()) == 0)
            return true;
    return false;
}

void LoadMachines()
{
    plat::ProfileFlushCache();
    // Every key of every machine from one reading of the file: a file just
    // written was read again whole for each key.
    plat::ProfileSnapshot once;
    const std::string file = WorkFile("MACHINES.INI");
    for (int k = 0; k < kMaxMachines; ++k) {
        Machines[k].LoadFrom(file, "Machine " + std::to_string(k));
        // A dispenser index of 0 marks the slot as unused, and the compaction below relies on
        // that.
        if (Machines[k].GetDespenserIndex() == 0)
            Machines[k].SetEmpty();
    }
    CompactMachineArray();
}

// Moves filled slots down over empty ones, keeping their order, and returns how many are filled.
// With only slots 0 and 3 filled, 3 moves to 1 and the result is 2, so a slot number is no longer
// the section number it was loaded from.
int CompactMachineArray()
{
    for (int i = 0; i < kMaxMachines - 1; ++i) {
        if (!Machines[i].IsEmpty())
            continue;
        for (int j = i + 1; j < kMaxMachines; ++j)
            if (!Machines[j].IsEmpty()) {
                Machines[i].Copy(Machines[j]);
                Machines[j].SetEmpty();
                break;
            }
    }
    for (int i = 0; i < kMaxMachines; ++i)
        if (Machines[i].IsEmpty())
            return i;
    return kMaxMachines;
}

MachinesSave SaveMachinesFile(const std::vector<int>& order, const std::function<bool()>& askWithoutBackup,
                              std::string* backupMade)
{
    const std::string file = WorkFile("MACHINES.INI");
    const std::string folder = file.substr(0, file.rfind('/') + 1);
    const std::string name = file.substr(file.rfind('/') + 1);
    // BackupFile also succeeds when there is no file yet, so a first save asks nothing. A null
    // callback counts as a refusal.
    if (!BackupFile(folder, name, backupMade) && !(askWithoutBackup && askWithoutBackup()))
        return MachinesSave::Declined;

    // Only the machine sections change, key by key: comments, other sections,
    // keys the kit does not know and unchanged values stay as written.
    std::vector<plat::ini::SectionKeys> wanted;
    for (int slot : order) {
        if (slot < 0 || slot >= kMaxMachines || Machines[slot].IsEmpty() || int(wanted.size()) >= kMaxMachines)
            continue;
        // The section number is the count so far, so skipped slots leave no gap: the order 2, 5
        // becomes "Machine 0" and "Machine 1".
        wanted.push_back({"Machine " + std::to_string(wanted.size()), Machines[slot].KeyValues()});
    }
    std::string data, text;
    // A missing file is fine and merges from empty text; one that exists but cannot be read stops
    // the save.
    if (!plat::ReadWholeFile(file, data) && plat::PathExists(file))
        return MachinesSave::Failed; // never written blind
    if (!plat::ini::Merge(
            data, wanted, [](std::string_view s) { return IsManagedSection(std::string(s)); }, text))
        return MachinesSave::Failed;
    if (!KitWriteWhole(file, text))
        return MachinesSave::Failed;
    return MachinesSave::Written;
}

// The header line used when PROD.DAT gives none. The unnamed columns must stay, since they hold
// the positions: FORMULAZIONE is the 15th column, GRUPPO the 20th and MARCHIO the 28th and last.
std::string DefaultProdHeader()
{
    std::vector<std::string> names = {"COD", "COD_VC", "DESCR", "FLAGS", "CONFEZIONI"};
    names.insert(names.end(), 9, "");
    names.push_back("FORMULAZIONE");
    names.insert(names.end(), 4, "");
    for (const char* s :
         {"GRUPPO", "UM_DESCR", "UM", "FRAZIONE", "FILE", "POSIZ_COLORANTI", "COL_PERC", "GRDESCR", "MARCHIO"})
        names.push_back(s);
    std::string h;
    for (size_t i = 0; i < names.size(); ++i)
        h += (i ? "\t" : "") + names[i];
    return h;
}

std::string DefaultColbaseHeader()
{
    return "COD\tDESCRIZIONE\tL*\ta*\tb*\tFLAGS\tSP.W\tGRUPPO\tCOD_VC";
}
