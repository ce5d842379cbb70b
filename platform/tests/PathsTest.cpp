/*
 * Checks how Windows-style paths become paths on a case-sensitive file system. Slashes are turned,
 * names are matched to what the disk holds, drive letters go through registry entries, and program
 * names lead to executables. Two further checks judge paths without opening them: whether one
 * stays inside a folder, and whether a name is a bare file name. The drive test writes to the
 * registry and removes its key at the end.
 */
#include "platform/paths.h"

#include "platform/registry.h"

#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using plat::test::TempDir;

TEST(PathsTest, SlashesAndTrailingSlash)
{
    EXPECT_EQ(plat::ToSlashes("DATABASE\\I\\COLGROUP.INI"), "DATABASE/I/COLGROUP.INI");
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""}, {"a", "a/"}, {"a/", "a/"}, {"a\\", "a/"}, {"a//", "a/"}, {"/", "/"}};
    // Several slashes at the end shrink to one. The empty path stays empty, since adding a slash
    // would turn it into the root folder.
    for (auto& c : cases)
        EXPECT_EQ(plat::WithTrailingSlash(c.in), c.out) << c.in;
}

TEST(PathsTest, FindsNamesWithoutRegardToCase)
{
    TempDir dir;
    mkdir((dir / "Database").c_str(), 0755);
    mkdir((dir / "Database/I").c_str(), 0755);
    dir.Write("Database/I/ColGroup.ini", "x");
    dir.Write("Tessora.ini", "x");
    struct {
        std::string asked;
        std::string found;
    } cases[] = {
        {dir / "TESSORA.INI", dir / "Tessora.ini"},
        {dir / "tessora.ini", dir / "Tessora.ini"},
        {dir.Path() + "DATABASE\\i\\COLGROUP.INI", dir / "Database/I/ColGroup.ini"},
        {dir / "DATABASE/NEW/X.INI", dir / "Database/NEW/X.INI"}, // the missing tail as asked
        {dir / "database/i/New.Txt", dir / "Database/I/New.Txt"},
        {dir / "DATABASE/", dir / "Database/"},
    };
    // Each part is looked up in the folder found so far. "DATABASE/NEW/X.INI" finds Database, then
    // no NEW, so "NEW/X.INI" is kept in the case it was asked in.
    for (auto& c : cases)
        EXPECT_EQ(plat::FindPath(c.asked), c.found) << c.asked;
    EXPECT_TRUE(plat::PathExists(dir / "database/I/colgroup.INI"));
    EXPECT_FALSE(plat::PathExists(dir / "database/I/none.INI"));
    // An exact name wins over one that differs in case.
    dir.Write("TESSORA.INI", "y");
    // Tessora.ini and TESSORA.INI now lie side by side, and both would match without regard to
    // case.
    EXPECT_EQ(plat::FindPath(dir / "TESSORA.INI"), dir / "TESSORA.INI");
}

TEST(PathsTest, MapsDriveLettersThroughTheRegistry)
{
    TempDir dir;
    // The value name is the drive letter, its data the folder that stands for the drive's root.
    ASSERT_TRUE(plat::reg::SetString(plat::reg::Root::LocalMachine, "Software\\Olvaro\\Tessora\\Drives", "D",
                                     dir.Path() + "shop"));
    // Nothing exists below "shop", so the rest keeps its case and just the slashes turn.
    EXPECT_EQ(plat::MapWindowsPath("D:\\SHOP\\TESSORA.INI"), dir.Path() + "shop/SHOP/TESSORA.INI");
    EXPECT_EQ(plat::MapWindowsPath("d:/x"), dir.Path() + "shop/x");
    EXPECT_EQ(plat::MapWindowsPath("D:"), dir.Path() + "shop/");
    // An unmapped drive still gets a path, in a folder named after its letter.
    std::string unmapped = plat::MapWindowsPath("Q:\\Data\\A.DAT");
    EXPECT_NE(unmapped.find("/.local/share/tessora/drive_q/Data/A.DAT"), std::string::npos) << unmapped;
    EXPECT_EQ(plat::MapWindowsPath("relative\\x"), "relative/x");
    // A drive that is neither mapped, nor C, nor set up by hand is an error
    // naming the path and the mapped drives.
    for (const char* known : {"D:\\X", "c:\\GECSLAVE\\", "relative\\x", ""})
        EXPECT_EQ(plat::DriveError(known), "") << known;
    // C always works, so it is named among the drives in use.
    EXPECT_EQ(plat::DriveError("Q:\\GECSLAVE\\"),
              "Drive Q: of \"Q:\\GECSLAVE\\\" is not mapped (mapped drives: C, D).");
    // The checked mapping keeps the first unknown drive of several paths.
    std::string error;
    EXPECT_EQ(plat::MapCheckedPath("D:\\A", error), dir.Path() + "shop/A");
    EXPECT_EQ(error, "");
    // The result is a usable-looking path even for an unknown drive, so a caller has to look at
    // error and not at the result.
    EXPECT_NE(plat::MapCheckedPath("q:\\B", error).find("drive_q/B"), std::string::npos);
    // R: is unknown too, but error already names Q: and must stay as it is. One error string can
    // thus run through several calls and be looked at once.
    plat::MapCheckedPath("R:\\C", error);
    EXPECT_EQ(error, "Drive Q: of \"q:\\B\" is not mapped (mapped drives: C, D).");
    // Removing the key takes D out of the list in the very next message, so the mapping is not
    // remembered from earlier calls.
    plat::reg::DeleteKey(plat::reg::Root::LocalMachine, "Software\\Olvaro\\Tessora\\Drives");
    EXPECT_EQ(plat::DriveError("Q:\\X"), "Drive Q: of \"Q:\\X\" is not mapped (mapped drives: C).");
}

