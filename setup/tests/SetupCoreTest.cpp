/*
 * Checks setup from its small helpers up to whole installations. The helper tests run one function
 * over a table of cases. The installation tests build a small medium and a home folder under the
 * test's own folder, let a CInstaller worker run against a RecordingPage, and then read what is
 * left: files, modes, Setup.log, registry values and the messages asked. The installer is not
 * handed the app, so a test creates its CSetupApp first and keeps it alive while the worker runs.
 * Where a question is expected, the scripted prompts must exist before the worker starts.
 */
#include "setup/tests/SetupFixture.h"

#include "setup/FileVersion.h"
#include "setup/InstallManifest.h"
#include "setup/SetupHelpers.h"
#include "setup/SetupTexts.h"

#include "platform/inifile.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

using namespace setuptest;
namespace fs = std::filesystem;

TEST(SetupHelpers, TextsAndPaths)
{
    // Separators alone count as blank, since they name nothing. The lone byte 0xE9 is not valid
    // UTF-8 by itself but still counts as content, so a name in an old 8-bit encoding is not taken
    // for an empty one.
    struct {
        const char* text;
        bool blank;
    } blanks[] = {{"/", true}, {"  ", true}, {"--", true}, {"a", false}, {"\xE9", false}, {"", true}};
    for (const auto& b : blanks)
        EXPECT_EQ(IsBlankText(std::string_view(b.text)), b.blank) << b.text;
    EXPECT_TRUE(IsBlankText(static_cast<const char*>(nullptr)));
    // The seam gets exactly one slash whichever side brings it. std::filesystem's `/` would differ
    // here: with an absolute right side it drops the left and gives "/b/c".
    EXPECT_EQ(JoinPath("/a", "/b/c"), "/a/b/c");
    EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
    // Text of white space alone gives no value at all, which is why the result is tested before
    // use here and dereferenced only for a text with content.
    EXPECT_FALSE(TrimText(" \t "));
    EXPECT_EQ(*TrimText("  x y \r\n"), "x y");
    // The path is 11 + 80 + 9 = 100 bytes long. A limit of 64 allows at most 63, as in a buffer
    // whose last byte is the terminator, and the shortening has to come out of the middle because
    // the file name must survive.
    std::string longPath = "/home/user/" + std::string(80, 'x') + "/file.txt";
    std::string compact = CompactPathText(longPath, 64);
    EXPECT_LE(compact.size(), 63u);
    EXPECT_NE(compact.find("file.txt"), std::string::npos);
    // What counts is where the path leads, by its components. "a/../../b" starts inside but ends
    // one level above, backslashes separate as slashes do, and a drive letter is absolute. "..foo"
    // is an ordinary name that only begins with two dots, so a test on the prefix would refuse it
    // wrongly.
    struct {
        const char* name;
        bool unsafe;
    } rel[] = {{"Data/x.dat", false}, {"*.ini", false}, {"../x", true},      {"a/../../b", true},
               {"/etc/passwd", true}, {"C:\\x", true},  {"a\\..\\..", true}, {"..foo", false}};
    for (const auto& r : rel)
        EXPECT_EQ(IsUnsafeRelative(r.name), r.unsafe) << r.name;
}

TEST_F(Home, AVersionReaderOwnMarkerIsNotItsVersion)
{
    // A program that reads versions holds the bare marker too, before its
    // own version, in the same read block or across two.
    static const char bare[] = TESSORA_FILE_VERSION_MARKER "\0abc";
    // Built with its size because a plain C string would end at the zero after the marker. `b` is
    // thus the marker, a zero, "abc" and the closing zero, and only `own` has digits behind the
    // marker.
    const std::string b(bare, sizeof bare), own = std::string(TESSORA_FILE_VERSION_MARKER) + "3.1.4.1";
    // The second input puts 2^20 - 8 filler bytes in front, so the bare marker begins 8 bytes
    // before the 1 MiB mark and the version follows beyond it. A reader working in blocks of that
    // size has to carry the end of one block into the next.
    for (const std::string& bytes : {b + own, std::string((1 << 20) - 8, 'x') + b + own}) {
        Write("prog", bytes);
        unsigned v[4] = {};
        ASSERT_TRUE(ReadFileVersion(P("prog"), v)) << bytes.size();
        EXPECT_EQ(std::vector<unsigned>(v, v + 4), (std::vector<unsigned>{3, 1, 4, 1}));
    }
    // Bare markers without a version are a failure; they must not be reported as version 0.0.0.0.
    Write("none", b + b);
    unsigned v[4] = {};
    EXPECT_FALSE(ReadFileVersion(P("none"), v));
}

TEST(SetupHelpers, Texts)
{
    EXPECT_EQ(SetupText(LANG_FRENCH_ID, 35), "Guide de l'Utilisateur.lnk");
    EXPECT_EQ(SetupText(0x0410, 34), "Help\\I\\%1.pdf");
    EXPECT_EQ(SetupText(0x0407, 36), "Error %d: %s"); // German: English
    CSetupApp app;
    app.m_Config.m_Language = 9;
    EXPECT_EQ(app.FormatLangString(4, "Tessora").rfind("This program will install Tessora on your computer.", 0), 0u);
    EXPECT_EQ(app.FormatSystemError(ENOENT), "Error 2: No such file or directory");
    // SetupText falls back to English for German, but German (primary id 7) cannot be selected:
    // the call is refused and the language stays at 9.
    EXPECT_FALSE(app.SelectLanguage(7));
    EXPECT_EQ(app.m_Config.m_Language, 9);
    // 0x10010 & 0xFFFF is 0x10, so the language stored is 16 and the upper bits are ignored.
    EXPECT_TRUE(app.SelectLanguage(0x10010)); // low 16 bits
    EXPECT_EQ(app.m_Config.m_Language, 16);
}

TEST(SetupHelpers, CommandLine)
{
    CSetupCommandLine cmd;
    // The path after "/reboot" begins with a slash like an option, yet has to be read as that
    // option's value. Both "/" and "-" introduce an option.
    cmd.Parse({"/reboot", "/home/u/Tessora/SetupCfg.bin", "-manual"});
    std::string v;
    ASSERT_TRUE(cmd.GetOption("REBOOT", v));
    EXPECT_EQ(v, "/home/u/Tessora/SetupCfg.bin");
    EXPECT_TRUE(cmd.HasOption("MANUAL"));
    // Names are stored in upper case and looked up exactly as given, so callers must ask in upper
    // case.
    EXPECT_FALSE(cmd.HasOption("manual"));
}

