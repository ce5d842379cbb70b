// Start-up: command lines, the kit's settings file, the text table, the
// code tables and access by password.
#include "tessadmin/Access.h"
#include "tessadmin/KitStartup.h"
#include "tessadmin/modMain.h"
#include "tessadmin/tests/KitTestSupport.h"

#include "platform/password.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <vector>

#include <sys/stat.h>

using namespace modMain;

// A value runs until the next known switch, so blanks and slashes stay in it: "/DIR=/home/shop/my
// work/LANG=1040" gives "/home/shop/my work" and "1040". Repeated /USER switches add their flags,
// a repeated /DIR replaces the earlier one, and a word without its slash, or an unknown one, is
// passed over.
TEST(KitCommandLine, SwitchesAndFolders)
{
    struct Case {
        const char* line;
        uint32_t flags;
        const char* dir;
        const char* lang;
    } cases[] = {
        {"/inst", EF_INST, nullptr, nullptr},
        {"INST", 0, nullptr, nullptr},
        {"/USER=corvane/DIR=D:\\TESSORA", EF_CORVANE, "D:\\TESSORA", nullptr},
        {"/USER=ACME", EF_OTHER, nullptr, nullptr},
        {"/DIR=/home/shop/my work/LANG=1040", 0, "/home/shop/my work", "1040"},
        {"/INST /DIR=/srv/a/b /DIR=/srv/c", EF_INST, "/srv/c", nullptr},
        {"/USER=sorvik/USER=PELVORA", EF_SORVIK | EF_PELVORA, nullptr, nullptr},
        {"/nothing/else", 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        KitCommandLine cmd = ParseCommandLine(c.line);
        EXPECT_EQ(cmd.flags, c.flags) << c.line;
        // The "-" stands for an absent value, so a switch given with an empty value would not pass
        // as one that was never given.
        EXPECT_EQ(cmd.dir.value_or("-"), c.dir ? c.dir : "-") << c.line;
        EXPECT_EQ(cmd.lang.value_or("-"), c.lang ? c.lang : "-") << c.line;
    }
    // The arguments are joined by a single blank and without quotes, which ParseCommandLine can
    // still split because it accepts blanks inside a folder.
    EXPECT_EQ(JoinArguments({"/INST", "/DIR=/a b"}), "/INST /DIR=/a b");
}

TEST(KitStartup, FoldersAndEditionFromTheSettingsFile)
{
    KitFixture f;
    // The settings file beside the program names the kit folder.
    Put(f.dir, "bin/TessAdmin.ini", "[Directories]\r\nWork=" + f.Kit() + "\r\n");
    Put(f.dir, "work/TessAdmin/TessAdmin.ini", "[User]\r\nDeveloper=1\r\nInfo=acme\r\n");
    ASSERT_TRUE(KitStart({}, f.dir / "bin/TessAdmin.ini"));
    EXPECT_EQ(KitDir, f.Kit());
    EXPECT_EQ(WorkDir, f.Work());
    // Info=acme names no known edition and so gives EF_OTHER, just as /USER=ACME does on the
    // command line; Developer=1 adds its own flag to it.
    EXPECT_EQ(EditionFlags, EF_DEVELOPER | EF_OTHER);

    // A command line: the settings file's [User] is not read.
    ASSERT_TRUE(KitStart({"/INST", "/DIR=" + f.dir.Path() + "elsewhere", "/LANG=1040"}, f.dir / "bin/TessAdmin.ini"));
    // The flags of the previous start are replaced, not added to: neither EF_DEVELOPER nor
    // EF_OTHER is left over.
    EXPECT_EQ(EditionFlags, EF_INST);
    // The folder was given without a closing slash and gets one, since file names are appended to
    // it directly.
    EXPECT_EQ(WorkDir, f.dir.Path() + "elsewhere/");
    EXPECT_EQ(Text(3), "I3");

    Put(f.dir, "work/TessAdmin/TessAdmin.ini", "[User]\r\nDeveloper=01\r\n");
    // The file was rewritten directly on disk, so values remembered from the earlier start have to
    // be dropped before the next one reads it.
    plat::ProfileFlushCache();
    ASSERT_TRUE(KitStart({}, f.dir / "bin/TessAdmin.ini"));
    // Developer is compared as text: "01" does not count as "1". With no Info either, the edition
    // falls back to EF_TESSORA.
    EXPECT_EQ(EditionFlags, EF_TESSORA);

    // A language without a column ends the start.
    plat::ScriptedPrompts prompts;
    EXPECT_FALSE(KitStart({"/LANG=1031"}, f.dir / "bin/TessAdmin.ini"));
    // The failed start shows exactly one message. The count is asserted because the next lines
    // index the first entry.
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, "Invalid text format");
    EXPECT_EQ(prompts.Asked()[0].caption, "Tessora Administration Kit");
}

