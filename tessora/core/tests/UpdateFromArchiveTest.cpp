// Update packages: whole and split ZIP archives made with Info-ZIP zip,
// damaged and dangerous archives, only-newer copies, LZ files, read-only
// files, and the removable media list.
#include "tessora/core/UpdateArchive.h"
#include "tessora/core/ZipNames.h"

#include "platform/process.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include "tessora/core/tests/DbTestFolder.h"

#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/DatabaseFiles.h"
#include "tessora/core/Measure.h"

#include "platform/jetread.h"
#include "platform/testing/JetFixture.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <zlib.h>

#include <csignal>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class UpdateFromArchiveTest : public DbTestFolder {
protected:
    void SetUp() override
    {
        DbTestFolder::SetUp();
        if (!CopyDemo())
            GTEST_SKIP() << "TESSORA_SOURCE_DIR not set";
        fs::create_directories(work + "pkg/COLORS");
        fs::create_directories(work + "pkg/BACKS");
        fs::create_directories(work + "src");
        Write("pkg/COLORS/NEW.TXT", "VERSION=1\r\nDATA=CIELAB1976\r\nSTART\r\nN1\tNew\t5000\t0\t0\r\nEND\r\n");
    }
    void Zip(const std::string& archive, const std::vector<std::string>& extra = {})
    {
        plat::Process zip;
        std::vector<std::string> args = {"-q", "-r"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(work + archive);
        args.push_back(".");
        ASSERT_TRUE(zip.Start("/usr/bin/zip", args, work + "pkg"));
        zip.Wait(-1);
        ASSERT_EQ(zip.ExitCode(), 0);
    }
    plat::ScriptedPrompts prompts;
};

} // namespace

TEST_F(UpdateFromArchiveTest, WholeArchiveCopiedThenDataUpdated)
{
    Zip("src/TESSORA.ZIP");
    EXPECT_EQ(app.UpdateFromArchive(TRUE, work + "src", FALSE), 1);
    EXPECT_TRUE(Exists("UPDATE/COLORS/NEW.TXT"));
    EXPECT_TRUE(Exists("BIN/COLORS/NEW.BIN")); // the data update ran
    EXPECT_TRUE(Exists("DATABASE/Prices.mdb"));
    // Again with only-newer: nothing copied, no data update.
    fs::remove(work + "BIN/COLORS/NEW.BIN");
    EXPECT_EQ(app.UpdateFromArchive(TRUE, work + "src", FALSE), 1);
    EXPECT_FALSE(Exists("BIN/COLORS/NEW.BIN"));
}

TEST_F(UpdateFromArchiveTest, SplitPartsJoinedOnlyWithTheirMarkers)
{
    // A ZIP archive cut into two parts.
    Zip("whole.zip");
    std::string bytes = Read("whole.zip");
    Write("src/TESSORA.ZIP.001", bytes.substr(0, bytes.size() / 2));
    Write("src/TESSORA.ZIP.002", bytes.substr(bytes.size() / 2));
    // The wait dialog opens around copies and unpacking and is closed before
    // the message, on every road.
    int open = 0, opened = 0;
    app.m_Hooks.plainWait = [&](bool on) {
        if (on)
            ++opened;
        open += on ? 1 : -1;
    };
    app.m_Hooks.updateProgress = [&](int, int) { EXPECT_EQ(open, 0); };
    // Without NEXT.002 part 1 is taken alone: damaged, so the update stops
    // and says so instead of reporting success.
    EXPECT_EQ(app.UpdateFromArchive(FALSE, work + "src", FALSE), 0);
    EXPECT_EQ(open, 0);
    EXPECT_GE(opened, 2);
    EXPECT_FALSE(Exists("UPDATE/COLORS/NEW.TXT"));
    ASSERT_FALSE(prompts.Asked().empty());
    EXPECT_EQ(prompts.Asked().back().style & MB_ICONSTOP, MB_ICONSTOP);
    Write("src/NEXT.002", "");
    EXPECT_EQ(app.UpdateFromArchive(FALSE, work + "src", FALSE), 1);
    EXPECT_TRUE(Exists("UPDATE/COLORS/NEW.TXT"));
    EXPECT_EQ(open, 0);
}

