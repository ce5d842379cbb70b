// A work folder with an application object over it, for the machine tests:
// MACHINES.INI written by the test, waits that cost nothing, and every
// wait dialog recorded.
#pragma once

#include "tessora/core/TessoraApp.h"
#include "tessora/machines/MachineHost.h"

#include "platform/profile.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class MachineEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.SetWorkDir(dir.Path());
        // The profile cache is shared by the whole process, so values read in an earlier test must
        // go before this folder's MACHINES.INI is read.
        plat::ProfileFlushCache();
        // Copied before the hooks below replace it. Those hooks capture this fixture, so TearDown
        // must put the copy back or Host() would call into a destroyed object.
        saved = Host();
        Host().sleep = [this](int ms) { slept += ms; };
        // The address of waits serves only as a non-null handle; the other two wait hooks ignore
        // it.
        Host().beginWait = [this](int range) -> void* {
            waits.push_back(range);
            return &waits;
        };
        Host().setWaitPos = [this](void*, int pos) { positions.push_back(pos); };
        Host().endWait = [this](void*) { ++ended; };
        Host().armTimers = [this](int a, int r, int p) { armed.push_back({a, r, p}); };
    }
    void TearDown() override { Host() = saved; }

    void Machines(const std::string& text) { dir.Write("MACHINES.INI", text); }
    std::string Entry(int machine, int canister)
    {
        return plat::ProfileGet("Machine " + std::to_string(machine), std::to_string(canister), "<none>",
                                app.m_strMachinesFile);
    }

    plat::test::TempDir dir;
    CTessoraApp app;
    MachineHost saved;
    int slept = 0;
    std::vector<int> waits;
    std::vector<int> positions;
    int ended = 0;
    std::vector<std::vector<int>> armed;
};
