// The settings key table, its typed accessors and the application's folders
// and language derived from them.
#include "tessora/core/Settings.h"
#include "tessora/core/TessoraApp.h"

#include "platform/paths.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <tuple>

namespace fs = std::filesystem;
namespace key = settings::key;
using settings::File;

namespace {

// Checks how settings are read from several ini files, with defaults, type conversion and limits,
// and how the application derives its folders and language from them. Each test gets a temporary
// work folder, to which SetUp points app. Write puts a raw file there, the typed getters of s or
// the loaders of app read it, and Read fetches the bytes that a setter left on disk. A loader has
// to run again after a file changes, because app keeps the derived paths in its members.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer.
        std::string t = (fs::temp_directory_path() / "tessora-settings-XXXXXX").string();
        if (!mkdtemp(t.data()))
            std::abort();
        // The tests build paths by joining strings, so the folder must end in a slash.
        work = t + "/";
        app.SetWorkDir(work);
    }
    void TearDown() override
    {
        // The environment outlives the fixture; a program ini left set would point later tests at
        // a deleted folder.
        unsetenv("TESSORA_PROGRAM_INI");
        std::error_code ec;
        fs::remove_all(work, ec);
    }
    void Write(const std::string& name, const std::string& text)
    {
        fs::create_directories(fs::path(work + name).parent_path());
        // Binary mode keeps the \r\n of the test texts as written. The temporary stream closes at
        // the end of this statement, so the file is complete before the cache is flushed.
        std::ofstream(work + name, std::ios::binary | std::ios::trunc) << text;
        // The file was changed behind the profile functions, which could otherwise answer from
        // values they had cached.
        plat::ProfileFlushCache();
    }
    std::string Read(const std::string& name)
    {
        std::ifstream f(work + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    std::string work;
    CTessoraApp app;
    // Bound to a member of app, so it must stay declared after it: members are initialised in
    // order of declaration.
    const settings::CSettings& s = app.m_Settings;
};

TEST_F(SettingsTest, TableHasOneRowPerKey)
{
    int n = 0;
    const settings::KeyInfo* keys = settings::AllKeys(&n);
    ASSERT_GT(n, 50);
    // The file is part of the identity: the same section and name may occur in two files, but not
    // twice in one. A row without a name counts as an empty one.
    std::set<std::tuple<int, std::string, std::string>> seen;
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(keys[i].section) << i;
        std::string name = keys[i].name ? keys[i].name : "";
        EXPECT_TRUE(seen.insert({int(keys[i].file), keys[i].section, name}).second)
            << keys[i].section << " " << name << " twice";
    }
}

TEST_F(SettingsTest, DefaultsWhenFilesAreMissing)
{
    EXPECT_EQ(s.Get(key::LayoutChildX), 120);
    EXPECT_EQ(s.Get(key::OptionsFont), "Arial");
    EXPECT_DOUBLE_EQ(s.Get(key::OptionsUnitN), 31.2);
    EXPECT_EQ(s.Get(key::OptionsColorMatching), "NONE");
    EXPECT_EQ(s.Get(key::StartupLanguageSetup), 0x410u);
    EXPECT_EQ(s.Get(key::ConstDelayPost), 10);
    EXPECT_EQ(s.Get(key::OptionsWndStyle), 13238272);
    EXPECT_EQ(s.Get(key::DirectoriesDatabase), work + "DATABASE/");
}

TEST_F(SettingsTest, AKeyInTheWrongFileIsNotSeen)
{
    Write("TESSORA.CFG", "[Options]\r\nPassword=SECRET\r\nDebug=2\r\n");
    Write("TESSORA.INI", "[Options]\r\nDebug=7\r\nInstrument=SP62\r\n");
    EXPECT_EQ(s.Get(key::OptionsPassword), "");
    // Both files hold Debug; the value 2 shows that TESSORA.CFG is the one asked. Instrument is
    // found in TESSORA.INI.
    EXPECT_EQ(s.Get(key::OptionsDebug), 2);
    EXPECT_EQ(s.Get(key::OptionsInstrument), "SP62");
}

