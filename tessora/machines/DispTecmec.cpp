/*
 * Runs a dispensing machine through the maker's own program, trading small text files with it
 * instead of talking to the hardware. Opening finds the program, reads the exchange paths from its
 * MACC.INI and starts it unless it is already running. Requests are first written to TempFile; a
 * formula then goes through a dialog that waits for the supplied file, while the service window
 * and closing commands are handed over with no wait. The path members are shared by these steps,
 * so StartProgram must have filled them before a request is written. The tank table is read
 * separately and copied into the machines file.
 */
#include "tessora/machines/DispTecmec.h"

#include "tessora/machines/FileExchange.h"
#include "tessora/machines/MachineDatabase.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/MachineText.h"
#include "tessora/machines/OutsideProgram.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/FileUtils.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"

#include "platform/atomicfile.h"
#include "platform/busyfile.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/registry.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <sys/stat.h>

TESSORA_REGISTER_MACHINE("TECMEC", []() -> CMachine* { return new CDispTecmec; });

namespace {

std::string Setting(const char* key, const char* def = "")
{
    CTessoraApp* app = TheApp();
    return plat::ProfileGet("TECMEC", key, def, app ? app->m_strIniFile : std::string());
}

// A folder does not pass, so a path that ends without a file name is reported as missing instead
// of being started or read.
bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void Error(const std::string& text, MachineOwner owner = nullptr)
{
    plat::MessageBox(text, {}, MB_OK | MB_ICONSTOP, owner.PromptParent());
}

std::string ReadWhole(const std::string& path)
{
    std::string text;
    plat::ReadWholeFile(path, text);
    return text;
}

} // namespace

CDispTecmec::CDispTecmec()
{
    m_strKind = "TECMEC";
    m_bAskFirst = 1;
    m_bOpen = 0;
}

// Fills Path, Module, Name and Version, then clears m_bAskFirst so that Open does not repeat the
// search. Path must end in a slash, because file names are appended to it directly.
void CDispTecmec::ResolveSettings()
{
    Path = Setting("Path");
    Module = Setting("Module");
    DriveProblem.clear();
    // If just one of the two settings is missing, both are replaced, so that folder and module
    // come from the same place.
    if (Path.empty() || Module.empty()) {
        std::string app = plat::MapCheckedPath(
            TrimString(plat::reg::GetString(
                           plat::reg::Root::LocalMachine,
                           "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\ColorTecmecDriver.exe", "")
                           .value_or("")),
            DriveProblem);
        if (!app.empty()) {
            // C:/Tecmec/Driver.exe splits into C:/Tecmec/ and Driver.exe. With no slash, npos + 1
            // wraps to 0, which leaves Path empty and puts the whole text in Module.
            Path = app.substr(0, app.find_last_of('/') + 1);
            Module = app.substr(app.find_last_of('/') + 1);
        } else {
            Path = "C:\\Tecmec\\ColorTecmecDriver\\";
            Module = "ColorTecmecDriver.exe";
        }
    }
    // A path from the registry has already been mapped above and passes through here again, so the
    // mapping has to leave a mapped path unchanged.
    Path = plat::MapCheckedPath(Path, DriveProblem);
    Name = Setting("Name", "Color Tecmec Driver");
    DWORD high = 0, low = 0;
    GetFileVersion(Path + Module, &high, &low);
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%u.%u.%u.%u]", unsigned(high >> 16), unsigned(high & 0xFFFF), unsigned(low >> 16),
                  unsigned(low & 0xFFFF));
    Version = buf;
    m_bAskFirst = 0;
}

int CDispTecmec::Open()
{
    if (m_bAskFirst)
        ResolveSettings();
    return StartProgram() ? 0 : 4;
}

