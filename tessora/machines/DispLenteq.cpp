/*
 * Drives a tinting machine through a separate driver program, with files as the only channel: a
 * command goes out as a text file and the outcome comes back in a reply file read like an INI
 * file. Connect works out the file paths, starts the driver when it is not running and fills
 * m_files, which Exchange and ResultNumber depend on. The machine operations go through Command,
 * which connects first, runs one exchange and turns its outcome into a return code. Whatever the
 * driver reported is then read from the reply file before the next exchange.
 */
#include "tessora/machines/DispLenteq.h"

#include "tessora/machines/LenteqFiles.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/MachineText.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/DispenseLog.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"

#include "platform/busyfile.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

TESSORA_REGISTER_MACHINE("LENTEQ", []() -> CMachine* { return new CDispLenteq; });

namespace {

// A folder of that name does not count: only a regular file passes.
bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void Error(const std::string& text)
{
    plat::MessageBox(text, {}, MB_OK | MB_ICONSTOP);
}

} // namespace

CDispLenteq::CDispLenteq()
{
    m_strKind = "LENTEQ";
    m_bFillButton = 1;
    m_bAskFirst = 1;
    m_bOpen = 0;
    // A drive problem is only kept in m_strDriveError here; Connect shows it when the driver has
    // to be set up.
    m_strPath = plat::MapCheckedPath(GetSetting("Path", "C:\\LENTEQ\\HLD\\"), m_strDriveError);
    m_strModule = GetSetting("Module", "HLD.EXE");
    m_strName = GetSetting("Name", "Lenteq High Level Driver");
}

std::string CDispLenteq::GetSetting(const char* key, const char* def) const
{
    CTessoraApp* app = TheApp();
    return plat::ProfileGet("LENTEQ", key, def, app ? app->m_strIniFile : std::string());
}

int CDispLenteq::Open()
{
    return Connect() ? 0 : 4;
}

// Runs before each command as well as on Open, so a driver that has ended is started again by the
// next command. The setup is skipped only when the driver runs and its paths are known; when it
// already runs at the first call, the paths are read but nothing is deleted or started. Each way
// out must clear m_bOpening.
BOOL CDispLenteq::Connect()
{
    m_bOpening = 1;
    const std::string program = m_strPath + m_strModule;
    const bool running = plat::IsProcessRunning(program);
    if (!(running && !m_files.link.empty())) {
        if (!m_strDriveError.empty()) {
            Error(m_strDriveError);
            m_bOpening = 0;
            return FALSE;
        }
        if (!FileExists(program)) {
            Error(MachineTextFilled(455, {program}));
            m_bOpening = 0;
            return FALSE;
        }
        const std::string ini = m_strPath + "HLD.INI";
        // The driver's own settings name its files too.
        std::string drive;
        m_files.busy = plat::MapCheckedPath(
            plat::ProfileGet("General", "CorobBusyFile", m_strPath + "FLINK/BUSY.FLG", ini), drive);
        m_files.link =
            plat::MapCheckedPath(plat::ProfileGet("flink", "FLinkFile", m_strPath + "FLINK/FLINK.DAT", ini), drive);
        if (!drive.empty()) {
            // An empty link path makes the next call read the paths again, even if the driver is
            // running by then.
            m_files = {};
            Error(drive);
            m_bOpening = 0;
            return FALSE;
        }
        // The reply and command files sit beside the link file. Without a slash, find_last_of
        // gives npos, npos + 1 wraps to 0 and the folder is empty.
        const std::string folder = m_files.link.substr(0, m_files.link.find_last_of('/') + 1);
        m_files.reply = folder + "RESULTS.DAT";
        m_files.command = folder + "TESSORA.TXT";
        if (!running) {
            // A fresh start: nothing left over from an earlier run counts.
            plat::DeleteBusyFile(m_files.busy);
            for (const std::string* f : {&m_files.link, &m_files.reply, &m_files.command})
                std::remove(f->c_str());
            // Held locally until the start succeeds, so a failed start leaves m_process as it was.
            auto p = std::make_unique<plat::Process>();
            if (!p->Start(program, {}, m_strPath)) {
                Error(p->Error());
                m_bOpening = 0;
                return FALSE;
            }
            m_process = std::move(p);
        }
    }
    // Uses Exchange and not Command, which would call Connect again. Failing to get a version does
    // not fail the connection; the question is simply asked again next time.
    if (m_strVersion.empty() && Exchange({"@EXT VERSION HLD"}, 461) == exchange::kReplied && ResultNumber() == 0) {
        // The version is packed into one number: 20315 gives 2, 3 and 15, shown as [2.3.15]. Zero
        // leaves the version empty.
        long out = std::atol(plat::ProfileGet("General", "Output", "0", m_files.reply).c_str());
        if (out != 0) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "[%ld.%ld.%ld]", out / 10000, (out % 10000) / 100, out % 100);
            m_strVersion = buf;
        }
    }
    m_bOpening = 0;
    m_bOpen = 1;
    return TRUE;
}