TEST(KitTexts, TableFormats)
{
    KitFixture f;
    struct Case {
        const char* name;
        std::string file;
        bool ok;
        int size;
    } cases[] = {
        {"out of order", "N\t040CLANG\r\n1\ta\r\n2\tb|c\r\n5\td\r\n3\te\r\n", true, 3},
        {"lower-case heading", "N\t040cLANG\r\n1\tx\r\n", true, 1},
        {"no tab in header", "N 040CLANG\r\n1\tx\r\n", false, 0},
        {"no column", "N\t0409LANG\r\n1\tx\r\n", false, 0},
        {"last number below 1", "N\t040CLANG\r\n1\tx\r\n0\ty\r\n", false, 0},
        {"no lines", "N\t040CLANG\r\n", false, 0},
        {"empty file", "", false, 0},
        {"LF only, junk", "N\t040CLANG\n\x01\x02\n7\tseven\nabc\n", true, 7},
    };
    for (const Case& c : cases) {
        Put(f.dir, "work/TessAdmin/TESSADMIN.DAT", c.file);
        // Emptied for each case, so a size left by the case before cannot satisfy this one.
        Texts.clear();
        // The heading holds the language number as four hexadecimal digits: 1036 is 040C, so the
        // column is 040CLANG, and a table with only 0409LANG is refused.
        LanguageId = 1036;
        EXPECT_EQ(LoadLanguageTexts(), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(int(Texts.size()), c.size) << c.name;
        }
    }
    Put(f.dir, "work/TessAdmin/TESSADMIN.DAT", "N\t040CLANG\r\n1\ta\r\n2\tb|c\r\n");
    ASSERT_TRUE(LoadLanguageTexts());
    // A bar in the file stands for a line break and is turned into a carriage return on loading.
    EXPECT_EQ(Text(2), "b\rc");
    // A number beyond the table yields an empty text instead of an error, so callers need no range
    // check.
    EXPECT_EQ(Text(99), "");
    std::remove((f.Kit() + "TESSADMIN.DAT").c_str());
    EXPECT_FALSE(LoadLanguageTexts());
}

TEST(KitTexts, CodeTables)
{
    KitFixture f;
    // Asserted, not just expected, because the lines below index up to entry 18.
    ASSERT_EQ(Dispensers.size(), 19u);
    EXPECT_EQ(Dispensers[0].Descr, "E76");
    EXPECT_EQ(Dispensers[1].Descr, "Corob WDsp32");
    EXPECT_EQ(Dispensers[18].cod, "GECODOSA");
    EXPECT_EQ(Spectros.size(), 10u);
    EXPECT_EQ(MatchPrograms[1].Descr, "E75");
    EXPECT_EQ(Protocols[0].Descr, "E25");
    // The return value is the index of the new entry: the table held 0 to 3, so "Q" lands at 4.
    // Having no description of its own, it shows its code.
    EXPECT_EQ(AddCodeEntry(Protocols, "Q"), 4);
    EXPECT_EQ(Protocols[4].Code, "Q");
    EXPECT_EQ(Protocols[4].Descr, "Q");

    TessoraDispenser d;
    // The code is matched without regard to case, and cod then holds the table's spelling.
    EXPECT_TRUE(d.SetType("corob"));
    EXPECT_EQ(d.cod, "COROB");
    EXPECT_FALSE(d.SetType("xyz"));
    EXPECT_FALSE(d.IsBalance() || d.IsSerialDevice() || d.IsViewer());
    ASSERT_TRUE(d.SetType("DEMOBALANCE"));
    EXPECT_TRUE(d.IsBalance());
    EXPECT_FALSE(d.IsSerialDevice());
    EXPECT_EQ(d.GetCommDefaultPort(), "");
    ASSERT_TRUE(d.SetType("METTLERFAST"));
    EXPECT_EQ(d.GetCommDefaultBaud(), "2400");
    EXPECT_EQ(d.GetCommDefaultProtocol(), "X");
    ASSERT_TRUE(d.SetType("FLUIDFAST"));
    // X from the type set before must not linger: SetType has to leave a device without a default
    // protocol with an empty one.
    EXPECT_EQ(d.GetCommDefaultProtocol(), "");
}

