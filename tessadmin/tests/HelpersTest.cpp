// The kit's helpers: splitting, numbers in text form, numbered backups,
// emptying a folder and the combo helpers.
#include "tessadmin/KitHelpers.h"
#include "tessadmin/KitStartup.h"

#include "platform/registry.h"
#include "platform/testing/TempRegistry.h"
#include "tessadmin/tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>

#include <filesystem>

namespace fs = std::filesystem;

// The result is the number of fields in the line, or 0 when it has no delimiter, and then even
// "abc" leaves the fields empty. It may exceed the maximum: "a;b;c" with room for 2 gives 3 and
// keeps a and b. Fields are trimmed, and the list is filled up to the maximum with empty ones.
TEST(KitHelpers, SplitDelimited)
{
    struct Case {
        const char* line;
        int maximum;
        int result;
        std::vector<std::string> fields;
    } cases[] = {
        {"abc", 3, 0, {"", "", ""}}, {"a;b", 5, 2, {"a", "b", "", "", ""}},
        {"a;b;c", 2, 3, {"a", "b"}}, {"  ; x ;", 3, 3, {"", "x", ""}},
        {"", 2, 0, {"", ""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> fields;
        EXPECT_EQ(SplitDelimited(c.line, fields, c.maximum, ';'), c.result) << c.line;
        EXPECT_EQ(fields, c.fields) << c.line;
    }
}

// DoubleToText gives the reciprocal of the number in the text, to 15 significant digits: "4" gives
// 0.25. Where the value is 0 it gives "1" instead of dividing. A comma counts as the decimal point
// and reading ends at a second one, so "1,234,5" is 1.234. Words and overflowing numbers such as
// 1e400 read as 0.
TEST(KitHelpers, NumbersInTextForm)
{
    struct Case {
        const char* text;
        double value;
        const char* reciprocal;
    } cases[] = {
        {"3,5", 3.5, "0.285714285714286"},
        {"1,234,5", 1.234, "0.810372771474878"},
        {"", 0, "1"},
        {"word", 0, "1"},
        {"4", 4, "0.25"},
        {"0.25", 0.25, "4"},
        {" 0.01", 0.01, "100"},
        {"1e400", 0, "1"},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(TextToDouble(c.text), c.value) << c.text;
        EXPECT_EQ(DoubleToText(c.text), c.reciprocal) << c.text;
    }
}

TEST(KitHelpers, BackupsAndRestoreTheOneThisSaveMade)
{
    plat::test::TempDir dir;
    std::string made;
    // A missing file counts as success, with no name handed back, so a first save is not stopped.
    EXPECT_TRUE(BackupFile(dir.Path(), "Prod.dat", &made)); // nothing to back up
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(fs::is_empty(dir.Path()));

    for (int i = 0; i < 5; ++i)
        Put(dir, "Prod.00" + std::to_string(i), "old " + std::to_string(i));
    Put(dir, "Prod.dat", "current");
    // Opens a gap among the numbers 000 to 004. The next backup takes the lowest free number, here
    // 002, and not the one after the highest.
    fs::remove(dir / "Prod.002");
    ASSERT_TRUE(BackupFile(dir.Path(), "Prod.dat", &made));
    EXPECT_EQ(made, dir / "Prod.002");
    EXPECT_EQ(dir.Read("Prod.dat"), "current"); // copied, not moved
    Put(dir, "Prod.dat", "half written");
    // The backup this save made comes back, not the highest number.
    ASSERT_TRUE(RestoreBackup(dir.Path(), "Prod.dat", made));
    EXPECT_EQ(dir.Read("Prod.dat"), "current");
    // Without a name the highest number is taken, here Prod.004, although the newest backup is
    // 002. A caller that must undo its own save therefore has to pass the name it was given.
    ASSERT_TRUE(RestoreBackup(dir.Path(), "Prod.dat"));
    EXPECT_EQ(dir.Read("Prod.dat"), "old 4");

    // Takes up every number from 000 to 999 that is still free, so no name is left and the backup
    // has to fail.
    for (int i = 0; i < 1000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Prod.%03d", i);
        if (!fs::exists(dir / name))
            Put(dir, name, "");
    }
    EXPECT_FALSE(BackupFile(dir.Path(), "Prod.dat", &made));
    EXPECT_FALSE(RestoreBackup(dir.Path(), "Nothing.dat"));
}

TEST(KitHelpers, DeleteFolderTreeKeepsTheFolderAndFollowsNoLink)
{
    plat::test::TempDir dir;
    Put(dir, "keep/precious.txt", "x");
    Put(dir, "target/a.txt", "a");
    Put(dir, "target/sub/b.txt", "b");
    // A link to a folder outside the tree. Going through it would delete the file in "keep"; the
    // link itself must be removed.
    fs::create_directory_symlink(dir / "keep", dir / "target/link");
    DeleteFolderTree(dir / "target");
    EXPECT_TRUE(fs::is_directory(dir / "target"));
    EXPECT_TRUE(fs::is_empty(dir / "target"));
    EXPECT_EQ(dir.Read("keep/precious.txt"), "x");
}

TEST(KitHelpers, RegistryValuesAndTheColourCalibration)
{
    plat::test::TempRegistry registry;
    ASSERT_TRUE(plat::reg::SetString(plat::reg::Root::LocalMachine, "Software\\Olvaro\\Kit", "Path", "C:\\TESSORA"));
    // A number comes back as decimal text, since the function has a single string for both kinds
    // of value.
    ASSERT_TRUE(plat::reg::SetDword(plat::reg::Root::LocalMachine, "Software\\Olvaro\\Kit", "Lang", 1040));
    std::string value = "stale";
    EXPECT_TRUE(GetRegistryValue(true, "Software\\Olvaro\\Kit", "Path", value));
    EXPECT_EQ(value, "C:\\TESSORA");
    EXPECT_TRUE(GetRegistryValue(true, "Software\\Olvaro\\Kit", "Lang", value));
    EXPECT_EQ(value, "1040");
    // A missing value also empties the string, so the "1040" read before cannot be mistaken for an
    // answer.
    EXPECT_FALSE(GetRegistryValue(true, "Software\\Olvaro\\Kit", "Missing", value));
    EXPECT_EQ(value, "");
    // The first argument chooses the root, and the values were written under LocalMachine alone.
    EXPECT_FALSE(GetRegistryValue(false, "Software\\Olvaro\\Kit", "Path", value));

    // Without a calibration (or without the library) the defaults stand.
    double monitor[8] = {}, gamma[3] = {};
    EXPECT_EQ(ReadMonitorCalibration(monitor, gamma), 0);
    EXPECT_DOUBLE_EQ(gamma[1], 1.0);
    EXPECT_NEAR(monitor[6], 0.3127, 1e-3);
}

TEST(KitHelpers, ComboItems)
{
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0};
    // Widgets need an application object first. It keeps references to argc and argv, so both must
    // outlive it.
    QApplication app(argc, argv);
    QComboBox unit, fraction, precision;
    FillUnitCombos(&unit, &fraction, &precision);
    EXPECT_EQ(unit.count(), 5);
    EXPECT_EQ(precision.itemText(1), "0.1");
    QComboBox port;
    port.addItems({"COM1", "COM2"});
    // Adding items to an empty combo selects the first one. The choice is cleared so that the
    // index checked next can only come from SelectComboItem.
    port.setCurrentIndex(-1);
    // Case is ignored in the search, so "com2" finds the existing COM2 and adds nothing.
    SelectComboItem(&port, "com2");
    EXPECT_EQ(port.currentIndex(), 1);
    EXPECT_EQ(port.count(), 2);
    port.setCurrentIndex(-1);
    // An unknown text is appended and selected, which keeps a stored port that the list lacks. The
    // whole text must match, or COM20 would be taken for COM2.
    SelectComboItem(&port, "COM20");
    EXPECT_EQ(port.currentText(), "COM20");
    EXPECT_EQ(port.count(), 3);
    // An empty text leaves the present choice alone.
    SelectComboItem(&port, "");
    EXPECT_EQ(port.currentText(), "COM20");
}
