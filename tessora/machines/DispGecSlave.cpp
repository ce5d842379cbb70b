/*
 * Dispenses a formula by writing it to a file and running an outside program that reads it.
 * AskBaseAndCheck turns the colour record into lines, WriteFormula lays them out, and the program
 * is run from its own folder and waited for. Usage is recorded and the formula logged only after
 * exit code 0; the returns before that point leave the records untouched. Debug mode skips the
 * file and the program but still records.
 */
#include "tessora/machines/DispGecSlave.h"

#include "tessora/machines/GecSlaveFiles.h"
#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/MachineText.h"
#include "tessora/machines/OutsideProgram.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <cstdlib>

TESSORA_REGISTER_MACHINE("GECSLAVE", []() -> CMachine* { return new CDispGecSlave; });

namespace {

std::string IniFile()
{
    CTessoraApp* app = TheApp();
    return app ? app->m_strIniFile : std::string();
}

bool Debug()
{
    CTessoraApp* app = TheApp();
    return app && std::atoi(plat::ProfileGet("Options", "Debug", "0", app->m_strProfile).c_str()) != 0;
}

void Error(const std::string& text, MachineOwner owner, UINT icon = MB_ICONSTOP)
{
    plat::MessageBox(text, "Tessora", MB_OK | icon, owner.PromptParent());
}

} // namespace

CDispGecSlave::CDispGecSlave()
{
    m_strKind = "GECSLAVE";
    m_nCanisters = 16;
}

// File names are appended to the result as it stands, so it has to end in a separator.
std::string CDispGecSlave::Folder()
{
    return plat::MapWindowsPath(plat::ProfileGet("GECSLAVE", "Path", "C:\\GECSLAVE\\", IniFile()));
}

int CDispGecSlave::Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner)
{
    std::vector<DispenseLine> lines;
    // The refusal code goes back to the caller unchanged, and nothing has been written yet.
    if (int r = AskBaseAndCheck(rec, owner, lines); r != 0)
        return r;

    // Every line goes into the file, or nothing is dispensed.
    CTessoraApp* app = TheApp();
    gecslave::FormulaInput in;
    in.color = RecText(rec->Code);
    in.product = product ? product->m_strDescr : std::string();
    in.base = RecText(rec->Base);
    in.baseQuantity = long(rec->BaseQuantity);
    for (const DispenseLine& l : lines) {
        // The colorant is needed for its density, so a code without a record refuses the whole
        // formula.
        CColorantRec* c = app ? app->FindColorant(l.code) : nullptr;
        if (!c) {
            ShowLineError(l.code, 69, owner);
            return 1;
        }
        // The density turns the volume into a weight, and the cast drops the fraction. With
        // density 1.25, m_dUnit 1 and m_dFraction 2, 33 units give 33 * 100 * 1.25 / 2 = 2062.5,
        // written as 2062.
        in.groups.push_back({l.code, long(double(l.units) * 100.0 * c->m_dDensity * m_dUnit / m_dFraction)});
    }
    // The whole layout is built in memory first, so a value too wide for its column is refused
    // before the previous file on disk is touched.
    gecslave::FormulaFile file = gecslave::WriteFormula(in);
    if (!file.refused.empty()) {
        Error("\"" + file.refused + "\" does not fit its column of FORMULA.GEC.", owner);
        return 1;
    }

    CMachineWait wait(-1);
    if (!Debug()) {
        const std::string setting = plat::ProfileGet("GECSLAVE", "Path", "C:\\GECSLAVE\\", IniFile());
        // The check gets the setting as written, drive letter included, and not the mapped folder.
        if (const std::string drive = plat::DriveError(setting); !drive.empty()) {
            Error(drive, owner);
            return 1;
        }
        const std::string folder = Folder();
        if (!plat::WriteFileAtomic(folder + "FORMULA.GEC", file.bytes)) {
            Error("Can't create FORMULA.GEC in " + folder, owner);
            return 1;
        }
        // Read as text, so a value that is no number counts as 0.
        const int ask2 = std::atoi(plat::ProfileGet("GECSLAVE", "WaitAsk", "30", IniFile()).c_str());
        outside::RunResult r = outside::Run(folder + "GECSLAVE.EXE", {"D"}, folder, ask2);
        if (r.kind == outside::RunResult::CantRun) {
            Error(r.error, owner, 0);
            return 1;
        }
        if (r.kind == outside::RunResult::Abandoned) {
            Error(r.error, owner);
            return 1;
        }
        // The program ran but did not report success, so what went into the can is unknown and
        // nothing is recorded.
        if (r.exitCode != 0) {
            Error("GECSLAVE.EXE ended with code " + std::to_string(r.exitCode) +
                      "; the formula may not have been dispensed.",
                  owner);
            return 1;
        }
    }
    // Reached in debug mode as well. The canister is looked up again by code, because the record
    // needs its index.
    for (const DispenseLine& l : lines) {
        int canister = FindCanister(l.code.c_str());
        if (canister < 0) {
            ShowLineError(l.code, 69, owner);
            return 1;
        }
        RecordDispensedUnits(l.code, canister, double(l.units));
    }
    SetCanisterLevel(nullptr, 0.0);
    LogFormula(rec, product);
    return 0;
}
