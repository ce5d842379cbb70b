/*
 * Shared steps for tests that run a driver against a simulator process and exchange files with it.
 * LinkStandIn comes first, because it sets the folder in which Sim writes the simulator's settings
 * and Received looks for its record. Log reads the other side, what the application itself logged.
 */
#include "tessora/machines/tests/ExchangeTestEnv.h"

#include "tessora/core/DispenseLog.h"

#include <sys/stat.h>
#include <unistd.h>

COLORREC ExchangeFormula(DWORD baseQuantity, const std::vector<std::pair<const char*, DWORD>>& lines)
{
    COLORREC r{};
    SetRecText(r.Code, "RED 12");
    SetRecText(r.Base, "B1");
    SetRecText(r.BaseUnit, "L");
    r.BaseQuantity = baseQuantity;
    for (size_t i = 0; i < lines.size(); ++i) {
        SetRecText(r.Dye[i], lines[i].first);
        r.Quantity[i] = lines[i].second;
    }
    return r;
}

void ExchangeEnvBase::LinkStandIn(const std::string& where, std::initializer_list<const char*> more,
                                  const char* simProgram, const std::string& prefix)
{
    folder = where;
    ::mkdir((dir / folder).c_str(), 0700);
    // These are relative to the work folder, not to `folder`, and a parent must be listed before
    // its children.
    for (const char* d : more)
        ::mkdir((dir / d).c_str(), 0700);
    // The process id separates test programs running at once, the counter separates tests within
    // one: prefix "X" in process 4120 gives X4120_1, then X4120_2.
    program = prefix + std::to_string(::getpid()) + "_" + std::to_string(++serial);
    ASSERT_EQ(
        ::symlink((std::string(TESSORA_SIM_DIR "/") + simProgram).c_str(), (dir / (folder + "/" + program)).c_str()),
        0);
}

void ExchangeEnvBase::RecordCancelWait()
{
    Host().cancelWait = [this](const MachineHost::CancellableWork& work) {
        // Each wait starts with no texts, so `cancel` judges only what the current one has shown.
        texts.clear();
        // The first callback answers whether to go on, hence the negation of `cancel`.
        return work([this] { return !cancel(texts); }, [this](const std::string& t) { texts.push_back(t); });
    };
}

void ExchangeEnvBase::Sim(const std::string& keys)
{
    dir.Write(folder + "/SIM.INI", "[Sim]\n" + keys);
}

std::vector<std::string> ExchangeEnvBase::Received()
{
    std::vector<std::string> out;
    struct stat st {};
    if (::stat((dir / (folder + "/RECEIVED.LOG")).c_str(), &st) != 0)
        return out;
    std::string all = dir.Read(folder + "/RECEIVED.LOG");
    for (size_t s = 0; s < all.size();) {
        size_t e = all.find('\n', s);
        out.push_back(all.substr(s, e - s));
        s = e + 1;
    }
    return out;
}

bool ExchangeEnvBase::Saw(const plat::ScriptedPrompts& p, const std::string& piece)
{
    for (auto& a : p.Asked())
        if (a.text.find(piece) != std::string::npos)
            return true;
    return false;
}

std::vector<std::pair<std::string, DWORD>> ExchangeEnvBase::Log(int type)
{
    std::vector<DISPENSELOG_REC> out;
    app.ReadDispenseLog(out, type, 0, 0, 99999999);
    std::vector<std::pair<std::string, DWORD>> r;
    for (auto& x : out)
        r.emplace_back(x.Name(), x.quantity);
    return r;
}
