// The file-exchange dispenser drivers against their stand-ins of sim/, each
// a real process in a folder of its own inside the test's work folder: the
// stand-in linked under a name no other test uses, its SIM.INI, what it
// received, the cancel dialog driven by the test.
#pragma once

#include "tessora/machines/tests/MachineTestEnv.h"

#include "tessora/core/ColorRec.h"
#include "tessora/machines/MachineFactory.h"

#include "platform/prompt.h"

#include <csignal>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

// A formula "RED 12" on base "B1" in litres, with these colorant lines.
COLORREC ExchangeFormula(DWORD baseQuantity, const std::vector<std::pair<const char*, DWORD>>& lines);

class ExchangeEnvBase : public MachineEnv {
protected:
    // Makes `folder` and the `more` folders inside the work folder and links
    // the stand-in `simProgram` into `folder` as `program`, named from
    // `prefix` so that no two tests share one process name.
    void LinkStandIn(const std::string& folder, std::initializer_list<const char*> more, const char* simProgram,
                     const std::string& prefix);
    // The cancel dialog asks `cancel` and keeps what it showed in `texts`.
    void RecordCancelWait();

    void Sim(const std::string& keys);
    // The lines the stand-in recorded in RECEIVED.LOG, none before it wrote any.
    std::vector<std::string> Received();
    static bool Saw(const plat::ScriptedPrompts& p, const std::string& piece);
    std::vector<std::pair<std::string, DWORD>> Log(int type);

    std::string folder;
    std::string program;
    std::vector<std::string> texts;
    std::function<bool(const std::vector<std::string>&)> cancel = [](const std::vector<std::string>&) { return false; };

private:
    static inline int serial = 0;
};

template <class Driver> class ExchangeEnv : public ExchangeEnvBase {
protected:
    void CreateDriver(const char* code, int canisters)
    {
        m.reset(static_cast<Driver*>(CreateMachine(code)));
        m->m_nMachine = 0;
        m->m_nCanisters = canisters;
        m->m_dUnit = 1;
        m->m_dFraction = 10;
    }
    void TearDown() override
    {
        if (m && m->StartedPid() > 0)
            ::kill(pid_t(m->StartedPid()), SIGKILL);
        m.reset();
        MachineEnv::TearDown();
    }

    std::unique_ptr<Driver> m;
};