TEST_F(UpdateFromArchiveTest, DangerousOrEmptyArchivesAreRefused)
{
    std::vector<ZipEntryName> names;
    std::string why;
    for (const char* n : {"../evil.txt", "/etc/evil", "a/../../evil", "C:\\evil", "..\\evil"})
        EXPECT_FALSE(IsSafeZipEntry({n, false})) << n;
    EXPECT_FALSE(IsSafeZipEntry({"COLORS/link", true}));
    EXPECT_TRUE(IsSafeZipEntry({"COLORS/A..B.TXT", false}));

    // An archive whose entry climbs out (made with zip from a deeper folder).
    fs::create_directories(work + "pkg/deep");
    Write("evil.txt", "outside");
    plat::Process zip;
    ASSERT_TRUE(zip.Start("/usr/bin/zip", {"-q", work + "src/TESSORA.ZIP", "../evil.txt"}, work + "pkg"));
    zip.Wait(-1);
    ASSERT_TRUE(ReadZipEntryNames(work + "src/TESSORA.ZIP", names, why)) << why;
    fs::remove(work + "evil.txt");
    bool climbs = false;
    for (const auto& n : names)
        climbs = climbs || !IsSafeZipEntry(n);
    if (climbs) { // zip may strip "../" itself; only then is there something to refuse
        EXPECT_EQ(app.UpdateFromArchive(FALSE, work + "src", FALSE), 0);
        EXPECT_FALSE(Exists("evil.txt"));
    }
    // Damaged and empty archives.
    Write("src/TESSORA.ZIP", "PK\x03\x04 this is not the rest of an archive");
    EXPECT_EQ(app.UpdateFromArchive(FALSE, work + "src", FALSE), 0);
    Write("src/TESSORA.ZIP", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_FALSE(UnzipArchive(work + "src/TESSORA.ZIP", work + "out/", &why));
    EXPECT_EQ(why, "the archive is empty");
}

// The central directory records of an archive, to change what they declare.
std::vector<size_t> DirectoryRecords(const std::string& zip)
{
    std::vector<size_t> at;
    for (size_t p = zip.find("PK\x01\x02"); p != std::string::npos; p = zip.find("PK\x01\x02", p + 4))
        at.push_back(p);
    return at;
}

// A 3 KB package unpacking to 3 MB (BACKS/ZERO.BIN): refused before anything
// is unpacked when the setting allows less, or when it declares more than
// the default allows; the message says why and the temporary folder goes.
TEST_F(UpdateFromArchiveTest, PackagesThatUnpackTooMuchAreRefused)
{
    std::ifstream in(std::string(std::getenv("TESSORA_SOURCE_DIR")) + "/tessora/core/tests/data/PACKED3MB.ZIP",
                     std::ios::binary);
    const std::string packed((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(packed.size(), 1000u);
    // The same package declaring about 4 GB for its file.
    std::string huge = packed;
    for (size_t p : DirectoryRecords(huge))
        if (huge.compare(p + 46, 14, "BACKS/ZERO.BIN") == 0)
            huge.replace(p + 24, 4, "\xF0\xFF\xFF\xFF");
    ASSERT_NE(huge, packed);
    fs::create_directories(work + "tmp");
    // The package's temporary folder is made here, to be seen gone.
    struct TmpDir {
        std::string saved;
        bool had;
        explicit TmpDir(const std::string& dir) : had(std::getenv("TMPDIR") != nullptr)
        {
            if (had)
                saved = std::getenv("TMPDIR");
            setenv("TMPDIR", dir.c_str(), 1);
        }
        ~TmpDir() { had ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR"); }
    } tmp(work + "tmp");
    const std::string ini = work + "TESSORA.INI";
    struct Case {
        const std::string* archive;
        const char* maxMb; // [Options] UpdateMaxMB, null: the default
        bool unpacked;
    };
    for (const Case& c : {Case{&packed, "2", false}, Case{&huge, nullptr, false}, Case{&packed, nullptr, true},
                          Case{&packed, "3", true}}) {
        SCOPED_TRACE(std::string(c.archive == &huge ? "declaring 4 GB" : "3 MB") + ", limit " +
                     (c.maxMb ? c.maxMb : "default"));
        WritePrivateProfileString("Options", "UpdateMaxMB", c.maxMb, ini.c_str());
        plat::ProfileFlushCache();
        Write("src/TESSORA.ZIP", *c.archive);
        fs::remove(work + "BACKS/ZERO.BIN");
        const size_t asked = prompts.Asked().size();
        EXPECT_EQ(app.UpdateFromArchive(FALSE, work + "src", FALSE), c.unpacked ? 1 : 0);
        EXPECT_EQ(Exists("BACKS/ZERO.BIN"), c.unpacked);
        if (!c.unpacked) {
            ASSERT_EQ(prompts.Asked().size(), asked + 1);
            EXPECT_NE(prompts.Asked().back().text.find("the archive unpacks to "), std::string::npos)
                << prompts.Asked().back().text;
            EXPECT_EQ(prompts.Asked().back().style & MB_ICONSTOP, MB_ICONSTOP);
        }
        EXPECT_TRUE(fs::is_empty(work + "tmp"));
    }
    std::string why;
    std::vector<ZipEntryName> names;
    ASSERT_TRUE(ReadZipEntryNames(work + "src/TESSORA.ZIP", names, why));
    EXPECT_EQ(ZipUnpackedSize(names), 3145728u);
}

// A link entry is refused whichever system its maker says made it.
TEST_F(UpdateFromArchiveTest, LinksAreRefusedWhateverMadeThem)
{
    fs::create_symlink("/etc/passwd", work + "pkg/COLORS/LINK.TXT");
    Zip("linked.zip", {"-y"});
    const std::string zip = Read("linked.zip");
    for (int system : {3, 0, 11, 19}) {
        std::string made = zip;
        for (size_t p : DirectoryRecords(made))
            made[p + 5] = char(system);
        Write("src/TESSORA.ZIP", made);
        std::vector<ZipEntryName> names;
        std::string why;
        ASSERT_TRUE(ReadZipEntryNames(work + "src/TESSORA.ZIP", names, why)) << why;
        bool refused = false;
        for (const auto& n : names)
            refused = refused || (n.name == "COLORS/LINK.TXT" && !IsSafeZipEntry(n));
        EXPECT_TRUE(refused) << "made by " << system;
        EXPECT_FALSE(UnzipArchive(work + "src/TESSORA.ZIP", work + "out/", &why)) << system;
        EXPECT_NE(why.find("COLORS/LINK.TXT"), std::string::npos) << why;
    }
}

// The end record of an archive, to change what it declares.
size_t EndRecord(const std::string& zip)
{
    return zip.rfind(std::string("PK\x05\x06", 4));
}

// Entries other than plain files and folders (devices, pipes, sockets) are
// refused as links are, in words of their own: unzip would make them plain
// files anyone may write.
TEST_F(UpdateFromArchiveTest, SpecialEntriesAreRefused)
{
    Zip("plain.zip");
    const std::string zip = Read("plain.zip");
    for (unsigned type : {0020000u, 0060000u, 0010000u, 0140000u}) {
        std::string made = zip;
        for (size_t p : DirectoryRecords(made))
            if (made.compare(p + 46, 14, "COLORS/NEW.TXT") == 0) {
                made[p + 5] = 3; // made on Unix
                const unsigned mode = type | 0666u;
                made[p + 40] = char(mode & 0xFF);
                made[p + 41] = char(mode >> 8);
            }
        ASSERT_NE(made, zip);
        Write("src/TESSORA.ZIP", made);
        std::string why;
        EXPECT_FALSE(UnzipArchive(work + "src/TESSORA.ZIP", work + "out/", &why)) << std::oct << type;
        EXPECT_NE(why.find("COLORS/NEW.TXT"), std::string::npos) << why;
        EXPECT_NE(why.find("a device, pipe or socket"), std::string::npos) << why;
        EXPECT_FALSE(Exists("out/COLORS/NEW.TXT"));
    }
}

// A stored ZIP archive written byte by byte: each entry a name, a Unicode
// Path name (none when empty) whose CRC is that of the name, and contents.
struct RawEntry {
    std::string name, unicode, data;
};

std::string RawZip(const std::vector<RawEntry>& entries)
{
    auto u16 = [](std::string& o, unsigned v) { o += char(v & 0xFF), o += char(v >> 8 & 0xFF); };
    auto u32 = [&](std::string& o, std::uint32_t v) { u16(o, v & 0xFFFF), u16(o, v >> 16); };
    auto crc = [](const std::string& s) {
        return std::uint32_t(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(s.data()), uInt(s.size())));
    };
    std::string body, dir;
    for (const RawEntry& e : entries) {
        std::string extra;
        if (!e.unicode.empty()) {
            u16(extra, 0x7075), u16(extra, unsigned(5 + e.unicode.size()));
            extra += char(1);
            u32(extra, crc(e.name));
            extra += e.unicode;
        }
        const std::uint32_t at = std::uint32_t(body.size());
        u32(body, 0x04034b50), u16(body, 10), u16(body, 0), u16(body, 0), u32(body, 0), u32(body, crc(e.data));
        u32(body, std::uint32_t(e.data.size())), u32(body, std::uint32_t(e.data.size()));
        u16(body, unsigned(e.name.size())), u16(body, unsigned(extra.size()));
        body += e.name + extra + e.data;
        u32(dir, 0x02014b50), u16(dir, 3 << 8 | 30), u16(dir, 10), u16(dir, 0), u16(dir, 0), u32(dir, 0);
        u32(dir, crc(e.data)), u32(dir, std::uint32_t(e.data.size())), u32(dir, std::uint32_t(e.data.size()));
        u16(dir, unsigned(e.name.size())), u16(dir, unsigned(extra.size())), u16(dir, 0), u16(dir, 0), u16(dir, 0);
        u32(dir, e.name.back() == '/' ? 040755u << 16 : 0100644u << 16), u32(dir, at);
        dir += e.name + extra;
    }
    std::string end;
    u32(end, 0x06054b50), u16(end, 0), u16(end, 0), u16(end, unsigned(entries.size())),
        u16(end, unsigned(entries.size())), u32(end, std::uint32_t(dir.size())), u32(end, std::uint32_t(body.size()));
    u16(end, 0);
    return body + dir + end;
}

// Names are judged as unzip writes them: two that differ only in case would
// be two folders or files to unzip and one to the take-in (one file lost or
// reachable by one name only), and the name of a Unicode Path field is the
// one unzip writes. A whole package so refused is not copied anywhere first.
TEST_F(UpdateFromArchiveTest, NamesAreJudgedAsUnzipWritesThem)
{
    struct Case {
        const char* what;
        std::vector<RawEntry> entries;
        const char* words; // null: taken in
    };
    const Case cases[] = {
        {"folders differing in case",
         {{"BACKS/SUB/", "", ""}, {"BACKS/SUB/A.HTM", "", "a"}, {"BACKS/sub/B.HTM", "", "b"}},
         "differ only in case: BACKS/SUB, BACKS/sub"},
        {"files differing in case", {{"BACKS/CASE.HTM", "", "upper"}, {"BACKS/case.htm", "", "lower"}},
         "differ only in case: BACKS/CASE.HTM, BACKS/case.htm"},
        {"a Unicode name that climbs out", {{"BACKS/PLAIN.HTM", "../../CLIMB.HTM", "x"}}, "leads out of its folder"},
        {"a Unicode name twin of another", {{"BACKS/CASE.HTM", "", "u"}, {"BACKS/OTHER.HTM", "BACKS/case.htm", "l"}},
         "differ only in case: BACKS/CASE.HTM, BACKS/case.htm"},
        {"plain names and a Unicode name of its own", {{"BACKS/ONE.HTM", "", "1"}, {"BACKS/TWO.HTM", "BACKS/Two.htm", "2"}},
         nullptr},
    };
    fs::create_directories(work + "tmp");
    struct TmpDir {
        std::string saved;
        bool had;
        explicit TmpDir(const std::string& dir) : had(std::getenv("TMPDIR") != nullptr)
        {
            if (had)
                saved = std::getenv("TMPDIR");
            setenv("TMPDIR", dir.c_str(), 1);
        }
        ~TmpDir() { had ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR"); }
    } tmp(work + "tmp");
    // What the temporary folder holds when the refusal is shown.
    std::vector<std::string> said, copied;
    struct Handler {
        plat::PromptHandler was;
        ~Handler() { plat::SetPromptHandler(was); }
    } handler{plat::SetPromptHandler([&](const plat::PromptRequest& r) {
        said.push_back(r.text);
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(work + "tmp", ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file(ec))
                copied.push_back(it->path().string());
        return IDOK;
    })};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        said.clear();
        copied.clear();
        fs::remove_all(work + "BACKS");
        fs::create_directories(work + "BACKS");
        Write("src/TESSORA.ZIP", RawZip(c.entries));
        EXPECT_EQ(app.UpdateFromArchive(FALSE, work + "src", FALSE), c.words ? 0 : 1);
        if (c.words) {
            ASSERT_EQ(said.size(), 1u);
            EXPECT_NE(said[0].find(c.words), std::string::npos) << said[0];
            EXPECT_TRUE(copied.empty()) << copied.front();
            EXPECT_TRUE(fs::is_empty(work + "BACKS"));
            std::string why;
            EXPECT_FALSE(UnzipArchive(work + "src/TESSORA.ZIP", work + "out/", &why));
            EXPECT_NE(why.find(c.words), std::string::npos) << why;
        } else {
            EXPECT_TRUE(said.empty());
            EXPECT_EQ(Read("BACKS/ONE.HTM"), "1");
            EXPECT_EQ(Read("BACKS/Two.htm"), "2");
        }
        EXPECT_FALSE(fs::exists(work + "CLIMB.HTM"));
        EXPECT_FALSE(fs::exists(work + "../CLIMB.HTM"));
    }
}

// An archive whose end record counts fewer entries than its directory holds
// would let the rest through unchecked: it is refused, as is one that counts
// more than there are.
TEST_F(UpdateFromArchiveTest, AnArchiveWhoseCountDisagreesIsRefused)
{
    fs::create_symlink("/etc/passwd", work + "pkg/COLORS/ZLINK.TXT");
    Zip("three.zip", {"-y"});
    const std::string zip = Read("three.zip");
    const size_t end = EndRecord(zip);
    ASSERT_NE(end, std::string::npos);
    const int entries = int(DirectoryRecords(zip).size());
    ASSERT_GE(entries, 3);
    for (int claimed : {entries - 1, 1, entries + 1}) {
        std::string made = zip;
        for (size_t at : {end + 8, end + 10}) {
            made[at] = char(claimed & 0xFF);
            made[at + 1] = char(claimed >> 8);
        }
        Write("src/TESSORA.ZIP", made);
        fs::remove_all(work + "out");
        std::string why;
        EXPECT_FALSE(UnzipArchive(work + "src/TESSORA.ZIP", work + "out/", &why)) << claimed;
        EXPECT_NE(why.find("damaged ZIP directory"), std::string::npos) << why;
        EXPECT_FALSE(fs::exists(fs::symlink_status(work + "out/COLORS/ZLINK.TXT"))) << claimed;
    }
}

// What a package brings is readable by all and writable by its owner alone
// whatever modes the archive kept and whatever the umask: programs and
// scripts 0755, the rest 0644; a file the shop keeps private stays so. A
// name found without regard to case is replaced, not doubled.
TEST_F(UpdateFromArchiveTest, TakenInFilesGetPlainModes)
{
    struct Case {
        const char* name;
        mode_t archived;
        mode_t installed;
    };
    const Case cases[] = {
        {"BIN/TOOL.SH", 0777, 0755},  {"BIN/PROG", 0700, 0755},    {"BACKS/PAGE.HTM", 0666, 0644},
        {"BACKS/RO.TXT", 0444, 0644}, {"BIN/KEY.INI", 0666, 0600}, {"BACKS/lower.htm", 0600, 0644},
    };
    fs::create_directories(work + "pkg/BIN");
    fs::create_directories(work + "BIN");
    Write("BIN/KEY.INI", "old");
    ::chmod((work + "BIN/KEY.INI").c_str(), 0600);
    Write("BACKS/LOWER.HTM", "old");
    for (const Case& c : cases) {
        Write(std::string("pkg/") + c.name, "new");
        ::chmod((work + "pkg/" + c.name).c_str(), c.archived);
    }
    Zip("src/TESSORA.ZIP");
    const mode_t was = ::umask(0);
    EXPECT_EQ(app.UpdateFromArchive(FALSE, work + "src", FALSE), 1);
    ::umask(was);
    for (const Case& c : cases) {
        std::string at = c.name;
        if (at == "BACKS/lower.htm")
            at = "BACKS/LOWER.HTM";
        struct stat st {};
        ASSERT_EQ(::stat((work + at).c_str(), &st), 0) << at;
        EXPECT_EQ(st.st_mode & 07777, c.installed) << at;
        EXPECT_EQ(Read(at), "new") << at;
    }
    EXPECT_FALSE(Exists("BACKS/lower.htm"));
}

// A package larger than may be unpacked is refused before it is copied.
TEST_F(UpdateFromArchiveTest, APackageTooLargeIsRefusedBeforeItIsCopied)
{
    fs::create_directories(work + "tmp");
    struct TmpDir {
        std::string saved;
        bool had;
        explicit TmpDir(const std::string& dir) : had(std::getenv("TMPDIR") != nullptr)
        {
            if (had)
                saved = std::getenv("TMPDIR");
            setenv("TMPDIR", dir.c_str(), 1);
        }
        ~TmpDir() { had ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR"); }
    } tmp(work + "tmp");
    const std::string ini = work + "TESSORA.INI";
    WritePrivateProfileString("Options", "UpdateMaxMB", "1", ini.c_str());
    plat::ProfileFlushCache();
    Write("src/TESSORA.ZIP", std::string(3 << 20, 'x'));
    EXPECT_EQ(app.UpdateFromArchive(FALSE, work + "src", FALSE), 0);
    ASSERT_FALSE(prompts.Asked().empty());
    EXPECT_NE(prompts.Asked().back().text.find("the package is 3 MB"), std::string::npos)
        << prompts.Asked().back().text;
    EXPECT_TRUE(fs::is_empty(work + "tmp"));
}

TEST_F(UpdateFromArchiveTest, DisksCustomOnlyAndNonDataFolders)
{
    // Files in BACKS alone copy but start no data update; custom-only takes
    // CUSTOM only.
    fs::remove_all(work + "pkg/COLORS");
    Write("pkg/BACKS/MAIN.HTM", "<html></html>");
    fs::create_directories(work + "pkg/CUSTOM");
    Write("pkg/CUSTOM/MINE.TXT", "FORMAT=TAB\r\nR=0\r\n");
    Write("pkg/TESSORA.1", "");
    EXPECT_EQ(app.UpdateFromArchive(FALSE, work + "pkg", TRUE), 1);
    EXPECT_FALSE(Exists("BACKS/MAIN.HTM"));
    EXPECT_TRUE(Exists("DATABASE/CUSTOM/MINE.TXT"));
    EXPECT_EQ(app.UpdateFromArchive(FALSE, work + "pkg", FALSE), 1);
    EXPECT_TRUE(Exists("BACKS/MAIN.HTM"));
    EXPECT_FALSE(Exists("DATABASE/Prices.mdb")); // no data update
    // No package at all: asked for disk 1, cancelled.
    prompts.SetAnswers({IDCANCEL});
    EXPECT_EQ(app.UpdateFromArchive(FALSE, work + "src", FALSE), 0);
}

// A package's databases never replace the shop's: ours (by format) and the
// old program's Jet files alike have their rows added; the file is kept
// aside beside ours.
TEST_F(UpdateFromArchiveTest, DatabasesInAPackageAreMergedNeverCopiedOver)
{
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    ASSERT_TRUE(app.SetPrice("INTMATT", "P", 1000, 1, 6.5, 0));
    CMeasure mine;
    for (const char* d : {"Front", "Back"}) {
        mine.Desc = d;
        ASSERT_TRUE(mine.Write(app.m_pMeasureDb.get()));
    }
    fs::create_directories(work + "pkg/CUSTOM");
    fs::create_directories(work + "pkg/DATABASE");
    {
        dao::CDaoDatabase::Create(work + "pkg/CUSTOM/Measure.mdb", MeasureTables());
        CDaoDatabaseEx theirs;
        theirs.m_strPath = work + "pkg/CUSTOM/Measure.mdb";
        ASSERT_TRUE(theirs.Open());
        CMeasure m;
        m.Desc = "Supplier";
        ASSERT_TRUE(m.Write(&theirs));
    }
    ASSERT_TRUE(plat::test::MakeJetFile(
        work + "pkg/DATABASE/Prices.mdb",
        R"({"tables":[{"name":"Prices","columns":[["Code","text",64],["Base","text",64],["Size","long"],
             ["Group","long"],["Price1","double"]],"rows":[["INTMATT","P",2500,1,7.25]]}]})"));
    ASSERT_TRUE(plat::test::MakeJetFile(
        work + "pkg/CUSTOM/Custom.mdb",
        R"({"tables":[{"name":"Formula","columns":[["IDFormula","long"],["ProdCode","text",255],["Customer","text",255]],
             "rows":[[41,"INTMATT","Mrs Rossi"]]},
            {"name":"Color","columns":[["IDColor","long"],["IDFormula","long"],["Code","text",255],["Name","text",255]],
             "rows":[[77,41,"R1","Hall"]]},
            {"name":"Dyes","columns":[["IDColor","long"],["Dye","text",255],["Quantity","long"]],
             "rows":[[77,"BK",120],[77,"TW",30]]}]})"));
    Zip("src/TESSORA.ZIP");
    app.UpdateFromArchive(FALSE, work + "src", FALSE);

    EXPECT_FALSE(plat::IsJetFile(work + "DATABASE/Prices.mdb"));
    ASSERT_TRUE(app.m_pPriceDb->IsOpen());
    auto price = [&](long size) {
        return app.m_pPriceDb
            ->QueryValue("SELECT Price1 FROM Prices WHERE Code='INTMATT' AND Base='P' AND Size=?",
                         {dao::COleVariant::FromLong(size)})
            .m_d;
    };
    EXPECT_DOUBLE_EQ(price(1000), 6.5);
    EXPECT_DOUBLE_EQ(price(2500), 7.25);

    CDaoDatabaseEx& m = *app.m_pMeasureDb;
    ASSERT_TRUE(m.IsOpen());
    EXPECT_EQ(m.QueryValue("SELECT count(*) FROM Measures").m_l, 3);
    EXPECT_EQ(m.QueryValue("SELECT count(*) FROM Measures WHERE \"Desc\"='Supplier'").m_l, 1);

    CDaoDatabaseEx custom;
    custom.m_strPath = work + "DATABASE/CUSTOM/Custom.mdb";
    ASSERT_TRUE(custom.Open());
    long formula = custom.QueryValue("SELECT IDFormula FROM Formula WHERE Customer='Mrs Rossi'").m_l;
    long color =
        custom.QueryValue("SELECT IDColor FROM Color WHERE IDFormula=?", {dao::COleVariant::FromLong(formula)}).m_l;
    EXPECT_EQ(custom.QueryValue("SELECT Name FROM Color WHERE IDColor=?", {dao::COleVariant::FromLong(color)}).m_s,
              "Hall");
    EXPECT_EQ(
        custom.QueryValue("SELECT sum(Quantity) FROM Dyes WHERE IDColor=?", {dao::COleVariant::FromLong(color)}).m_l,
        150);
    custom.Close();

    // The same package again adds nothing twice.
    app.UpdateFromArchive(FALSE, work + "src", FALSE);
    EXPECT_EQ(m.QueryValue("SELECT count(*) FROM Measures").m_l, 3);
    ASSERT_TRUE(custom.Open());
    EXPECT_EQ(custom.QueryValue("SELECT count(*) FROM Dyes").m_l, 2);
    EXPECT_EQ(custom.QueryValue("SELECT count(*) FROM Formula").m_l, 1);
}

