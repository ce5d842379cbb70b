// The gravimetric pair for dispensing tests: the FAST turntable on COM7
// and the METTLERFAST balance on COM8, served by the simulator pair over
// virtual lines, as machines 0 and 1 of the test's MACHINES.INI. A mix-in
// of the test fixtures of the machines and of their dialogs.
#pragma once

#include "sim/gravimetric/GravimetricSim.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/MachineList.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/machines/BalanceMettler.h"
#include "tessora/machines/DispFast.h"
#include "tessora/machines/MachineFactory.h"

#include "platform/virtualline.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

class GravRig {
protected:
    // COM7 and COM8 reach the simulators; other ports none.
    void RouteLines()
    {
        previous = plat::serial::SetTransportFactory([this](const std::string& name) {
            if (name == "COM7")
                return std::static_pointer_cast<plat::serial::Transport>(fastLine);
            if (name == "COM8")
                return std::static_pointer_cast<plat::serial::Transport>(scaleLine);
            return std::shared_ptr<plat::serial::Transport>();
        });
    }
    // The colorants of `app`, named `prefix` and code, with their densities.
    static void AddColorants(CTessoraApp& app, std::initializer_list<std::pair<const char*, double>> colorants,
                             const std::string& prefix)
    {
        for (auto [code, density] : colorants) {
            auto c = std::make_unique<CColorantRec>();
            c->m_strCode = code;
            c->m_strName = prefix + code;
            c->m_dDensity = density;
            app.m_Colorants.push_back(std::move(c));
        }
    }
    // The turntable (4 canisters, group 1, units of 0.01) opened, and the
    // balance configured.
    void OpenMachines()
    {
        ConfiguredMachine entry;
        entry.number = 0;
        entry.kind = "FAST";
        entry.unit = 1;
        entry.fraction = 100;
        entry.canisters = 4;
        entry.colGroup = 1;
        fast.reset(dynamic_cast<CDispFast*>(CreateMachine("FAST")));
        fast->Configure(entry);
        ASSERT_EQ(fast->Open(), 0);
        entry.number = 1;
        entry.kind = "METTLERFAST";
        entry.weight = 1;
        entry.canisters = 0;
        scale.reset(dynamic_cast<CBalanceMettlerFast*>(CreateMachine("METTLERFAST")));
        scale->CMachine::Configure(entry);
    }
    // The machines closed and the lines given back.
    void EndRig()
    {
        fast.reset();
        scale.reset();
        plat::serial::SetTransportFactory(previous);
    }

    sim::GravimetricPair pair{4};
    std::shared_ptr<plat::serial::VirtualLine> fastLine = std::make_shared<plat::serial::VirtualLine>(pair.fast);
    std::shared_ptr<plat::serial::VirtualLine> scaleLine = std::make_shared<plat::serial::VirtualLine>(pair.balance);
    plat::serial::TransportFactory previous;
    std::unique_ptr<CDispFast> fast;
    std::unique_ptr<CBalanceMettlerFast> scale;
};
