/*
 * Drives an outside tinting program through files in a shared folder. Opening finds the program
 * and its configuration, works out the file names and starts the program unless it runs already.
 * After that each operation follows one path: make sure the machine is open, write the request to
 * TempFile, let Exchange hand it over and wait under a dialog, then read the reply from OutputFile
 * where one is needed. The file names are set only by StartProgram, so nothing may be exchanged
 * before it has succeeded.
 */
#include "tessora/machines/DispArchimede.h"

#include "tessora/machines/ArchimedeFiles.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/MachineText.h"
#include "tessora/machines/OutsideProgram.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"

#include "chroma/ovChroma.h"

#include "platform/busyfile.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/registry.h"

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

TESSORA_REGISTER_MACHINE("ARCHIMEDE", []() -> CMachine* { return new CDispArchimede; });

namespace {

const char* const kHero = "SOFTWARE\\HERO_SW\\PATH";
const char* const kNit = "SOFTWARE\\NIT\\ARCHIMEDE";

std::string Setting(const char* key, const char* def = "")
{
    CTessoraApp* app = TheApp();
    return plat::ProfileGet("ARCHIMEDE", key, def, app ? app->m_strIniFile : std::string());
}

std::string Reg(const char* key, const char* name)
{
    return plat::reg::GetString(plat::reg::Root::LocalMachine, key, name).value_or("");
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Folder(std::string path, std::string& driveError)
{
    // The result always ends in '/', so callers can append a file name directly; a problem with
    // the drive comes back through driveError.
    path = plat::MapCheckedPath(path, driveError);
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

void Error(const std::string& text, MachineOwner owner = nullptr)
{
    plat::MessageBox(text, {}, MB_OK | MB_ICONSTOP, owner.PromptParent());
}

} // namespace

CDispArchimede::CDispArchimede()
{
    m_strKind = "ARCHIMEDE";
    // Makes the first Open look up the settings; ResolveSettings clears it, so later calls keep
    // what was found.
    m_bAskFirst = 1;
    m_bOpen = 0;
}

void CDispArchimede::ResolveSettings()
{
    // The ini file wins, then the TintWise registry entry if it names an existing file, then the
    // NIT entry, then a fixed folder. The TintWise flag is set only on the second of these ways,
    // and it steers the defaults for program name, configuration and driver name below.
    InstallPath = Setting("InstallPath");
    DriveProblem.clear();
    std::string hero;
    if (InstallPath.empty()) {
        // Only a probe: an entry that names no file falls back below.
        hero = plat::MapWindowsPath(TrimString(Reg(kHero, "TintWise")));
        if (FileExists(hero)) {
            m_bTintWise = true;
            // The entry names the program itself: "/c/hero/main.exe" gives the folder "/c/hero/"
            // here and the name "main.exe" further down.
            InstallPath = hero.substr(0, hero.find_last_of('/') + 1);
        } else {
            InstallPath = Reg(kNit, "InstallPath");
            if (InstallPath.empty())
                InstallPath = "C:\\PROGRAMMI\\ARCHIMEDE\\";
        }
    }
    InstallPath = Folder(InstallPath, DriveProblem);
    ExeName = Setting("EXEName");
    if (ExeName.empty()) {
        if (m_bTintWise) {
            // If hero is empty, npos + 1 wraps to 0 and the name comes out empty, which leads to
            // the default.
            ExeName = hero.substr(hero.find_last_of('/') + 1);
            if (ExeName.empty())
                ExeName = "HERO_MAIN.EXE";
        } else {
            ExeName = Reg(kNit, "EXEName");
            if (ExeName.empty())
                ExeName = "ARCHIMEDE.EXE";
        }
    }
    // Must follow the choice of InstallPath, because the non-TintWise default lies beneath that
    // folder.
    ConfigFile = Setting("ConfigFile");
    if (ConfigFile.empty()) {
        if (m_bTintWise) {
            std::string data = Reg(kHero, "PData");
            ConfigFile =
                Folder(data.empty() ? "C:\\HERO_SW\\DATA\\" : data, DriveProblem) + "MAIN/APPDATA/NIT_CONFIG.INI";
        } else {
            ConfigFile = InstallPath + "APPDATA/NIT_CONFIG.INI";
        }
    }
    ConfigFile = plat::MapCheckedPath(ConfigFile, DriveProblem);
    DriverName = Setting("DriverName");
    if (DriverName.empty())
        DriverName = m_bTintWise ? "Hero - TintWise" : "NIT - Archimede";
    m_bAskFirst = 0;
}

int CDispArchimede::Open()
{
    if (m_bAskFirst)
        ResolveSettings();
    return StartProgram() ? 0 : 4;
}

BOOL CDispArchimede::StartProgram()
{
    m_bOpening = 1;
    const std::string program = InstallPath + ExeName;
    // A running program is enough only when the file names are known from an earlier start. If it
    // was running before the first call, the code goes on to read them from its configuration.
    if (plat::IsProcessRunning(ExeName) && !OutputFile.empty()) {
        m_bOpening = 0;
        return TRUE;
    }
    if (!DriveProblem.empty()) {
        Error(DriveProblem);
        m_bOpening = 0;
        return FALSE;
    }
    // Looked for under the plain path first, then under the one ResolveExecutable gives; the
    // message appears only when neither is a file.
    if (!FileExists(program) && !FileExists(plat::ResolveExecutable(program))) {
        Error(MachineTextFilled(455, {program}));
        m_bOpening = 0;
        return FALSE;
    }
    std::string ext = plat::ProfileGet("Settings", "ExtPath", "", ConfigFile);
    if (ext.empty())
        ext = plat::ProfileGet("Settings", "ExtCmdPath", "", ConfigFile);
    if (ext.empty())
        ext = "C:\\Archimede\\";
    // Kept apart from DriveProblem, so a fault with the exchange folder does not stick and the
    // next attempt checks again.
    std::string drive;
    ext = Folder(ext, drive);
    if (!drive.empty()) {
        Error(drive);
        m_bOpening = 0;
        return FALSE;
    }
    ProcessFile = ext + plat::ProfileGet("Settings", "ExtCmdProcessFileName", "PROCESS.DAT", ConfigFile);
    FormulaFile = ext + plat::ProfileGet("Settings", "ExtFileName", "FORMULA.DAT", ConfigFile);
    InputFile = ext + plat::ProfileGet("Settings", "ExtCmdInputFileName", "INPUT.DAT", ConfigFile);
    OutputFile = ext + plat::ProfileGet("Settings", "ExtCmdOutputFileName", "OUTPUT.DAT", ConfigFile);
    // In the same folder as the command files, since a rename is only sure to work within one file
    // system.
    TempFile = ext + "TESSORA.TMP";
    BOOL started = FALSE;
    if (plat::IsProcessRunning(ExeName)) {
        started = TRUE; // running already: its files are its own
    } else {
        std::string error;
        auto p = outside::StartFresh(program, InstallPath, ProcessFile,
                                     {&FormulaFile, &InputFile, &OutputFile, &TempFile}, error);
        started = p != nullptr;
        // The old process handle is replaced only after a successful start.
        if (started)
            m_process = std::move(p);
    }
    // The version, only from a program that runs: a failed start would
    // leave the question waiting until cancelled.
    if (started && std::atoi(Setting("GetVersion", "1").c_str()) == 1 &&
        WriteTemp(archimede::Command("VERSION"), true) && Exchange(7) == 0) {
        // Drops cached profile text so that the reply just written is read, not the contents of an
        // earlier one.
        plat::ProfileFlushCache();
        std::string d = plat::ProfileGet("General", "Description", "", OutputFile);
        // Ends up in the heading of the exchange dialog. An empty description adds no brackets,
        // and a failed query leaves the start successful.
        Description = d.empty() ? std::string() : "[" + d + "]";
    }
    m_bOpening = 0;
    return started;
}

bool CDispArchimede::WriteTemp(const std::string& bytes, bool quiet)
{
    // Only prepares the request; the outside program gets it when Exchange or Close moves it on.
    // Quiet callers go without the message because their request is optional.
    const bool ok = outside::WriteRequest(TempFile, bytes);
    if (!ok && !quiet)
        Error(MachineTextFilled(455, {TempFile}));
    return ok;
}

int CDispArchimede::Exchange(int code)
{
    // Waiting texts by operation code; slot 0 serves any code outside 1 to 7. Code 3, the formula,
    // shows text 418 and is also the only one handed over through FormulaFile.
    static const int kText[] = {461, 460, 49, 418, 57, 464, 464, 461};
    exchange::Files files{ProcessFile, code == 3 ? FormulaFile : InputFile, OutputFile, TempFile};
    // Neither command file may stay from an earlier hand-over.
    std::remove((code == 3 ? InputFile : FormulaFile).c_str());
    const std::string head = DriverName + " " + Description + "\n";
    return exchange::RunUnderDialog(files, head + MachineText(457),
                                    head + MachineText(kText[code >= 1 && code <= 7 ? code : 0]));
}

int CDispArchimede::Failed(int r)
{
    // After this kind of cancelling the command is already out of our hands, so the operator must
    // know it may still run. Results other than these two give no message, but the caller gets 1
    // all the same.
    if (r == exchange::kCancelledAfter)
        Error("The command was handed to " + DriverName + "; it may still carry it out.");
    else if (r == exchange::kFailed)
        Error(MachineTextFilled(455, {TempFile}));
    return 1;
}

int CDispArchimede::Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner)
{
    if (!rec)
        return 1;
    if (!EnsureOpen())
        return machine::kNotOpen;
    CTessoraApp* app = TheApp();
    archimede::FormulaInput in;
    if (product) {
        in.category = product->m_strCategory;
        in.description = product->m_strDescr;
    }
    in.color = RecText(rec->Code);
    in.base = RecText(rec->Base);
    in.baseQuantity = long(rec->BaseQuantity);
    if (app) {
        const LabValue lab{rec->Lab[0], rec->Lab[1], rec->Lab[2]};
        uint32_t rgb = ovLabToRGB(&lab, &app->m_Monitor, &app->m_Gamma, nullptr);
        // The value 0xFFFFFFFF is replaced by 0, so it never reaches the file.
        in.rgb = rgb == 0xFFFFFFFFu ? 0 : rgb;
    }
    for (int i = 0; i < 5; ++i) {
        std::string code = TrimString(RecText(rec->Dye[i]));
        // Only dyes with a code and a positive quantity are sent. A quantity of 96 with
        // m_dFraction 48 and m_dUnit 30 becomes 96 / 48 * 30 = 60 cc.
        if (!code.empty() && rec->Quantity[i] > 0)
            in.items.push_back({code, rec->Quantity[i] / m_dFraction * m_dUnit});
    }
    archimede::FormulaFile file = archimede::WriteFormula(in);
    // Checked before anything is written, so a refused code leaves no request behind.
    if (!file.refused.empty()) {
        Error("\"" + file.refused + "\" cannot be written to the formula file.", owner);
        return 1;
    }
    if (!WriteTemp(file.bytes))
        return 1;
    int r = Exchange(3);
    if (r != 0)
        return Failed(r);
    plat::ProfileFlushCache();
    std::string result = plat::ProfileGet("General", "Result", "", OutputFile);
    // A reply without a Result counts as -1 and therefore as an error.
    int number = result.empty() ? -1 : std::atoi(result.c_str());
    if (number != 0) {
        Error(MachineTextFilled(462, {std::to_string(number),
                                      plat::ProfileGet("General", "Description", "Generic error!", OutputFile)}),
              owner);
        return 1;
    }
    // Levels and log change only after the program has reported success. Dyes without a canister
    // in this machine are skipped. The log takes thousandths, so the 60 cc above are entered as
    // 60000.
    for (int i = 0; i < 5; ++i) {
        std::string code = TrimString(RecText(rec->Dye[i]));
        int canister = code.empty() ? -1 : FindCanister(code.c_str());
        if (canister < 0)
            continue;
        UpdateCanisterLevel(canister, rec->Quantity[i] * m_dUnit / m_dFraction, FALSE, nullptr);
        if (app)
            app->LogDispense(dispenselog::kColorant, code.c_str(),
                             long(rec->Quantity[i] * 1000.0 * m_dUnit / m_dFraction), TRUE);
    }
    LogFormula(rec, product);
    return 0;
}

int CDispArchimede::Purge(int count, const int* numbers, const int*, MachineOwner)
{
    if (count < 0 || count > m_nCanisters)
        return machine::kNotSupported;
    if (!EnsureOpen())
        return machine::kNotOpen;
    std::vector<int> list;
    // A count of 0 or of all canisters leaves the list empty, which PurgeCommand writes as
    // PURGEALL; 2 of 16 would be listed by number.
    if (count != 0 && count != m_nCanisters && numbers)
        list.assign(numbers, numbers + count);
    if (!WriteTemp(archimede::PurgeCommand(list)))
        return 1;
    int r = Exchange(4);
    // A successful purge is followed by a fresh read of the canister table, whose result becomes
    // the result of the purge.
    return r == 0 ? ReadMachineInfo() : Failed(r);
}

int CDispArchimede::Calibrate()
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (!WriteTemp(archimede::Command("CANISTERS")))
        return 1;
    int r = Exchange(2);
    // The operator may have changed canisters in the other program, so its table is read back
    // afterwards.
    return r == 0 ? ReadMachineInfo() : Failed(r);
}