// A package's price list and its price database agree on one order, the
// start-up's: the list replaces the tables first, then the database's rows
// are added, never wiped by the list after them.
TEST_F(UpdateFromArchiveTest, APackagesPriceListGoesInBeforeItsPriceRows)
{
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    fs::create_directories(work + "pkg/DATABASE");
    Write("pkg/DATABASE/PRICES.DAT", "Retail\r\nINTMATT\tP\t1000\t1\t6,50\r\n");
    {
        dao::CDaoDatabase::Create(work + "pkg/DATABASE/Prices.mdb", PriceTables());
        CDaoDatabaseEx theirs;
        theirs.m_strPath = work + "pkg/DATABASE/Prices.mdb";
        ASSERT_TRUE(theirs.Open());
        theirs.Execute("INSERT INTO Prices (Code, Base, Size, \"Group\", Price1) VALUES ('INTMATT', 'P', 2500, 1, 7.25)");
    }
    Zip("src/TESSORA.ZIP");
    EXPECT_EQ(app.UpdateFromArchive(FALSE, work + "src", FALSE), 1);
    ASSERT_TRUE(app.m_pPriceDb->IsOpen());
    auto price = [&](long size) {
        return app.m_pPriceDb
            ->QueryValue("SELECT Price1 FROM Prices WHERE Code='INTMATT' AND Base='P' AND Size=?",
                         {dao::COleVariant::FromLong(size)})
            .m_d;
    };
    EXPECT_DOUBLE_EQ(price(1000), 6.5);
    EXPECT_DOUBLE_EQ(price(2500), 7.25);
    EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT Desc1 FROM Main").m_s, "Retail");
    EXPECT_FALSE(Exists("DATABASE/PRICES.DAT"));
}

