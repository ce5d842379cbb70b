// libnitsim.so: a NIT serial-protocol automation server of ours, the plugin
// the NIT driver creates as "NIT_ProtocolloSeriale.NIT_CInterface". It
// answers the nineteen methods, keeps canister levels, and fails, raises or
// hides names as NITSIM.INI says. That file lies in $NITSIM_DIR, else in
// the DataPath of the last HInizializza:
//
//   [Sim]
//   Missing=HDosaggio,Stato   names it does not know
//   Recover=0                 result of HRecuperoErrori
//   Weight=0                  HRichiestaDati: calibrate by weight
//   YesNo=1                   result of the calibrations and ComandiManuali
//   [Errors]
//   HDosaggio=0x10            result of a method (else success)
//   [Exceptions]
//   HInizializza=0x80004005;Port not found    an exception the call raises
//   [Recirc]
//   Duration=90               what HDatiRicircolo reports (s)
//   Interval=600
//   [Levels]
//   1=1500                    cc in canister position 1; HDosaggio lowers
//                             it and fails with 0x10 when it would run dry
//
// It records every call in RECEIVED.LOG there ("name argument", records in
// hexadecimal) and the last record of each method in <name>.bin.
#include "tessora/machines/NitRecords.h"

#include "platform/automation.h"
#include "platform/profile.h"
#include "platform/registry.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#define NITSIM_EXPORT extern "C" __attribute__((visibility("default")))

using namespace plat::automation;

