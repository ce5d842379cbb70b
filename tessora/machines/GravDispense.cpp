/*
 * Doses a colour's colorants one after another onto a balance and steers by the weight read back.
 * Run first checks the five slots against colorant table and canisters and puts its questions,
 * then opens and prepares the balance, asks for confirmation and calls DoseColorant for the lines
 * that passed. DoseColorant repeats dose and weighing until the target weight is reached. The two
 * share m_bAbort: a failed dose sets it, the pump callback may let others set it, and Run and
 * Check read it to stop.
 */
#include "tessora/machines/GravDispense.h"

#include "platform/prompt.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/FormatText.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/machines/Balance.h"
#include "tessora/machines/DispFast.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// The dashes match the column widths of the row DoseColorant prints: 13, 10, 12 and 12.
const char* const kRule = "-------------+----------+------------+------------+\r\n";
const char* const kCaption = "Tessora";

std::string Text(int n)
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

} // namespace

std::string CGravDispense::SettingsFile()
{
    const CTessoraApp* app = TheApp();
    // Folder and name are joined without a separator, so the work folder must end in one. Without
    // an application the bare file name is left.
    return (app ? app->m_strWorkDir : std::string()) + "METTLERFAST.ini";
}

// The colorant code is the section name, and a key that is absent falls back to the value
// DoseSettings starts with.
weigh::DoseSettings CGravDispense::ReadDoseSettings(const std::string& file, const std::string& code)
{
    weigh::DoseSettings s;
    const char* sec = code.c_str();
    s.step1 = GetProfileDouble(sec, "Step1", s.step1, file);
    s.step2 = GetProfileDouble(sec, "Step2", s.step2, file);
    s.perc1 = GetProfileDouble(sec, "Perc1", s.perc1, file);
    s.perc2 = GetProfileDouble(sec, "Perc2", s.perc2, file);
    s.perc3 = GetProfileDouble(sec, "Perc3", s.perc3, file);
    // A value that is no number ("nan") takes the default rather than
    // turning every dose into nothing or everything.
    const weigh::DoseSettings def;
    for (auto [v, d] : {std::pair{&s.step1, def.step1}, std::pair{&s.step2, def.step2}, std::pair{&s.perc1, def.perc1},
                        std::pair{&s.perc2, def.perc2}, std::pair{&s.perc3, def.perc3}})
        if (!std::isfinite(*v))
            *v = d;
    return s;
}

void CGravDispense::Log(const std::string& text)
{
    if (log)
        log(text);
}

bool CGravDispense::Check()
{
    // The pump runs before the flag is read, so a stop pressed since the last check counts at
    // once.
    if (pump)
        pump();
    return !m_bAbort;
}

bool CGravDispense::Step(const char* what, int result)
{
    Log(what);
    Log(result == 0 ? "Done\r\n" : "Error\r\n");
    return result == 0;
}