// Thousands of measurements a package brings take seconds to add: the
// progress dialog opens, follows them and closes.
TEST_F(UpdateFromArchiveTest, APackagesRowsAreAddedUnderTheProgressDialog)
{
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    fs::create_directories(work + "pkg/CUSTOM");
    {
        dao::CDaoDatabase::Create(work + "pkg/CUSTOM/Measure.mdb", MeasureTables());
        CDaoDatabaseEx theirs;
        theirs.m_strPath = work + "pkg/CUSTOM/Measure.mdb";
        ASSERT_TRUE(theirs.Open());
        theirs.BeginTrans();
        CMeasure m;
        for (int i = 0; i < 1000; ++i) {
            m.Desc = "Sample " + std::to_string(i);
            ASSERT_TRUE(m.Write(&theirs));
        }
        theirs.CommitTrans();
    }
    Zip("src/TESSORA.ZIP");
    std::vector<std::pair<int, int>> shown;
    app.m_Hooks.progressWait = [&shown](int what, int value) { shown.push_back({what, value}); };
    EXPECT_EQ(app.UpdateFromArchive(FALSE, work + "src", FALSE), 1);
    app.m_Hooks.progressWait = nullptr;
    EXPECT_EQ(app.m_pMeasureDb->QueryValue("SELECT count(*) FROM Measures").m_l, 1000);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.front(), std::make_pair(0, 100));
    EXPECT_EQ(shown.back().first, 3);
    EXPECT_EQ(shown[shown.size() - 2], std::make_pair(2, 100));
}

