/*
 * Checks the registry functions, which keep each hive as a text file in the folder named by an
 * environment variable. The fixture points that variable into a fresh temporary folder, so each
 * test starts with an empty registry. Most tests write through the functions and read back with
 * other spellings of the key, while some compare or replace the hive file itself to pin down its
 * format and what happens when it is malformed.
 */
#include "platform/registry.h"

#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

namespace {

using namespace plat::reg;

class RegistryTest : public ::testing::Test {
protected:
    // Must stay before the variable below, whose starting value uses this path; members are set up
    // in the order they are declared.
    plat::test::TempDir dir;
    plat::test::ScopedEnv registry{"TESSORA_REGISTRY_DIR", dir.Path() + "reg"};
};

TEST_F(RegistryTest, StoresStringsAndDwordsUnderCaseInsensitiveKeys)
{
    EXPECT_EQ(Folder(), dir.Path() + "reg/");
    EXPECT_FALSE(GetString(Root::LocalMachine, "Software\\Olvaro\\Chromavel", "GammaR"));
    ASSERT_TRUE(SetDword(Root::LocalMachine, "Software\\Olvaro\\Chromavel", "GammaR", 2200));
    ASSERT_TRUE(SetString(Root::LocalMachine, "SOFTWARE\\Olvaro\\Tessora", "Path", "C:\\TESSORA\\"));
    EXPECT_EQ(GetDword(Root::LocalMachine, "software\\olvaro\\chromavel", "gammar"), 2200u);
    // A backslash at the end of the key makes no difference.
    EXPECT_EQ(GetString(Root::LocalMachine, "Software\\Olvaro\\Tessora\\", "PATH"), "C:\\TESSORA\\");
    // Types do not mix, and the hives are apart.
    EXPECT_FALSE(GetString(Root::LocalMachine, "Software\\Olvaro\\Chromavel", "GammaR"));
    EXPECT_FALSE(GetDword(Root::LocalMachine, "Software\\Olvaro\\Tessora", "Path"));
    EXPECT_FALSE(GetDword(Root::CurrentUser, "Software\\Olvaro\\Chromavel", "GammaR"));
    // The file keeps each key as it was spelled when written. The number is stored as eight hex
    // digits: 2200 is 0x898.
    EXPECT_EQ(dir.Read("reg/HKLM.reg"), "[Software\\Olvaro\\Chromavel]\r\nGammaR=dword:00000898\r\n["
                                        "SOFTWARE\\Olvaro\\Tessora]\r\nPath=sz:C:\\TESSORA\\\r\n");
}

TEST_F(RegistryTest, AnyNameAndTextSurvivesTheFile)
{
    struct Case {
        std::string name;
        std::string value;
    } cases[] = {
        {"", "default value"},
        {"@", "at"},
        {"/dev/ttyUSB0", "COM3"},
        {"a=b", "x=y"},
        {";semi", "  blanks both sides  "},
        {"[br]", "\"quoted\""},
        {" pad ", "line1\r\nline2\t%41"},
        {"acc\xE9nt", "\xE8\xE9"},
        {"empty", ""},
    };
    // All values are written before any is read, so names such as "", "@" and "a=b" must also stay
    // apart from each other in the file.
    for (const Case& c : cases)
        ASSERT_TRUE(SetString(Root::CurrentUser, "Software\\Tool", c.name, c.value)) << c.name;
    for (const Case& c : cases)
        EXPECT_EQ(GetString(Root::CurrentUser, "Software\\Tool", c.name), c.value) << c.name;
    std::vector<std::string> names;
    for (const Case& c : cases)
        names.push_back(c.name);
    // The names come back unchanged and in the order they were written.
    EXPECT_EQ(ValueNames(Root::CurrentUser, "software\\tool"), names);
}

TEST_F(RegistryTest, ExpandableStringsAreExpandedOnReading)
{
    setenv("TESSORA_TEST_VAR", "/opt/x", 1);
    // A name that is not set stays as it is with its percent signs, and so does a single percent
    // sign. In "%%TESSORA_TEST_VAR%" the first sign stays as text and the second opens the name.
    struct {
        const char* stored;
        const char* read;
    } cases[] = {
        {"%TESSORA_TEST_VAR%\\bin", "/opt/x\\bin"},
        {"%NO_SUCH_TESSORA_VAR%\\%TESSORA_TEST_VAR%", "%NO_SUCH_TESSORA_VAR%\\/opt/x"},
        {"100%", "100%"},
        {"%%TESSORA_TEST_VAR%", "%/opt/x"},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(SetExpandString(Root::LocalMachine, "Env", "v", c.stored));
        EXPECT_EQ(GetString(Root::LocalMachine, "Env", "v"), c.read) << c.stored;
    }
    EXPECT_FALSE(GetDword(Root::LocalMachine, "Env", "v"));
}

TEST_F(RegistryTest, DeletesValuesAndKeysWithTheirSubkeys)
{
    SetString(Root::CurrentUser, "A\\B", "v", "1");
    SetString(Root::CurrentUser, "A\\B\\C", "v", "2");
    SetString(Root::CurrentUser, "A\\Bx", "v", "3");
    SetDword(Root::CurrentUser, "A\\D", "n", 4);
    // A has no value of its own and exists only through the keys below it.
    EXPECT_TRUE(KeyExists(Root::CurrentUser, "a"));
    // Only direct subkeys are listed, so C is missing here and shows up under A\B.
    EXPECT_EQ(SubKeys(Root::CurrentUser, "A"), (std::vector<std::string>{"B", "Bx", "D"}));
    EXPECT_EQ(SubKeys(Root::CurrentUser, "a\\b"), std::vector<std::string>{"C"});

    EXPECT_TRUE(DeleteValue(Root::CurrentUser, "A\\D", "N"));
    // The value is already gone, so a second delete reports failure.
    EXPECT_FALSE(DeleteValue(Root::CurrentUser, "A\\D", "N"));
    EXPECT_FALSE(GetDword(Root::CurrentUser, "A\\D", "n"));

    EXPECT_TRUE(DeleteKey(Root::CurrentUser, "a\\b"));
    EXPECT_FALSE(KeyExists(Root::CurrentUser, "A\\B"));
    EXPECT_FALSE(KeyExists(Root::CurrentUser, "A\\B\\C"));
    EXPECT_EQ(GetString(Root::CurrentUser, "A\\Bx", "v"), "3"); // a sibling with a longer name stays
    EXPECT_FALSE(DeleteKey(Root::CurrentUser, "A\\B"));
}

TEST_F(RegistryTest, BadHiveFilesAndFoldersFailCleanly)
{
    // Puts a plain file where the folder should be, so neither writing nor reading can work.
    dir.Write("reg", "not a folder");
    EXPECT_FALSE(SetString(Root::CurrentUser, "K", "v", "x"));
    EXPECT_FALSE(GetString(Root::CurrentUser, "K", "v"));
    // The new folder must take effect at once, within the running test.
    setenv("TESSORA_REGISTRY_DIR", (dir.Path() + "hive").c_str(), 1);
    EXPECT_TRUE(SetString(Root::CurrentUser, "K", "v", "x")); // folder made on first write
    // Each line breaks the format in its own way: zz is not hex, sz lacks its colon, and nine hex
    // digits are more than 32 bits hold. A bad value reads as missing.
    dir.Write("hive/HKCU.reg", "[K]\r\nv=dword:zz\r\nw=sz\r\nn=dword:123456789\r\n");
    EXPECT_FALSE(GetDword(Root::CurrentUser, "K", "v"));
    EXPECT_FALSE(GetDword(Root::CurrentUser, "K", "n"));
    EXPECT_FALSE(GetString(Root::CurrentUser, "K", "w"));
    // An empty key name is refused, although an empty value name is allowed.
    EXPECT_FALSE(SetString(Root::CurrentUser, "", "v", "x"));
}

} // namespace
