/*
 * Hands formulas to the separate WinTint program and keeps canister levels in step with its dBASE
 * table TANKS. Opening starts WinTint if needed, waits for its mailslot and checks that the table
 * opens. A formula is written to FORMULA.DAT and its path sent through the mailslot; no answer
 * comes back, so the operator's OK decides whether it counts as dispensed. After that OK the
 * levels are read again and the formula is logged. Each table operation opens TANKS for itself, so
 * no table handle is shared between calls.
 */
#include "tessora/machines/DispWinTint.h"

#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/MachineText.h"
#include "tessora/machines/OutsideProgram.h"
#include "tessora/machines/WinTintFiles.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"

#include "platform/atomicfile.h"
#include "platform/dbase.h"
#include "platform/mailslot.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <unistd.h>

TESSORA_REGISTER_MACHINE("WINTINT", []() -> CMachine* { return new CDispWinTint; });

const char* const CDispWinTint::kConfirmText =
    "Dispense the formula in WinTint, then press OK. Press Cancel if it was not dispensed.";

namespace {

std::string AppWinTintFile()
{
    CTessoraApp* app = TheApp();
    return app ? app->m_strWintintFile : std::string("WINTINT.INI");
}

// Turns C:\LOCAL into C:/LOCAL/. An empty folder stays empty, since a lone slash would point to
// the root.
std::string WithSlash(std::string dir)
{
    for (char& c : dir)
        if (c == '\\')
            c = '/';
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

// The entry of `dir` named `name` without regard to case (dBASE tables are
// named in any case).
std::string FindNoCase(const std::string& dir, const std::string& name)
{
    // Without a match the name is returned as asked, so the caller's open fails on a path that can
    // still be tested and reported.
    std::string found = dir + name;
    if (DIR* d = ::opendir(dir.empty() ? "." : dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (plat::EqualsNoCase(e->d_name, name)) {
                found = dir + e->d_name;
                break;
            }
        ::closedir(d);
    }
    return found;
}

// Returned unmapped, because the drive check in StartWinTint needs the setting in its Windows
// form.
std::string ProgramSetting()
{
    return CDispWinTint::Setting("Directories", "WinTint", "C:\\WUSER\\WINTINT\\");
}

std::string ProgramFile()
{
    std::string folder = WithSlash(plat::MapWindowsPath(ProgramSetting()));
    return folder + CDispWinTint::Setting("Const", "Exe", "WINTINT.EXE");
}

std::string SlotName()
{
    return CDispWinTint::Setting("Const", "mailslot", "\\\\.\\mailslot\\COROB_FormulaLink");
}

void Error(const std::string& text, MachineOwner owner = nullptr)
{
    plat::MessageBox(text, {}, MB_OK | MB_ICONSTOP, owner.PromptParent());
}

// The engine's numbers for what can go wrong with TANKS, so that the
// message tells a missing table from a broken or unwritable one.
constexpr unsigned long kNoFile = 3024, kNoField = 3265, kReadOnly = 3027, kBadFormat = 3343;

// "Error 0x%lx : %s" and a line break.
void DatabaseError(unsigned long code, const std::string& text)
{
    char head[32];
    // Code 3024 is shown as "Error 0xbd0 : ".
    std::snprintf(head, sizeof head, "Error 0x%lx : ", code);
    Error(head + text + "\n");
}

// Why a table did not open.
unsigned long OpenFailure(const std::string& path)
{
    // A file that exists but did not open is reported as having a bad format.
    return ::access(path.c_str(), F_OK) == 0 ? kBadFormat : kNoFile;
}

} // namespace

CDispWinTint::CDispWinTint()
{
    m_strKind = "WINTINT";
    m_bAskFirst = 1;
    m_bOpen = 0;
}

CDispWinTint::~CDispWinTint() = default;

std::string CDispWinTint::Setting(const char* section, const char* key, const char* def)
{
    return plat::ProfileGet(section, key, def, AppWinTintFile());
}

std::string CDispWinTint::TanksPath()
{
    std::string local = WithSlash(plat::MapWindowsPath(Setting("Directories", "Local", "C:\\LOCAL\\")));
    return FindNoCase(local, Setting("Const", "TANKS", "TANKS") + ".DBF");
}

long CDispWinTint::StartedPid() const
{
    return m_process ? m_process->Pid() : 0;
}

// m_bOpen follows the result, so a failed reopening also marks the machine as closed.
int CDispWinTint::Open()
{
    m_bOpening = 1;
    int r = StartWinTint();
    m_bOpening = 0;
    m_bOpen = r == 0;
    return r == 0 ? 0 : 1;
}

// Called by Open and again before each formula, so a WinTint closed in the meantime is started
// anew. When it already runs, only the table check remains.
int CDispWinTint::StartWinTint()
{
    const std::string program = ProgramFile();
    const std::string slot = SlotName();
    if (!plat::IsProcessRunning(program)) {
        auto proc = std::make_unique<plat::Process>();
        std::string folder = program.substr(0, program.find_last_of('/') + 1);
        const std::string drive = plat::DriveError(ProgramSetting());
        // The drive problem is tested first, so nothing is started from an unmapped drive and the
        // message names the drive instead of the folder.
        if (!drive.empty() || !proc->Start(program, {}, folder)) {
            Error(drive.empty() ? "WinTint not found in " + folder : drive);
            if (Host().raiseMain)
                Host().raiseMain();
            return 1;
        }
        // Taken over only after a successful start. A WinTint that was already running never gets
        // in here, which is why Close leaves it alone.
        m_process = std::move(proc);
        // Idle once its mailslot is there; the open goes on after Delay.
        int delay = std::atoi(Setting("Const", "Delay", "15000").c_str());
        // Checks every 100 ms, so a Delay of 15000 allows up to 150 rounds; a Delay that is not a
        // number becomes 0 and skips the wait. Running out of time is no failure here: a missing
        // mailslot shows up when Dispense opens it.
        for (int waited = 0; waited < delay && !plat::MailslotExists(slot); waited += 100) {
            if (!m_process->IsRunning())
                break;
            outside::PauseReal(100);
        }
    }
    plat::DbaseTable tanks;
    // Opened only as a test; the table object ends with this function.
    if (!tanks.Open(TanksPath())) {
        Error("Error opening LOCAL database");
        m_bDbOpen = 0;
        return 1;
    }
    m_bDbOpen = 1;
    return 0;
}

int CDispWinTint::Purge(int count, const int*, const int*, MachineOwner)
{
    (void)count; // the purge of all needs WinTint's panel
    return machine::kNotSupported;
}

BOOL CDispWinTint::OnStartupDone()
{
    return plat::IsProcessRunning(ProgramFile()) ? 0 : 1;
}

int CDispWinTint::Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner)
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    // The null test stands first, so a call without a record does not start WinTint.
    if (!rec || StartWinTint() != 0)
        return machine::kFailed;