bool CGravDispense::Run()
{
    // Cleared at the start, so a stop from an earlier run does not end this one.
    m_bAbort = 0;
    bool completed = false;
    bool opened = false;
    CTessoraApp* app = TheApp();
    const std::string file = SettingsFile();
    // The exits of Run go through here. The balance is closed only if Open succeeded, and the
    // result line follows completed, which stays false until the end of the run.
    auto finish = [&] {
        if (m_pBalance && opened)
            m_pBalance->Close();
        // Only a dispensing that ran to its end is reported completed.
        Log(completed ? "Result... Process completed!" : "Result... Process aborted!");
        return completed;
    };
    if (!m_pColor) {
        Log("Invalid Color\r\n");
        return finish();
    }
    if (!m_pBalance) {
        Log("Invalid Balance\r\n");
        return finish();
    }
    if (!m_pMachine) {
        Log("Invalid Dispenser\r\n");
        return finish();
    }
    CMachine& scale = *m_pBalance;
    DOSE_LINE lines[5] = {};
    std::vector<std::string> unknown, noDensity;
    bool missing = false, empty = false, low = false;
    // The slots are all examined before the first message box, so one message can name several
    // colorants.
    for (int slot = 0; slot < 5; ++slot) {
        const std::string code = RecText(m_pColor->Dye[slot]);
        if (IsBlank(code))
            continue;
        const CColorantRec* c = app ? app->FindColorant(code) : nullptr;
        if (!c) {
            unknown.push_back(code);
            continue;
        }
        // Written as a negation so that a density that is not a number is refused as well as zero
        // and negative ones.
        if (!(c->m_dDensity > 0)) {
            noDensity.push_back(code);
            continue;
        }
        const double w = scale.m_dFraction != 0 ? m_pColor->Quantity[slot] * scale.m_dUnit / scale.m_dFraction : 0;
        // Weight over density gives the volume to compare with the canister level. Adding 0.499999
        // rounds to the nearest whole number, but an exact half goes down: 2.5 becomes 2.
        const double need = std::trunc(w / c->m_dDensity + 0.499999);
        const int canister = m_pMachine->FindCanister(code.c_str());
        if (canister < 0) {
            Log(code + ": " + Text(69) + "\r\n");
            missing = true;
            continue;
        }
        double reserve = 0;
        const double level = m_pMachine->UpdateCanisterLevel(canister, 0, FALSE, &reserve);
        if (level < need) {
            Log(code + ": " + Text(75) + "\r\n");
            empty = true;
            continue;
        }
        // A line is filled only once its colorant has passed the checks above. The others keep
        // their blank code, by which the dosing loop skips them.
        DOSE_LINE& l = lines[slot];
        l.canister = canister;
        l.formula = m_pColor->Quantity[slot];
        SetRecText(l.code, code);
        // Enough for this dose, but the rest would fall below the reserve: level 100, need 30 and
        // reserve 80 leave 70. The line stays valid and the user decides later.
        if (level - need < reserve) {
            Log(code + ": " + Text(76) + "\r\n");
            low = true;
        }
    }
    // A colorant without a density cannot be turned into machine units.
    if (!noDensity.empty()) {
        plat::MessageBox(weigh::WithNames(Text(1831), Joined(noDensity)), kCaption, MB_OK | MB_ICONSTOP,
                         m_owner.PromptParent());
        return finish();
    }
    // Answering yes goes on without the unknown colorants, since their lines were never filled.
    if (!unknown.empty() && plat::MessageBox(weigh::WithNames(Text(1830), Joined(unknown)), kCaption,
                                             MB_YESNO | MB_ICONQUESTION, m_owner.PromptParent()) != IDYES)
        return finish();
    if (missing) {
        plat::MessageBox(Text(69), kCaption, MB_OK | MB_ICONSTOP, m_owner.PromptParent());
        return finish();
    }
    if (empty) {
        plat::MessageBox(Text(75), kCaption, MB_OK | MB_ICONSTOP, m_owner.PromptParent());
        return finish();
    }
    if (low && plat::MessageBox(Text(76), kCaption, MB_YESNO | MB_ICONQUESTION, m_owner.PromptParent()) != IDYES)
        return finish();
    if (!Check())
        return finish();
    m_pMachine->SortLines(lines, 5);

    Log("Port..... ");
    opened = m_pBalance->Open(TRUE) == 0;
    Log(opened ? "Done\r\n" : "Error\r\n");
    if (!opened || !Check())
        return finish();
    // The order of the operands matters: a failed step returns before Check pumps, and a stop
    // during a good step still ends the run before the next one.
    if (!Step("Comm..... ", m_pBalance->Identify(0)) || !Check())
        return finish();
    if (!Step("Reset.... ", scale.Initialise()) || !Check())
        return finish();
    if (!Step("Zero..... ", m_pBalance->Zero()) || !Check())
        return finish();

    const int force = GetProfileInt("Options", "Force", 0, file);
    // Read as the machine's settings have them; nothing here uses them.
    (void)GetProfileInt("Options", "TareDelay", 1000, file);
    (void)GetProfileInt("Options", "WeightTolerance", 120, file);
    const std::string confirm = FormatText(Text(208), {m_pColor->BaseQuantity / 1000.0, RecText(m_pColor->BaseUnit)});
    if (plat::MessageBox(confirm, kCaption, MB_OKCANCEL | MB_ICONEXCLAMATION, m_owner.PromptParent()) != IDOK)
        return finish();

    m_pMachine->LogBase(m_pProduct, m_pColor);
    // DoseColorant returns nothing, so m_bAbort is how a failure in one colorant keeps the next
    // from being poured.
    for (DOSE_LINE& line : lines) {
        if (m_bAbort)
            break;
        if (IsBlank(RecText(line.code)) || !app || !app->FindColorant(RecText(line.code)))
            continue;
        DoseColorant(line, force);
    }
    // The formula is logged only for a run without abort, but the end entry and the turn to the
    // brush come in both cases.
    if (!m_bAbort)
        m_pMachine->LogFormula(m_pColor, m_pProduct);
    m_pMachine->LogEnd(m_bAbort ? 2 : 0);
    Log("Brush.... ");
    m_pMachine->TurnToBrush(m_owner, TRUE);
    Log("Done\r\n");
    completed = !m_bAbort;
    if (completed)
        plat::MessageBox(Text(65), kCaption, MB_OK | MB_ICONINFORMATION, m_owner.PromptParent());
    return finish();
}