namespace {

const char* const kClsid = "{6E17C0DE-0141-4D2A-9C3B-000000004E49}";
const char* const kProgId = "NIT_ProtocolloSeriale.NIT_CInterface";
// Handed over through DllSetHost. While it is null, each method that takes a record fails with
// E_INVALIDARG, because its handle cannot be resolved.
const HostFunctions* g_host = nullptr;
// Shared by all objects of this library and set by HInizializza. While it is empty and NITSIM_DIR
// is not set, there are no settings and no log.
std::string g_dataPath;

std::string Folder()
{
    std::string f;
    if (const char* d = std::getenv("NITSIM_DIR"); d && *d)
        f = d;
    else
        f = g_dataPath;
    // The path may be written the Windows way. The result ends in a slash, so callers append a
    // file name directly; an empty result stays empty and tells them there is no folder.
    for (char& c : f)
        if (c == '\\')
            c = '/';
    if (!f.empty() && f.back() != '/')
        f += '/';
    return f;
}

std::string Ini(const char* section, const std::string& key, const std::string& def = {})
{
    std::string folder = Folder();
    if (folder.empty())
        return def;
    // Flushed before each read, so that a test can edit NITSIM.INI between two calls and have the
    // next call see it.
    plat::ProfileFlushCache();
    return plat::ProfileGet(section, key, def, folder + "NITSIM.INI");
}

void Record(const std::string& line)
{
    std::string folder = Folder();
    if (folder.empty())
        return;
    // Opened and closed for each line, so the record is in the file before the method returns and
    // a test can read it at once.
    std::ofstream(folder + "RECEIVED.LOG", std::ios::app | std::ios::binary) << line << "\n";
}

std::string HexBytes(const nit::Bytes& b)
{
    std::string s;
    char x[4];
    for (std::uint8_t c : b) {
        std::snprintf(x, sizeof x, "%02X", c);
        s += x;
    }
    return s;
}

// The methods whose argument is a handle to a memory block. InvokeEx locks and copies a block for
// these and takes the argument of the others as a plain number.
bool TakesRecord(int m)
{
    return m == nit::HDatiRicircolo || m == nit::HDosaggio || m == nit::HImpostaRicircolo || m == nit::HInizializza ||
           m == nit::HMAgitatori || m == nit::HMElettrovalvole || m == nit::HMMotore || m == nit::HRichiestaDati;
}

class NitObject : public Object {
public:
    HRESULT GetIDOfName(const std::string& name, DISPID& id) const override
    {
        int m = nit::MethodIndex(name);
        // Commas around both the list and the name make only whole names match: with
        // "HDosaggio,Stato" the name "Stat" is not hidden. A space after a comma in the list would
        // become part of the name.
        std::string missing = "," + Ini("Sim", "Missing") + ",";
        if (m < 0 || missing.find("," + name + ",") != std::string::npos)
            return DISP_E_UNKNOWNNAME;
        // InvokeEx subtracts the same 100 to get back to the method index, so the two must change
        // together.
        id = 100 + m;
        return S_OK;
    }
    HRESULT Invoke(DISPID id, CallKind kind, std::vector<Variant>& args, Variant* result) override
    {
        // Callers of this form get only DISP_E_EXCEPTION for a raised exception; its code and text
        // are dropped with `e`.
        ExcepInfo e;
        return InvokeEx(id, kind, args, result, &e);
    }
    // The steps run in a fixed order: the argument is read and logged, then a planted exception
    // ends the call, then a planted error replaces the method's own work, and only without either
    // does the method act. Tests thus find a failing call in the log too.
    HRESULT InvokeEx(DISPID id, CallKind kind, std::vector<Variant>& args, Variant* result, ExcepInfo* excep) override
    {
        const int m = id - 100;
        if (m < 0 || m >= nit::kMethods || kind != CallKind::Method)
            return DISP_E_MEMBERNOTFOUND;
        const std::string name = nit::MethodName(m);
        std::int32_t arg = 0;
        // Without an argument `arg` stays 0, and a method that takes a record then tries handle 0.
        if (!args.empty() && !ToLong(args[0], arg))
            return DISP_E_TYPEMISMATCH;
        // A record arrives as a handle into the host's table.
        nit::Bytes rec;
        void* block = nullptr;
        if (TakesRecord(m)) {
            block = g_host ? g_host->globalLock(std::uint32_t(arg)) : nullptr;
            if (!block) {
                Record(name + " bad handle " + std::to_string(arg));
                return E_INVALIDARG;
            }
            // `rec` is a copy for decoding and logging; `block` stays the caller's memory, into
            // which the answering methods write below.
            rec.assign(static_cast<std::uint8_t*>(block),
                       static_cast<std::uint8_t*>(block) + g_host->globalSize(std::uint32_t(arg)));
            // Done ahead of the logging, so that without NITSIM_DIR the first HInizializza is
            // already logged in the folder it names, and its planted exception or error is read
            // from there.
            if (m == nit::HInizializza)
                g_dataPath = nit::InitFromBytes(rec).dataPath;
            Record(name + " " + HexBytes(rec));
            if (!Folder().empty())
                std::ofstream(Folder() + name + ".bin", std::ios::binary)
                    .write(reinterpret_cast<const char*>(rec.data()), std::streamsize(rec.size()));
        } else {
            Record(name + (args.empty() ? std::string() : " " + std::to_string(arg)));
        }
        std::string exc = Ini("Exceptions", name);
        if (!exc.empty()) {
            // For "0x80004005;Port not found", base 0 accepts the hexadecimal prefix and reading
            // stops at the semicolon. The cast turns the unsigned value into the negative code a
            // failed HRESULT has; the text after the semicolon becomes the description.
            excep->scode = std::int32_t(std::strtoul(exc.c_str(), nullptr, 0));
            excep->source = kProgId;
            excep->description = exc.find(';') == std::string::npos ? "" : exc.substr(exc.find(';') + 1);
            return DISP_E_EXCEPTION;
        }
        std::string err = Ini("Errors", name);
        // Methods that answer yes or no give 1 unless the INI says otherwise; the others start
        // from 0, which is success.
        std::int32_t r = nit::IsYesNo(m) ? std::atoi(Ini("Sim", "YesNo", "1").c_str()) : 0;
        if (m == nit::HRecuperoErrori)
            r = std::atoi(Ini("Sim", "Recover", "0").c_str());
        // A planted error takes the place of the work: a dose lowers no level, and a request for
        // data leaves the caller's block as it was.
        if (!err.empty())
            r = std::int32_t(std::strtoul(err.c_str(), nullptr, 0));
        else if (m == nit::HDosaggio)
            r = Dose(nit::DoseFromBytes(rec));
        else if (m == nit::HDatiRicircolo) {
            nit::RecircRecord c{-1, 2, std::atoi(Ini("Recirc", "Duration", "90").c_str()),
                                std::atoi(Ini("Recirc", "Interval", "600").c_str()), 60};
            nit::Bytes b = nit::ToBytes(c);
            // The answer goes back through the caller's own block. The smaller of the two sizes is
            // copied, so a short block is not overrun.
            std::memcpy(block, b.data(), std::min(b.size(), rec.size()));
        } else if (m == nit::HImpostaRicircolo && !Folder().empty()) {
            // Stored under the keys HDatiRicircolo reads, so the times set here are the ones it
            // reports afterwards, even from another object.
            nit::RecircRecord c = nit::RecircFromBytes(rec);
            ::WritePrivateProfileString("Recirc", "Duration", std::to_string(c.duration).c_str(),
                                        (Folder() + "NITSIM.INI").c_str());
            ::WritePrivateProfileString("Recirc", "Interval", std::to_string(c.interval).c_str(),
                                        (Folder() + "NITSIM.INI").c_str());
        } else if (m == nit::HRichiestaDati) {
            nit::Bytes b = nit::InfoToBytes({1, std::atoi(Ini("Sim", "Weight", "0").c_str()), 0, 0});
            std::memcpy(block, b.data(), std::min(b.size(), rec.size()));
        }
        // Interrompi leaves `result` untouched, as a method without a return value; a caller may
        // also pass null when it does not want the value.
        if (m != nit::Interrompi && result)
            *result = r;
        // A method that failed, by a planted error or a canister run dry, still returns S_OK here:
        // the failure is in `result`.
        return S_OK;
    }
    void Advise(EventSink) override {}

private:
    // Lowers the levels; a canister that would run dry fails the whole dose.
    std::int32_t Dose(const nit::DoseRecord& d)
    {
        // Without a folder there are no levels to keep, so each dose succeeds.
        if (Folder().empty())
            return 0;
        const std::string file = Folder() + "NITSIM.INI";
        // The first loop only calculates and the second one writes, so a dose refused for one
        // canister changes no level at all.
        double after[nit::kPositions];
        for (int i = 0; i < nit::kPositions; ++i) {
            std::string level = Ini("Levels", std::to_string(i + 1));
            // A position without an entry gets a level so high that it does not run dry in
            // practice.
            after[i] = level.empty() ? 1e9 : std::atof(level.c_str());
            // Volumes are in thousandths of a cc: 25000 taken from a level of 1500 leaves 1475.
            // Reaching exactly 0 is still allowed.
            after[i] -= d.volume[size_t(i)] / 1000.0;
            if (after[i] < 0)
                return 0x10;
        }
        for (int i = 0; i < nit::kPositions; ++i) {
            // Canisters the dose does not touch, or that have no entry, are left out, so the INI
            // gains no new keys.
            if (d.volume[size_t(i)] == 0 || Ini("Levels", std::to_string(i + 1)).empty())
                continue;
            char v[32];
            std::snprintf(v, sizeof v, "%g", after[i]);
            ::WritePrivateProfileString("Levels", std::to_string(i + 1).c_str(), v, file.c_str());
        }
        return 0;
    }
};

class Factory : public ClassFactory {
public:
    // Each call makes a new object, but the data path and the levels in the INI are common to them
    // all.
    HRESULT CreateInstance(void*, Object** out) override
    {
        *out = new NitObject;
        return S_OK;
    }
};

Factory g_factory;

std::string OwnPath()
{
    Dl_info info{};
    // Asks the loader which file holds this function, which is the library itself, wherever it was
    // installed.
    if (dladdr(reinterpret_cast<const void*>(&OwnPath), &info) && info.dli_fname)
        return info.dli_fname;
    return {};
}

} // namespace

