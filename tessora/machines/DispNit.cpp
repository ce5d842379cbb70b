/*
 * Talks to the machine's automation server in byte records: settings and formula lines fill a
 * record, ToBytes flattens it, and CallRecord hands it to a named method, with 0 taken as success.
 * Open registers the server library, creates the object and sends the settings; the later
 * operations pass EnsureOpen first and repeat InitDispatch before they call. Doses are whole
 * thousandths worked out from units, m_dUnit and m_dFraction, stored by zero-based canister, while
 * the settings file counts canisters from 1. Dispense books levels and log after the server has
 * accepted the dose, whereas Purge books nothing.
 */
#include "tessora/machines/DispNit.h"

#include "tessora/machines/MachineFactory.h"
#include "tessora/machines/MachineHost.h"
#include "tessora/machines/MachineText.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <sstream>

TESSORA_REGISTER_MACHINE("NIT", []() -> CMachine* { return new CDispNit; });

namespace {

std::string IniFile()
{
    CTessoraApp* app = TheApp();
    return app ? app->m_strIniFile : std::string();
}

// Ends in a slash so that callers can append names directly. Without an application object it is
// empty, and the default paths built on it become relative.
std::string WorkDir()
{
    CTessoraApp* app = TheApp();
    std::string dir = app ? plat::ToSlashes(app->m_strWorkDir) : std::string();
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

} // namespace

CDispNit::CDispNit()
{
    m_strKind = "NIT";
    m_nCanisters = 16;
    m_bAskFirst = 1;
    m_bOpen = 0;
}

CDispNit::~CDispNit()
{
    m_Dispatch.Release();
}

// Read from the INI file at each call and not kept in the object, so an operation works with the
// values found when it starts.
int CDispNit::Setting(const char* key, int def)
{
    return int(::GetPrivateProfileInt("NIT", key, def, IniFile().c_str()));
}

std::string CDispNit::LibraryPath()
{
    return plat::ToSlashes(
        plat::MapWindowsPath(plat::ProfileGet("NIT", "Dll", WorkDir() + "nit/NIT_ProtocolloSeriale.dll", IniFile())));
}

std::string CDispNit::DataPath()
{
    return plat::ProfileGet("NIT", "DataPath", WorkDir() + "nit/", IniFile());
}

int CDispNit::Open()
{
    // Holds m_bOpening at 1 while Open runs; the destructor clears it on each return path, the
    // early failures included.
    struct Opening {
        int& flag;
        explicit Opening(int& f) : flag(f) { flag = 1; }
        ~Opening() { flag = 0; }
    } opening(m_bOpening);

    // The library registers itself; only an absolute path is loaded, and
    // the outcome does not matter here (the object's creation tells).
    std::string lib = LibraryPath();
    if (!lib.empty() && lib.front() == '/')
        lib = plat::FindPath(lib);
    plat::automation::RegisterServer(lib, false);

    if (!m_Dispatch.InitDispatch()) {
        m_Dispatch.ShowError(nullptr, "InitDispatch");
        m_bOpen = 0;
        return 1;
    }
    // A key missing from the INI file leaves the default given here, so the record is complete
    // even with an empty [NIT] section.
    nit::InitRecord r;
    r.versione = Setting("Versione", 1);
    r.dataPath = DataPath();
    r.porta = Setting("Porta", 1);
    r.bilancia = Setting("Bilancia", 0);
    r.fotocellula = Setting("Fotocellula", 1);
    r.piatto = Setting("Piatto", 0);
    r.salitaPiatto = Setting("SalitaPiatto", 20);
    r.discesaPiatto = Setting("DiscesaPiatto", 20);
    r.ricircoloIniziale = Setting("RicircoloIniziale", 5);
    r.stabilizzazione = Setting("Stabilizzazione", 5);
    r.lingua = Setting("Lingua", 0);
    r.demo = Setting("Demo", 0);
    r.messaggioLatta = Setting("MessaggioLatta", 1);
    nit::Bytes b = nit::ToBytes(r);
    if (m_Dispatch.CallRecord(nit::HInizializza, b, false) == 0) {
        m_bOpen = 1;
        return 0;
    }
    m_Dispatch.ShowError(nullptr, "HInizializza");
    m_bOpen = 0;
    return 1;
}

// Shows the refusal but stops nothing by itself: the caller has to return right after it.
bool CDispNit::RefuseBeyondRecord(const std::string& what, MachineOwner owner)
{
    // Text 5141 names what cannot go: the record has 24 positions.
    plat::MessageBox(what + " - " + MachineText(5141), "Tessora", MB_OK | MB_ICONSTOP, owner.PromptParent());
    return true;
}

// The index counts from 0 and the keys from 1, so index 0 reads key "1". The code is the text
// before the first semicolon, or the whole entry if there is none. An unknown or blank code gives
// density 1.0, which makes the weight equal to the volume.
double CDispNit::DensityOfCanister(int index) const
{
    // The colorant of that canister, as the machine's section says.
    std::string entry = plat::ProfileGet(Section(), std::to_string(index + 1), "", MachinesFile());
    std::string code = entry.substr(0, entry.find(';'));
    CTessoraApp* app = TheApp();
    CColorantRec* c = app && !IsBlank(code) ? app->FindColorant(code) : nullptr;
    return c ? c->m_dDensity : 1.0;
}

int CDispNit::Dispense(COLORREC* rec, CProductRec* product, MachineOwner owner)
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (!rec)
        return 1;
    // The base quantity is shown divided by 1000: 2500 appears as 2.5.
    std::string ask = MachineTextFilled(208, {FormatDoubleC("%g", rec->BaseQuantity / 1000.0), RecText(rec->BaseUnit)});
    if (plat::MessageBox(ask, "Tessora", MB_OKCANCEL | MB_ICONINFORMATION, owner.PromptParent()) != IDOK)
        return 1;
    std::vector<DispenseLine> lines;
    if (CheckDispense(rec, owner, lines) != 0)
        return 1;
    // Checked for the whole formula before the record is built, so a refused colorant never leaves
    // a can partly dosed.
    for (const DispenseLine& l : lines)
        if (l.canister >= nit::kPositions) {
            RefuseBeyondRecord(l.code, owner);
            return 1;
        }
    if (!m_Dispatch.InitDispatch()) {
        m_Dispatch.ShowError(owner, "InitDispatch");
        return 1;
    }
    nit::DoseRecord dose;
    dose.tipoDosaggio = Setting("TipoDosaggio", 0);
    CTessoraApp* app = TheApp();
    for (const DispenseLine& l : lines) {
        // With the check above, this keeps the array index inside the record's positions.
        if (l.canister < 0 || l.canister >= m_nCanisters)
            continue;
        // Ten units with m_dUnit 1 and m_dFraction 4 give 10 * 1000 / 4 * 1 = 2500. The casts
        // below cut the fraction off: one unit with m_dFraction 3 is 333.33 and is sent as 333.
        const double thousandths = double(l.units) * 1000.0 / m_dFraction * m_dUnit;
        // Lines of one colorant share its canister.
        auto& v = dose.volume[size_t(l.canister)];
        v += std::int32_t(thousandths);
        // Weights are filled in for dosing type 1 alone and stay as the record was created
        // otherwise. A colorant that is not found counts with density 1.0.
        if (dose.tipoDosaggio == 1) {
            CColorantRec* c = app ? app->FindColorant(l.code) : nullptr;
            dose.weight[size_t(l.canister)] += std::int32_t(thousandths * (c ? c->m_dDensity : 1.0));
        }
    }
    std::int32_t result;
    {
        CMachineWait wait(-1);
        nit::Bytes b = nit::ToBytes(dose);
        result = m_Dispatch.CallRecord(nit::HDosaggio, b, false);
    }
    if (result != 0) {
        m_Dispatch.ShowError(owner, "HDosaggio");
        return 1;
    }
    for (const DispenseLine& l : lines)
        RecordDispensedUnits(l.code, l.canister, double(l.units));
    LogFormula(rec, product);
    return 0;
}