// A file under a database's name that is no database, or a Jet file whose
// pages are damaged (one that crashed the Jet reader), is refused: ours
// stays as it was and the operator hears which file.
TEST_F(UpdateFromArchiveTest, PackageDatabaseThatCannotBeReadIsRefused)
{
    std::ifstream damaged(std::string(std::getenv("TESSORA_SOURCE_DIR")) +
                              "/fuzz/corpus/databasemerge/damaged-jet-usage-map.mdb",
                          std::ios::binary);
    const std::string damagedJet((std::istreambuf_iterator<char>(damaged)), {});
    ASSERT_TRUE(damagedJet.size() > 4096);
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    ASSERT_TRUE(app.SetPrice("INTMATT", "P", 1000, 1, 6.5, 0));
    for (const std::string& content : {std::string("not a database"), damagedJet}) {
        SCOPED_TRACE(content.size());
        const size_t asked = prompts.Asked().size();
        fs::remove_all(work + "pkg");
        fs::create_directories(work + "pkg/DATABASE");
        Write("pkg/DATABASE/Prices.mdb", content);
        Zip("src/TESSORA.ZIP");
        EXPECT_EQ(app.UpdateFromArchive(FALSE, work + "src", FALSE), 0); // not "Operation completed."
        ASSERT_TRUE(app.m_pPriceDb->IsOpen());
        EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT Price1 FROM Prices WHERE Code='INTMATT' AND Size=1000").m_d, 6.5);
        bool told = false;
        for (size_t i = asked; i < prompts.Asked().size(); ++i)
            told = told || prompts.Asked()[i].text.find("Prices.mdb") != std::string::npos;
        EXPECT_TRUE(told);
    }
}