// Makes sure that the program runs and that the exchange paths are known. Each way out resets
// m_bOpening, which a new return has to do as well.
BOOL CDispTecmec::StartProgram()
{
    m_bOpening = 1;
    const std::string program = Path + Module;
    const bool running = plat::IsProcessRunning(Module);
    // TempFile is assigned after the other three paths, so a filled one shows that MACC.INI was
    // read. A program that was running before the first open still goes on to read it.
    if (running && !TempFile.empty()) {
        m_bOpening = 0;
        return TRUE;
    }
    if (!DriveProblem.empty()) {
        Error(DriveProblem);
        m_bOpening = 0;
        return FALSE;
    }
    if (!IsRegularFile(program)) {
        Error(MachineTextFilled(455, {program}));
        m_bOpening = 0;
        return FALSE;
    }
    const std::string macc = Path + "MACC.INI";
    std::string drive;
    // The three mappings report into the same text, so one check covers them. A single bad drive
    // clears all three paths, because the exchange needs the whole set.
    BusyFile =
        plat::MapCheckedPath(plat::ProfileGet("Driver", "BusyFile", "C:\\COLORTECMECDRIVERBUSY.TXT", macc), drive);
    FormulaFile = plat::MapCheckedPath(plat::ProfileGet("Driver", "NomeFile", "C:\\FORMULA.TXT", macc), drive);
    SuppliedFile =
        plat::MapCheckedPath(plat::ProfileGet("Driver", "SuppliedFormula", "C:\\SUPPLIEDFORMULA.TXT", macc), drive);
    if (!drive.empty()) {
        BusyFile.clear();
        FormulaFile.clear();
        SuppliedFile.clear();
        Error(drive);
        m_bOpening = 0;
        return FALSE;
    }
    // The request is prepared beside the formula file: C:/FORMULA.TXT gives C:/TESSORA.TXT.
    TempFile = FormulaFile.substr(0, FormulaFile.find_last_of('/') + 1) + "TESSORA.TXT";
    BOOL started = TRUE;
    if (!running) {
        std::string error;
        // m_process is replaced only after a successful start. A program found running is used
        // without being owned, and StartedPid does not report it.
        auto p = outside::StartFresh(program, Path, BusyFile, {&FormulaFile, &SuppliedFile, &TempFile}, error);
        started = p != nullptr;
        if (started)
            m_process = std::move(p);
        else
            Error(error);
    }
    m_bOpening = 0;
    return started;
}

bool CDispTecmec::WriteTemp(const std::string& bytes, bool quiet)
{
    const bool ok = outside::WriteRequest(TempFile, bytes);
    if (!ok && !quiet)
        Error(MachineTextFilled(455, {TempFile}));
    return ok;
}

// Used for commands that get no reply. The old formula and supplied files go first, so neither can
// be taken for part of this exchange. It does not look at the busy file.
void CDispTecmec::HandOverNow()
{
    std::remove(FormulaFile.c_str());
    std::remove(SuppliedFile.c_str());
    plat::WriteFileAtomic(FormulaFile, ReadWhole(TempFile));
}

// Sends one formula and waits for the reply. Quantities in rec are cleared only after success; the
// failing returns leave them as they were.
int CDispTecmec::Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner)
{
    if (!rec)
        return 1;
    if (!EnsureOpen())
        return machine::kNotOpen;
    CTessoraApp* app = TheApp();
    tecmec::FormulaInput in;
    in.product = product ? product->m_strDescr : std::string();
    in.color = RecText(rec->Code);
    in.base = RecText(rec->Base);
    in.unitText = RecText(rec->BaseUnit);
    in.baseQuantity = long(rec->BaseQuantity);
    in.unit = m_dUnit;
    in.fraction = m_dFraction;
    in.hundredths = (rec->Flags & 2) != 0;
    // Empty positions are closed up: codes in Dye[0] and Dye[2] become slots 0 and 1. A code with
    // quantity 0 is still passed on.
    for (int i = 0; i < 5; ++i) {
        std::string code = TrimString(RecText(rec->Dye[i]));
        if (!code.empty())
            in.slots.push_back({code, long(rec->Quantity[i])});
    }
    in.dispenseMode = std::atoi(Setting("DispenseMode", "0").c_str());
    in.byWeight = product ? product->m_bWeight != FALSE : m_bWeight != 0;
    tecmec::FormulaFile file = tecmec::WriteFormula(in);
    // This case must come before the general refusal below, which would show the operator only a
    // quoted "0" and not the can size as the reason.
    if (file.refused == "0" && in.baseQuantity <= 0) {
        Error("The can size of this formula is 0: nothing was sent to " + Name + ".", owner);
        return 1;
    }
    if (!file.refused.empty()) {
        Error("\"" + file.refused + "\" cannot be written to the formula file.", owner);
        return 1;
    }
    if (!WriteTemp(file.bytes))
        return 1;
    // Cleared before the exchange because the reply check below fills both, and results of the
    // previous formula must not be logged again.
    m_supplied = tecmec::Supplied();
    m_nTerminated = 0;
    auto canonical = [app](const std::string& code) {
        CColorantRec* c = app ? app->FindColorant(code) : nullptr;
        return c ? c->m_strCode : std::string();
    };
    // The program is done once a supplied file with its "&TERM" was read.
    auto replied = [&]() {
        if (!IsRegularFile(SuppliedFile))
            return false;
        tecmec::ReadSupplied(ReadWhole(SuppliedFile), canonical, m_supplied);
        // Removed after reading, so that the next check sees only a newly written file. A reply
        // without its end mark keeps the wait going.
        std::remove(SuppliedFile.c_str());
        if (m_supplied.terminated && m_supplied.ok)
            ++m_nTerminated;
        return m_supplied.terminated;
    };
    exchange::Files files{BusyFile, FormulaFile, SuppliedFile, TempFile, true};
    const std::string head = Name + " " + Version + "\n";
    int r = exchange::RunUnderDialog(files, head + MachineText(457), head + MachineText(418), replied);
    if (r == exchange::kCancelledBefore) {
        Error(MachineTextFilled(338, {"1", Name}), owner);
        return 1;
    }
    // Unlike a cancel before the hand-over, the request is already with the program here, so the
    // message must not claim that nothing will be dispensed.
    if (r == exchange::kCancelledAfter) {
        Error("The formula was handed to " + Name + "; it may still dispense it.", owner);
        return 1;
    }
    if (r != exchange::kReplied) {
        Error(MachineTextFilled(455, {FormulaFile}), owner);
        return 1;
    }
    if (!m_supplied.ok) {
        Error(MachineTextFilled(338, {"1", Name}) + "\n" + m_supplied.result, owner);
        return 1;
    }
    // Codes and amounts are paired by index. If their counts differ, the colorant entries are left
    // out, but color, product and can are still logged.
    if (app && m_supplied.codes.size() == m_supplied.amounts.size())
        for (size_t i = 0; i < m_supplied.codes.size(); ++i)
            app->LogDispense(dispenselog::kColorant, m_supplied.codes[i].c_str(), long(m_supplied.amounts[i]), TRUE);
    if (app) {
        app->LogDispense(dispenselog::kColor, RecText(rec->Code).c_str(), long(rec->BaseQuantity), FALSE);
        if (product)
            app->LogDispense(dispenselog::kProduct, (product->m_strCode + ";" + RecText(rec->Base)).c_str(),
                             long(rec->BaseQuantity), TRUE);
        // A BaseQuantity of 2500 with unit L is logged as "2.5 L".
        std::string can = FormatDoubleC("%g", rec->BaseQuantity / 1000.0) + " " + RecText(rec->BaseUnit);
        app->LogDispense(dispenselog::kCan, can.c_str(), m_nTerminated, FALSE);
    }
    for (int i = 0; i < 5; ++i)
        if (!TrimString(RecText(rec->Dye[i])).empty() && rec->Quantity[i] > 0)
            rec->Quantity[i] = 0;
    return 0;
}