int CDispLenteq::ResultNumber() const
{
    // The driver rewrites the reply file from outside this process, so cached values must go
    // first. A missing result becomes -1, which callers testing for 0 take as a failure.
    plat::ProfileFlushCache();
    std::string r = plat::ProfileGet("General", "Result", "", m_files.reply);
    return r.empty() ? -1 : std::atoi(r.c_str());
}

int CDispLenteq::Exchange(const std::vector<std::string>& lines, int progressText)
{
    std::remove(m_files.command.c_str());
    FILE* f = std::fopen(m_files.command.c_str(), "wb");
    if (!f)
        return exchange::kFailed;
    const std::string bytes = lenteq::CommandFile(lines);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so the file is closed even after a short write; buffered
    // data may also fail only at this point.
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        return exchange::kFailed;
    const std::string head = m_strName + " " + m_strVersion + "\n";
    return exchange::RunUnderDialog(m_files, head + MachineText(457), head + MachineText(progressText));
}

// Returns 0 when a reply arrived, whatever result number it holds; Dispense checks that number
// itself. A failed Connect has already shown its own message, so kNotOpen is returned without
// another.
int CDispLenteq::Command(const std::vector<std::string>& lines, int progressText)
{
    if (!Connect())
        return machine::kNotOpen;
    int r = Exchange(lines, progressText);
    switch (r) {
    case exchange::kReplied:
        return 0;
    case exchange::kCancelledAfter:
        Error("The command was handed to " + m_strName + "; it may still carry it out.");
        return 1;
    case exchange::kFailed:
        Error(MachineTextFilled(455, {m_files.command}));
        return 1;
    default:
        return 1;
    }
}

// The record's quantities are cleared only after the driver reported result 0, so a refused,
// cancelled or failed dispense leaves them in place.
int CDispLenteq::Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner)
{
    if (!rec)
        return 1;
    CTessoraApp* app = TheApp();
    lenteq::DispenseInput in;
    // The product's unit fraction wins; without a product the one from the options is used.
    if (product) {
        in.unitN = product->m_dUnit;
        in.unitD = product->m_dFraction;
        in.product = product->m_strDescr;
    } else if (app) {
        const settings::CSettings& s = app->Settings();
        in.unitN = StrToDouble(plat::ProfileGet("Options", "UnitN", "31.2", s.ProfileFor("Options", "UnitN")));
        in.unitD = StrToDouble(plat::ProfileGet("Options", "UnitD", "192", s.ProfileFor("Options", "UnitD")));
    }
    in.base = RecText(rec->Base);
    in.baseQuantity = long(rec->BaseQuantity);
    in.unitText = RecText(rec->BaseUnit);
    for (int i = 0; i < 5; ++i) {
        std::string code = TrimString(RecText(rec->Dye[i]));
        if (!code.empty() && rec->Quantity[i] > 0)
            in.items.push_back({code, long(rec->Quantity[i])});
    }
    lenteq::Lines lines = lenteq::DispenseLines(in);
    if (!lines.refused.empty()) {
        plat::MessageBox("\"" + lines.refused + "\" cannot be written to the command file.", {}, MB_OK | MB_ICONSTOP,
                         owner.PromptParent());
        return 1;
    }
    int r = Command(lines.lines, 418);
    if (r != 0)
        return r;
    int result = ResultNumber();
    if (result != 0) {
        Error(MachineTextFilled(338, {std::to_string(result), m_strName}));
        return 1;
    }
    if (app) {
        for (int i = 0; i < 5; ++i) {
            std::string code = TrimString(RecText(rec->Dye[i]));
            if (code.empty() || FindCanister(code.c_str()) < 0)
                continue;
            // For example, quantity 10 with m_dUnit 30 and m_dFraction 48 is logged as 10 * 1000 *
            // 30 / 48 = 6250.
            app->LogDispense(dispenselog::kColorant, code.c_str(),
                             long(rec->Quantity[i] * 1000.0 * m_dUnit / m_dFraction), TRUE);
        }
    }
    LogFormula(rec, product);
    // Must stay last: the logging above still needs the dispensed quantities.
    for (int i = 0; i < 5; ++i)
        if (!TrimString(RecText(rec->Dye[i])).empty() && rec->Quantity[i] > 0)
            rec->Quantity[i] = 0;
    return 0;
}

