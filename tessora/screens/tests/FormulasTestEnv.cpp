/*
 * Gives the formula and price page tests a real program state to work on. A global environment
 * registers the list control before the first test; each DemoInstallation test then gets its own
 * writable copy of the demo data, with a CTessoraApp whose folders, texts and databases are loaded
 * from it. FillDialogDriver swaps in a prompt handler for as long as it lives, so that modal
 * dialogs run for real and are filled in from inside their own event loop.
 */
#include "tessora/screens/tests/FormulasTestEnv.h"

#include "platform/automation.h"
#include "platform/profile.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

namespace {

// The results pages host the real list control, registered from the build
// into a registry of our own. The QApplication is ScreensTestEnv's.
class RowPanelEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        qputenv("TESSORA_REGISTRY_DIR", m_reg.path().toUtf8());
        const QString bin = qEnvironmentVariable("TESSORA_BIN_DIR");
        plat::automation::RegisterServer(QDir(bin).absoluteFilePath("libRowPanel40.so").toStdString(), false);
    }

private:
    QTemporaryDir m_reg;
};

// Runs during static initialisation, ahead of RUN_ALL_TESTS; googletest takes ownership of the
// object, so nothing here deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new RowPanelEnvironment);

} // namespace

void DemoInstallation::SetUp()
{
    namespace fs = std::filesystem;
    const char* src = std::getenv("TESSORA_SOURCE_DIR");
    ASSERT_TRUE(src);
    ASSERT_TRUE(tmp.isValid());
    dir = tmp.path().toStdString() + "/";
    std::string demo = std::string(src) + "/data/demo/";
    auto opts = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    for (const char* d : {"DATABASE", "BIN", "BACKS"})
        fs::copy(demo + d, dir + d, opts);
    for (const char* f : {"TESSORA.INI", "TESSORA.CFG"})
        fs::copy(demo + f, dir + f, opts);
    if (!WithCustomFiles())
        fs::remove_all(dir + "DATABASE/CUSTOM");
    // Copied files keep the permission bits of their source, so a read-only source tree would
    // leave files the tests cannot write.
    for (auto& e : fs::recursive_directory_iterator(dir))
        fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec,
                        fs::perm_options::add);
    plat::ProfileFlushCache();
    app = std::make_unique<CTessoraApp>();
    app->SetWorkDir(dir);
    app->LoadFolders();
    app->LoadLanguage();
    app->LoadFolders();
    app->LoadTexts();
    ASSERT_TRUE(app->UpdateDatabases(FALSE));
    host.parent.resize(800, 600);
}

void DemoInstallation::TearDown()
{
    app->CloseDatabases();
    app.reset();
    plat::ProfileFlushCache();
}

FillDialogDriver::FillDialogDriver(std::function<void(QWidget*)> fill, int answer)
{
    m_prev = plat::SetPromptHandler([this, fill, answer](const plat::PromptRequest& r) {
        if (r.kind == plat::PromptRequest::Beep)
            return 0;
        if (r.kind != plat::PromptRequest::Dialog) {
            messages.push_back(r.text);
            return answer;
        }
        asked.push_back(r.dialog);
        if (!fill)
            return IDCANCEL;
        // Queued before run() blocks: the zero timer fires once the dialog's event loop turns,
        // when the dialog is the active modal widget.
        QTimer::singleShot(0, [fill] {
            if (QWidget* w = QApplication::activeModalWidget())
                fill(w);
        });
        return r.run();
    });
}

FillDialogDriver::~FillDialogDriver()
{
    plat::SetPromptHandler(m_prev);
}