int CDispArchimede::ShowServiceWindow()
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    // A failed exchange changes nothing in the return value; Failed is called here only for its
    // message.
    if (WriteTemp(archimede::Command("MANUAL"))) {
        int r = Exchange(1);
        if (r != 0)
            Failed(r);
    }
    return 0;
}

int CDispArchimede::ReadMachineInfo()
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (!WriteTemp(archimede::Command("SETTINGS")))
        return 1;
    int r = Exchange(5);
    if (r != 0)
        return Failed(r);
    plat::ProfileFlushCache();
    std::string number = plat::ProfileGet("Canisters", "Number", "", OutputFile);
    if (number.empty()) {
        // A reply without the table leaves ours as it is.
        Error(DriverName + " did not send its canister table.");
        return 1;
    }
    // Capped at our own canister count. If the program reports 12 and the machine has 16, entries
    // 13 to 16 are written as "0", clearing what stood there.
    const int n = std::min(std::atoi(number.c_str()), m_nCanisters);
    const std::string file = MachinesFile(), section = Section();
    for (int i = 1; i <= m_nCanisters; ++i) {
        std::string value = "0";
        if (i <= n) {
            char k[16];
            // The reply numbers its keys with two digits, while our own section uses plain
            // numbers: "03_CODE" is stored under "3".
            std::snprintf(k, sizeof k, "%02d", i);
            const std::string p(k);
            auto num = [&](const char* suffix) {
                return StrToDouble(plat::ProfileGet("Canisters", p + suffix, "0.0", OutputFile));
            };
            // Code, size, warning level and level, each closed by a semicolon, for example
            // "AB;2000;200;1500.000;". A missing number counts as 0.
            value = plat::ProfileGet("Canisters", p + "_CODE", "", OutputFile) + ";" +
                    FormatDoubleC("%g", num("_SIZE")) + ";" + FormatDoubleC("%g", num("_WARNING")) + ";" +
                    FormatDoubleC("%.3f", num("_LEVEL")) + ";";
        }
        WritePrivateProfileString(section.c_str(), std::to_string(i).c_str(), value.c_str(), file.c_str());
    }
    return 0;
}

void CDispArchimede::Close(CWnd*)
{
    // QUIT makes sense only when the program runs and the name of its input file is known;
    // otherwise nobody would pick the file up.
    if (ExeName.empty() || InputFile.empty() || !plat::IsProcessRunning(ExeName))
        return;
    if (!WriteTemp(archimede::Command("QUIT"), true))
        return;
    // Handed over without Exchange, so closing shows no dialog and waits for no reply. The old
    // file goes first because on some platforms rename does not replace an existing one.
    std::remove(InputFile.c_str());
    std::rename(TempFile.c_str(), InputFile.c_str());
}
