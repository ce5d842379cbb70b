/*
 * Keeps a locked map from key to maker function and builds instruments from it. Drivers add
 * themselves through RegisterSpectreKind during static initialisation; CreateSpectre later looks
 * the key up through MakeSpectre and fills in the environment. An unknown key comes back as null.
 */
#include "tessora/measure/SpectreFactory.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/measure/SpectreInstrument.h"

#include <map>
#include <mutex>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, SpectreMaker> kinds;
};

// Built on first use, because registrations in other source files may run before this file's own
// statics are set up.
Registry& Kinds()
{
    static Registry r;
    return r;
}

} // namespace

bool RegisterSpectreKind(const char* key, SpectreMaker make)
{
    if (!key || !*key || !make)
        return false;
    std::lock_guard lock(Kinds().mutex);
    return Kinds().kinds.emplace(key, make).second;
}

std::unique_ptr<CSpectre> MakeSpectre(const char* key)
{
    if (!key)
        return nullptr;
    SpectreMaker make = nullptr;
    {
        std::lock_guard lock(Kinds().mutex);
        auto it = Kinds().kinds.find(key);
        if (it == Kinds().kinds.end())
            return nullptr;
        // Copied out so that the driver's constructor runs without the lock held.
        make = it->second;
    }
    return make();
}

std::vector<std::string> SpectreKinds()
{
    std::lock_guard lock(Kinds().mutex);
    std::vector<std::string> keys;
    for (const auto& [key, make] : Kinds().kinds)
        keys.push_back(key);
    return keys;
}

namespace {
SpectreEnvironment AppEnvironment()
{
    SpectreEnvironment env;
    if (CTessoraApp* app = TheApp()) {
        env.iniFile = app->m_strIniFile;
        env.languageDir = app->m_strDatabaseDir + app->m_strLanguage;
        env.text = [app](int n) { return app->GetText(n); };
    }
    return env;
}
} // namespace

std::unique_ptr<CSpectre> CreateSpectre(const char* key)
{
    std::unique_ptr<CSpectre> s = MakeSpectre(key);
    if (s)
        s->m_Env = AppEnvironment();
    return s;
}
