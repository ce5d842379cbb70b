// PROD.DAT and COLBASE.DAT through the application's loaders: odd rows load
// and are logged, what loads holds finite numbers. TESSORA_FUZZ_COLBASE picks
// the file (one target each).
#include "fuzz/FuzzSupport.h"

#include "tessora/core/TessoraApp.h"

#include "platform/profile.h"

#include <cmath>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CTessoraApp* app = [] {
        auto* a = new CTessoraApp;
        const std::string dir = fuzz::ScratchDir();
        a->SetWorkDir(dir);
        a->m_strDatabaseDir = dir + "DATABASE/";
        a->m_strBinDir = dir + "BIN/";
        a->m_strLanguage = "En/";
        return a;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t lines = 1;
    for (char c : text)
        lines += c == '\n';
#ifdef TESSORA_FUZZ_COLBASE
    fuzz::WriteFile(app->m_strDatabaseDir + "En/COLBASE.DAT", text);
    const int n = app->LoadColorants();
    FUZZ_CHECK(n >= 0 && std::size_t(n) <= lines);
    for (int i = 0; i < app->GetColorantCount(); ++i) {
        const CColorantRec* c = app->GetColorant(i);
        FUZZ_CHECK(c);
        for (double v : c->m_dLab)
            FUZZ_CHECK(std::isfinite(v));
        FUZZ_CHECK(std::isfinite(c->m_dDensity));
    }
#else
    fuzz::WriteFile(app->m_strDatabaseDir + "PROD.DAT", text);
    app->LoadProducts();
    FUZZ_CHECK(app->m_Products.size() <= lines);
    for (const auto& p : app->m_Products) {
        FUZZ_CHECK(std::isfinite(p->m_dUnit) && std::isfinite(p->m_dFraction));
        FUZZ_CHECK(std::isfinite(p->m_dColorantPerc));
    }
#endif
    // The data log would grow with every run.
    std::remove((fuzz::ScratchDir() + "LOADDATA.LOG").c_str());
    plat::ProfileFlushCache();
    return 0;
}
