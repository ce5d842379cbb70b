/*
 * Supplies the widget tests with a QApplication, a throw-away installation on disk and helpers for
 * reading painted pixels. The application is registered with GoogleTest while globals are
 * initialised and created before the first test runs. Each WidgetInstallation copies the demo
 * files into its own temporary folder, adds the machine list and then loads a CTessoraApp from
 * there. Profile files are cached, so the cache is flushed whenever files change underneath it.
 */
#include "tessora/widgets/tests/WidgetTestEnv.h"

#include "platform/profile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QApplication keeps referring to argc and argv, so both must outlive SetUp.
        static int argc = 1;
        static char name[] = "widgets_tests";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
        // A fixed style keeps painted pixels independent of the desktop.
        QApplication::setStyle("Fusion");
    }

private:
    QApplication* m_app = nullptr;
};

// The variable exists so that the call runs before main; GoogleTest owns the environment.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Two machines; canister keys as shops write them, one with three fields,
// one with a colorant the list does not know, one with commas.
const char kMachines[] = "[Machine 0]\r\nCod=NONE\r\nDescr=Manual\r\nCanisters=0\r\n\r\n"
                         "[Machine 1]\r\nCod=DEMO\r\nDescr=Demo dispenser\r\nCanisters=16\r\nUnit=1\r\nFraction=1\r\n"
                         "1=TW;2000;100;1500\r\n"
                         "2=BK;2000;100\r\n"
                         "3=ZZ;1000;50;400\r\n"
                         "4=YO;1500,5;80,25;750,75\r\n"
                         "5=RO;;;5\r\n"
                         "6=;1000;10;10\r\n";

} // namespace

WidgetInstallation::WidgetInstallation()
{
    QString demo = QString::fromLocal8Bit(std::getenv("TESSORA_SOURCE_DIR")) + "/data/demo";
    QString dir = m_tmp.path();
    // QFile::copy does not create folders.
    QDir().mkpath(dir + "/DATABASE/En");
    for (const char* f : {"COLBASE.DAT", "TESSORA.DAT", "MESSAGES.DAT", "COLGROUP.INI"})
        QFile::copy(demo + "/DATABASE/En/" + f, dir + "/DATABASE/En/" + f);
    QFile::copy(demo + "/TESSORA.INI", dir + "/TESSORA.INI");
    QFile::copy(demo + "/TESSORA.CFG", dir + "/TESSORA.CFG");
    // Copies inherit the permissions of their source, so a read-only source tree would leave
    // settings that cannot be written.
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files))
        QFile(fi.filePath()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    WriteFile("MACHINES.INI", kMachines);
    plat::ProfileFlushCache();
    m_app = std::make_unique<CTessoraApp>();
    m_app->SetWorkDir(Dir());
    m_app->LoadFolders();
    // Folders are loaded on both sides of this call, so the second pass runs with the language
    // known.
    m_app->LoadLanguage();
    m_app->LoadFolders();
    m_app->LoadTexts();
    m_app->LoadColorants();
    m_app->m_Machines.Load(m_app->Settings());
    m_app->SetCurrentMachine(1);
}

WidgetInstallation::~WidgetInstallation()
{
    // The application goes before the flush; the temporary folder, a member, is removed after this
    // body.
    m_app.reset();
    plat::ProfileFlushCache();
}

std::string WidgetInstallation::Dir() const
{
    return m_tmp.path().toStdString() + "/";
}

void WidgetInstallation::WriteFile(const std::string& relative, const std::string& text) const
{
    // Binary mode keeps line ends as given, and the temporary stream is closed before the flush.
    std::ofstream(Dir() + relative, std::ios::binary) << text;
    plat::ProfileFlushCache();
}

std::string WidgetInstallation::ReadFile(const std::string& relative) const
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(Dir() + relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

QImage Render(QWidget& w)
{
    QImage img(w.size(), QImage::Format_RGB32);
    // Magenta shows up wherever the widget leaves a pixel unpainted.
    img.fill(Qt::magenta);
    w.render(&img);
    return img;
}

unsigned Pixel(const QImage& img, int x, int y)
{
    return unsigned(img.pixel(x, y)) & 0xFFFFFFu;
}