TEST(KitAccess, PasswordsAndInstallationMode)
{
    KitFixture f;
    const std::string ini = f.Kit() + "TessAdmin.ini";
    Put(f.dir, "work/TessAdmin/TessAdmin.ini",
        "[User]\r\nAdvanced=" + plat::HashPassword("MASTER") + "\r\nStandard=shop\r\n");
    plat::ProfileFlushCache();
    // What is typed is trimmed and compared without regard to case, also against a hash. The
    // result is the access level, and 0 means refused.
    EXPECT_EQ(CheckAccess("  master ", EF_TESSORA, ini, f.Work()), EF_ADVANCED);
    EXPECT_EQ(CheckAccess("wrong", EF_TESSORA, ini, f.Work()), 0u);
    EXPECT_EQ(CheckAccess("", EF_TESSORA, ini, f.Work()), 0u);
    // A developer edition is admitted at the advanced level with an empty entry, which the plain
    // edition refuses.
    EXPECT_EQ(CheckAccess("", EF_DEVELOPER, ini, f.Work()), EF_ADVANCED);

    // A clear value of an earlier installation is accepted once and
    // rewritten as a hash.
    EXPECT_EQ(CheckAccess("Shop", EF_TESSORA, ini, f.Work()), EF_STANDARD);
    std::string stored = plat::ProfileGet("User", "Standard", "", ini);
    EXPECT_TRUE(plat::IsPasswordHash(stored));
    // The file itself is searched as well, since the profile lookup above would not show a clear
    // value left elsewhere in it.
    EXPECT_EQ(f.dir.Read("work/TessAdmin/TessAdmin.ini").find("shop"), std::string::npos);
    EXPECT_EQ(CheckAccess("shop", EF_TESSORA, ini, f.Work()), EF_STANDARD);

    // Installation mode admits the empty entry only for a first
    // configuration, and not in another customer's edition.
    EXPECT_EQ(CheckAccess("", EF_INST | EF_TESSORA, ini, f.Work()), EF_STANDARD);
    EXPECT_EQ(CheckAccess("", EF_INST | EF_OTHER, ini, f.Work()), 0u);
    f.WriteWork("Machines.ini", "[Machine 0]\r\nCod=DEMO\r\n");
    // One machine in Machines.ini means the kit is already configured, and the empty entry that
    // was admitted before is now refused.
    EXPECT_EQ(CheckAccess("", EF_INST | EF_TESSORA, ini, f.Work()), 0u);

    // Same password for both levels: advanced.
    Put(f.dir, "work/TessAdmin/TessAdmin.ini", "[User]\r\nAdvanced=SAME\r\nStandard=SAME\r\n");
    plat::ProfileFlushCache();
    EXPECT_EQ(CheckAccess("same", EF_TESSORA, ini, f.Work()), EF_ADVANCED);
}