int CDispTecmec::ShowServiceWindow()
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (!WriteTemp(tecmec::Command("SML")))
        return 1;
    HandOverNow();
    return 0;
}

// Sends the closing command to a running program of this name, even one that was not started here.
// Quiet writing keeps a failure from raising a message box during shutdown.
void CDispTecmec::Close(CWnd*)
{
    if (Module.empty() || TempFile.empty() || !plat::IsProcessRunning(Module))
        return;
    if (WriteTemp(tecmec::Command("XXX"), true))
        HandOverNow();
}

int CDispTecmec::ReadMachineInfo()
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    CTessoraApp* app = TheApp();
    const std::string db = Path + Setting("Database", "Macchina.mdb");
    if (!IsRegularFile(db)) {
        Error(MachineTextFilled(455, {db}));
        return 1;
    }
    std::vector<tecmec::TankRow> rows;
    std::string error;
    if (!tecmec::ReadTanks(db, app ? app->m_strWorkDir + "dbExErrors.log" : std::string(), rows, error)) {
        Error(MachineTextFilled(455, {db}) + "\n" + error);
        return 1;
    }
    const std::string file = MachinesFile(), section = Section();
    for (const tecmec::TankRow& r : rows) {
        bool known = false;
        // A tank counts only if its colorant belongs to this machine's colorant group. Without the
        // application object nothing is known and no key is written.
        for (int i = 0; app && i < app->GetColorantCount(); ++i) {
            CColorantRec* c = app->GetColorant(i);
            if (c && c->m_nGroup == m_nColGroup && plat::EqualsNoCase(c->m_strCode, r.col))
                known = true;
        }
        // Skipped rows leave their existing key in the machines file untouched.
        if (!known || r.cod < 1)
            continue;
        // Amounts are scaled by 1000: colorant AB with cap 2.5, all 0.5 and qnt 1.25 becomes
        // "AB;2500;500;1250.000;" under its tank number.
        std::string value = r.col + ";" + FormatDoubleC("%g", r.cap * 1000) + ";" + FormatDoubleC("%g", r.all * 1000) +
                            ";" + FormatDoubleC("%.3f", r.qnt * 1000) + ";";
        WritePrivateProfileString(section.c_str(), std::to_string(r.cod).c_str(), value.c_str(), file.c_str());
    }
    return 0;
}