void CGravDispense::DoseColorant(DOSE_LINE& line, int force)
{
    CTessoraApp* app = TheApp();
    const std::string code = RecText(line.code);
    const CColorantRec* c = app ? app->FindColorant(code) : nullptr;
    if (!c)
        return;
    const CMachine& scale = *m_pBalance;
    const std::string file = SettingsFile();
    const double target = scale.m_dFraction != 0 ? line.formula * scale.m_dUnit / scale.m_dFraction : 0;
    const double mu = m_pMachine->m_dUnit, mf = m_pMachine->m_dFraction;
    double weighed = 0;
    long units = 0;
    // A working copy that the loop corrects from the weighings; the colorant's record is not
    // changed.
    double d = c->m_dDensity;
    const weigh::DoseSettings s = ReadDoseSettings(file, code);

    Log("Turn..... ");
    // Dosing from wherever the table stopped would pour another colorant.
    if (m_pMachine->PrepareFill(line.canister, m_owner) != 0) {
        Log("Error\r\n");
        m_bAbort = 1;
        return;
    }
    Log("Done\r\n");
    Log("Tare..... ");
    // One tare per colorant, before its first dose. Later readings therefore give the colorant's
    // total so far, not the single dose.
    if (m_pBalance->Tare() != 0) {
        Log("Error\r\n");
        m_bAbort = 1;
        return;
    }
    Log("Done\r\n");
    if (!Check())
        return;
    Log(kRule);
    std::mt19937 random(unsigned(std::chrono::system_clock::now().time_since_epoch().count()));
    do {
        const double remainder = target - weighed;
        const int requested = weigh::UnitsFor(weigh::DoseGrams(remainder, s), d, mu, mf);
        const double doseGrams = weigh::GramsOf(requested, d, mu, mf);
        // A remainder too small for one machine unit ends the colorant here; otherwise the loop
        // would go on asking for empty doses.
        if (requested <= 0)
            break;
        char row[128];
        std::snprintf(row, sizeof row, "%-12.12s | %8d | %8.2f g |", code.c_str(), requested, doseGrams);
        Log(row);
        line.requested = requested;
        line.dispensed = 0;
        if (m_pMachine->DispenseLine(&line, m_owner) != 0) {
            m_bAbort = 1;
            Log(" Error\r\n");
            break;
        }
        double reading = 0;
        int rc = 0;
        // With Force set the balance is still read, but its value and result are ignored. The
        // reading is made up as the total so far plus 99 to 101 percent of the dose: 10 g and a
        // dose of 5 g give 14.95 to 15.05 g.
        if (force) {
            double ignored = 0;
            m_pBalance->ReadWeight(&ignored, TRUE);
            reading = weighed + doseGrams * (0.99 + 0.02 * std::uniform_real_distribution<double>(0, 1)(random));
        } else {
            rc = m_pBalance->ReadWeight(&reading, TRUE);
        }
        if (rc != 0) {
            Log(" Error\r\n");
        } else {
            std::snprintf(row, sizeof row, " %8.2f g |\r\n", reading);
            Log(row);
        }
        // No weight, or none that could be read: dosing the same share again
        // would never end, so the colorant ends as a failed dose does.
        if (rc != 0 || !(reading > 0)) {
            if (rc == 0)
                Log("No weight on the balance\r\n");
            m_bAbort = 1;
            break;
        }
        weighed = reading;
        units += requested;
        // Density is taken over everything dosed so far, not the last dose alone. With d = 1.2, a
        // volume of 10 and 12.6 g weighed, 1.26 is within 10 percent and is used for the next
        // dose; 14 g would give 1.4 and leave d as it was.
        const double volume = units * mu / (mf != 0 ? mf : 1);
        if (volume > 0) {
            const double measured = weighed / volume;
            if (std::fabs(measured - d) < 0.1 * d)
                d = measured;
        }
        // A dose below the colorant's MinDispense is its last: setting weighed to target ends the
        // loop, and onWeighed is then given the target.
        if (requested < GetProfileInt(code.c_str(), "MinDispense", 1, file))
            weighed = target;
        if (!Check())
            break;
    } while (weighed < target);
    // Also reached after a failed dose or a stop inside the loop, with the weight known by then;
    // the early returns before the loop skip it.
    if (onWeighed)
        onWeighed(code, weighed);
    Log(kRule);
}
