/*
 * Sets up and takes down the surroundings that a page test runs in. Objects are scoped to a test:
 * constructors change process-wide state such as the page registry, the profile cache and the
 * prompt handler, and destructors put it back. Installation builds its folder on disk first and
 * loads the application from it afterwards. ScriptedHost and Prompts then record what a page does
 * and feed it answers.
 */
#include "tessora/measure/ui/tests/SpecTestHost.h"

#include "tessora/shell/WebWnd.h"
#include "tessora/shell/tests/WebTestApp.h"

#include "platform/profile.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace spectest {

namespace {

const auto* g_env = webtest::AddApplication("specmenu_tests", false);

// The stand-in records: a page class record needs a plain function to
// make its page, so there is a small pool of them.
constexpr int kPool = 8;
// Holds the characters that the records' name pointers refer to, so an entry must not change while
// its record is registered. Filling starts at slot 0 for each StandIns, so only one should be
// alive at a time.
std::string g_names[kPool];
CPageClass g_records[kPool];
template <int I> CChildWnd* MakeStandIn()
{
    return new StandInPage(&g_records[I]);
}
CChildWnd* (*const kMakers[kPool])() = {MakeStandIn<0>, MakeStandIn<1>, MakeStandIn<2>, MakeStandIn<3>,
                                        MakeStandIn<4>, MakeStandIn<5>, MakeStandIn<6>, MakeStandIn<7>};

} // namespace

Installation::Installation(const std::string& language)
{
    const QString demo = QString::fromLocal8Bit(std::getenv("TESSORA_SOURCE_DIR")) + "/data/demo";
    const QString dir = m_tmp.path();
    const QString lang = QString::fromStdString(language);
    QDir().mkpath(dir + "/DATABASE/" + lang);
    for (const char* f : {"TESSORA.DAT", "MESSAGES.DAT", "XRITESP62.DAT"}) {
        QFile::copy(demo + "/DATABASE/" + lang + "/" + f, dir + "/DATABASE/" + lang + "/" + f);
        // QFile::copy carries the source's permissions over, so a read-only source tree would
        // otherwise leave read-only copies.
        QFile(dir + "/DATABASE/" + lang + "/" + f).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const char* id = language == "I" ? "1040" : "1033";
    WriteIni("[Startup]\r\nLanguage=" + language + "\r\nLanguageId=" + id + "\r\n[Options]\r\nInstrument=FAKE\r\n");
    m_app = std::make_unique<CTessoraApp>();
    m_app->SetWorkDir(Dir());
    m_app->LoadFolders();
    m_app->LoadLanguage();
    m_app->LoadFolders();
    m_app->LoadTexts();
    EXPECT_FALSE(m_app->GetText(94).empty()) << "no texts in " << language;
}

Installation::~Installation()
{
    // The application goes before the cache is flushed, and both happen while the folder still
    // exists: m_tmp removes it only after this body.
    m_app.reset();
    plat::ProfileFlushCache();
}

std::string Installation::Dir() const
{
    return m_tmp.path().toStdString() + "/";
}

void Installation::WriteIni(const std::string& text) const
{
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // cache is dropped. Binary mode keeps the \r\n as written.
    std::ofstream(Dir() + "TESSORA.INI", std::ios::binary) << text;
    plat::ProfileFlushCache();
}

StandIns::StandIns(const std::vector<std::string>& names)
{
    for (size_t i = 0; i < names.size() && i < size_t(kPool); ++i) {
        g_names[i] = names[i];
        g_records[i] = CPageClass{g_names[i].c_str(), kMakers[i]};
        m_swapped.emplace_back(&g_records[i], FindPageClass(names[i]));
        RegisterPageClass(&g_records[i]);
    }
}

StandIns::~StandIns()
{
    for (auto& [standIn, previous] : m_swapped) {
        if (previous)
            RegisterPageClass(previous);
        else
            UnregisterPageClass(standIn);
    }
}

int ScriptedHost::RunChildModal(CChildWnd* page)
{
    std::string name = page->GetPageClass()->name;
    runs.push_back(name);
    if (onRun)
        onRun(page);
    // Looked up after onRun, so the callback may still add an answer for this very run. With
    // answers {1, kHome} the first run returns 1 and the second throws.
    std::deque<int>& q = answers[name];
    if (q.empty()) {
        ADD_FAILURE() << "no answer left for " << name;
        throw CNavException(-2);
    }
    int r = q.front();
    q.pop_front();
    if (r == kHome)
        throw CNavException(-2);
    return r;
}

Prompts::Prompts()
{
    m_previous = plat::SetPromptHandler([this](const plat::PromptRequest& r) {
        asked.push_back(r);
        // A beep is recorded but never reaches the answer callback.
        if (r.kind == plat::PromptRequest::Beep)
            return 0;
        if (answer)
            return answer(r);
        return r.kind == plat::PromptRequest::Dialog ? IDOK : plat::DefaultAnswer(r.style);
    });
}

Prompts::~Prompts()
{
    // The handler captured this object, so it must not stay installed after it.
    plat::SetPromptHandler(m_previous);
}

std::vector<std::string> Prompts::Messages() const
{
    std::vector<std::string> out;
    for (const auto& r : asked)
        if (r.kind == plat::PromptRequest::Message)
            out.push_back(r.text);
    return out;
}

} // namespace spectest
