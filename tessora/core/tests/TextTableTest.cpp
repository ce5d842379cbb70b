// The numbered text tables and their loading by the application object.
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

class TextTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = (fs::temp_directory_path() / "tessora-texts-XXXXXX").string();
        // mkdtemp writes the real name over the X's in t. Without a folder of its own the test
        // cannot go on.
        if (!mkdtemp(t.data()))
            std::abort();
        dir = t + "/";
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code form does not throw, so a failed clean-up cannot end the test run.
        fs::remove_all(dir, ec);
    }
    // Makes the parent folders first. Binary mode keeps line ends and bytes such as 0xE8 just as
    // the test spells them.
    void Write(const std::string& name, const std::string& bytes)
    {
        fs::create_directories(fs::path(dir + name).parent_path());
        std::ofstream(dir + name, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string dir;
};

TEST_F(TextTableTest, LinesNumbersAndLineBreaks)
{
    const std::string longText(3000, 'L');
    Write("T.DAT", "12\tOne|Two\r\n"
                   "0\tzero\n"
                   "-3\tminus\n"
                   "\tno number\n"
                   "7\t  padded  \r\n"
                   "8\t - \n"
                   "9\tfirst\n"
                   "9\tsecond\n"
                   "20\t" +
                       longText +
                       "\n"
                       "21\tafter the long one\n"
                       "30\tcaf\xE8\n"
                       "500\tlast, no line end");
    CTextTable t;
    // Written as T.DAT and asked for as t.dat: the name is matched without regard to case.
    ASSERT_TRUE(t.Load(dir + "t.dat"));
    // A bar in the file stands for a line break, and the carriage return is dropped.
    EXPECT_EQ(t.GetText(12), "One\nTwo");
    EXPECT_EQ(t.GetText(0), "");
    EXPECT_EQ(t.GetText(-3), "");
    EXPECT_EQ(t.GetText(7), "padded");
    // A lone dash means an empty text.
    EXPECT_EQ(t.GetText(8), "");
    // When a number is repeated, the later line wins.
    EXPECT_EQ(t.GetText(9), "second");
    EXPECT_EQ(t.GetText(20), longText); // read whole
    EXPECT_EQ(t.GetText(21), "after the long one");
    EXPECT_EQ(t.GetText(30), "caf\xE8");
    EXPECT_EQ(t.GetText(500), "last, no line end");
    EXPECT_EQ(t.GetText(13), "");  // a gap
    EXPECT_EQ(t.GetText(501), ""); // past the end
    EXPECT_EQ(t.GetText(9999), "");
    // One more than the highest number, since the gaps count too.
    EXPECT_EQ(t.GetSize(), 501);
}

TEST_F(TextTableTest, MissingAndOddFiles)
{
    CTextTable t;
    EXPECT_FALSE(t.Load(dir + "NONE.DAT"));
    EXPECT_EQ(t.GetText(1), "");
    static const char odd[] = "\0\0\x01\xFF\n5\tfive\n99999999999\tbig\n";
    // The explicit length keeps the leading zero bytes, at which a plain C string would end. The
    // number 99999999999 does not fit in 32 bits and must not keep the line before it from
    // loading.
    Write("ODD.DAT", std::string(odd, sizeof odd - 1));
    EXPECT_TRUE(t.Load(dir + "ODD.DAT"));
    EXPECT_EQ(t.GetText(5), "five");
    Write("EMPTY.DAT", "");
    CTextTable e;
    // An empty file loads as an empty table, unlike a missing one, which fails.
    EXPECT_TRUE(e.Load(dir + "EMPTY.DAT"));
    EXPECT_TRUE(e.IsEmpty());
}

TEST_F(TextTableTest, ApplicationLoadsBothTables)
{
    CTessoraApp app;
    app.m_strDatabaseDir = dir + "DATABASE/";
    app.m_strLanguage = "I/";
    EXPECT_FALSE(app.LoadTexts()); // no TESSORA.DAT

    // The language folder is lower case on disk and upper case in the setting, and is still found.
    Write("DATABASE/i/tessora.dat", "9\tAnnulla\n");
    EXPECT_TRUE(app.LoadTexts()); // MESSAGES.DAT may be missing
    EXPECT_EQ(app.GetText(9), "Annulla");
    EXPECT_EQ(app.GetMessageText(1), "");

    Write("DATABASE/I/MESSAGES.DAT", "1\tEsterni\r\n");
    EXPECT_TRUE(app.LoadTexts());
    EXPECT_EQ(app.GetMessageText(1), "Esterni");
    EXPECT_EQ(app.GetMessageText(2), "");
}

TEST(DemoTextsTest, EveryLanguageHasTheTextsInUse)
{
    const char* src = std::getenv("TESSORA_SOURCE_DIR");
    ASSERT_TRUE(src);
    const std::string db = std::string(src) + "/data/demo/DATABASE/";
    const int texts[] = {9, 45, 94, 108, 109, 115, 116, 300, 301, 302, 303, 304, 322, 363, 374};
    for (const char* lang : {"En/", "I/"}) {
        CTessoraApp app;
        app.m_strDatabaseDir = db;
        app.m_strLanguage = lang;
        ASSERT_TRUE(app.LoadTexts()) << lang;
        for (int n : texts)
            EXPECT_FALSE(app.GetText(n).empty()) << lang << " text " << n;
        for (int n = 1; n <= 20; ++n)
            EXPECT_FALSE(app.GetMessageText(n).empty()) << lang << " message " << n;
    }
    // Each number once: two texts under one number mean one of them is never
    // shown (pieces of the program written apart can claim the same number).
    for (const char* lang : {"En/", "I/"}) {
        // Read line by line because a loaded table keeps just the last text of a number and would
        // hide a duplicate.
        std::ifstream in(db + lang + "TESSORA.DAT", std::ios::binary);
        std::map<int, int> seen;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
                // The count starts at 0, so a first sighting gives 1 and a repeat gives 2 and
                // fails. atoi stops at the tab after the number.
                EXPECT_EQ(++seen[std::atoi(line.c_str())], 1) << lang << " text " << std::atoi(line.c_str());
            }
        }
    }
}

} // namespace
