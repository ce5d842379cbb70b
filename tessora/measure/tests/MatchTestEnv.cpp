/*
 * Gives a test its own copy of the demo data, an application loaded from it and prompts answered
 * without a user. SetUp copies first, then loads, then takes over the prompt handler and the
 * links' global limits; TearDown restores the handler and clears the hooks before the application
 * and the folder go. Paths are used as given, so tests put work in front themselves.
 * TESSORA_SOURCE_DIR must be set, and TESSORA_BIN_DIR for LinkProgram.
 */
#include "tessora/measure/tests/MatchTestEnv.h"

#include "tessora/core/MatchLinks.h"
#include "tessora/measure/CalcLink.h"
#include "tessora/measure/MatchExternal.h"
#include "tessora/core/Spectre.h"

#include "platform/profile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

void MatchTestEnv::SetUp()
{
    // mkdtemp writes the unique name over the X's, so it needs a string it may change.
    std::string t = (fs::temp_directory_path() / "tessora-match-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(t.data()));
    work = t + "/";
    const std::string demo = std::string(std::getenv("TESSORA_SOURCE_DIR")) + "/data/demo/";
    for (const char* d : {"DATABASE", "BIN", "MCALC", "TINTAVO"})
        fs::copy(demo + d, work + d, fs::copy_options::recursive);
    for (const char* f : {"TESSORA.CFG", "TESSORA.INI"})
        fs::copy_file(demo + f, work + f);
    app = std::make_unique<CTessoraApp>();
    app->SetWorkDir(work);
    app->LoadFolders();
    app->LoadLanguage();
    app->LoadTexts();
    app->LoadColorants();
    app->LoadProducts();
    // A dialog without a run function is cancelled; a message box gets messageAnswer. The lambda
    // holds this, so the handler has to be replaced before the fixture goes.
    m_previous = plat::SetPromptHandler([this](const plat::PromptRequest& r) {
        asked.push_back(r);
        if (r.kind == plat::PromptRequest::Dialog)
            return r.run ? r.run() : IDCANCEL;
        return messageAnswer;
    });
    // These limits are global: values from an earlier test are reset, and the pauses drop to zero.
    calclink::TheLimits() = calclink::Limits();
    calclink::TheLimits().simulatedPauseMs = 0;
    matchext::TheLimits().correctionPauseMs = 0;
}

void MatchTestEnv::TearDown()
{
    plat::SetPromptHandler(m_previous);
    calclink::SetStarter({});
    matchext::SetEscapeCheck({});
    app.reset();
    plat::ProfileFlushCache();
    std::error_code ec;
    fs::remove_all(work, ec);
}

std::string MatchTestEnv::Read(const std::string& path) const
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void MatchTestEnv::Write(const std::string& path, const std::string& text) const
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool MatchTestEnv::Exists(const std::string& path) const
{
    return fs::exists(path);
}

void MatchTestEnv::LinkProgram(const std::string& name, const std::string& folder) const
{
    fs::create_symlink(std::string(std::getenv("TESSORA_BIN_DIR")) + "/" + name, folder + name);
}

CProductRec* MatchTestEnv::Product(const std::string& code) const
{
    for (int i = 0; i < app->GetProductCount(); ++i)
        if (app->GetProduct(i)->m_strCode == code)
            return app->GetProduct(i);
    return nullptr;
}

SPECTRE* MatchTestEnv::Spectre31(const double* values)
{
    SPECTRE* s = nullptr;
    SpectreAlloc(&s, 400, 700, 10);
    std::copy_n(values, 31, SpectreValues(s));
    return s;
}

// The row counts lines from 0 and the values follow the last tab; a row past the end gives an
// empty vector.
std::vector<double> MatchTestEnv::CardSpectre(int row) const
{
    std::istringstream in(Read(work + "BIN/SIMCARD.DAT"));
    std::string line;
    for (int i = 0; std::getline(in, line); ++i) {
        if (i != row)
            continue;
        std::string values = line.substr(line.rfind('\t') + 1);
        std::vector<double> out;
        std::istringstream v(values);
        std::string item;
        while (std::getline(v, item, ';'))
            out.push_back(std::atof(item.c_str()));
        return out;
    }
    return {};
}