NITSIM_EXPORT void DllSetHost(const HostFunctions* host)
{
    g_host = host;
}

NITSIM_EXPORT HRESULT DllGetClassObject(const char* clsid, ClassFactory** factory)
{
    // A class id other than ours sets `*factory` to null as well as returning the error, so the
    // caller is not left with an old pointer.
    if (!factory)
        return E_INVALIDARG;
    *factory = NormalizeClsid(clsid ? clsid : "") == kClsid ? &g_factory : nullptr;
    return *factory ? S_OK : CLASS_E_CLASSNOTAVAILABLE;
}

NITSIM_EXPORT HRESULT DllRegisterServer()
{
    using plat::reg::Root;
    const std::string path = OwnPath();
    // A relative path would be resolved against the working folder of whichever program loads the
    // server later, so only an absolute one is registered.
    if (path.empty() || path.front() != '/')
        return SELFREG_E_CLASS;
    // Two entries form the chain a client follows: program id to class id, then class id to the
    // path of this library. The second is not tried when the first fails.
    bool ok = plat::reg::SetString(Root::LocalMachine, std::string("Software\\Classes\\") + kProgId + "\\CLSID", "",
                                   kClsid) &&
              plat::reg::SetString(Root::LocalMachine,
                                   std::string("Software\\Classes\\CLSID\\") + kClsid + "\\InprocServer32", "", path);
    return ok ? S_OK : SELFREG_E_CLASS;
}

NITSIM_EXPORT HRESULT DllUnregisterServer()
{
    using plat::reg::Root;
    // The results are not looked at, so unregistering succeeds even when nothing was registered.
    plat::reg::DeleteKey(Root::LocalMachine, std::string("Software\\Classes\\") + kProgId);
    plat::reg::DeleteKey(Root::LocalMachine, std::string("Software\\Classes\\CLSID\\") + kClsid);
    return S_OK;
}