TEST(PathsTest, TellsWhetherAPathStaysInsideItsFolder)
{
    TempDir dir;
    TempDir outside;
    mkdir((dir / "work").c_str(), 0755);
    mkdir((dir / "work/sub").c_str(), 0755);
    ASSERT_EQ(symlink(outside.Path().c_str(), (dir / "work/out").c_str()), 0);
    ASSERT_EQ(symlink((dir / "work/sub").c_str(), (dir / "work/in").c_str()), 0);
    // The link's target does not exist, but it would lie beside "work" and not in it.
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "work/dangling").c_str()), 0);
    // The folder has no trailing slash, so a plain comparison of beginnings would take "workshop"
    // for a part of it.
    std::string w = dir / "work";
    struct {
        std::string path;
        bool inside;
    } cases[] = {
        {w + "/a.txt", true},
        {w + "/new/deeper/b.txt", true},
        {w, true},
        {w + "/sub/../a.txt", true},
        {w + "/../a.txt", false},
        {w + "/sub/../../a.txt", false},
        {w + "/new/../../a.txt", false},
        {w + "\\..\\a.txt", false},
        {w + "/out/x.txt", false}, // a link leading out
        {w + "/in/x.txt", true},   // a link leading elsewhere inside
        {w + "/dangling/x.txt", false},
        {dir / "workshop/a.txt", false}, // a longer name is not inside
    };
    // Parts that do not exist are still followed: "work/new/../../a.txt" goes into new, back to
    // work and then out. Backslashes count as separators here, and links are judged by where they
    // lead.
    for (auto& c : cases)
        EXPECT_EQ(plat::IsInsideFolder(c.path, w), c.inside) << c.path;
    EXPECT_TRUE(plat::IsInsideFolder("x/y", "."));
}

TEST(PathsTest, PlainFileNames)
{
    for (const char* ok : {"A.DAT", "a b.txt", ".hidden"})
        EXPECT_TRUE(plat::IsPlainFileName(ok)) << ok;
    // A backslash or a colon is allowed in a Linux file name, but is refused here because Windows
    // paths use them for folders and drives.
    for (const char* bad : {"", ".", "..", "a/b", "..\\x", "C:x", "/etc/passwd"})
        EXPECT_FALSE(plat::IsPlainFileName(bad)) << bad;
}

TEST(PathsTest, ResolvesExeNamesToOurPrograms)
{
    TempDir dir;
    dir.Write("TessAdmin", "#!/bin/sh\n");
    chmod((dir / "TessAdmin").c_str(), 0755);
    dir.Write("notexec", "x");
    EXPECT_EQ(plat::ResolveExecutable("TESSADMIN.EXE", dir.Path()), dir / "TessAdmin");
    // Folder and extension are dropped and the case is ignored, which leaves "tessadmin" to look
    // for in the given folder.
    EXPECT_EQ(plat::ResolveExecutable("C:\\PROGRAMS\\tessadmin.exe", dir.Path()), dir / "TessAdmin");
    // The file exists, but without the right to execute it.
    EXPECT_EQ(plat::ResolveExecutable("NOTEXEC.EXE", dir.Path()), "");
    EXPECT_EQ(plat::ResolveExecutable("NOSUCHPROGRAM.EXE", dir.Path()), "");
    EXPECT_EQ(plat::ResolveExecutable("SH.EXE"), plat::ResolveExecutable("sh"));
    // Without this check the line above would also pass if both lookups found nothing.
    EXPECT_NE(plat::ResolveExecutable("sh"), "");
    std::string pd = plat::ProgramDir();
    // Callers can append a file name directly.
    EXPECT_EQ(pd.back(), '/');
}

} // namespace