TEST(KitAccess, SetPasswordWritesAHash)
{
    KitFixture f;
    const std::string ini = f.Kit() + "TessAdmin.ini";
    std::istringstream in(" Secret \n");
    std::string error;
    ASSERT_EQ(SetPasswordCommand("advanced", in, ini, &error), 0) << error;
    const std::string text = f.dir.Read("work/TessAdmin/TessAdmin.ini");
    // The first letter is left off the search so that both "Secret" and "secret" would be found.
    EXPECT_EQ(text.find("ecret"), std::string::npos);
    plat::ProfileFlushCache();
    EXPECT_EQ(CheckAccess("secret", EF_TESSORA, ini, f.Work()), EF_ADVANCED);
    std::istringstream none("\n");
    EXPECT_NE(SetPasswordCommand("standard", none, ini, &error), 0);
    std::istringstream any("x\n");
    // An unknown level has its own return code, 2, whereas a blank password is only required to
    // give something other than 0.
    EXPECT_EQ(SetPasswordCommand("root", any, ini, &error), 2);
}

// A kit installed from the medium holds the medium's passwords: before it is
// used both are chosen anew. Refused answers are said, giving up lets no one
// in, and afterwards only the new ones open the kit.
TEST(KitAccess, TheMediumsPasswordsAreReplacedAtTheFirstStart)
{
    KitFixture f;
    const std::string ini = f.Kit() + "TessAdmin.ini";
    const std::string kit = "[User]\r\nNewPasswords=1\r\nInfo=TESSORA\r\nAdvanced=" + plat::HashPassword("MASTER") +
                            "\r\nStandard=" + plat::HashPassword("SHOP") + "\r\n";
    Put(f.dir, "work/TessAdmin/TessAdmin.ini", kit);
    ::chmod(ini.c_str(), 0644);
    plat::ProfileFlushCache();
    std::vector<int> told;
    auto tell = [&](int text) { told.push_back(text); };
    // An empty optional means the user gave up. The call then returns false and must leave the
    // file exactly as it was, mark included, so the next start asks again.
    EXPECT_FALSE(EnsureNewPasswords(
        ini, [] { return std::optional<NewPasswords>(); }, tell));
    EXPECT_EQ(f.dir.Read("work/TessAdmin/TessAdmin.ini"), kit);

    const std::vector<NewPasswords> answers = {
        {"", "", "shop2", "shop2"},          // empty
        {"boss", "bos", "shop2", "shop2"},   // not the same twice
        {"boss", "boss", "shop2", "shop"},   // not the same twice
        {"same", "same", " Same", "same"},   // one for both levels
        {"Boss", "boss ", "Shop2", "shop2"}, // taken: compared as typed at the splash
    };
    size_t next = 0;
    // Running out of answers counts as giving up, so the loop ends with false instead of asking
    // forever if the last pair were refused.
    EXPECT_TRUE(EnsureNewPasswords(
        ini, [&] { return next < answers.size() ? std::optional(answers[next++]) : std::nullopt; }, tell));
    EXPECT_EQ(next, answers.size());
    // One text for each refused pair, in order: 645 for the empty and the two mismatched ones, 646
    // for the same password at both levels. Giving up earlier and the accepted pair add nothing.
    EXPECT_EQ(told, (std::vector<int>{645, 645, 645, 646}));
    plat::ProfileFlushCache();
    EXPECT_FALSE(PasswordsMustBeSet(ini));
    for (auto [typed, level] :
         {std::pair<const char*, uint32_t>{"boss", EF_ADVANCED}, {"shop2", EF_STANDARD}, {"master", 0}, {"shop", 0}})
        EXPECT_EQ(CheckAccess(typed, EF_TESSORA, ini, f.Work()), level) << typed;
    EXPECT_EQ(plat::ProfileGet("User", "Info", "", ini), "TESSORA");
    struct stat st {};
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    // The file started as 0644, readable by everyone; once the new passwords are stored only its
    // owner may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Asked once only; a kit without the mark (the demo's) is never asked.
    auto never = [] {
        ADD_FAILURE() << "asked";
        return std::optional<NewPasswords>();
    };
    EXPECT_TRUE(EnsureNewPasswords(ini, never, tell));
    // The mark alone decides: this file still holds the hash of MASTER, but without NewPasswords
    // nothing is asked and the start goes on.
    Put(f.dir, "work/TessAdmin/TessAdmin.ini", "[User]\r\nAdvanced=" + plat::HashPassword("MASTER") + "\r\n");
    plat::ProfileFlushCache();
    EXPECT_TRUE(EnsureNewPasswords(ini, never, tell));
}