    CTessoraApp* app = TheApp();
    wintint::FormulaInput in;
    in.rec = rec;
    if (product) {
        in.withProduct = true;
        std::string trademark =
            app && !product->m_strTrademark.empty() ? app->GetTrademarkName(product->m_strTrademark) : std::string();
        // A product with a trademark uses the trademark's name even when the lookup gave nothing;
        // the category serves only products without one.
        in.productGroup = !product->m_strTrademark.empty() ? trademark : product->m_strCategory;
        in.productDescr = product->m_strDescr;
    }
    in.weight = m_bWeight != 0;
    in.unit = m_dUnit;
    in.fraction = m_dFraction;
    in.baseText = MachineText(33);
    wintint::FormulaFile file = wintint::WriteFormula(in);
    if (!file.refused.empty()) {
        Error("The code \"" + file.refused + "\" cannot be written to FORMULA.DAT.", owner);
        return machine::kFailed;
    }

    plat::MailslotWriter slot;
    // Opened before the file is written, so FORMULA.DAT is not replaced when nobody is there to
    // receive it.
    if (!slot.Open(SlotName())) {
        Error("Error opening mailslot", owner);
        return machine::kFailed;
    }
    const std::string path = (app ? app->m_strWorkDir : std::string()) + "FORMULA.DAT";
    if (!plat::WriteFileAtomic(path, file.bytes)) {
        Error("Error writing FORMULA.DAT", owner);
        return machine::kFailed;
    }
    // A formula without colorants ends as done once its file is written: no message is sent, the
    // operator is not asked and nothing is logged.
    if (file.colorants == 0)
        return machine::kDone;
    // The message carries its closing zero byte. It is built with a count because a "\0" literal
    // would append nothing.
    if (!slot.Write(path + std::string(1, '\0'))) {
        Error("Error opening mailslot", owner);
        return machine::kFailed;
    }
    slot.Close();

    // WinTint works on its own now; only the operator sees whether it
    // dispensed.
    if (plat::MessageBox(kConfirmText, MachineText(45), MB_OKCANCEL | MB_ICONINFORMATION, owner.PromptParent()) != IDOK)
        return machine::kFailed;
    if (Host().raiseMain)
        Host().raiseMain();
    // The result is not used: the operator has confirmed the formula, so it is logged even if the
    // levels could not be read.
    ReadTanks();

    if (app) {
        for (int i = 0; i < 5; ++i) {
            std::string code = TrimString(RecText(rec->Dye[i]));
            if (code.empty() || rec->Quantity[i] == 0)
                continue;
            // Flag 2 makes the factor 100 times smaller. Quantity 24 with unit 30 and fraction 48
            // is logged as 24 * 1000 * 30 / 48 = 15000, or as 150 with the flag set; the cast
            // drops any decimals.
            double per = (rec->Flags & 2) ? 10.0 : 1000.0;
            app->LogDispense(dispenselog::kColorant, code.c_str(), long(rec->Quantity[i] * per * m_dUnit / m_dFraction),
                             TRUE);
        }
    }
    LogFormula(rec, product);
    return machine::kDone;
}