// The custom formula take-in meets an empty Custom.mdb of the shop's: it is
// kept aside, made anew and the package's formulas go into the new one.
TEST_F(UpdateFromArchiveTest, CustomFormulasOverAnEmptyDatabaseFileMakeItAnew)
{
    fs::remove_all(work + "pkg/COLORS");
    fs::create_directories(work + "pkg/CUSTOM");
    Write("pkg/TESSORA.1", "");
    ASSERT_TRUE(plat::test::MakeJetFile(
        work + "pkg/CUSTOM/Custom.mdb",
        R"({"tables":[{"name":"Formula","columns":[["IDFormula","long"],["Customer","text",255]],"rows":[[1,"Mr Verdi"]]}]})"));
    fs::create_directories(work + "DATABASE/CUSTOM");
    Write("DATABASE/CUSTOM/Custom.mdb", "");
    EXPECT_EQ(app.UpdateFromArchive(FALSE, work + "pkg", TRUE), 1);
    EXPECT_TRUE(Exists("DATABASE/CUSTOM/Custom.mdb.unusable"));
    CDaoDatabaseEx custom;
    custom.m_strPath = work + "DATABASE/CUSTOM/Custom.mdb";
    ASSERT_TRUE(custom.Open());
    EXPECT_EQ(custom.QueryValue("SELECT count(*) FROM Formula WHERE Customer='Mr Verdi'").m_l, 1);
    ASSERT_EQ(prompts.Asked().size(), 1u); // the file set aside, once
}