// A count of 0 purges each canister that has an entry, using quantities[0]; a positive count
// purges the listed canisters, numbered from 1, with their own quantities. A negative count or one
// above m_nCanisters returns 3 before the server is called.
int CDispNit::Purge(int count, const int* numbers, const int* quantities, MachineOwner owner)
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (count == -1 || count < 0 || count > m_nCanisters)
        return 3;
    if (!m_Dispatch.InitDispatch()) {
        m_Dispatch.ShowError(owner, "InitDispatch");
        return 1;
    }
    // Cleared so that a result from an earlier operation is not still there if this one ends
    // without sending a dose.
    m_Dispatch.m_lastResult = 0;
    const int tipo = Setting("TipoDosaggio", 0);
    const std::string section = Section();
    const std::string file = MachinesFile();
    auto hasEntry = [&](int index) { return !IsBlank(plat::ProfileGet(section, std::to_string(index + 1), "", file)); };
    // Assigns where Dispense adds: if a canister is listed twice, with 50 and then 20, the later
    // 20 is what goes out.
    auto fill = [&](nit::DoseRecord& d, int index, int units) {
        const double thousandths = double(units) * 1000.0 / m_dFraction * m_dUnit;
        d.volume[size_t(index)] = std::int32_t(thousandths);
        if (tipo == 1)
            d.weight[size_t(index)] = std::int32_t(thousandths * DensityOfCanister(index));
    };
    bool sent = false;
    std::int32_t last = 0;
    if (count == 0 && quantities) {
        // Looked at before the first batch, so a refusal comes while nothing has been purged yet.
        for (int k = nit::kPositions; k < m_nCanisters; ++k)
            if (hasEntry(k)) {
                RefuseBeyondRecord(std::to_string(k + 1), owner);
                return 1;
            }
        // Goes out in groups of eight: indexes 0 to 7, 8 to 15 and 16 to 23. With 16 canisters the
        // third group is empty and is skipped.
        for (int batch = 0; batch < 3; ++batch) {
            nit::DoseRecord d;
            d.tipoDosaggio = tipo;
            bool any = false;
            for (int k = batch * 8; k < batch * 8 + 8; ++k)
                if (k < m_nCanisters && hasEntry(k)) {
                    fill(d, k, quantities[0]);
                    any = true;
                }
            if (!any)
                continue;
            nit::Bytes b = nit::ToBytes(d);
            CMachineWait wait(-1);
            last = m_Dispatch.CallRecord(nit::HDosaggio, b, false);
            sent = true;
            // A failed batch ends the purge; the batches before it have already been sent.
            if (last != 0)
                break;
        }
    } else if (count > 0 && numbers && quantities) {
        nit::DoseRecord d;
        d.tipoDosaggio = tipo;
        for (int i = 0; i < count; ++i) {
            const int c = numbers[i];
            if (c > nit::kPositions && c <= m_nCanisters) {
                RefuseBeyondRecord(std::to_string(c), owner);
                return 1;
            }
            // Numbers outside the range and canisters without an entry are passed over, and the
            // rest of the list still goes out in one record.
            if (c >= 1 && c <= m_nCanisters && hasEntry(c - 1)) {
                fill(d, c - 1, quantities[i]);
                sent = true;
            }
        }
        if (sent) {
            nit::Bytes b = nit::ToBytes(d);
            CMachineWait wait(-1);
            last = m_Dispatch.CallRecord(nit::HDosaggio, b, false);
        }
    }
    // Having nothing to send is a failure too: if no chosen canister has an entry, last is still 0
    // but sent is false, and the call returns 1.
    if (sent && last == 0)
        return 0;
    m_Dispatch.ShowError(owner, "HDosaggio");
    return 1;
}