// A count of 0 or of all canisters becomes the single command PURGE 0. Otherwise the numbers are
// sent unchanged, so they must already count from 1, unlike the index PrepareFill takes. The first
// failure ends the series, with the earlier canisters already purged.
int CDispLenteq::Purge(int count, const int* numbers, const int*, MachineOwner)
{
    if (count < 0 || count > m_nCanisters)
        return machine::kNotSupported;
    if (count == 0 || count == m_nCanisters)
        return Command({"@EXT PURGE 0"}, 57);
    if (!numbers)
        return Command({}, 57);
    // One exchange per canister, so every canister the caller lowers was
    // purged.
    for (int i = 0; i < count; ++i)
        if (int r = Command({"@EXT PURGE " + std::to_string(numbers[i])}, 57); r != 0)
            return r;
    return 0;
}

int CDispLenteq::Reset(MachineOwner)
{
    return Command({"@EXT RESET"}, 458);
}

// The index counts from 0 and the driver from 1: canister 0 sends PREPARE 1.
int CDispLenteq::PrepareFill(int canister, MachineOwner)
{
    return Command({"@EXT FILLCANISTER PREPARE " + std::to_string(canister + 1)}, 56);
}

int CDispLenteq::SetFillOffset(int canister, MachineOwner owner)
{
    return PrepareFill(canister, owner);
}

// Only a missing connection is passed on; a cancelled or failed exchange still returns 0.
int CDispLenteq::ShowServiceWindow()
{
    int r = Command({"@EXT SHOWSERVICEWINDOW"}, 459);
    return r == machine::kNotOpen ? r : 0;
}

int CDispLenteq::SetCanisterLevel(const char* colorant, double level)
{
    if (!colorant)
        return machine::kNotSupported;
    int canister = FindCanister(colorant);
    if (canister < 0) {
        ShowLineError(colorant, 69, nullptr);
        return 1;
    }
    // Index 2 with level 1.25 sends "SET 3 1250"; decimals beyond the thousandth are cut off.
    return Command(
        {"@EXT FILLCANISTER SET " + std::to_string(canister + 1) + " " + std::to_string(long(level * 1000.0))}, 81);
}

// Copies sizes, warning levels and contents from the reply into the machines file, one entry per
// canister. The colorant code is kept and the rest of the entry replaced; canisters beyond the
// count the driver reports get zeros.
int CDispLenteq::ReadMachineInfo()
{
    int r = Command({"@EXT MACHINE_INFO"}, 464);
    if (r != 0)
        return r;
    plat::ProfileFlushCache();
    const std::string& rf = m_files.reply;
    const int count = std::atoi(plat::ProfileGet("Machine_Info", "CanisterCount", "0", rf).c_str());
    const std::string file = MachinesFile(), section = Section();
    for (int n = 1; n <= m_nCanisters; ++n) {
        std::string entry = plat::ProfileGet(section, std::to_string(n), "", file);
        // Without a semicolon the whole entry is taken as the code.
        std::string code = TrimString(entry.substr(0, entry.find(';')));
        double size = 0, warn = 0, level = 0;
        if (n <= count) {
            const std::string k = "Canister" + std::to_string(n);
            size = StrToDouble(plat::ProfileGet("Machine_Info", k + "_Size_ul", "0", rf));
            warn = StrToDouble(plat::ProfileGet("Machine_Info", k + "_Warn_ul", "0", rf));
            level = StrToDouble(plat::ProfileGet("CanisterContents", k + "_ul", "0", rf));
        }
        // Code "AB" with 2500, 250 and 1234 is written as "AB;2.5;0.25;1.234;".
        std::string value = code + ";" + FormatDoubleC("%g", size / 1000) + ";" + FormatDoubleC("%g", warn / 1000) +
                            ";" + FormatDoubleC("%.3f", level / 1000) + ";";
        WritePrivateProfileString(section.c_str(), std::to_string(n).c_str(), value.c_str(), file.c_str());
    }
    return 0;
}