TEST_F(SettingsTest, LayoutDefaultsFollowValuesReadBefore)
{
    Write("TESSORA.CFG", "[Layout]\r\nMenuY=50\r\nMenuH=200\r\nChildX=100\r\nChildY=10\r\n");
    settings::Layout l = s.ReadLayout();
    // ToolbarY is not in the file, so it follows the menu: MenuY 50 + MenuH 200 = 250. StatusbarX
    // likewise takes ChildX, 100.
    EXPECT_EQ(l.toolbarY, 250);
    EXPECT_EQ(l.statusbarX, 100);
    EXPECT_EQ(l.statusbarY, 490);
    EXPECT_EQ(l.menuW, 80);
    EXPECT_EQ(l.webEnabled, 1);
    Write("TESSORA.CFG", "[Layout]\r\nMenuY=50\r\nToolbarY=5\r\n");
    // A value present in the file wins over the derived one.
    EXPECT_EQ(s.ReadLayout().toolbarY, 5);
}

TEST_F(SettingsTest, TypedValues)
{
    Write("TESSORA.CFG", "[Options]\r\nUnitN=31,2\r\nUnitD=\r\n");
    Write("MACHINES.INI", "[Machine 1]\r\nCod=fast\r\nUnit=0,5\r\n[Machine 0]\r\nCod=NONE\r\n");
    EXPECT_DOUBLE_EQ(s.Get(key::OptionsUnitN), 31.2);
    EXPECT_DOUBLE_EQ(s.Get(key::OptionsUnitD), 192.0); // empty value: default
    // The index picks the section [Machine 1], wherever it stands in the file; an index without a
    // section gives the default.
    EXPECT_EQ(s.Get(key::MachineCod, 1), "fast");
    EXPECT_EQ(s.Get(key::MachineCod, 0), "NONE");
    EXPECT_EQ(s.Get(key::MachineCod, 2), "");
    // A decimal comma is accepted: 0,5 reads as 0.5.
    EXPECT_DOUBLE_EQ(s.Get(key::MachineUnit, 1), 0.5);
    EXPECT_DOUBLE_EQ(s.Get(key::MachineFraction, 1), 1.0);

    ASSERT_TRUE(s.Set(key::MachineCanisters, 32, 1));
    EXPECT_EQ(s.Get(key::MachineCanisters, 1), 32);
    ASSERT_TRUE(s.Set(key::StartupLanguageId, 0x40C));
    // The language id is stored as four hexadecimal digits, so 0x40C gains a leading zero.
    EXPECT_NE(Read("TESSORA.INI").find("LanguageId=040C\r\n"), std::string::npos);
}

TEST_F(SettingsTest, NamedKeys)
{
    app.m_strDatabaseDir = work + "DATABASE/";
    app.m_strLanguage = "En/";
    app.LoadFolders();
    Write("DATABASE/MARCHI.INI", "[Descr]\r\nOLV=Olvaro Paints\r\n");
    Write("DATABASE/En/COLGROUP.INI", "[COLGROUP]\r\n3=Exterior\r\n");
    EXPECT_EQ(s.GetNamed(key::MarchiDescr, "OLV"), "Olvaro Paints");
    // A missing description falls back to the name asked for, whereas a missing colour group below
    // gives an empty text.
    EXPECT_EQ(s.GetNamed(key::MarchiDescr, "XYZ"), "XYZ");
    EXPECT_EQ(s.GetNamed(key::ColGroupName, "3"), "Exterior");
    EXPECT_EQ(s.GetNamed(key::ColGroupName, "4"), "");
}