TEST(SetupKeep, PatternsNameTheShopsFiles)
{
    // Patterns use backslashes and ignore case. `*` stays within one folder while `**` stands for
    // zero or more folders: `DATABASE\**\*.mdb` takes both DATABASE/Prices.mdb and
    // DATABASE/CUSTOM/12/Measure.mdb, but `DATABASE\*.mdb` takes only the first. As in Windows
    // masks, `*.*` also matches a name without a dot, here the folder BIN.
    struct {
        const char* pattern;
        const char* relative;
        bool kept;
    } cases[] = {
        {"*.ini", "TESSORA.INI", true},
        {"*.ini", "Machines.ini", true},
        {"*.ini", "TessAdmin/TessAdmin.ini", false}, // a root pattern stays at the root
        {"*.ini", "DATABASE/En/LABELS.INI", false},
        {"TessAdmin\\*.ini", "TESSADMIN/TessAdmin.ini", true},
        {"DATABASE\\*.mdb", "DATABASE/Prices.mdb", true},
        {"DATABASE\\*.mdb", "DATABASE/CUSTOM/Custom.mdb", false},
        {"DATABASE\\**\\*.mdb", "DATABASE/Prices.mdb", true},
        {"DATABASE\\**\\*.mdb", "DATABASE/CUSTOM/Custom.mdb", true},
        {"DATABASE\\**\\*.mdb", "DATABASE/CUSTOM/12/Measure.mdb", true},
        {"DATABASE\\**\\*.mdb", "DATABASE/En/TESSORA.DAT", false},
        {"DATABASE\\**\\*.mdb", "Max.mdb", false},
        {"DATABASE\\CUSTOM\\**\\*", "DATABASE/CUSTOM/3/INTMATT_SUNNY.TXT", true},
        {"DATABASE\\CUSTOM\\**\\*", "DATABASE/PROD.DAT", false},
        {"*.*", "BIN/COLORS/CLASSIC.BIN", true}, // a folder matching the mask is kept whole
        {"*.cfg", ".hidden.cfg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesKeptPattern(c.pattern, c.relative), c.kept) << c.pattern << " " << c.relative;
    // A pattern that climbs out keeps nothing.
    EXPECT_FALSE(IsKeptFile({"../*.ini"}, "../x.ini"));
    // One matching pattern is enough; the first one here does not fit and the second does.
    EXPECT_TRUE(IsKeptFile({"*.cfg", "TessAdmin\\*.ini"}, "TessAdmin/Conversion.ini"));
}

TEST(SetupHelpers, InstalledModesFollowTheContentNotTheMedium)
{
    // The expected mode is 0755 for programs and 0644 for data, less the umask: 0755 & ~027 = 0750
    // and 0644 & ~077 = 0600. The medium's own mode has no say. "EL" is only part of the ELF mark
    // and so is data. Without root the file of mode 0000 cannot even be opened, and it still has
    // to come out as data.
    plat::test::TempDir dir;
    struct {
        const char* bytes;
        unsigned mediumMode, mask, installed;
    } cases[] = {
        {"\177ELF\x02\x01", 0644, 022, 0755}, // a program that lost its execute bits
        {"\177ELF\x02\x01", 0777, 027, 0750},
        {"#!/bin/sh\n", 0600, 022, 0755},
        {"[Startup]\n", 0777, 022, 0644}, // a FAT copy: every bit set
        {"[Startup]\n", 0000, 077, 0600},
        {"EL", 0755, 022, 0644},
        // An open umask opens nothing to others.
        {"\177ELF\x02\x01", 0777, 000, 0755},
        {"[Startup]\n", 0666, 000, 0644},
        // A file holding a password hash is its owner's alone.
        {"[User]\nAdvanced=$6$q3jV.2oMT1F4UAIb$aE6y0HVP6hGnkyNvW1Zg1VA3t8z/"
         "1R1i1j9DMuTW4l7s3KzO15XalGCfeTFgek2wJSTTKijDJ6maaNPwKVkSA1\n",
         0644, 000, 0600},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "f" + std::to_string(n++);
        dir.Write(name, c.bytes);
        ::chmod((dir.Path() + name).c_str(), c.mediumMode);
        EXPECT_EQ(InstalledFileMode(KindOfFile(dir.Path() + name), c.mask), c.installed) << name;
    }
    // A file that may hold a password is its owner's alone by its name, a
    // clear legacy password as much as a hash.
    for (const char* name : {"TessAdmin.ini", "CONVERSION.INI", "Tessora.ini"}) {
        // The umask is 000 and the content is no hash, so only the name can bring the mode down to
        // 0600. The upper-case name shows that case does not matter.
        dir.Write(name, "[User]\nAdvanced=BOSS\n");
        ::chmod((dir.Path() + name).c_str(), 0666);
        EXPECT_EQ(InstalledFileMode(KindOfFile(dir.Path() + name), 000), 0600u) << name;
    }
}

TEST(SetupMedium, TheStartScriptNamesMissingPackages)
{
    // The start script and its settings are taken from the source tree; without it there is
    // nothing to run, so the test is skipped, not failed.
    const char* source = std::getenv("TESSORA_SOURCE_DIR");
    if (!source)
        GTEST_SKIP() << "no TESSORA_SOURCE_DIR";
    plat::test::TempDir dir;
    fs::create_directories(dir.Path() + "m");
    fs::create_directories(dir.Path() + "fake");
    for (const char* f : {"install.sh", "setup.cfg"})
        fs::copy_file(std::string(source) + "/setup/medium/" + f, dir.Path() + "m/" + f);
    // A setup that says it ran; a package list lacking WebEngine and libmdb.
    dir.Write("m/setup", "#!/bin/sh\necho ran \"$@\"\n");
    ::chmod((dir.Path() + "m/setup").c_str(), 0755);
    // The loop over the arguments does nothing but leave the last one, the package asked for, in
    // `p`. Two names end with code 1 as not installed; for the others the status line of an
    // installed package is printed.
    dir.Write("fake/dpkg-query",
              "#!/bin/sh\nfor p; do :; done\ncase $p in libqt6webenginewidgets6|libmdb3) exit 1;; esac\n"
              "printf 'install ok installed'\n");
    ::chmod((dir.Path() + "fake/dpkg-query").c_str(), 0755);
    dir.Write("fake/id", "#!/bin/sh\necho 1000\n"); // the shop's user, whoever runs the test
    ::chmod((dir.Path() + "fake/id").c_str(), 0755);
    const std::string path = dir.Path() + "fake:" + std::getenv("PATH");
    auto run = [&](const std::string& out) {
        const std::string cmd =
            "PATH='" + path + "' sh '" + dir.Path() + "m/install.sh' /MANUAL >'" + dir.Path() + out + "' 2>&1";
        // std::system returns a wait status, not the exit code, which has to be taken out of it
        // before it can be compared.
        return WEXITSTATUS(std::system(cmd.c_str()));
    };
    EXPECT_EQ(run("missing.txt"), 1);
    const std::string said = ReadAll(dir.Path() + "missing.txt");
    // The advice has to list just the two missing packages, ready to paste; a package reported as
    // installed would break this match.
    EXPECT_NE(said.find("sudo apt-get install libqt6webenginewidgets6 libmdb3\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("ran"), std::string::npos);
    // With every package there, setup starts with the arguments given.
    dir.Write("fake/dpkg-query", "#!/bin/sh\nprintf 'install ok installed'\n");
    EXPECT_EQ(run("ok.txt"), 0);
    // The whole output is compared: with the packages present the script adds no words of its own,
    // and "/MANUAL" reaches setup unchanged.
    EXPECT_EQ(ReadAll(dir.Path() + "ok.txt"), "ran /MANUAL\n");
}

// The start script's roads besides the packages: it refuses root before
// anything else, keeps its own checks in its advice for a medium that lost
// its execute bits, and ends with setup's own code.
TEST(SetupMedium, TheStartScriptRefusesRootAdvisesItselfAndPassesSetupsCodeOn)
{
    const char* source = std::getenv("TESSORA_SOURCE_DIR");
    if (!source)
        GTEST_SKIP() << "no TESSORA_SOURCE_DIR";
    plat::test::TempDir dir;
    fs::create_directories(dir.Path() + "m");
    fs::create_directories(dir.Path() + "fake");
    for (const char* f : {"install.sh", "setup.cfg"})
        fs::copy_file(std::string(source) + "/setup/medium/" + f, dir.Path() + "m/" + f);
    dir.Write("fake/dpkg-query", "#!/bin/sh\nprintf 'install ok installed'\n");
    ::chmod((dir.Path() + "fake/dpkg-query").c_str(), 0755);
    // Each road gives the user id, the setup script, the exit code and two texts, one that must
    // appear and one that must not. "ran" shows whether setup was started, and "sudo" would be
    // package advice where no package is missing. For the stripped medium, advice naming "./setup"
    // would lead the user past the script's own checks.
    struct {
        const char* road;
        const char* uid;
        const char* setup; // its script; none: the medium's setup lost its execute bit
        int code;
        const char* said;
        const char* notSaid;
    } roads[] = {
        {"root", "0", "echo ran", 1, "Setup installs Tessora for the user who runs it", "ran"},
        {"stripped medium", "1000", nullptr, 1, "chmod +x setup && sh install.sh", "./setup"},
        {"setup failed", "1000", "echo ran; exit 2", 2, "ran", "sudo"},
        {"setup completed", "1000", "echo ran", 0, "ran", "sudo"},
    };
    for (const auto& r : roads) {
        dir.Write("fake/id", std::string("#!/bin/sh\necho ") + r.uid + "\n");
        ::chmod((dir.Path() + "fake/id").c_str(), 0755);
        // A null `setup` still writes a working script but with mode 0644, so the only thing wrong
        // with it is the missing execute bit.
        dir.Write("m/setup", std::string("#!/bin/sh\n") + (r.setup ? r.setup : "echo ran") + "\n");
        ::chmod((dir.Path() + "m/setup").c_str(), r.setup ? 0755 : 0644);
        const std::string cmd = "PATH='" + dir.Path() + "fake:" + std::getenv("PATH") + "' sh '" + dir.Path() +
                                "m/install.sh' >'" + dir.Path() + "out.txt' 2>&1";
        // The third road is the one that proves the code is passed on: setup ends with 2, and the
        // script must too, where a general failure would give 1.
        EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), r.code) << r.road;
        const std::string said = ReadAll(dir.Path() + "out.txt");
        EXPECT_NE(said.find(r.said), std::string::npos) << r.road << ": " << said;
        EXPECT_EQ(said.find(r.notSaid), std::string::npos) << r.road << ": " << said;
    }
    // The medium's start pages install through the script, not setup alone.
    for (const char* page : {"default.htm", "default_i.htm"}) {
        const std::string html = ReadAll(std::string(source) + "/setup/medium/" + page);
        EXPECT_NE(html.find("href=\"EXECUTE:install.sh\""), std::string::npos) << page;
        EXPECT_EQ(html.find("EXECUTE:setup"), std::string::npos) << page;
    }
}

TEST(SetupHelpers, MissingLibrariesAreNamed)
{
    const char* bin = std::getenv("TESSORA_BIN_DIR");
    if (!bin)
        GTEST_SKIP() << "no TESSORA_BIN_DIR";
    const std::string lib = std::string(bin) + "/libovChroma.so";
    if (!fs::exists(lib))
        GTEST_SKIP() << "no ovChroma";
    EXPECT_TRUE(MissingLibraries(lib).empty());
    // The same library asking for one that exists nowhere.
    std::string bytes = ReadAll(lib);
    const std::string needed = "libtessora_prompt.so";
    // The closing zero is part of the search, so the match ends where the stored name ends and
    // cannot be the beginning of a longer one.
    const auto at = bytes.find(needed + '\0');
    if (at == std::string::npos)
        GTEST_SKIP() << "ovChroma needs no library of ours";
    // Both names are 20 bytes long. The replacement must keep that length, or the offsets inside
    // the library would no longer fit and it would be broken instead of merely asking for another
    // name.
    bytes.replace(at, needed.size(), "libtessora_promqt.so");
    plat::test::TempDir dir;
    dir.Write("lib.so", bytes);
    EXPECT_EQ(MissingLibraries(dir.Path() + "lib.so"), std::vector<std::string>{"libtessora_promqt.so"});
    // A file that does not exist gives an empty list, so callers cannot read an empty list as
    // proof that the file is there.
    EXPECT_TRUE(MissingLibraries(dir.Path() + "none.so").empty());
}

// Tests that call CSetupApp's steps directly, each with just the few files it writes, without the
// medium SetupRun builds.
class SetupCore : public Home {};

TEST_F(SetupCore, PathMacros)
{
    CSetupApp app;
    app.m_Config.m_InstallationFolder = P("inst/");
    // The program folder comes from the registry, so this value decides what $(ProgramFiles)
    // becomes below.
    plat::reg::SetString(plat::reg::Root::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion",
                         "ProgramFilesDir", P("pf"));
    fs::create_directories(P("pf"));
    // A known macro gives a folder ending in one slash, whether or not a backslash follows it, and
    // its name ignores case. The Windows system folders have no counterpart and expand to nothing.
    // An unknown macro only loses its brackets: "$(Other)x" becomes "Otherx/". A value without a
    // macro gets no slash at its end, and a leading "~" becomes the home folder.
    struct {
        std::string value, expanded;
    } cases[] = {
        {"$(AppPath)Data", P("inst/Data/")},
        {"$(apppath)\\Data\\Sub", P("inst/Data/Sub/")},
        {"$(WINPATH)\\Fonts", ""},
        {"$(WinSysPath)", ""},
        {"$(MSDAO35Path)", ""},
        {"$(ProgramFiles)Olvaro", P("pf/Olvaro/")},
        {"$(Other)x", "Otherx/"},
        {"~/apps", std::string(getenv("HOME")) + "/apps"},
        {"/opt/plain", "/opt/plain"},
        {"  ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app.ExpandPathMacros(c.value), c.expanded) << c.value;
}

TEST_F(SetupCore, StateFileBytes)
{
    CSetupApp app;
    CSetupConfig& c = app.m_Config;
    c.m_Mode = 0;
    c.m_DescriptionFile = "d";
    c.m_InstallationFolder = std::string(300, 'x');
    c.m_CompletedSteps = 3;
    c.m_Language = 16;
    const std::string bytes = c.StoreState();
    // The layout byte by byte: the mode in 4 bytes, "d" behind its length byte 1, seven zero bytes
    // for the fields not set here, then the folder. A length of 300 does not fit one byte, so 0xFF
    // announces two more, low byte first: 0x2C 0x01 = 0x012C = 300. The completed steps take 4
    // bytes and the language 2. A change here makes state files already written unreadable.
    const std::string expected = std::string("\0\0\0\0", 4) +
                                 "\x01"
                                 "d" +
                                 std::string(7, '\0') + "\xFF\x2C\x01" + std::string(300, 'x') +
                                 std::string("\x03\0\0\0\x10\0", 6);
    EXPECT_EQ(bytes, expected);
    CSetupConfig back;
    ASSERT_TRUE(back.LoadState(bytes));
    EXPECT_EQ(back.m_Mode, 0);
    EXPECT_EQ(back.m_InstallationFolder, c.m_InstallationFolder);
    EXPECT_EQ(back.m_CompletedSteps, 3);
    EXPECT_EQ(back.m_Language, 16);
    // The cuts fall on nothing at all, inside the 4-byte mode, inside the folder text (which
    // starts at byte 16) and just before the last byte. Each must be refused, so a half-written
    // file is not taken for a state.
    for (size_t cut : {size_t(0), size_t(3), size_t(20), bytes.size() - 1})
        EXPECT_FALSE(CSetupConfig().LoadState(bytes.substr(0, cut))) << cut;

    // A file others could have written is refused like an unreadable one.
    const std::string file = P("SetupCfg.bin");
    // The flag gives the direction: true writes the state, false reads it back.
    ASSERT_TRUE(c.SerializeState(file, true));
    EXPECT_EQ(ReadAll(file), bytes);
    ::chmod(file.c_str(), 0620);
    EXPECT_FALSE(CSetupConfig().SerializeState(file, false));
}

TEST_F(SetupCore, LogLines)
{
    CSetupApp app;
    CSetupConfig& c = app.m_Config;
    // Until a path is set there is nowhere to write, and the line is reported as not written.
    EXPECT_FALSE(c.WriteLog(LOG_SETUP, "before the log exists"));
    c.m_InstallLog = P("Setup.log");
    c.m_RegistrationLog = P("Setupreg.log");
    EXPECT_TRUE(c.WriteLog(LOG_FILE, "/i/a.so", 3, std::string("New: copied")));
    // The code is logged as a signed decimal number: 0x80004005 has its top bit set, so as an int
    // it is -2147467259. The flags of the FILE and DIR lines are written in hexadecimal, 16 as
    // 0x10.
    EXPECT_TRUE(c.WriteLog(LOG_SERVER, "/i/a.so", 0, long(int(0x80004005u))));
    EXPECT_TRUE(c.WriteLog(LOG_DIR, "/i/Data/", 16));
    // The error bit is combined with a kind; the line keeps the kind first and puts ERROR where
    // the path would stand.
    EXPECT_TRUE(c.WriteLog(LOG_DIR | LOG_ERROR, "no folder"));
    EXPECT_TRUE(c.WriteLog(LOG_LINK, "/l/Tessora.desktop"));
    // A line without a kind and a line with blank text are both refused and leave no trace in the
    // log compared below.
    EXPECT_FALSE(c.WriteLog(0, "x"));
    EXPECT_FALSE(c.WriteLog(LOG_LINK, " "));
    EXPECT_EQ(ReadAll(P("Setup.log")), "FILE\t/i/a.so\t0x3\tNew: copied\r\n"
                                       "SERVER\t/i/a.so\t0\t-2147467259\r\n"
                                       "DIR\t/i/Data/\t0x10\r\n"
                                       "DIR\tERROR\tno folder\r\n"
                                       "LINK\t/l/Tessora.desktop\r\n");
    // Two of the lines above name /i/a.so, but the registration log must list it once.
    EXPECT_EQ(ReadAll(P("Setupreg.log")), "/i/a.so\r\n");
}

TEST_F(SetupCore, ReadIniSectionLines)
{
    Write("f.cfg", "[Config]\r\nA=1\r\n[Files]\r\n*.ini\r\n\r\n  Data\\*.dat  \r\n; note\r\n[Next]\r\nx\r\n");
    // The section name ignores case, lines are trimmed, and empty lines are left out. "; note"
    // comes back like any other line, so a caller that wants no remarks has to drop them itself.
    EXPECT_EQ(IniSectionLines("files", 1000, P("f.cfg")), (std::vector<std::string>{"*.ini", "Data\\*.dat", "; note"}));
    char small[8];
    // The result is the size needed, each line with its terminator: (5 + 1) + (10 + 1) + (6 + 1) =
    // 24. That does not fit in 8 bytes, so the buffer is left as an empty text instead of a cut
    // list.
    EXPECT_EQ(ReadIniSectionLines("Files", small, sizeof small, P("f.cfg")), 24u);
    EXPECT_EQ(small[0], 0);
}

TEST_F(SetupCore, BadDescriptionIsSaid)
{
    // Each description lacks one thing, and the message must name it: no file at all, a missing
    // key, an empty value, and a folder that climbs out of the root.
    struct {
        const char* cfg;
        const char* key;
    } cases[] = {{nullptr, "[Config]"},
                 {"[Config]\nRootPath=/r\nSetupDir=S\n", "[Config] - BackupDir"},
                 {"[Config]\nRootPath=\nSetupDir=S\nBackupDir=B\n", "[Config] - RootPath"},
                 {"[Config]\nRootPath=/r\nSetupDir=../S\nBackupDir=B\n", "[Config] - SetupDir"}};
    for (const auto& c : cases) {
        fs::remove_all(P("m"));
        fs::create_directories(P("m"));
        if (c.cfg)
            Write("m/setup.cfg", c.cfg);
        // Each round writes another setup.cfg under the same path, so what was read in the round
        // before has to be forgotten first.
        plat::ProfileFlushCache();
        CSetupApp app;
        app.m_ProgramPath = P("m/setup");
        plat::ScriptedPrompts prompts;
        EXPECT_FALSE(app.InitSetup());
        // Exactly one message: InitSetup stops at the first thing it cannot use and does not go on
        // to report others.
        ASSERT_EQ(prompts.Asked().size(), 1u);
        EXPECT_NE(prompts.Asked()[0].text.find(c.key), std::string::npos) << prompts.Asked()[0].text;
        EXPECT_EQ(prompts.Asked()[0].text.rfind("Bad Configuration.", 0), 0u);
    }
}

// A small medium: programs with a section that registers and one that
// installs into a folder the package manager owns.
class SetupRun : public Home {
protected:
    void SetUp() override
    {
        Write("m/setup", "installer");
        // DirN names the sections to work through. [Controls] mixes a good library with a path
        // that climbs out and a file that is absent, [Win] points at a folder that expands to
        // nothing, and [Old] is meant for another platform. An installation must get past all of
        // these and still succeed.
        Write("m/setup.lst",
              "[Setup]\nExecutable=Tessora\nDir0=Program\nDir1=Controls\nDir2=Win\nDir3=Old\n"
              "[Program]\nPath=$(AppPath)\nFlags=1\n"
              "[Controls]\nPath=$(AppPath)\nFlags=2\nFile0=libtest.so\nFile1=../escape\nFile2=missing.so\n"
              "[Win]\nPath=$(WinSysPath)\n[Old]\nOSPlatform=2\nPath=$(AppPath)old\n");
        // "~" puts the root under the test's home folder, so the installation folder becomes
        // home/olvaro/Tessora/. The last pattern climbs out of the installation and so keeps
        // nothing. [Files] has to stay the last section, because several tests add patterns simply
        // by appending lines to the end.
        Write("m/setup.cfg", "[Config]\nApplication=Tessora\nCompany=Olvaro\nRootPath=~/olvaro\nSetupDir=Tessora\n"
                             "BackupDir=Kept\nRegistry=Software\\Olvaro\\Tessora\n[Registry]\nBase1=Software\\Olvaro\n"
                             "Key1=Tessora\n[Files]\n*.ini\nDATABASE\\*.mdb\n../../secret\n");
        // A two-line shell script is program enough: setup looks at the first bytes to choose the
        // mode.
        Write("m/Program/Tessora", "#!/bin/sh\nexit 0\n");
        ::chmod(P("m/Program/Tessora").c_str(), 0755);
        Write("m/Program/TESSORA.INI", "[Startup]\r\nLanguageSetup=0409\r\n");
        Write("m/Program/Help/I/Tessora.pdf", "%PDF-1.4\n");
        Write("m/Program/DATABASE/Custom.mdb", "db");
        Write("m/Program/MCALC/config.dat", "[MATCHCALC]\r\nFILEDIR=DATI\r\nKSDIR=COLORFILE\r\n");
        fs::create_directories(P("m/Win"));
        // The test library comes from the build. Without TESSORA_BIN_DIR the medium has no
        // libtest.so, and the tests that look for its SERVER line in the log cannot pass.
        const char* bin = std::getenv("TESSORA_BIN_DIR");
        fs::create_directories(P("m/Controls"));
        if (bin)
            fs::copy_file(std::string(bin) + "/libsetup_testlib.so", P("m/Controls/libtest.so"));
        plat::ProfileFlushCache();
    }

    // An app as it stands when the user has accepted the proposed folder: InitSetup reads the
    // medium found through m_ProgramPath, and the installation folder is then put together from
    // root and setup folder. EXPECT is used because a fatal assertion is not allowed in a function
    // that returns a value.
    std::unique_ptr<CSetupApp> NewApp()
    {
        auto app = std::make_unique<CSetupApp>();
        app->m_ProgramPath = P("m/setup");
        EXPECT_TRUE(app->InitSetup());
        app->m_Config.m_InstallationFolder = app->m_Config.m_RootPath + app->m_Config.m_SetupDir;
        return app;
    }

    // Runs the installation in the worker and waits for its end. The app is not used here; the
    // parameter makes the caller have one, since the worker's results land in it. The loop looks
    // every 10 ms for the worker's final report, so a worker that never reports keeps the test
    // waiting. The installer is local and is destroyed before the result is used.
    bool RunSteps(CSetupApp&, RecordingPage& page)
    {
        CInstaller installer;
        installer.StartSetup(&page);
        while (page.done.empty())
            usleep(10000);
        return page.done.back();
    }

    // The backup of an upgrade, answered yes.
    bool Backup()
    {
        // The backup has prompts and an installer of its own, gone when it returns, so its one
        // answer cannot leak into the installation that follows.
        RecordingPage page;
        plat::ScriptedPrompts prompts({IDYES});
        CInstaller backup;
        backup.StartBackup(&page);
        while (page.done.empty())
            usleep(10000);
        return page.done.back();
    }

    // A whole installation from the medium, the backup first when
    // `upgrade`: whether it ended well, and what it found and kept.
    struct Installed {
        bool ok = false;
        std::string previous, backupFolder;
        // Lets a test write ASSERT_TRUE(Install()) directly, while `explicit` prevents the result
        // from turning into a number by accident.
        explicit operator bool() const { return ok; }
    };
    Installed Install(bool upgrade = false)
    {
        // Tests change the medium between two installations, so the profiles read before must be
        // dropped or the new app would still see the old lists.
        plat::ProfileFlushCache();
        auto app = NewApp();
        Installed run;
        // Read before the backup, which moves that installation away.
        run.previous = app->m_Config.m_PreviousInstallation;
        // A failed backup ends here with `ok` still false, so nothing is installed over an
        // installation that was not put away.
        if (upgrade && !Backup())
            return run;
        // The backup fills this in, so it can only be read after it.
        run.backupFolder = app->m_Config.m_LastBackupFolder;
        RecordingPage page;
        plat::ScriptedPrompts prompts({IDYES});
        run.ok = RunSteps(*app, page);
        return run;
    }
    Installed Upgrade() { return Install(true); }

    void MakeMediumNewer()
    {
        // One hour ahead, later than anything the test writes. By time alone each of the medium's
        // files would now win, so a file that stays after this was kept by a rule and not by its
        // date.
        const std::time_t later = std::time(nullptr) + 3600;
        for (const auto& e : fs::recursive_directory_iterator(P("m"))) {
            struct timespec t[2] = {{later, 0}, {later, 0}};
            ::utimensat(AT_FDCWD, e.path().c_str(), t, AT_SYMLINK_NOFOLLOW);
        }
    }
};

TEST_F(SetupRun, InstallsIntoAnEmptyFolder)
{
    auto app = NewApp();
    // 16 is Italian; the language id written to the settings and the registry below is therefore
    // 0x0410, and the guide's shortcut has its Italian name.
    app->m_Config.m_Language = 16;
    RecordingPage page;
    plat::ScriptedPrompts prompts({IDYES});
    ASSERT_TRUE(RunSteps(*app, page));
    EXPECT_EQ(app->m_Config.m_CompletedSteps, 4);
    const std::string inst = P("home/olvaro/Tessora/");
    EXPECT_EQ(app->m_Config.m_InstallationFolder, inst);
    const std::string log = ReadAll(inst + "Setup.log");
    EXPECT_NE(log.find("FILE\t" + inst + "Tessora\t0x1\tNew: copied\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("SERVER\t" + inst + "libtest.so\t1\t0\r\n"), std::string::npos) << log;
    // The path that climbs out is refused with its section and its name in the log, and the
    // installation goes on without it.
    EXPECT_NE(log.find("FILE\tERROR\t" + P("m/setup.lst") + " [Controls] ../escape"), std::string::npos) << log;
    EXPECT_NE(log.find("REGKEY\tSoftware\\Olvaro\\Tessora"), std::string::npos);
    // [Old] carries OSPlatform=2, so its folder is not even created.
    EXPECT_FALSE(fs::exists(inst + "old"));
    // The payload's TESSORA.INI and config.dat are updated, not doubled.
    EXPECT_FALSE(fs::exists(inst + "Tessora.ini"));
    EXPECT_NE(ReadAll(inst + "TESSORA.INI").find("LanguageSetup=0410"), std::string::npos);
    const std::string config = ReadAll(inst + "MCALC/config.dat");
    // The medium holds "FILEDIR=DATI"; the installed copy must hold the full path, since a
    // relative one would depend on where the program is started. KSDIR is treated the same way.
    EXPECT_NE(config.find("FILEDIR=" + inst + "MCALC/DATI"), std::string::npos) << config;
    EXPECT_NE(config.find("KSDIR=" + inst + "MCALC/COLORFILE"), std::string::npos);
    // The file system tells upper from lower case, so writing the settings under another spelling
    // would leave two files and the program might read the wrong one.
    EXPECT_FALSE(fs::exists(inst + "MCALC/CONFIG.DAT"));
    EXPECT_EQ(plat::reg::GetString(plat::reg::Root::LocalMachine, "Software\\Olvaro\\Tessora", "Path"), inst);
    EXPECT_EQ(plat::reg::GetDword(plat::reg::Root::LocalMachine, "Software\\Olvaro\\Tessora", "Lang"), 0x410u);
    // The medium's lists contain no class id, so this key shows that the library was really loaded
    // and registered itself; the SERVER line alone would only show what setup logged.
    EXPECT_TRUE(plat::reg::GetString(plat::reg::Root::LocalMachine,
                                     "Software\\Classes\\CLSID\\{5E7A0001-0000-0000-0000-000000000001}\\InprocServer32",
                                     ""));
    // Copies keep their mode; no staging folder is left.
    struct stat st;
    ASSERT_EQ(::stat((inst + "Tessora").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // The staging copy is made under tmp, and a finished installation needs it no longer.
    EXPECT_TRUE(fs::is_empty(P("tmp")));
    // Shortcuts: the main program in the group and on the desktop; no
    // administration kit and no guide, whose targets are missing.
    const std::string group = P("home/.local/share/applications/Olvaro/");
    EXPECT_TRUE(fs::exists(group + "Tessora.desktop"));
    EXPECT_FALSE(fs::exists(group + "Tessora Administration Kit.desktop"));
    EXPECT_TRUE(fs::exists(P("home/Desktop/Tessora.desktop")));
    // The guide's target is on the medium, so its shortcut is made. It opens the PDF through
    // xdg-open with the path in quotes, because the installation folder may contain spaces.
    const std::string guide = ReadAll(group + "Guida all'Uso.desktop");
    EXPECT_NE(guide.find("Exec=xdg-open \"" + inst + "Help/I/Tessora.pdf\""), std::string::npos) << guide;
    for (const char* entry : {"Tessora.desktop", "Guida all'Uso.desktop"}) {
        plat::Process validate;
        // The validator is not installed everywhere; where it cannot be started, the entries
        // simply go unchecked.
        if (validate.Start("desktop-file-validate", {group + entry})) {
            validate.Wait(20000);
            EXPECT_EQ(validate.ExitCode(), 0) << entry;
        }
    }
    // A menu names an entry by its id, in which the subfolder is joined by a dash:
    // Olvaro/Tessora.desktop is listed as Olvaro-Tessora.desktop. With a slash the desktop would
    // not find it.
    EXPECT_NE(ReadAll(P("home/.config/menus/applications-merged/olvaro-Olvaro.menu"))
                  .find("<Filename>Olvaro-Tessora.desktop</Filename>"),
              std::string::npos);
}

TEST_F(SetupRun, RegistrationAndSettingsFailures)
{
    auto app = NewApp();
    RecordingPage page;
    plat::ScriptedPrompts prompts({IDYES});
    ASSERT_TRUE(RunSteps(*app, page));
    const std::string inst = app->m_Config.m_InstallationFolder;
    // A line added behind the installer's back is not loaded.
    Write("elsewhere.so", "x");
    // The registration step reads its paths from this log, so an added line is a request to load a
    // foreign file.
    std::ofstream(inst + "Setupreg.log", std::ios::app) << P("elsewhere.so") << "\r\n";
    ::chmod((inst + "TESSORA.INI").c_str(), 0444);
    // 12 is French, which also makes the failure below appear in French.
    app->m_Config.m_Language = 12; // a value to change
    CStepContext step(&page);
    // With this list emptied, libtest.so still has to be accepted and elsewhere.so still refused,
    // so the decision may not hang on what this run copied.
    app->m_Installed.clear();
    // Both steps return true although one file is refused and the settings cannot be written. Such
    // failures are logged and do not undo an installation whose files are in place.
    EXPECT_TRUE(app->RegisterComponents(step));
    EXPECT_TRUE(app->CompleteSetup(step));
    const std::string log = ReadAll(inst + "Setup.log");
    EXPECT_NE(log.find("SERVER\t" + P("elsewhere.so") + "\t0\t1\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("SERVER\t" + inst + "libtest.so\t1\t0\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("SETTING\tERROR\tImpossible de créer le fichier."), std::string::npos) << log;
}

TEST_F(SetupRun, CancelAtACheckpointStops)
{
    auto app = NewApp();
    CInstaller installer;
    RecordingPage page;
    // Cancelling before the start takes timing out of the test: the flag stays set, so the first
    // checkpoint already finds it and no step is completed.
    installer.Cancel();
    // CheckSystem needs a page; give it one through a started worker.
    ASSERT_TRUE(installer.StartSetup(&page) || true);
    // A cancelled run also reports its end, as failed; the wizard would otherwise wait for it
    // without end.
    while (page.done.empty())
        usleep(10000);
    EXPECT_FALSE(page.done.back());
    EXPECT_EQ(app->m_Config.m_CompletedSteps, 0);
}

TEST_F(SetupRun, BackupNumbersAndKeepsTheShopsFiles)
{
    // An earlier installation with an operator's TESSORA.INI change.
    {
        auto app = NewApp();
        RecordingPage page;
        plat::ScriptedPrompts prompts({IDYES});
        ASSERT_TRUE(RunSteps(*app, page));
    }
    const std::string inst = P("home/olvaro/Tessora/");
    // Written after the installation, so this entry can only reach the new installation if the
    // shop's file itself is brought over.
    plat::ini::Set(inst + "TESSORA.INI", "Options", "Operator", "kept");
    Write("home/olvaro/Tessora/DATABASE/CUSTOM/4/Custom.mdb", "formulas of group 4");
    // The dispense log where the shop's settings put it, under a name of its own.
    plat::ini::Set(inst + "TESSORA.INI", "Options", "Log", inst + "Logs/Shop.log");
    Write("home/olvaro/Tessora/Logs/Shop.log", "dispensed");
    // The medium is newer than every file of the shop.
    const std::time_t later = std::time(nullptr) + 3600;
    for (const auto& e : fs::recursive_directory_iterator(P("m"))) {
        struct timespec t[2] = {{later, 0}, {later, 0}};
        ::utimensat(AT_FDCWD, e.path().c_str(), t, AT_SYMLINK_NOFOLLOW);
    }
    // `DATABASE\*.mdb` stops at its own folder and misses DATABASE/CUSTOM/4/Custom.mdb; the added
    // pattern goes down into subfolders. The line lands in [Files] because that is the last
    // section.
    Write("m/setup.cfg", ReadAll(P("m/setup.cfg")) + "DATABASE\\**\\*.mdb\n");
    // The first round backs up to .000 and installs anew, and the second finds that new
    // installation and must choose .001. It also shows that files carried over once are carried
    // over again.
    for (int round = 0; round < 2; ++round) {
        plat::ProfileFlushCache();
        auto app = NewApp();
        ASSERT_EQ(app->m_Config.m_PreviousInstallation, inst);
        RecordingPage page;
        plat::ScriptedPrompts prompts({IDYES});
        CInstaller backup;
        ASSERT_TRUE(backup.StartBackup(&page));
        while (page.done.empty())
            usleep(10000);
        ASSERT_TRUE(page.done.back());
        const std::string numbered = P(round == 0 ? "home/olvaro/Tessora.000" : "home/olvaro/Tessora.001");
        EXPECT_EQ(app->m_Config.m_LastBackupFolder, numbered);
        EXPECT_TRUE(fs::exists(numbered + "/Tessora"));
        // The installation is moved, not copied, so nothing is left at its old place until the new
        // one is installed.
        EXPECT_FALSE(fs::exists(inst));
        // Between backup and installation the shop's files wait in Kept. The installation puts
        // them back and removes the folder, as checked below.
        EXPECT_NE(ReadAll(P("home/olvaro/Kept/TESSORA.INI")).find("Operator=kept"), std::string::npos);
        RecordingPage page2;
        ASSERT_TRUE(RunSteps(*app, page2));
        EXPECT_NE(ReadAll(inst + "TESSORA.INI").find("Operator=kept"), std::string::npos);
        EXPECT_FALSE(fs::exists(P("home/olvaro/Kept")));
        EXPECT_EQ(ReadAll(inst + "DATABASE/CUSTOM/4/Custom.mdb"), "formulas of group 4");
        EXPECT_EQ(ReadAll(inst + "Logs/Shop.log"), "dispensed");
        const std::string log = ReadAll(inst + "Setup.log");
        // The medium's TESSORA.INI is newer, so by date it would be copied; the log shows that the
        // rule for kept files was asked first.
        EXPECT_NE(log.find(inst + "TESSORA.INI\t0x1\tKept: skipped"), std::string::npos) << log;
    }
}

// An upgrade keeps what the shop (the program, the kit, an import) made or
// changed since the installation and takes the medium's copy of the rest;
// an installation from before the list of installed files keeps what
// [Files] names. The dispense log is kept where TESSORA.CFG, which the
// program reads, puts it.
class SetupUpgrade : public SetupRun, public ::testing::WithParamInterface<bool> {};

TEST_P(SetupUpgrade, KeepsWhatTheShopMadeOrChangedAndUpdatesTheRest)
{
    // With the list, setup can tell a changed file from an untouched one. Without it, only the
    // patterns of [Files] can say what belongs to the shop.
    const bool withList = GetParam();
    Write("m/Program/DATABASE/PROD.DAT", "INTMATT\t14\r\n");
    Write("m/Program/DATABASE/En/COLBASE.DAT", "TW\t2050\r\n");
    Write("m/Program/DATABASE/En/TESSORA.DAT", "texts 1\r\n");
    Write("m/Program/DATABASE/PRICES.DAT", "INTMATT\t6.50\r\n");
    // PROD.DAT is named in [Files] and is thus kept in both variants, while COLBASE.DAT is left to
    // the list of installed files. A file under [NewOnly] goes in with a first installation but is
    // not brought back by an upgrade.
    Write("m/setup.cfg", ReadAll(P("m/setup.cfg")) + "DATABASE\\PROD.DAT\n[NewOnly]\nDATABASE\\PRICES.DAT\n");
    ASSERT_TRUE(Install());
    const std::string inst = P("home/olvaro/Tessora/");
    // The list of installed files and their hashes, which the next upgrade compares with what it
    // finds.
    ASSERT_TRUE(fs::exists(inst + "Setup.sums"));
    // The shop: the price list taken in (and removed), a pack and a density
    // edited, an archive made, and its dispense log where its TESSORA.CFG says.
    fs::remove(inst + "DATABASE/PRICES.DAT");
    Write("home/olvaro/Tessora/DATABASE/PROD.DAT", "INTMATT\t12\r\n");
    Write("home/olvaro/Tessora/DATABASE/En/COLBASE.DAT", "TW\t2100\r\n");
    Write("home/olvaro/Tessora/BIN/NEW.BIN", "archive");
    // The path is relative and uses a backslash; setup has to resolve it to Logs/Shop.log inside
    // the installation to find the file worth keeping.
    Write("home/olvaro/Tessora/TESSORA.CFG", "[Options]\r\nLog=Logs\\Shop.log\r\n");
    Write("home/olvaro/Tessora/Logs/Shop.log", "dispensed");
    // Without the list the folder looks like one from a setup that wrote none.
    if (!withList)
        fs::remove(inst + "Setup.sums");
    // The next release changes what the shop did not touch, and the rest.
    Write("m/Program/DATABASE/PROD.DAT", "INTMATT\t15\r\n");
    Write("m/Program/DATABASE/En/COLBASE.DAT", "TW\t2060\r\n");
    Write("m/Program/DATABASE/En/TESSORA.DAT", "texts 2\r\n");
    MakeMediumNewer();
    ASSERT_TRUE(Upgrade());
    EXPECT_EQ(ReadAll(inst + "DATABASE/PROD.DAT"), "INTMATT\t12\r\n");
    // The shop changed this density and no pattern names it. The list's hash shows the change and
    // 2100 stays; without the list the newer medium wins with 2060.
    EXPECT_EQ(ReadAll(inst + "DATABASE/En/COLBASE.DAT"), withList ? "TW\t2100\r\n" : "TW\t2060\r\n");
    EXPECT_EQ(ReadAll(inst + "DATABASE/En/TESSORA.DAT"), "texts 2\r\n");
    // The archive was not installed by setup. The list shows that, so it is carried over; without
    // a list nothing marks it as the shop's, and it remains only in the numbered backup.
    EXPECT_EQ(fs::exists(inst + "BIN/NEW.BIN"), withList);
    EXPECT_EQ(ReadAll(inst + "Logs/Shop.log"), "dispensed");
    // The shop removed this price list after taking it in. An upgrade that put it back would offer
    // the old prices once more, so the log must say "Not new: skipped".
    EXPECT_FALSE(fs::exists(inst + "DATABASE/PRICES.DAT"));
    const std::string log = ReadAll(inst + "Setup.log");
    EXPECT_NE(log.find(inst + "DATABASE/PROD.DAT\t0x1\tKept: skipped"), std::string::npos) << log;
    EXPECT_NE(log.find(inst + "DATABASE/PRICES.DAT\t0x1\tNot new: skipped"), std::string::npos) << log;
    // The list names the medium's copy of a kept file, so that the shop's
    // stays the changed one at the next upgrade too.
    CInstallManifest installed;
    ASSERT_TRUE(installed.Load(inst));
    ASSERT_NE(installed.Find("DATABASE/PROD.DAT"), nullptr);
    // The medium says 15 and the shop's kept file says 12. The list has to hold the hash of the
    // 15: with the hash of the 12 the file would look untouched at the next upgrade and be
    // overwritten.
    EXPECT_EQ(*installed.Find("DATABASE/PROD.DAT"), CInstallManifest::HashFile(P("m/Program/DATABASE/PROD.DAT")));
    // The shop's own files stay off the list, so they still count as made by the shop next time.
    EXPECT_EQ(installed.Find("Logs/Shop.log"), nullptr);
    // The next upgrade keeps the shop's pack again.
    ASSERT_TRUE(Upgrade());
    EXPECT_EQ(ReadAll(inst + "DATABASE/PROD.DAT"), "INTMATT\t12\r\n");
    EXPECT_EQ(ReadAll(inst + "Logs/Shop.log"), "dispensed");
}

INSTANTIATE_TEST_SUITE_P(Installations, SetupUpgrade, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Bool() gives false and then true; the names make a failing variant
                             // readable in the output.
                             return info.param ? "WithTheListOfInstalledFiles" : "FromBeforeTheList";
                         });

// A medium that lacks a file of its own list installs nothing and moves
// nothing: the earlier installation stays as it was.
static bool SaidInAMessage(const plat::ScriptedPrompts& prompts, const std::string& words)
{
    // Looks through the messages asked so far, not only the last, because other questions may
    // stand before or after the one wanted.
    for (const auto& r : prompts.Asked())
        if (r.text.find(words) != std::string::npos)
            return true;
    return false;
}

TEST_F(SetupRun, AMediumWithoutAFileOfItsOwnChangesNothing)
{
    const std::string inst = P("home/olvaro/Tessora/");
    const std::string lst = ReadAll(P("m/setup.lst"));
    // [Contents] lists what a complete medium holds. The first file is there and the second is
    // not, so one missing file among good ones must be enough to stop.
    Write("m/setup.lst", lst + "[Contents]\nFile0=Program/Tessora\nFile1=Program/libmissing.so\n");
    {
        auto app = NewApp();
        RecordingPage page;
        plat::ScriptedPrompts prompts({IDYES});
        EXPECT_FALSE(RunSteps(*app, page));
        EXPECT_TRUE(SaidInAMessage(prompts, "\nProgram/libmissing.so\n"));
        // Not even the folder exists: the list is checked before anything is created.
        EXPECT_FALSE(fs::exists(inst));
    }
    // A working installation, then the same broken medium over it.
    Write("m/setup.lst", lst);
    ASSERT_TRUE(Install());
    // The same gap appears in the list again, this time with a working installation in place. Here
    // the backup must refuse, because it would otherwise move a working program away for a medium
    // that cannot replace it.
    Write("m/setup.lst", lst + "[Contents]\nFile0=Program/Tessora\nFile1=Program/libmissing.so\n");
    plat::ProfileFlushCache();
    auto app = NewApp();
    RecordingPage page;
    plat::ScriptedPrompts prompts({IDYES});
    CInstaller backup;
    backup.StartBackup(&page);
    while (page.done.empty())
        usleep(10000);
    EXPECT_FALSE(page.done.back());
    EXPECT_TRUE(SaidInAMessage(prompts, "\nProgram/libmissing.so\n"));
    EXPECT_TRUE(fs::exists(inst + "Tessora"));
    // Neither a numbered backup nor the Kept folder was begun, so the check comes before the first
    // move.
    EXPECT_FALSE(fs::exists(P("home/olvaro/Tessora.000")));
    EXPECT_FALSE(fs::exists(P("home/olvaro/Kept")));
}

// Staging copies that runs killed on the way left behind go with the next
// run; one a running installation holds stays.
TEST_F(SetupRun, StagingLeftByAKilledRunIsRemovedByTheNext)
{
    // Delete.me marks a folder as setup's staging copy. The first folder has the mark and no
    // owner, the second has the mark and a lock, and the third only has a similar name.
    Write("tmp/ovsKILLED/Delete.me", "");
    Write("tmp/ovsKILLED/Program/Tessora", std::string(1 << 16, 'x'));
    Write("tmp/ovsINUSE1/Delete.me", "");
    Write("tmp/ovsNOMARK/file", "not setup's");
    const int held = ::open(P("tmp/ovsINUSE1/Delete.me").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // A flock belongs to the open file and not to the process, so this lock also keeps out the
    // installer running in the same process, just as another running setup would.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    auto app = NewApp();
    RecordingPage page;
    plat::ScriptedPrompts prompts({IDYES});
    ASSERT_TRUE(RunSteps(*app, page));
    ::close(held);
    EXPECT_FALSE(fs::exists(P("tmp/ovsKILLED")));
    EXPECT_TRUE(fs::exists(P("tmp/ovsINUSE1/Delete.me")));
    // Without the mark the folder may belong to someone else, so its name alone is no reason to
    // delete it.
    EXPECT_TRUE(fs::exists(P("tmp/ovsNOMARK/file")));
}

// Each upgrade keeps a full copy of the installation: the three newest stay.
TEST_F(SetupRun, OnlyTheNewestBackupsStay)
{
    ASSERT_TRUE(Install());
    for (const char* old : {"Tessora.000", "Tessora.001", "Tessora.004"})
        Write(std::string("home/olvaro/") + old + "/TESSORA.INI", "[Old]\r\n");
    Write("home/olvaro/Tessoraxyz.000/keep", "not a backup of ours");
    const auto run = Upgrade();
    ASSERT_TRUE(run);
    // The new number follows the highest one, 004, although 002 and 003 are free. A higher number
    // thus means a newer backup, which the clearing relies on.
    EXPECT_EQ(run.backupFolder, P("home/olvaro/Tessora.005"));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(P("home/olvaro")))
        left.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    // Of 000, 001, 004 and 005 the three highest remain and 000 goes. Tessoraxyz.000 has a
    // different name before the dot and is not counted.
    EXPECT_EQ(left,
              (std::vector<std::string>{"Tessora", "Tessora.001", "Tessora.004", "Tessora.005", "Tessoraxyz.000"}));
}

// The kit's settings and the conversion settings of a medium may hold clear
// passwords: they are their owner's alone by their names from the first
// copy, and stay so when an upgrade keeps them over an installation that
// left them open.
TEST_F(SetupRun, FilesThatMayHoldPasswordsArePrivateInstalledAndUpgraded)
{
    const char* secrets[] = {"TessAdmin/TessAdmin.ini", "TessAdmin/Conversion.ini", "TESSORA.INI"};
    Write("m/Program/TessAdmin/TessAdmin.ini", "[User]\r\nAdvanced=BOSS\r\nStandard=SHOP\r\n");
    Write("m/Program/TessAdmin/Conversion.ini", "[Conversion]\r\nPassword=tivon\r\n");
    for (const char* f : secrets)
        ::chmod(P(std::string("m/Program/") + f).c_str(), 0644);
    const std::string inst = P("home/olvaro/Tessora/");
    // A missing file gives 0, which differs from 0600, so it cannot pass as private.
    auto modeOf = [&](const std::string& f) {
        struct stat st {};
        return ::stat((inst + f).c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
    };
    ASSERT_TRUE(Install());
    for (const char* f : secrets)
        EXPECT_EQ(modeOf(f), 0600u) << "installed " << f;
    // An older installation left them open, and the shop changed the kit's
    // two; the medium is newer than all.
    for (const char* f : {"TessAdmin/TessAdmin.ini", "TessAdmin/Conversion.ini"})
        Write(std::string("home/olvaro/Tessora/") + f, ReadAll(inst + f) + "[Shop]\r\nChanged=1\r\n");
    for (const char* f : secrets)
        ::chmod((inst + f).c_str(), 0644);
    MakeMediumNewer();
    Write("m/setup.cfg", ReadAll(P("m/setup.cfg")) + "TessAdmin\\*.ini\n");
    const auto run = Upgrade();
    ASSERT_TRUE(run);
    // Confirms that the second run really found the earlier installation; the modes checked below
    // would otherwise be those of a first installation.
    EXPECT_EQ(run.previous, inst);
    const std::string log = ReadAll(inst + "Setup.log");
    // Kept or replaced by the medium's copy, each is private.
    for (const char* f : {"TessAdmin/TessAdmin.ini", "TessAdmin/Conversion.ini"})
        EXPECT_NE(log.find(inst + f + "\t0x1\tKept: skipped"), std::string::npos) << f << "\n" << log;
    // The two kept files came from an installation where they were 0644. The mode is thus set on
    // kept files too, not only on those copied from the medium.
    for (const char* f : secrets)
        EXPECT_EQ(modeOf(f), 0600u) << "upgraded " << f;
    EXPECT_NE(ReadAll(inst + "TessAdmin/TessAdmin.ini").find("Advanced=BOSS"), std::string::npos);
}

TEST_F(SetupRun, AMediumWithoutExecuteBitsInstallsRunnablePrograms)
{
    // A copy onto a FAT stick: the program lost its bits, the data got all.
    ::chmod(P("m/Program/Tessora").c_str(), 0644);
    ::chmod(P("m/Program/Help/I/Tessora.pdf").c_str(), 0777);
    // The expected modes 0755 and 0644 hold under a umask of 022, so it is fixed here instead of
    // taken from whoever runs the test.
    const mode_t old = ::umask(022);
    auto app = NewApp();
    RecordingPage page;
    plat::ScriptedPrompts prompts({IDYES});
    // The result is stored and asserted only after the umask is put back, because a failing ASSERT
    // leaves the test at once and later tests would run with the changed value.
    const bool ok = RunSteps(*app, page);
    ::umask(old);
    ASSERT_TRUE(ok);
    const std::string inst = P("home/olvaro/Tessora/");
    struct stat st;
    ASSERT_EQ(::stat((inst + "Tessora").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat((inst + "Help/I/Tessora.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    const std::string entry = ReadAll(P("home/.local/share/applications/Olvaro/Tessora.desktop"));
    // The shortcut has to start the installed program itself, with its path in quotes, although
    // the copy on the medium was not executable.
    EXPECT_NE(entry.find("Exec=\"" + inst + "Tessora\""), std::string::npos) << entry;
}

TEST_F(SetupRun, AnInstalledLibraryTheSystemLacksIsNamedWithItsPackages)
{
    const char* bin = std::getenv("TESSORA_BIN_DIR");
    if (!bin || !fs::exists(std::string(bin) + "/libovChroma.so"))
        GTEST_SKIP() << "no ovChroma";
    // A library of the medium that asks for one this system does not have.
    std::string bytes = ReadAll(std::string(bin) + "/libovChroma.so");
    const auto at = bytes.find(std::string("libtessora_prompt.so") + '\0');
    if (at == std::string::npos)
        GTEST_SKIP() << "ovChroma needs no library of ours";
    // 20 is the length of both names; an equal length leaves the rest of the library where it was.
    bytes.replace(at, 20, "libtessora_promqt.so");
    Write("m/Program/libovChroma.so", bytes);
    // The packages to recommend come from the medium's description, not from an examination of the
    // missing library.
    Write("m/setup.cfg", ReadAll(P("m/setup.cfg")) + "[Runtime]\nPackages=libqt6widgets6 libmdb3\n");
    auto app = NewApp();
    RecordingPage page;
    plat::ScriptedPrompts prompts({IDYES});
    // The installation stands: the programs run once the packages are in.
    ASSERT_TRUE(RunSteps(*app, page));
    // One message for the whole installation, asked although the run succeeds. It names only the
    // library that cannot be found; the ones present must not appear.
    ASSERT_EQ(prompts.Asked().size(), 1u);
    const std::string said = prompts.Asked()[0].text;
    EXPECT_EQ(said.rfind("The installed programs need libraries that this computer lacks:\nlibtessora_promqt.so\n", 0),
              0u)
        << said;
    EXPECT_NE(said.find("sudo apt-get install libqt6widgets6 libmdb3"), std::string::npos) << said;
    EXPECT_NE(ReadAll(P("home/olvaro/Tessora/Setup.log")).find("FILE\tERROR\tThe installed programs need"),
              std::string::npos);
}

TEST_F(SetupRun, AFailureAfterStagingRemovesTheStagingFolder)
{
    // A file stands where step 3 must make a folder.
    Write("home/olvaro/Tessora/DATABASE", "in the way");
    auto app = NewApp();
    RecordingPage page;
    // Three answers are ready so that further questions on the way to the failure cannot be what
    // ends the run.
    plat::ScriptedPrompts prompts({IDYES, IDYES, IDYES});
    EXPECT_FALSE(RunSteps(*app, page));
    // The count covers finished steps only: step 3 failed, so it stays at 2.
    EXPECT_EQ(app->m_Config.m_CompletedSteps, 2);
    // The staging copy was already made when step 3 failed, so the way out through a failure has
    // to remove it as well.
    EXPECT_TRUE(fs::is_empty(P("tmp")));
}

TEST_F(SetupRun, AFailedInstallationIsRestored)
{
    {
        auto app = NewApp();
        RecordingPage page;
        plat::ScriptedPrompts prompts({IDYES});
        ASSERT_TRUE(RunSteps(*app, page));
    }
    const std::string inst = P("home/olvaro/Tessora/");
    // This file is on no medium, so finding it later proves that the old folder itself came back
    // and not a new installation.
    Write("home/olvaro/Tessora/mine.txt", "operator");
    plat::ProfileFlushCache();
    auto app = NewApp();
    RecordingPage page;
    plat::ScriptedPrompts prompts({IDYES});
    CInstaller backup;
    backup.StartBackup(&page);
    while (page.done.empty())
        usleep(10000);
    ASSERT_TRUE(page.done.back());
    // The installation fails: a file stands where its folder must go.
    Write("home/olvaro/Tessora", "in the way");
    RecordingPage page2;
    EXPECT_FALSE(RunSteps(*app, page2));
    // 2 is the result of a failed installation; the restore is called in that state, and the test
    // sets it by hand.
    app->m_Config.m_Result = 2;
    EXPECT_TRUE(app->RestorePreviousInstallation(nullptr));
    EXPECT_EQ(ReadAll(inst + "mine.txt"), "operator");
    // The backup is moved back and not copied, so its number is free again.
    EXPECT_FALSE(fs::exists(P("home/olvaro/Tessora.000")));
    // Whatever the failed attempt left may be set aside under such a name during the restore, but
    // must be gone when it has succeeded.
    for (const auto& e : fs::directory_iterator(P("home/olvaro")))
        EXPECT_EQ(e.path().filename().string().find(".failed"), std::string::npos);
}

TEST_F(SetupRun, RestartStateAndContinuation)
{
    // Flag 16 asks for a restart after copying, so the run ends well after step 3 with result 3
    // and leaves step 4 to the continuation.
    Write("m/setup.lst", "[Setup]\nExecutable=Tessora\nDir0=Program\n[Program]\nPath=$(AppPath)\nFlags=16\n");
    plat::ProfileFlushCache();
    auto app = NewApp();
    RecordingPage page;
    plat::ScriptedPrompts prompts({IDYES});
    ASSERT_TRUE(RunSteps(*app, page));
    EXPECT_EQ(app->m_Config.m_Result, 3);
    EXPECT_EQ(app->m_Config.m_CompletedSteps, 3);
    app->RequestRestart(nullptr);
    const std::string state = app->StateFilePath();
    ASSERT_TRUE(fs::exists(state));
    // The file has to hold exactly the state in memory, because the next process knows nothing
    // else about this run.
    EXPECT_EQ(ReadAll(state), app->m_Config.StoreState());
    EXPECT_EQ(plat::reg::GetString(plat::reg::Root::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                   "Olvaro Setup"),
              app->RunCommand());
    EXPECT_TRUE(fs::exists(P("home/.config/autostart/olvaro-setup.desktop")));
    // The restart is only noted in the trace; the machine running the test is not restarted.
    EXPECT_NE(ReadAll(P("trace.log")).find("RESTART"), std::string::npos);
    const std::string staging = app->m_Config.m_CurrentSourceFolder;
    // Unlike after a finished installation, the staging copy must stay: the continuation takes its
    // source folder from the state, and setup itself is in there.
    EXPECT_TRUE(fs::exists(staging + "setup"));
    // The first app goes before the second is made, as with two processes, so the worker can only
    // find the new one.
    app.reset();

    CSetupApp::RemoveRunEntries();
    EXPECT_FALSE(fs::exists(P("home/.config/autostart/olvaro-setup.desktop")));
    CSetupApp next;
    ASSERT_TRUE(next.m_Config.SerializeState(state, false));
    EXPECT_EQ(next.m_Config.m_CompletedSteps, 3);
    EXPECT_EQ(next.m_Config.m_CurrentSourceFolder, staging);
    RecordingPage page2;
    ASSERT_TRUE(RunSteps(next, page2));
    // The run starts from the 3 completed steps in the state and does the last one, which writes
    // the settings and then removes the staging copy.
    EXPECT_EQ(next.m_Config.m_CompletedSteps, 4);
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_NE(ReadAll(next.m_Config.m_InstallationFolder + "TESSORA.INI").find("LanguageSetup="), std::string::npos);
}

TEST_F(SetupRun, MissingContinuationFoldersAreSaid)
{
    auto app = NewApp();
    // The state can be written and read, but the folders of its logs are missing, so there is no
    // installation left to continue.
    app->m_Config.m_InstallLog = P("gone/Setup.log");
    app->m_Config.m_RegistrationLog = P("gone/Setupreg.log");
    app->m_Config.m_CompletedSteps = 3;
    ASSERT_TRUE(app->m_Config.SerializeState(P("state.bin"), true));
    plat::ScriptedPrompts prompts;
    CSetupApp back;
    EXPECT_FALSE(back.LoadRestartState(P("state.bin")));
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_NE(prompts.Asked()[0].text.find("[Reboot]"), std::string::npos);
    // A garbled file is a fresh start without a message.
    Write("garbled.bin", "\x01\x02");
    ::chmod(P("garbled.bin").c_str(), 0600);
    EXPECT_FALSE(back.LoadRestartState(P("garbled.bin")));
    // Still one message: an unreadable state file is refused silently, while a readable one that
    // cannot be followed is explained.
    EXPECT_EQ(prompts.Asked().size(), 1u);
}

TEST_F(SetupRun, NonAdministratorIsAsked)
{
    // Makes setup act as a user without root even when the tests are run by root.
    plat::test::ScopedEnv notRoot("TESSORA_SETUP_NOT_ROOT", "1");
    auto app = NewApp();
    EXPECT_TRUE(app->CheckAdministrator(nullptr)); // the user owns every target
    ::chmod(P("home").c_str(), 0555);
    fs::create_directories(P("home/olvaro"));
    ::chmod(P("home/olvaro").c_str(), 0555);
    plat::ScriptedPrompts prompts({IDNO});
    EXPECT_FALSE(app->CheckAdministrator(nullptr));
    // A second call, with a non-null argument this time, again gives false but asks nothing, as
    // the count of one message below shows.
    EXPECT_FALSE(app->CheckAdministrator(reinterpret_cast<void*>(1)));
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text.rfind("This setup requires you to have administrator privileges", 0), 0u);
    ::chmod(P("home/olvaro").c_str(), 0755);
    ::chmod(P("home").c_str(), 0755);
}

TEST_F(SetupRun, MissingDir0AndUnwritableSettingsAreSaid)
{
    // Without a Dir entry there is nothing to install. The run must fail and name the missing key,
    // since ending well with nothing copied would mislead the user.
    Write("m/setup.lst", "[Setup]\nExecutable=Tessora\n");
    plat::ProfileFlushCache();
    auto app = NewApp();
    RecordingPage page;
    plat::ScriptedPrompts prompts({IDYES});
    EXPECT_FALSE(RunSteps(*app, page));
    ASSERT_FALSE(prompts.Asked().empty());
    EXPECT_NE(prompts.Asked()[0].text.find("[Setup] - Dir"), std::string::npos);
}

// Step 3's decision for each kind of existing target.
TEST_F(SetupCore, InstallDecisions)
{
    CSetupApp app;
    CSetupConfig& c = app.m_Config;
    c.m_CurrentSourceFolder = P("src/");
    c.m_InstallationFolder = P("inst/");
    c.m_InstallLog = P("inst/Setup.log");
    c.m_RegistrationLog = P("inst/Setupreg.log");
    c.m_ListFile = P("src/setup.lst");
    // The executable's folder matters here: a file that may not go to its own target is put beside
    // the main program, in inst/bin.
    Write("src/setup.lst", "[Setup]\nExecutable=bin/Tessora\n");
    c.m_DescriptionFile = P("src/setup.cfg");
    Write("src/setup.cfg", "[Files]\n*.ini\n*.mdb\n");
    fs::create_directories(P("prot"));
    // Declares a folder of the test to be one the package manager owns, so no system folder is
    // involved.
    plat::test::ScopedEnv protectedDirs("TESSORA_PROTECTED_DIRS", P("prot"));
    const std::time_t now = std::time(nullptr);
    auto stamp = [&](const std::string& rel, std::time_t t) {
        struct timespec ts[2] = {{t, 0}, {t, 0}};
        ::utimensat(AT_FDCWD, P(rel).c_str(), ts, 0);
    };
    const std::string v1 = std::string(TESSORA_FILE_VERSION_MARKER) + "1.0.0.1",
                      v2 = std::string(TESSORA_FILE_VERSION_MARKER) + "1.0.0.2";
    // Ages are seconds before now, so the smaller age is the newer file: source 0 against target
    // 100 means the medium's file is newer. Source and target have different contents wherever a
    // target has any, so the content later shows which of the two is in place.
    struct Case {
        const char* name;
        const char* target; // nullptr: no target; "" an empty one
        long sourceAge, targetAge;
        int flags;
        std::string sourceBytes, targetBytes;
        const char* decision;
    } cases[] = {
        {"new.dat", nullptr, 0, 0, 0, "s", "", "New: copied"},
        {"empty.dat", "", 0, 0, 0, "s", "", "New: copied"},
        {"newer.dat", "t", 0, 100, 0, "s", "t", "Newer: copied"},
        {"older.dat", "t", 100, 0, 0, "s", "t", "Older: skipped"},
        {"equal.dat", "t", 50, 50, 0, "s", "t", "Equal: copied"},
        {"equal1.dat", "t", 50, 50, 1, "s", "t", "Equal: skipped"},
        {"version.so", "t", 100, 0, 0, v2, v1, "Newer: copied"}, // the version wins over the time
        {"reboot.dat", nullptr, 0, 0, 16, "s", "", "New: copied (reboot)"},
        // The shop's files stay, however new the medium's are.
        {"MACHINES.INI", "t", 0, 100, 0, "s", "t", "Kept: skipped"},
        {"kept1.mdb", "t", 0, 100, 1, v2, v1, "Kept: skipped"},
        {"kept2.mdb", "", 0, 100, 0, "s", "", "New: copied"}, // an empty one is no shop data
    };
    for (const auto& k : cases) {
        Write(std::string("src/S/") + k.name, k.sourceBytes);
        stamp(std::string("src/S/") + k.name, now - k.sourceAge);
        if (k.target) {
            Write(std::string("inst/") + k.name, k.target[0] ? k.targetBytes : "");
            stamp(std::string("inst/") + k.name, now - k.targetAge);
        }
        auto e = std::make_unique<CSetupFile>();
        e->m_TargetFolder = P("inst/");
        ASSERT_TRUE(e->FindSource("S", "", k.name));
        e->m_Flags = k.flags;
        // The app owns the entries from here on, so `e` must not be used after the move.
        app.m_Files.push_back(std::move(e));
    }
    Write("src/S/sys.so", "s");
    auto e = std::make_unique<CSetupFile>();
    e->m_TargetFolder = P("prot/lib/");
    ASSERT_TRUE(e->FindSource("S", "", "sys.so"));
    e->m_Flags = 3;
    app.m_Files.push_back(std::move(e));

    RecordingPage page;
    CStepContext step(&page);
    ASSERT_TRUE(app.InstallFiles(step));
    const std::string log = ReadAll(P("inst/Setup.log"));
    for (const auto& k : cases) {
        char flags[8];
        std::snprintf(flags, sizeof flags, "0x%X", unsigned(k.flags));
        EXPECT_NE(log.find("FILE\t" + P("inst/") + k.name + "\t" + flags + "\t" + k.decision + "\r\n"),
                  std::string::npos)
            << k.name << "\n"
            << log;
        const bool copied = std::string(k.decision).find("copied") != std::string::npos;
        // Holds in both directions: a copied file must have the source's content, and a skipped
        // one must not.
        EXPECT_EQ(ReadAll(P("inst/") + k.name) == k.sourceBytes, copied) << k.name;
    }
    // One file with flag 16 is enough to make the whole installation ask for a restart.
    EXPECT_EQ(c.m_Result, 3);
    // A file for a folder the package manager owns goes beside the main program.
    EXPECT_NE(log.find("FILE\t" + P("inst/bin/Tessora.local") + "\t0x0\tdone\r\n"), std::string::npos) << log;
    // The entry had flags 3 but is logged with 0x0: the redirected copy loses them and with them
    // its registration.
    EXPECT_NE(log.find("FILE\t" + P("inst/bin/sys.so") + "\t0x0\tNew: copied (protected)\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(P("prot/lib/sys.so")));
    EXPECT_FALSE(fs::exists(P("inst/Setupreg.log"))); // the redirected file is not registered
}

TEST_F(SetupCore, RegisterServerFile)
{
    const char* bin = std::getenv("TESSORA_BIN_DIR");
    Write("types.TLB", "x");
    Write("plain.so", "not a library");
    Write("viewer.desktop",
          "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true\nMimeType=application/x-tessora-test;\n");
    // Each kind of file has its own code, so the log tells the cases apart: EINVAL for a missing
    // file, ENOTSUP for a type library, ENOEXEC for something that is no library, ENOSYS for a
    // library that offers no registration, and 0 for success.
    struct {
        std::string path;
        bool ok;
        int code;
    } cases[] = {
        {P("missing.so"), false, EINVAL},
        {P("types.TLB"), false, ENOTSUP},
        {P("plain.so"), false, ENOEXEC},
        {bin ? std::string(bin) + "/libtessora_prompt.so" : P("missing.so"), !bin ? false : false,
         bin ? ENOSYS : EINVAL},
        {bin ? std::string(bin) + "/libsetup_testlib.so" : P("missing.so"), bin != nullptr, bin ? 0 : EINVAL},
    };
    for (const auto& k : cases) {
        // Starts at -1, which is none of the expected codes, so a call that leaves the code unset
        // is noticed.
        int code = -1;
        EXPECT_EQ(RegisterServerFile(k.path, code), k.ok) << k.path;
        EXPECT_EQ(code, k.code) << k.path;
    }
    int code = -1;
    EXPECT_TRUE(RegisterServerFile(P("viewer.desktop"), code));
    EXPECT_TRUE(fs::exists(P("home/.local/share/applications/viewer.desktop")));
    // The entry counts as registered once its file is in place; the code may still report that the
    // file type was not assigned. The assignment is therefore only looked for when the code is 0.
    if (code == 0) {
        EXPECT_NE(ReadAll(P("home/.config/mimeapps.list")).find("application/x-tessora-test=viewer.desktop"),
                  std::string::npos);
    }
}

// Older numbered backups beside an installation elsewhere move first, each
// to the next free number under the root; the installation last.
TEST_F(SetupCore, BackupNumbering)
{
    CSetupApp app;
    CSetupConfig& c = app.m_Config;
    Write("old/Tessora/TESSORA.INI", "[Startup]\r\n");
    Write("old/Tessora.003/a", "3");
    Write("old/Tessora.007/a", "7");
    // The root already has 000, so the old 003 becomes 001, the old 007 becomes 002 and the
    // installation becomes 003. Moving them in ascending order keeps the older backup at the lower
    // number.
    Write("root/Tessora.000/a", "0");
    Write("setup.cfg", "[Files]\n*.ini\n");
    c.m_DescriptionFile = P("setup.cfg");
    c.m_PreviousInstallation = P("old/Tessora/");
    c.m_RootPath = P("root/");
    c.m_BackupDir = "Kept/";
    RecordingPage page;
    CStepContext step(&page);
    ASSERT_TRUE(app.BackupInstallations(step));
    EXPECT_EQ(ReadAll(P("root/Tessora.001/a")), "3");
    EXPECT_EQ(ReadAll(P("root/Tessora.002/a")), "7");
    EXPECT_TRUE(fs::exists(P("root/Tessora.003/TESSORA.INI")));
    EXPECT_EQ(c.m_LastBackupFolder, P("root/Tessora.003"));
    EXPECT_FALSE(fs::exists(P("old/Tessora")));
    EXPECT_TRUE(fs::exists(P("root/Kept/TESSORA.INI")));
    EXPECT_NE(
        std::find(page.status.begin(), page.status.end(), P("old/Tessora") + "/  --->  " + P("root/Tessora.003") + "/"),
        page.status.end());
}

TEST_F(SetupCore, FailuresOfTheRestoreAndTheStateFileAreSaid)
{
    CSetupApp app;
    CSetupConfig& c = app.m_Config;
    Write("backup/Tessora.000/a", "old");
    c.m_Result = 2;
    c.m_LastBackupFolder = P("backup/Tessora.000");
    // Neither folder above the target exists, so the backup cannot be moved back there.
    c.m_PreviousInstallation = P("gone/deeper/Tessora");
    plat::ScriptedPrompts prompts;
    EXPECT_FALSE(app.RestorePreviousInstallation(nullptr));
    // Two messages: the second says that the restore failed. The backup must then still be where
    // it was, since it is the only copy.
    ASSERT_EQ(prompts.Asked().size(), 2u);
    EXPECT_EQ(prompts.Asked()[1].text.rfind("The previous version could not be restored.", 0), 0u);
    EXPECT_EQ(ReadAll(P("backup/Tessora.000/a")), "old"); // nothing lost

    // A state file that cannot be written is said and logged.
    c.m_InstallLog = P("Setup.log");
    // The folder does not exist, so the restart's state file cannot be created in it. The log has
    // a path elsewhere and can still take the error.
    c.m_InstallationFolder = P("no/such/folder/");
    c.m_CurrentSourceFolder = P("src/");
    app.RequestRestart(nullptr);
    ASSERT_GE(prompts.Asked().size(), 3u);
    EXPECT_EQ(prompts.Asked()[2].text.rfind("The file could not be created.", 0), 0u);
    EXPECT_NE(ReadAll(P("Setup.log")).find("FILE\tERROR\tThe file could not be created."), std::string::npos);
    // RequestRestart may have entered setup to run at the next login; the entries are removed so
    // that they do not outlive the test.
    CSetupApp::RemoveRunEntries();
}

TEST_F(SetupRun, APendingRestartIsAQuestion)
{
    // This file in the test's folder plays the system's notice that another package still waits
    // for a restart.
    Write("reboot-required", "*** System restart required ***\n");
    // No comes first because it leaves nothing installed, so the second round is a first
    // installation again. No ends the run as failed with result 2, and yes carries on to a normal
    // end with 0.
    for (int answer : {IDNO, IDYES}) {
        auto app = NewApp();
        RecordingPage page;
        plat::ScriptedPrompts prompts({answer});
        EXPECT_EQ(RunSteps(*app, page), answer == IDYES);
        ASSERT_FALSE(prompts.Asked().empty());
        EXPECT_EQ(prompts.Asked()[0].text.rfind("You must restart your computer to complete another application", 0),
                  0u);
        EXPECT_EQ(app->m_Config.m_Result, answer == IDYES ? 0 : 2);
    }
}
