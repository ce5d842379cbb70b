// The permissions of what the programs make: never writable by others,
// password files private, and the runtime folder ours alone.
#include "platform/filemodes.h"
#include "platform/localsocket.h"
#include "platform/password.h"
#include "platform/profile.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

struct UmaskScope {
    mode_t saved;
    explicit UmaskScope(mode_t m) : saved(::umask(m)) {}
    ~UmaskScope() { ::umask(saved); }
};

TEST(FileModes, NothingWeMakeIsWritableByOthers)
{
    plat::test::TempDir dir;
    for (auto [before, after] : {std::pair<mode_t, mode_t>{0, 022}, {002, 022}, {022, 022}, {027, 027}, {077, 077}}) {
        UmaskScope scope(before);
        plat::KeepFilesFromOthers();
        const mode_t now = ::umask(0);
        ::umask(now);
        EXPECT_EQ(now, after) << std::oct << before;
        const std::string f = dir / ("f" + std::to_string(before));
        std::ofstream(f) << "x";
        EXPECT_EQ(ModeOf(f) & 022, 0u) << std::oct << before;
    }
}

TEST(FileModes, PasswordHashesGoIntoPrivateFiles)
{
    plat::test::TempDir dir;
    UmaskScope scope(022);
    const std::string hash = plat::HashPassword("SECRET");
    ASSERT_FALSE(hash.empty());
    // A new file, an existing readable one, a plain value.
    EXPECT_TRUE(WritePrivateProfileString("User", "Advanced", hash.c_str(), (dir / "new.ini").c_str()));
    EXPECT_EQ(ModeOf(dir / "new.ini"), 0600u);
    dir.Write("old.ini", "[Options]\r\nLanguage=En\r\n");
    ::chmod((dir / "old.ini").c_str(), 0644);
    EXPECT_TRUE(WritePrivateProfileString("Options", "Password", hash.c_str(), (dir / "old.ini").c_str()));
    EXPECT_EQ(ModeOf(dir / "old.ini"), 0600u);
    EXPECT_EQ(plat::ProfileGet("Options", "Language", "", dir / "old.ini"), "En");
    EXPECT_TRUE(WritePrivateProfileString("Options", "Language", "It", (dir / "plain.ini").c_str()));
    EXPECT_EQ(ModeOf(dir / "plain.ini"), 0644u);
    // Made private, a file stays so when rewritten.
    EXPECT_TRUE(WritePrivateProfileString("Options", "Language", "It", (dir / "old.ini").c_str()));
    EXPECT_EQ(ModeOf(dir / "old.ini"), 0600u);
    EXPECT_TRUE(plat::MakeFilePrivate(dir / "made"));
    EXPECT_EQ(ModeOf(dir / "made"), 0600u);
}

// The files that may hold a password are private by their names, whatever
// they hold: a legacy clear password is no less secret than a hash, and any
// save of them leaves them so.
TEST(FileModes, FilesThatMayHoldPasswordsArePrivateByName)
{
    plat::test::TempDir dir;
    UmaskScope scope(022);
    struct {
        const char* name;
        const char* section;
        const char* key;
        const char* value; // null: the section is written whole
    } cases[] = {
        {"TessAdmin.ini", "User", "Advanced", "BOSS"},
        {"CONVERSION.INI", "Conversion", "Password", "tivon"},
        {"tessora.ini", "Options", "Language", "It"},
        {"TessAdmin.INI", "Kit", "Info", nullptr},
    };
    for (const auto& c : cases) {
        dir.Write(c.name, "[User]\r\nStandard=SHOP\r\n");
        ::chmod((dir / c.name).c_str(), 0644);
        const BOOL saved = c.value ? WritePrivateProfileString(c.section, c.key, c.value, (dir / c.name).c_str())
                                   : WritePrivateProfileSection(c.section, "Info=TESSORA\0", (dir / c.name).c_str());
        EXPECT_TRUE(saved) << c.name;
        EXPECT_EQ(ModeOf(dir / c.name), 0600u) << c.name;
        EXPECT_EQ(plat::ProfileGet("User", "Standard", "", dir / c.name), "SHOP") << c.name;
    }
    // A new one is private from its first byte; removing from a missing one
    // makes no file.
    std::filesystem::create_directories(dir / "kit");
    EXPECT_TRUE(WritePrivateProfileString("Conversion", "Password", "tivon", (dir / "kit/Conversion.ini").c_str()));
    EXPECT_EQ(ModeOf(dir / "kit/Conversion.ini"), 0600u);
    WritePrivateProfileString("User", "Advanced", nullptr, (dir / "TESSORA.INI").c_str());
    EXPECT_FALSE(std::filesystem::exists(dir / "TESSORA.INI"));
    // Other settings files keep their modes.
    dir.Write("MACHINES.INI", "[Machine 0]\r\n");
    ::chmod((dir / "MACHINES.INI").c_str(), 0644);
    EXPECT_TRUE(WritePrivateProfileString("Machine 0", "Cod", "FAST", (dir / "MACHINES.INI").c_str()));
    EXPECT_EQ(ModeOf(dir / "MACHINES.INI"), 0644u);
}