// A disk that fills up mid-copy (here a file size limit: the same failed
// write, on any machine) leaves the shop's file byte for byte, with no
// temporary beside it (nor one an earlier kill left); Ignore goes on with the rest and the update is not
// called complete: the file left as it was is named.
TEST_F(UpdateFromArchiveTest, AFailedCopyKeepsTheShopsFileAndIsNotReportedComplete)
{
    const std::string shop = Read("DATABASE/PROD.DAT") + "SHOPX\tShop's own\t1\r\n";
    Write("DATABASE/PROD.DAT", shop);
    fs::create_directories(work + "disk/DATABASE");
    fs::create_directories(work + "disk/BACKS");
    Write("disk/TESSORA.1", "");
    std::string big;
    while (big.size() < 256 * 1024)
        big += "PKG" + std::to_string(big.size()) + "\tA package product\t1\r\n";
    Write("disk/DATABASE/PROD.DAT", big);
    Write("disk/BACKS/PAGE.HTM", "<p>new page</p>");
    // What an earlier copy cut short by a kill left: swept.
    Write("DATABASE/.PROD.DAT.kill42", "SHOPX\tShop");

    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    auto* signalWas = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = was;
    limit.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    prompts.SetAnswers({IDRETRY, IDIGNORE, IDOK});
    const int result = app.UpdateFromArchive(FALSE, work + "disk", FALSE);
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, signalWas);

    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Read("DATABASE/PROD.DAT") == shop);
    for (const auto& e : fs::directory_iterator(work + "DATABASE"))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    EXPECT_EQ(Read("BACKS/PAGE.HTM"), "<p>new page</p>");
    ASSERT_EQ(prompts.Asked().size(), 3u);
    EXPECT_EQ(prompts.Asked()[0].style & MB_ABORTRETRYIGNORE, MB_ABORTRETRYIGNORE);
    EXPECT_NE(prompts.Asked()[2].text.find("could not be replaced"), std::string::npos) << prompts.Asked()[2].text;
    EXPECT_NE(prompts.Asked()[2].text.find("PROD.DAT"), std::string::npos) << prompts.Asked()[2].text;
}