// Reads the present settings from the server, lets the operator edit them and sends them back; the
// on argument has no effect.
int CDispNit::Recirculation(MachineOwner owner, BOOL on)
{
    (void)on;
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (!m_Dispatch.InitDispatch()) {
        m_Dispatch.ShowError(owner, "InitDispatch");
        return 1;
    }
    // The buffer must have the record's size before the call, because the server's answer is read
    // back out of it. The last argument is true for such reads and false when a record is only
    // sent.
    nit::Bytes b(nit::kRecircSize, 0);
    if (m_Dispatch.CallRecord(nit::HDatiRicircolo, b, true) != 0) {
        m_Dispatch.ShowError(owner, "HDatiRicircolo");
        return 1;
    }
    nit::RecircRecord now = nit::RecircFromBytes(b);
    MachineDialogArgs args;
    args.machine = this;
    args.agitEnabled = false;
    args.recEnabled = true;
    args.recDuration = now.duration;
    // The dialog works in sixtieths of the record's value: 1800 is shown as 30 and goes back as 30
    // * 60 = 1800.
    args.recInterval = now.interval / 60;
    // Cancelling is no error: it returns 0 and the server keeps its settings.
    if (RunMachineDialog("CAgitationDlg", args) != IDOK)
        return 0;
    // Duration and interval come from the dialog, the other three from the INI file and not from
    // the record just read.
    nit::RecircRecord set{Setting("Abilitazione", -1), Setting("nAgitatori", 2), args.recDuration,
                          args.recInterval * 60, Setting("Velocita", 60)};
    b = nit::ToBytes(set);
    if (m_Dispatch.CallRecord(nit::HImpostaRicircolo, b, false) != 0) {
        m_Dispatch.ShowError(owner, "HImpostaRicircolo");
        return 1;
    }
    return 0;
}