TEST_F(SettingsTest, FoldersGetATrailingSlash)
{
    Write("TESSORA.CFG",
          "[Directories]\r\nBacks=" + work + "pages\r\nBin=" + work + "bin/\r\nUpdate=D:\\UPD\r\nDatabase=\r\n");
    app.LoadFolders();
    // A slash is added to pages, but bin/ is not given a second one.
    EXPECT_EQ(app.m_strBacksDir, work + "pages/");
    EXPECT_EQ(app.m_strBinDir, work + "bin/");
    EXPECT_EQ(app.m_strBasesFile, work + "bin/BASES.DAT");
    // An empty value counts as missing, so the default under the work folder applies.
    EXPECT_EQ(app.m_strDatabaseDir, work + "DATABASE/");
    EXPECT_EQ(app.m_strUpdateDir.back(), '/');
    // Backslashes become forward slashes throughout the path, not just at its end.
    EXPECT_EQ(app.m_strUpdateDir.find('\\'), std::string::npos);
}

TEST_F(SettingsTest, WorkFolderFromTheProgramIni)
{
    setenv("TESSORA_PROGRAM_INI", (work + "prog/TESSORA.INI").c_str(), 1);
    EXPECT_EQ(settings::ProgramIniPath(), work + "prog/TESSORA.INI");
    EXPECT_EQ(settings::ReadWorkDir(), plat::ProgramDir()); // no file: the program folder

    Write("prog/TESSORA.INI", "[Directories]\r\nWork=" + work + "shop/\r\n");
    // Moves the paths of the four settings files at once; the other folders follow only when
    // LoadFolders runs below.
    app.LoadWorkDir();
    EXPECT_EQ(app.m_strWorkDir, work + "shop/");
    EXPECT_EQ(app.m_strProfile, work + "shop/TESSORA.CFG");
    EXPECT_EQ(app.m_strIniFile, work + "shop/TESSORA.INI");
    EXPECT_EQ(app.m_strMachinesFile, work + "shop/MACHINES.INI");
    EXPECT_EQ(app.m_strWintintFile, work + "shop/WINTINT.INI");
    app.LoadFolders();
    EXPECT_EQ(app.m_strBacksDir, work + "shop/BACKS/");

    // Used as written: no separator is added.
    Write("prog/TESSORA.INI", "[Directories]\r\nWork=" + work + "shop\r\n");
    EXPECT_EQ(settings::ReadWorkDir(), work + "shop");
}

TEST_F(SettingsTest, LanguageAtFirstStart)
{
    struct Case {
        std::string ini;
        int id;
        std::string folder;
        std::string written;
    } cases[] = {
        {"[Startup]\r\nLanguageSetup=40C\r\n", 0x40C, "En/", "LanguageId=040C"},
        {"", 0x410, "I/", "LanguageId=0410"},
        {"[Startup]\r\nLanguageId=0409\r\nLanguage=En\\\r\n", 0x409, "En/", ""},
        {"[Startup]\r\nLanguageId=0409\r\n", 0x409, "", ""},
    };
    for (const auto& c : cases) {
        // Replaces the whole file, so nothing stored by the previous case carries over.
        Write("TESSORA.INI", c.ini);
        EXPECT_TRUE(app.LoadLanguage());
        EXPECT_EQ(app.m_nLanguageId, c.id) << c.ini;
        EXPECT_EQ(app.m_strLanguage, c.folder) << c.ini;
        if (!c.written.empty()) {
            EXPECT_NE(Read("TESSORA.INI").find(c.written), std::string::npos) << c.ini;
            // The folder is stored without its slash, which loading adds.
            EXPECT_EQ(s.Get(key::StartupLanguage) + "/", c.folder);
        }
    }
}

TEST_F(SettingsTest, LanguageWriteFailureIsReported)
{
    // The folder does not exist, so the language chosen at first start cannot be stored. The
    // result is FALSE, yet the id and folder are set and usable for this run.
    app.SetWorkDir(work + "no/such/folder/");
    EXPECT_FALSE(app.LoadLanguage());
    EXPECT_EQ(app.m_nLanguageId, 0x410);
    EXPECT_EQ(app.m_strLanguage, "I/");
}

} // namespace

