/*
 * Exercises the job file readers and writers on small text files in a work folder. The read tests
 * write a file with exact line ends, ask for it under a name in other letter case and compare what
 * comes back. The write tests compare the complete file text, so a changed line end or decimal
 * count fails them.
 */
#include "matchcalc/tests/TestFolder.h"
#include "matchcalc/JobFiles.h"

using namespace mc;

class JobFilesTest : public WorkFolderTest {};

TEST_F(JobFilesTest, ReadParameterFindsKeysAndKeepsLastCharacter)
{
    // The section line, the bare X and the line with no key must be stepped over to reach KSDIR,
    // and filedir must match FILEDIR.
    Write("Config.dat", "[MCALC]\r\nfiledir=C:\\TINVAR\\DATI\r\nX\r\n=empty key\r\nKSDIR=C:\\COLORS");
    struct Case {
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"FILEDIR", "C:\\TINVAR\\DATI"},
        {"KSDIR", "C:\\COLORS"},    // last line without a line end keeps its last character
        {"FILEDIR ", std::nullopt}, // blanks count in the key
        {"MISSING", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadParameter("config.dat", c.key), c.value) << c.key;
    // A file that is not there gives the same nullopt as a missing key, so a caller cannot tell
    // the two apart.
    EXPECT_EQ(ReadParameter("nofile.dat", "FILEDIR"), std::nullopt);

    char buffer[131];
    ASSERT_NE(ReadParameter("CONFIG.DAT", "ksdir", buffer), nullptr);
    EXPECT_STREQ(buffer, "C:\\COLORS");
}

TEST_F(JobFilesTest, TipoOutputOnSecondLineOfGetinfo)
{
    Write("GETINFO.DAT", "GETINFO=2\r\nTIPOOUTPUT=1;\r\n");
    EXPECT_EQ(ReadParameter("getinfo.dat", "TipoOutput"), "1;");
    EXPECT_EQ(ParseLong(*ReadPositional("getinfo.dat", 1)), 2);
    EXPECT_EQ(ReadPositional("getinfo.dat", 3), std::nullopt);
}

TEST(JobNumbers, ReadLikeTheStandardConversions)
{
    // Parsing stops at the first character that does not fit a number. Text with no leading number
    // gives 0, the same as a real zero.
    EXPECT_EQ(ParseLong("2,"), 2);
    EXPECT_EQ(ParseLong("  1;"), 1);
    EXPECT_EQ(ParseLong("-1,"), -1);
    EXPECT_EQ(ParseLong("abc"), 0);
    EXPECT_EQ(ParseLong(""), 0);
    EXPECT_DOUBLE_EQ(ParseDouble("12.75"), 12.75);
    EXPECT_DOUBLE_EQ(ParseDouble(" 55.10x"), 55.1);
    EXPECT_DOUBLE_EQ(ParseDouble("x"), 0.0);
    EXPECT_DOUBLE_EQ(ParseSettingDouble("1,5"), 1.5);
}

TEST_F(JobFilesTest, ListLines)
{
    struct Case {
        const char* text;
        size_t count;
    } cases[] = {
        {"SPETTRO=1.00,2.00,3.00,-1,", 3},
        {"SPETTRO=1.00,2.00,3.00", 3},         // without the end mark
        {"SPETTRO=1.00,,2.00,3.00,-1,", 3},    // an empty field is skipped
        {"SPETTRO=1.00,2.00,-1,7.00,\r\n", 2}, // values after -1 are not taken
        {"SPETTRO=\r\n", 0},
    };
    for (const Case& c : cases) {
        Write("SPETTRO.DAT", c.text);
        std::vector<std::string> values;
        EXPECT_EQ(ReadListFile("spettro.dat", values), ListRead::Ok) << c.text;
        EXPECT_EQ(values.size(), c.count) << c.text;
    }
    // A file of zero bytes is Empty, whereas a key with no values, as in the last case above, is
    // Ok with a count of 0.
    Write("SPETTRO.DAT", "");
    std::vector<std::string> values;
    EXPECT_EQ(ReadListFile("spettro.dat", values), ListRead::Empty);
    EXPECT_EQ(ReadListFile("batch.dat", values), ListRead::Missing);
}

TEST_F(JobFilesTest, ErrorFileHoldsCodeAndText)
{
    ASSERT_TRUE(WriteErrorCode(12));
    EXPECT_EQ(Read("ERROR.DAT"), "Tinvar Error cod. = 12.\r\nDescription = No Colorfile or corrupted Colorfile.\r\n");
    // A code without a description still gets both lines. This text is shorter than the one
    // before, so leftovers would show if the file were not truncated.
    ASSERT_TRUE(WriteErrorCode(19));
    EXPECT_EQ(Read("ERROR.DAT"), "Tinvar Error cod. = 19.\r\nDescription = \r\n");
    EXPECT_STREQ(ErrorText(0), "Normal execution, no errors found.");
    EXPECT_STREQ(ErrorText(18), "Corrupt batch quantity information (actquant.dat).");
}

TEST_F(JobFilesTest, ErrorFileThatCannotBeCreatedIsReported)
{
    // A directory of that name makes opening the file for writing fail.
    fs::create_directory("ERROR.DAT");
    EXPECT_FALSE(WriteErrorCode(0));
}

TEST_F(JobFilesTest, ProgressFiles)
{
    ASSERT_TRUE(WriteTotPerm(1365));
    EXPECT_EQ(Read("TOTPERM.DAT"), "PERMUTAZIONI=1365\r\n");

    const double best[3] = {12.345, 50.0, 99.999};
    ASSERT_TRUE(WriteActPerm(1000, best, 3));
    EXPECT_EQ(Read("ACTPERM.DAT"), "ACTPERM=1000\nSPETTRO TEORICO=12.35;50.00;100.00;\n");
    // Rewritten in place: a shorter text leaves the tail of the longer one.
    ASSERT_TRUE(WriteActPerm(20, best, 1));
    // The new text is 34 bytes over an old one of 49, so the last 15 old bytes stay, beginning
    // with the semicolon after the old 12.35.
    EXPECT_EQ(Read("ACTPERM.DAT"), "ACTPERM=20\nSPETTRO TEORICO=12.35;\n;50.00;100.00;\n");
}