int CDispWinTint::ReadMachineInfo()
{
    return ReadTanks();
}

// Rewrites the keys 1 to m_nCanisters in the machines file from TANKS.
int CDispWinTint::ReadTanks()
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    CTessoraApp* app = TheApp();
    plat::DbaseTable tanks;
    if (!tanks.Open(TanksPath())) {
        DatabaseError(OpenFailure(TanksPath()), tanks.Error());
        return machine::kFailed;
    }
    // Columns are read by position up to index 12, so at least 13 must exist.
    if (tanks.FieldCount() < 13) {
        DatabaseError(kNoField, "TANKS has too few fields");
        return machine::kFailed;
    }
    // The whole table first: a table that cannot be read leaves the
    // canister keys as they were.
    std::map<int, std::string> entries;
    for (int row = 0; row < tanks.RecordCount(); ++row) {
        if (tanks.IsDeleted(row))
            continue;
        double number = 0, capacity = 0, reserve = 0, level = 0;
        // The upper limit keeps tanks beyond this machine's canisters out. A number such as 0.5
        // passes but is cut to 0, which the writing loop never reaches.
        if (!tanks.Number(row, 1, number) || number <= 0 || number > m_nCanisters)
            continue;
        std::string code = tanks.Text(row, 12);
        // A tank whose colorant is unknown here is left out, so its canister is written as "0"
        // below.
        if (code.empty() || !app || !app->FindColorant(code))
            continue;
        if (!tanks.Number(row, 3, capacity) || !tanks.Number(row, 4, reserve) || !tanks.Number(row, 5, level))
            continue;
        char buf[64];
        std::snprintf(buf, sizeof buf, ";%d;%d;", int(capacity), int(reserve));
        // Colorant AB with capacity 2500.9, reserve 500 and level 1250.5 gives
        // "AB;2500;500;1250.5". If two rows carry the same number, the later one wins.
        entries[int(number)] = code + buf + FormatDoubleC("%g", level);
    }
    const std::string file = MachinesFile();
    const std::string section = Section();
    // Canisters without a row get "0", which clears what an earlier reading left there.
    for (int n = 1; n <= m_nCanisters; ++n) {
        auto it = entries.find(n);
        WritePrivateProfileString(section.c_str(), std::to_string(n).c_str(),
                                  it == entries.end() ? "0" : it->second.c_str(), file.c_str());
    }
    // A call with null section, key and value flushes cached profile data to the file.
    WritePrivateProfileString(nullptr, nullptr, nullptr, file.c_str());
    return machine::kDone;
}

int CDispWinTint::SetCanisterLevel(const char* colorant, double level)
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    return WriteTankLevel(colorant, level);
}

// Sets the level in the first undeleted row whose COMMENT matches the colorant, ignoring case. A
// null colorant counts as done with nothing written; a colorant that is not found fails without a
// message.
int CDispWinTint::WriteTankLevel(const char* colorant, double level)
{
    if (!colorant)
        return machine::kDone; // the reset after a series needs WinTint's panel
    plat::DbaseTable tanks;
    int comment = -1, cur = -1;
    if (!tanks.OpenForUpdate(TanksPath())) {
        // A table that exists but lacks write permission is told apart first, since OpenFailure
        // would call it a bad format.
        DatabaseError(::access(TanksPath().c_str(), F_OK) == 0 && ::access(TanksPath().c_str(), W_OK) != 0
                          ? kReadOnly
                          : OpenFailure(TanksPath()),
                      tanks.Error());
        return machine::kFailed;
    }
    // Both fields are looked up by name before any row is touched, so a table without them stays
    // unchanged.
    if ((comment = tanks.FindField("COMMENT")) < 0 || (cur = tanks.FindField("CUR_Q")) < 0) {
        DatabaseError(kNoField, "TANKS has no COMMENT or CUR_Q");
        return machine::kFailed;
    }
    for (int row = 0; row < tanks.RecordCount(); ++row) {
        if (!tanks.IsDeleted(row) && plat::EqualsNoCase(tanks.Text(row, comment), TrimString(std::string(colorant)))) {
            if (!tanks.WriteDouble(row, cur, level)) {
                DatabaseError(kReadOnly, "cannot write TANKS");
                return machine::kFailed;
            }
            return machine::kDone;
        }
    }
    return machine::kFailed;
}

void CDispWinTint::Close(CWnd*)
{
    // Only the WinTint this driver started, by its process id.
    if (m_process && m_process->IsRunning()) {
        ::kill(pid_t(m_process->Pid()), SIGTERM);
        // WinTint gets two seconds to end by itself after the request and is then killed.
        if (!m_process->Wait(2000))
            m_process->Kill();
    }
    // Also done when the process had already ended, so that StartedPid returns 0 afterwards.
    m_process.reset();
    m_bDbOpen = 0;
}