TEST_F(UpdateFromArchiveTest, CopiesAreWritableAndLzFilesExpanded)
{
    Write("src/RO.TXT", "read only");
    ::chmod((work + "src/RO.TXT").c_str(), 0444);
    std::string lz("SZDD\x88\xF0\x27\x33", 8);
    lz += "AE";
    lz += std::string("\x05\0\0\0", 4);
    lz += char(0xFF);
    lz += "HELLO";
    Write("src/ABC.EX_", lz);
    fs::create_directories(work + "dst");
    EXPECT_EQ(CopyTree(work + "src", work + "dst", "*.*", false, false), 2);
    EXPECT_EQ(Read("dst/ABC.EXE"), "HELLO");
    EXPECT_FALSE(Exists("dst/ABC.EX_"));
    struct stat st {};
    ASSERT_EQ(::stat((work + "dst/RO.TXT").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    EXPECT_EQ(AppendFile(work + "dst/RO.TXT", work + "dst/ABC.EXE"), 1);
    EXPECT_EQ(Read("dst/RO.TXT"), "read onlyHELLO");
    EXPECT_EQ(AppendFile(work + "dst/RO.TXT", work + "none"), 0);
}

TEST(RemovableMedia, EveryMediumListedWhateverTheGaps)
{
    std::string t = (fs::temp_directory_path() / "tessora-mounts-XXXXXX").string();
    int fd = mkstemp(t.data());
    ASSERT_GE(fd, 0);
    std::string text = "/dev/sda1 / ext4 rw 0 0\n"
                       "/dev/sdb1 /media/shop/USB\\040STICK vfat rw 0 0\n"
                       "/dev/sr0 /media/shop/CDROM iso9660 ro 0 0\n"
                       "/dev/sdc1 /run/media/shop/DISK exfat rw 0 0\n"
                       "server:/x /mnt/net nfs rw 0 0\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    ::close(fd);
    auto media = ListRemovableMedia(t);
    fs::remove(t);
    ASSERT_EQ(media.size(), 3u);
    EXPECT_EQ(media[0], "/media/shop/USB STICK/");
    EXPECT_EQ(media[2], "/run/media/shop/DISK/");
}