TEST_F(SettingsTest, LayoutValuesAreClampedAsRead)
{
    // The sums of the derived defaults overflowed an int at every start-up.
    Write("TESSORA.CFG", "[Layout]\r\nMenuY=2147483647\r\nMenuH=2147483647\r\nChildX=-2147483648\r\n"
                         "ChildY=2147483647\r\nStatusbarW=-2147483648\r\n");
    const settings::Layout l = s.ReadLayout();
    EXPECT_EQ(l.menuY, 100000);
    // Derived from MenuY and MenuH, and held to the same limit of 100000 as a value read from the
    // file.
    EXPECT_EQ(l.toolbarY, 100000);
    // Inherits ChildX after its limit of -100000 was applied.
    EXPECT_EQ(l.statusbarX, -100000);
    EXPECT_EQ(l.statusbarY, 100000);
    EXPECT_EQ(l.statusbarW, -100000);
    EXPECT_EQ(l.menuW, 80);
}

TEST_F(SettingsTest, TheSorvikEditionKeepsTheKitsProfileKeysInTheIni)
{
    // Both files hold the same keys with different values, so each result tells which file was
    // read.
    Write("TESSORA.CFG", "[Options]\r\nUnitW=0\r\nUnitN=31.2\r\nUnitD=192\r\nDefCan=1000\r\nDefCanUM=L\r\n"
                         "ColorMatching=NONE\r\nFontSize=14\r\n[Directories]\r\nDatabase=CFGDB\r\n");
    Write("TESSORA.INI", "[Options]\r\nUnitW=1\r\nUnitN=10\r\nUnitD=100\r\nDefCan=2500\r\nDefCanUM=kg\r\n"
                         "ColorMatching=DEMO\r\nFontSize=9\r\n[Directories]\r\nDatabase=INIDB\r\n");
    struct Case {
        const char* kitIni; // the kit's TessAdmin.ini, or none
        bool inIni;
    };
    for (const Case c : {Case{nullptr, false}, Case{"[User]\r\nInfo=TESSORA\r\n", false},
                         Case{"[User]\r\nInfo=sorvik\r\n", true}, Case{"[User]\r\nInfo=PELVORA\r\n", false}}) {
        SCOPED_TRACE(c.kitIni ? c.kitIni : "no kit");
        std::error_code ec;
        // Removes the previous case's kit, so that the case without one really has none.
        fs::remove_all(work + "TessAdmin", ec);
        if (c.kitIni)
            Write("TessAdmin/TessAdmin.ini", c.kitIni);
        // Set again although the folder is the same, so that each case starts from the kit file
        // now on disk.
        app.SetWorkDir(work);
        app.LoadFolders();
        EXPECT_EQ(s.Get(key::OptionsUnitW), c.inIni ? 1 : 0);
        EXPECT_DOUBLE_EQ(s.Get(key::OptionsUnitN), c.inIni ? 10 : 31.2);
        EXPECT_DOUBLE_EQ(s.Get(key::OptionsUnitD), c.inIni ? 100 : 192);
        EXPECT_EQ(s.Get(key::OptionsDefCan), c.inIni ? 2500 : 1000);
        EXPECT_EQ(s.Get(key::OptionsDefCanUM), c.inIni ? "kg" : "L");
        EXPECT_EQ(s.Get(key::OptionsColorMatching), c.inIni ? "DEMO" : "NONE");
        // The slash is added, but a relative folder is not joined to the work folder.
        EXPECT_EQ(app.m_strDatabaseDir, c.inIni ? "INIDB/" : "CFGDB/"); // as written
        // The pages that read a key by its name find the same file.
        EXPECT_EQ(s.ProfileFor("Options", "DefCan"), c.inIni ? app.m_strIniFile : app.m_strProfile);
        // Section and key names match in any case, so lower-case names lead to the same file.
        EXPECT_EQ(s.ProfileFor("options", "unitw"), c.inIni ? app.m_strIniFile : app.m_strProfile);
        // Every other key stays in TESSORA.CFG.
        EXPECT_EQ(s.Get(key::OptionsFontSize), 14);
        EXPECT_EQ(s.ProfileFor("Options", "FontSize"), app.m_strProfile);
    }
}