// Without XDG_RUNTIME_DIR the fallback under the temporary folder is used
// only when it is a real folder of ours that nobody else may enter.
TEST(FileModes, RuntimeFolderFallbackIsPrivate)
{
    plat::test::TempDir dir;
    plat::test::ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
    plat::test::ScopedEnv tmp("TMPDIR", dir.Path());
    const std::string base = dir / ("tessora-" + std::to_string(::getuid()));
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"missing", [] {}, base},
        {"ours and private", [&] { ::mkdir(base.c_str(), 0700); }, base},
        {"open to all",
         [&] {
             ::mkdir(base.c_str(), 0777);
             ::chmod(base.c_str(), 0777);
         },
         base + ".1"},
        {"a link to a folder of ours",
         [&] {
             ::mkdir((dir / "real").c_str(), 0700);
             ::symlink((dir / "real").c_str(), base.c_str());
         },
         base + ".1"},
        {"a file", [&] { std::ofstream(base) << "x"; }, base + ".1"},
        {"the next open too",
         [&] {
             ::mkdir(base.c_str(), 0777);
             ::chmod(base.c_str(), 0777);
             ::mkdir((base + ".1").c_str(), 0755);
             ::chmod((base + ".1").c_str(), 0755);
         },
         base + ".2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
        c.plant();
        EXPECT_EQ(plat::RuntimeFolder(), c.expected);
        EXPECT_EQ(ModeOf(c.expected), 0700u);
        EXPECT_EQ(plat::RuntimeSubfolder("names"), c.expected + "/names");
    }
    {
        // Every name taken by others and no fresh folder to be had (its
        // name would be too long here): the last resort is not taken either
        // when someone else made it.
        std::filesystem::remove_all(dir.Path());
        std::string deep = dir.Path();
        const size_t leaf = 1 + base.size() - dir.Path().size(); // "/tessora-<uid>"
        while (deep.size() + leaf < 4090)
            deep += "/" + std::string(std::min<size_t>(200, 4090 - leaf - deep.size() - 1), 'd');
        ASSERT_TRUE(std::filesystem::create_directories(deep));
        plat::test::ScopedEnv longTmp("TMPDIR", deep);
        const std::string longBase = deep + "/tessora-" + std::to_string(::getuid());
        for (int n = 0; n < 16; ++n) {
            const std::string taken = n == 0 ? longBase : longBase + "." + std::to_string(n);
            ASSERT_EQ(::mkdir(taken.c_str(), 0777), 0) << n;
            ::chmod(taken.c_str(), 0777);
        }
        ASSERT_EQ(::mkdir((longBase + ".0").c_str(), 0777), 0);
        ::chmod((longBase + ".0").c_str(), 0777);
        const std::string got = plat::RuntimeFolder();
        EXPECT_TRUE(got != longBase + ".0");
        struct stat st {};
        EXPECT_NE(::stat(got.c_str(), &st), 0); // nothing there to be used
    }
    if (::geteuid() == 0) {
        // Another user's folder, however private.
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
        ::mkdir(base.c_str(), 0700);
        ASSERT_EQ(::chown(base.c_str(), 65534, 65534), 0);
        EXPECT_EQ(plat::RuntimeFolder(), base + ".1");
    }
}

} // namespace
