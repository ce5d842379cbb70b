// The canister table of a hand-edited MACHINES.INI: whatever the entries
// hold, a canister is found only for its colorant and with a level not
// below 0, a dispense never raises a level nor leaves one below 0, and an
// entry that held a colorant keeps it.
#include "fuzz/FuzzSupport.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/machines/DispDemo.h"

#include "platform/profile.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CTessoraApp* app = [] {
        auto* a = new CTessoraApp;
        a->SetWorkDir(fuzz::ScratchDir());
        return a;
    }();
    fuzz::WriteFile(app->m_strMachinesFile, std::string(reinterpret_cast<const char*>(data), size));
    plat::ProfileFlushCache();
    CDispDemo m;
    m.m_nMachine = 0;
    m.m_nCanisters = 32;
    for (const char* code : {"K1", "k1", "TW", ""}) {
        int c = m.FindCanister(code);
        FUZZ_CHECK(c >= -1 && c < 32);
        if (c < 0)
            continue;
        double before = m.UpdateCanisterLevel(c, 0.0, FALSE, nullptr);
        FUZZ_CHECK(before >= 0);
        double after = m.UpdateCanisterLevel(c, 1.5, FALSE, nullptr);
        FUZZ_CHECK(after >= 0 && after <= before);
        FUZZ_CHECK(m.FindCanister(code) >= 0);
    }
    return 0;
}