BOOL CDispNit::HasServiceWindow()
{
    return Setting("Privilegi", 0) == 1;
}

int CDispNit::ShowServiceWindow()
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (Setting("Privilegi", 0) == 0)
        return 1;
    if (!m_Dispatch.InitDispatch()) {
        m_Dispatch.ShowError(nullptr, "InitDispatch");
        return 1;
    }
    // Here 0 means refusal, the reverse of CallRecord, where 0 means success.
    std::int32_t r = m_Dispatch.Call(nit::ComandiManuali);
    // A name the server does not know is no yes.
    if (r == 0 || r == DISP_E_UNKNOWNNAME) {
        plat::MessageBox(MachineText(439), "Tessora", MB_OK | MB_ICONEXCLAMATION);
        return 1;
    }
    return 0;
}

int CDispNit::Calibrate()
{
    if (!EnsureOpen())
        return machine::kNotOpen;
    if (!m_Dispatch.InitDispatch()) {
        m_Dispatch.ShowError(nullptr, "InitDispatch");
        return 1;
    }
    nit::Bytes info(nit::kInfoSize, 0);
    if (m_Dispatch.CallRecord(nit::HRichiestaDati, info, true) != 0) {
        m_Dispatch.ShowError(nullptr, "HRichiestaDati");
        return 1;
    }
    // The second value of the info record picks the method: nonzero calls Calibrazione_Ponderale,
    // zero Calibrazione_Volumetrica.
    const int method = nit::InfoFromBytes(info)[1] != 0 ? nit::Calibrazione_Ponderale : nit::Calibrazione_Volumetrica;
    std::int32_t r = m_Dispatch.Call(method, Setting("Privilegi", 0));
    if (r == 0 || r == DISP_E_UNKNOWNNAME) {
        plat::MessageBox(MachineText(439), "Tessora", MB_OK | MB_ICONEXCLAMATION);
        return 1;
    }
    return 0;
}
