/*
 * Keeps one table from kind name to maker function, filled by the drivers' static registrations
 * and read by the lookups, with a mutex held for each access.
 */
#include "tessora/machines/MachineFactory.h"

#include "tessora/machines/Machine.h"

#include <map>
#include <mutex>
#include <new>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, MachineMaker> kinds;
};

Registry& Kinds()
{
    // Built on first use, so a registration in another file may run before this file's own statics
    // are set up.
    static Registry r;
    return r;
}

} // namespace

bool RegisterMachineKind(const char* kind, MachineMaker make)
{
    if (!kind || !*kind || !make)
        return false;
    std::lock_guard lock(Kinds().mutex);
    return Kinds().kinds.emplace(kind, make).second;
}

CMachine* CreateMachine(const char* kind)
{
    if (!kind)
        return nullptr;
    MachineMaker make = nullptr;
    {
        std::lock_guard lock(Kinds().mutex);
        auto it = Kinds().kinds.find(kind);
        if (it == Kinds().kinds.end())
            return nullptr;
        // Copied out so that the maker runs after the lock is released: a constructor that calls
        // the factory would otherwise block on the mutex.
        make = it->second;
    }
    try {
        CMachine* m = make();
        if (m && m->m_strKind.empty())
            m->m_strKind = kind;
        return m;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool IsKnownMachineKind(const std::string& kind)
{
    std::lock_guard lock(Kinds().mutex);
    return Kinds().kinds.count(kind) != 0;
}

std::vector<std::string> MachineKinds()
{
    std::lock_guard lock(Kinds().mutex);
    std::vector<std::string> names;
    for (const auto& [name, make] : Kinds().kinds)
        names.push_back(name);
    return names;
}
