/*
 * Runs the profile functions, both the Windows-style calls and the plat string forms, against real
 * INI files in a temporary folder. The fixture writes kSample before each test, so a test may
 * change or delete that file freely. Reading tests compare text, counts and buffer bytes. Writing
 * tests compare the whole file with the sample edited by hand, which shows that nothing else
 * moved. The later tests deal with what outlasts one call: outside changes, snapshots, failed
 * writes, malformed content and several threads at once.
 */
#include "platform/profile.h"
#include "platform/paths.h"

#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using plat::test::TempDir;

// One file that exercises every reading rule: comments and stray lines,
// blanks around names and values, quotes, duplicate keys and sections,
// an accented section name (Windows-1252) and no final line end.
const std::string kSample = "; leading comment\r\n"
                            "stray line before sections\r\n"
                            "Before=ignored\r\n"
                            "[Options]\r\n"
                            "  Font  =  Arial  \r\n"
                            "font=Second\r\n"
                            "Quoted=\"  spaced  \"\r\n"
                            "Single='x'\r\n"
                            "Mismatch=\"abc'\r\n"
                            "Lone=\"\r\n"
                            "Empty=\r\n"
                            "Num=  -42abc\r\n"
                            "Big=4294967297\r\n"
                            "Neg=-1\r\n"
                            "NoDigits=abc\r\n"
                            "Plus=+7\r\n"
                            "QuotedNum=\"12\"\r\n"
                            ";Commented=1\r\n"
                            "no equals line\r\n"
                            "\r\n"
                            "[options]\r\n"
                            "Dup=second-section\r\n"
                            "[Acc\xE9nts]\n"
                            "Key=1\n"
                            "[Last]\r\n"
                            "Tail=end";

// Takes the length because the lists hold NULs inside, where a string built from buf alone would
// stop. Callers that compare with DoubleNul pass n + 1, since the returned count leaves out the
// NUL that closes the list.
std::string List(const char* buf, DWORD n)
{
    return std::string(buf, n);
}

// The double-NUL form of a list.
std::string DoubleNul(const std::vector<std::string>& items)
{
    // {"A"} becomes "A\0\0": one NUL ends the item and one more ends the list. No items at all
    // give a single NUL.
    std::string out;
    for (const std::string& s : items)
        out += s + '\0';
    return out + '\0';
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.Write("sample.ini", kSample);
        file = dir / "sample.ini";
    }
    // Reads through the buffer form and checks the closing NUL on the way. The buffer has one byte
    // more than the size told to the call and is filled with X, so buf[n] stays in range even for
    // n == size and a NUL that was not written shows. The size must be at least 1, because with 0
    // nothing is written and the check would find the X.
    std::string Get(const char* section, const char* key, const char* def = "def", DWORD size = 256)
    {
        std::vector<char> buf(size + 1, 'X');
        DWORD n = GetPrivateProfileString(section, key, def, buf.data(), size, file.c_str());
        EXPECT_EQ(buf[n], '\0');
        return std::string(buf.data(), n);
    }
    TempDir dir;
    std::string file;
};

// Each row asks the unchanged sample for one key. For "Font" the line "  Font  =  Arial  " is
// split at the equals sign and both halves are trimmed, giving Arial; the later "font=Second" is
// never reached. The accented row needs more than ASCII folding, since 0xC9 and 0xE9 are the
// capital and small form of one letter.
TEST_F(ProfileTest, ReadsValuesByTheWindowsRules)
{
    struct Case {
        const char* section;
        const char* key;
        // Null is allowed and gives empty text for a missing key.
        const char* def;
        std::string expected;
    } cases[] = {
        {"Options", "Font", "def", "Arial"},        // blanks trimmed
        {"OPTIONS", "FONT", "def", "Arial"},        // names without regard to case, first match wins
        {" Options ", " Font ", "def", "Arial"},    // blanks around asked names too
        {"Options", "Quoted", "def", "  spaced  "}, // one pair of quotes removed, inside kept
        {"Options", "Single", "def", "x"},
        {"Options", "Mismatch", "def", "\"abc'"}, // quotes that do not match stay
        {"Options", "Lone", "def", "\""},
        {"Options", "Empty", "def", ""}, // present but empty: not the default
        {"Options", "Missing", "def", "def"},
        {"Options", "Missing", "abc   ", "abc"}, // trailing blanks of the default cut
        {"Options", "Missing", nullptr, ""},
        {"Options", "Dup", "def", "def"},        // only the first [Options] counts
        {"Options", ";Commented", "def", "def"}, // comments are not keys
        {"Options", "no equals line", "def", "def"},
        {"NoSection", "Before", "def", "def"}, // lines before the first section belong nowhere
        {"ACC\xC9NTS", "key", "def", "1"},     // accented names fold in Windows-1252
        {"Last", "Tail", "def", "end"},        // no final line end
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, CutsValuesToTheBuffer)
{
    // Arial has five characters, so six bytes are the smallest size that holds it with its NUL.
    EXPECT_EQ(Get("Options", "Font", "", 6), "Arial");
    EXPECT_EQ(Get("Options", "Font", "", 5), "Aria"); // size-1 returned
    // One byte has room for the NUL alone, so the count is 0.
    EXPECT_EQ(Get("Options", "Font", "", 1), "");
    // The default is cut by the same rule as a value: four bytes keep "def".
    EXPECT_EQ(Get("Options", "Missing", "default", 4), "def");
    // With size 0 there is no room even for a NUL, so the byte must stay as it was. Get cannot
    // test this, because it expects a NUL at buf[0].
    char untouched = 'X';
    EXPECT_EQ(GetPrivateProfileString("Options", "Font", "", &untouched, 0, file.c_str()), 0u);
    EXPECT_EQ(untouched, 'X');
}

// Reading stops at the first character that is not a digit, so "-42abc" gives -42, and the result
// keeps 32 bits: 4294967297 is 2^32 + 1 and gives 1. A key that is present without digits gives 0;
// the default 5 is for a missing key only. Quotes are removed before the number is read.
TEST_F(ProfileTest, ReadsIntegersAsSignAndLeadingDigits)
{
    struct Case {
        const char* key;
        // The result is unsigned, so a negative number comes back wrapped: -42 is seen as
        // 4294967254.
        UINT expected;
    } cases[] = {
        {"Num", UINT(-42)}, {"Big", 1u},   {"Neg", 0xFFFFFFFFu}, {"NoDigits", 0u},
        {"Plus", 7u},       {"Empty", 0u}, {"Missing", 5u},      {"QuotedNum", 12u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileInt("Options", c.key, 5, file.c_str()), c.expected) << c.key;
    // A negative default wraps in the same way as a negative value.
    EXPECT_EQ(GetPrivateProfileInt("Options", "Missing", -3, file.c_str()), UINT(-3));
}

TEST_F(ProfileTest, ListsSectionsAndKeysAsDoubleNulLists)
{
    char buf[512];
    DWORD n = GetPrivateProfileSectionNames(buf, sizeof buf, file.c_str());
    // The second [options] is not listed again. The three names take 8 + 8 + 5 bytes with their
    // NULs, so n is 21 and the list with its closing NUL is 22 bytes long.
    EXPECT_EQ(List(buf, n + 1), DoubleNul({"Options", "Acc\xE9nts", "Last"}));
    // A null section asks for the section names, so the count must equal that of the call above.
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "def", buf, sizeof buf, file.c_str()), n);

    // A null key asks for the keys of the section. The repeated "font", the comment and the line
    // without an equals sign are left out, and so is Dup from the second section.
    n = GetPrivateProfileString("options", nullptr, "def", buf, sizeof buf, file.c_str());
    EXPECT_EQ(List(buf, n + 1), DoubleNul({"Font", "Quoted", "Single", "Mismatch", "Lone", "Empty", "Num", "Big", "Neg",
                                           "NoDigits", "Plus", "QuotedNum"}));

    // Too small: the list is cut, ends in two NULs, and size-2 comes back.
    n = GetPrivateProfileSectionNames(buf, 6, file.c_str());
    // Six bytes less the two closing NULs leave four for text, which cuts the first name to
    // "Opti".
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(List(buf, 6), std::string("Opti\0\0", 6));
    n = GetPrivateProfileSectionNames(buf, 10, file.c_str());
    // Eight bytes hold "Options" and its own NUL, with nothing left for the next name, so the two
    // closing NULs make three in a row.
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(List(buf, 10), std::string("Options\0\0\0", 10));

    // Missing section or file: an empty list.
    buf[0] = buf[1] = 'X';
    // The default text is not used when a list is asked for: "def" does not come back.
    EXPECT_EQ(GetPrivateProfileString("Nope", nullptr, "def", buf, sizeof buf, file.c_str()), 0u);
    EXPECT_EQ(List(buf, 2), std::string("\0\0", 2));
    EXPECT_EQ(GetPrivateProfileSectionNames(buf, sizeof buf, (dir / "none.ini").c_str()), 0u);
}

TEST_F(ProfileTest, GivesTheLinesOfASection)
{
    char buf[512];
    DWORD n = GetPrivateProfileSection("OPTIONS", buf, sizeof buf, file.c_str());
    // Lines come back trimmed around name and value but with their quotes. Unlike the key list,
    // this one keeps the repeated "font" and the line without an equals sign; comments and empty
    // lines are dropped, and the second [options] adds nothing.
    std::string expected = DoubleNul({"Font=Arial", "font=Second", "Quoted=\"  spaced  \"", "Single='x'",
                                      "Mismatch=\"abc'", "Lone=\"", "Empty=", "Num=-42abc", "Big=4294967297", "Neg=-1",
                                      "NoDigits=abc", "Plus=+7", "QuotedNum=\"12\"", "no equals line"});
    EXPECT_EQ(List(buf, n + 1), expected);
    n = GetPrivateProfileSection("Options", buf, 12, file.c_str());
    // Twelve bytes less two NULs leave ten, exactly "Font=Arial". The item's own NUL is not
    // counted here, though it is in a list that fits.
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(List(buf, 12), std::string("Font=Arial\0\0", 12));
    EXPECT_EQ(plat::ProfileSectionLines("last", file), std::vector<std::string>{"Tail=end"});
}

// Each row makes one edit and compares the whole file with the sample after the same edit by text.
// A changed value keeps the blanks and the spelling of its line, a new key goes after the last
// line of its section that is not blank, and added lines end in CR LF even among LF lines.
// Deleting a section removes each one of that name, so the last row spans both [Options] and
// [options].
TEST_F(ProfileTest, WhatItWritesLeavesEveryOtherByte)
{
    struct Case {
        const char* name;
        const char* section;
        // A null key deletes the section.
        const char* key;
        // A null value deletes the key.
        const char* value;
        std::string from; // text replaced in the sample ...
        std::string to;   // ... by this
    } cases[] = {
        {"change keeps the layout", "options", "FONT", "Verdana", "  Font  =  Arial  \r\n", "  Font  =  Verdana  \r\n"},
        {"change an empty value", "Options", "Empty", "1", "Empty=\r\n", "Empty=1\r\n"},
        {"new key after the last line", "Options", "New", "v", "no equals line\r\n\r\n",
         "no equals line\r\nNew=v\r\n\r\n"},
        {"new key into a LF file", "acc\xE9nts", "K2", "2", "Key=1\n", "Key=1\nK2=2\r\n"},
        {"new key after a line without end", "Last", "K", "v", "Tail=end", "Tail=end\r\nK=v\r\n"},
        {"new section at the end", "Fresh", "A", "b", "Tail=end", "Tail=end\r\n[Fresh]\r\nA=b\r\n"},
        {"delete a key", "Options", "single", nullptr, "Single='x'\r\n", ""},
        {"delete a section", "Last", nullptr, nullptr, "[Last]\r\nTail=end", ""},
        {"delete every section of the name", "OPTIONS", nullptr, nullptr,
         kSample.substr(kSample.find("[Options]"), kSample.find("[Acc") - kSample.find("[Options]")), ""},
    };
    for (const Case& c : cases) {
        // Each row starts from the full sample, so the rows do not depend on their order.
        dir.Write("sample.ini", kSample);
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file.c_str())) << c.name;
        std::string expected = kSample;
        // Finds the first match only, so the text in from must first occur at the place meant. The
        // check below also guards replace, which throws when given npos.
        size_t at = expected.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.name;
        expected.replace(at, c.from.size(), c.to);
        EXPECT_EQ(dir.Read("sample.ini"), expected) << c.name;
    }
}

// A line ends at a line feed, and a CR alone does not end it. After "A=1\r" a full CR LF is
// therefore added before the new line, giving "A=1\r\r\nB=2\r\n". Without it the new text would
// become part of the old last line.
TEST_F(ProfileTest, AddsLinesAfterALastLineWithoutLineFeed)
{
    struct Case {
        std::string before;
        const char* section;
        // The literal "A=1\0" ends in two NULs, the written one and the one the language adds, as
        // a list needs. The lines replace those of the section, so Old=1 is gone afterwards.
        const char* data; // double-NUL section data, or nullptr to set S/B=2
        std::string after;
    } cases[] = {
        {"[S]\r\nA=1\r", "S", nullptr, "[S]\r\nA=1\r\r\nB=2\r\n"},
        {"[S]", "S", nullptr, "[S]\r\nB=2\r\n"},
        {"[S]", "S", "A=1\0", "[S]\r\nA=1\r\n"},
        {"[S]\r\nOld=1", "S", "A=1\0", "[S]\r\nA=1\r\n"},
        {"x=1\r", "T", nullptr, "x=1\r\r\n[T]\r\nB=2\r\n"},
    };
    for (const Case& c : cases) {
        dir.Write("edge.ini", c.before);
        std::string f = dir / "edge.ini";
        BOOL ok = c.data ? WritePrivateProfileSection(c.section, c.data, f.c_str())
                         : WritePrivateProfileString(c.section, "B", "2", f.c_str());
        EXPECT_TRUE(ok) << c.before;
        EXPECT_EQ(dir.Read("edge.ini"), c.after) << c.before;
        if (!c.data) {
            // Reads the key back as well, since the added text has to count as a line of its own
            // and not only look right in the file.
            EXPECT_EQ(plat::ProfileGet(c.section, "B", "", f), "2") << c.before;
        }
    }
    // A section or key with an empty name is not listed, and does not hide the entries after it.
    dir.Write("edge.ini", "[]\r\n=empty\r\n[S]\r\n=x\r\nA=1\r\n");
    EXPECT_EQ(plat::ProfileSections(dir / "edge.ini"), std::vector<std::string>{"S"});
    char buf[64];
    DWORD n = GetPrivateProfileString("S", nullptr, "", buf, sizeof buf, (dir / "edge.ini").c_str());
    EXPECT_EQ(List(buf, n + 1), DoubleNul({"A"}));
}

TEST_F(ProfileTest, DeletingWhatIsMissingChangesNothing)
{
    struct stat before, after;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    EXPECT_TRUE(WritePrivateProfileString("Options", "Nope", nullptr, file.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Nope", nullptr, nullptr, file.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Options", "Font", "Arial", file.c_str())); // same value
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // The same inode shows that no new file was put in place of the old one; equal bytes alone
    // would not tell.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(dir.Read("sample.ini"), kSample);
    // Deleting from a file that does not exist succeeds and must not create it.
    EXPECT_TRUE(WritePrivateProfileString("S", nullptr, nullptr, (dir / "absent.ini").c_str()));
    EXPECT_FALSE(plat::PathExists(dir / "absent.ini"));
}

TEST_F(ProfileTest, NewFileIsWrittenWithCrLfUnderTheNameAsked)
{
    std::string f = dir / "NEW.INI";
    EXPECT_TRUE(WritePrivateProfileString("Startup", "Language", "I", f.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Startup", "LanguageId", "0410", f.c_str()));
    // The blanks of the value go into the file as given, without quotes around them.
    EXPECT_TRUE(WritePrivateProfileString("Other", "A", " x ", f.c_str()));
    EXPECT_EQ(dir.Read("NEW.INI"), "[Startup]\r\nLanguage=I\r\nLanguageId=0410\r\n[Other]\r\nA= x \r\n");
}

TEST_F(ProfileTest, FindsTheFileWithoutRegardToCase)
{
    dir.Write("Tessora.ini", "[Startup]\r\nLanguage=En\r\n");
    // On a file system that tells case apart, no file has this exact name; the call has to find
    // Tessora.ini by itself.
    std::string asked = dir / "TESSORA.INI";
    EXPECT_EQ(plat::ProfileGet("startup", "language", "", asked), "En");
    EXPECT_TRUE(WritePrivateProfileString("Startup", "Language", "I", asked.c_str()));
    EXPECT_EQ(dir.Read("Tessora.ini"), "[Startup]\r\nLanguage=I\r\n");
    EXPECT_FALSE(plat::PathExists(dir.Path() + "TESSORA.INI.missing"));
    struct stat st;
    // stat takes the name literally, so its failure shows that the write went into the existing
    // file.
    EXPECT_NE(stat(asked.c_str(), &st), 0) << "no second file under the asked name";
}

TEST_F(ProfileTest, WritesAWholeSection)
{
    // The literal adds a NUL after the last written one, which closes the list.
    const char data[] = "A=1\0B = 2\0Plain\0";
    EXPECT_TRUE(WritePrivateProfileSection("options", data, file.c_str()));
    std::string expected = kSample;
    size_t b = expected.find("  Font");
    // Matches at the empty line before [options], so that line stays outside the replaced range.
    // All the lines from Font to "no equals line" go, the comment among them, while the header
    // keeps its own spelling.
    size_t e = expected.find("\r\n[options]");
    expected.replace(b, e - b, "A=1\r\nB = 2\r\nPlain\r\n");
    EXPECT_EQ(dir.Read("sample.ini"), expected);
    // "B = 2" is stored with its blanks and still read as key B with value 2.
    EXPECT_EQ(plat::ProfileGet("Options", "b", "", file), "2");
    EXPECT_EQ(plat::ProfileGet("Options", "Font", "gone", file), "gone");

    // The sample has no final line end, so one is put in before the new header.
    EXPECT_TRUE(WritePrivateProfileSection("Added", "X=y\0", file.c_str()));
    EXPECT_EQ(dir.Read("sample.ini"), expected + "\r\n[Added]\r\nX=y\r\n");
    // Empty data removes the lines of the section but leaves its header.
    EXPECT_TRUE(WritePrivateProfileSection("Added", "", file.c_str()));
    EXPECT_EQ(dir.Read("sample.ini"), expected + "\r\n[Added]\r\n");
}

TEST_F(ProfileTest, NoticesAChangeMadeByAnotherProgram)
{
    // Reads once before the change, so that content kept from this call would show up as a stale
    // answer below.
    EXPECT_EQ(plat::ProfileGet("Last", "Tail", "", file), "end");
    // Same size, same inode, rewritten in place.
    std::string changed = kSample;
    // "new" is as long as "end", so the file size stays the same.
    changed.replace(changed.size() - 3, 3, "new");
    {
        // Mode r+b writes over the existing bytes without cutting or replacing the file. A check
        // of size and inode alone would miss this change.
        FILE* f = fopen(file.c_str(), "r+b");
        ASSERT_TRUE(f);
        fwrite(changed.data(), 1, changed.size(), f);
        // Closing flushes the buffered bytes, which must reach the file before the next read.
        fclose(f);
    }
    EXPECT_EQ(plat::ProfileGet("Last", "Tail", "", file), "new");
    dir.Write("sample.ini", "[Last]\nTail=replaced\n");
    EXPECT_EQ(plat::ProfileGet("Last", "Tail", "", file), "replaced");
    // Once the file is gone, the values read earlier must not be given any more.
    unlink(file.c_str());
    EXPECT_EQ(plat::ProfileGet("Last", "Tail", "gone", file), "gone");
}

TEST_F(ProfileTest, ASnapshotReadsEachFileOnceAndSeesItsOwnWrites)
{
    const std::string other = dir / "other.ini";
    {
        // While this object lives, a file that was read once keeps giving the same answers. The
        // inner block ends before the last check, which needs the snapshot gone.
        plat::ProfileSnapshot snapshot;
        EXPECT_EQ(plat::ProfileGet("Last", "Tail", "", file), "end");
        // That the file is absent is remembered too, so the one created below stays unseen.
        EXPECT_EQ(plat::ProfileGet("A", "B", "none", other), "none");
        dir.Write("sample.ini", "[Last]\nTail=outside\n");
        dir.Write("OTHER.INI", "[A]\nB=1\n");
        {
            // The end of a nested snapshot must not end the outer one; the two reads after it
            // still give the old answers.
            plat::ProfileSnapshot inner;
        }
        EXPECT_EQ(plat::ProfileGet("Last", "Tail", "", file), "end");
        EXPECT_EQ(plat::ProfileGet("A", "B", "none", other), "none");
        // A write reads the file from disk and is read back.
        EXPECT_TRUE(WritePrivateProfileString("Last", "Extra", "mine", file.c_str()));
        EXPECT_EQ(plat::ProfileGet("Last", "Extra", "", file), "mine");
        // Tail was "end" until the write. The write took in the content on disk, so the outside
        // change now shows along with the new key.
        EXPECT_EQ(plat::ProfileGet("Last", "Tail", "", file), "outside");
    }
    // Without a snapshot the disk is searched again, and other.ini finds OTHER.INI without regard
    // to case.
    EXPECT_EQ(plat::ProfileGet("A", "B", "none", other), "1");
}

TEST_F(ProfileTest, ReportsAFailedWriteAndKeepsTheFile)
{
    // A missing folder is not created for the file.
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", (dir / "nofolder/x.ini").c_str()));
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", "/proc/tessora-test.ini")); // a folder nobody may write
    // A line break would smuggle in a line of its own.
    EXPECT_FALSE(WritePrivateProfileString("Options", "Font", "x\r\n[Evil]\r\nA=1", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("Options\n[X]", "Font", "x", file.c_str()));
    // The line would be "A=B=x", which reads back as key A with value "B=x".
    EXPECT_FALSE(WritePrivateProfileString("Options", "A=B", "x", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileSection("Options", "A=1\r\nB=2\0", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileString(nullptr, "K", "v", file.c_str()));
    // None of the refused calls may have changed a byte, whichever argument was at fault.
    EXPECT_EQ(dir.Read("sample.ini"), kSample);

    chmod(file.c_str(), 0444); // read-only, for root too
    EXPECT_FALSE(WritePrivateProfileString("Options", "Font", "Other", file.c_str()));
    // The refused value must not be kept in memory either: a read still gives Arial.
    EXPECT_EQ(plat::ProfileGet("Options", "Font", "", file), "Arial");
    chmod(file.c_str(), 0644);

    if (geteuid() != 0) { // root writes into any folder
        // The file itself is writable again, so the failure expected here comes from the folder: a
        // write needs the right to change that too.
        chmod(dir.Path().c_str(), 0555);
        EXPECT_FALSE(WritePrivateProfileString("Options", "Font", "Other", file.c_str()));
        // The rights come back before the checks go on, since nothing can be removed from a folder
        // without write permission.
        chmod(dir.Path().c_str(), 0755);
        EXPECT_EQ(dir.Read("sample.ini"), kSample);
    }
}

TEST_F(ProfileTest, BadFilesGiveDefaultsWithoutACrash)
{
    std::string longLine(1 << 20, 'x');
    std::string cases[] = {
        "",
        "\r\n\r\n",
        "[",
        "[]\r\n=\r\n",
        "[Options]\r\nFont=" + longLine + "\r\nAfter=1\r\n",
        std::string("[Options]\0\xff\xfe=\x01\r\nAfter=1", 24),
        "\xef\xbb\xbf[Options]\r\nAfter=1",
        "[Options]\rAfter=1\r",
    };
    // Runs the same calls over each content. The first three results are not compared, as the
    // calls only have to return; the buffer is far smaller than the long line. Afterwards a new
    // section must still be writable and readable, whatever stands before it.
    for (const std::string& content : cases) {
        dir.Write("bad.ini", content);
        std::string f = dir / "bad.ini";
        char buf[64];
        GetPrivateProfileString("Options", "After", "d", buf, sizeof buf, f.c_str());
        GetPrivateProfileSectionNames(buf, sizeof buf, f.c_str());
        GetPrivateProfileSection("Options", buf, sizeof buf, f.c_str());
        EXPECT_EQ(plat::ProfileGet("Missing", "Key", "dflt", f), "dflt");
        EXPECT_TRUE(WritePrivateProfileString("Written", "K", "v", f.c_str()));
        EXPECT_EQ(plat::ProfileGet("Written", "K", "", f), "v");
    }
    dir.Write("bad.ini", "[Options]\r\nFont=" + longLine + "\r\nAfter=1\r\n");
    EXPECT_EQ(plat::ProfileGet("Options", "Font", "", dir / "bad.ini"), longLine); // whole, any length
    EXPECT_EQ(plat::ProfileGet("Options", "After", "", dir / "bad.ini"), "1");     // not read as part of the long line
    // A UTF-8 byte order mark in front of the first header must not hide that section.
    dir.Write("bad.ini", "\xEF\xBB\xBF[Options]\r\nAfter=2\r\n");
    EXPECT_EQ(plat::ProfileGet("Options", "After", "", dir / "bad.ini"), "2");
    // A folder of that name, or no file name at all.
    EXPECT_EQ(GetPrivateProfileInt("A", "B", 9, dir.Path().c_str()), 9u);
    // Having no file name counts as a missing key, so the default comes back.
    EXPECT_EQ(GetPrivateProfileInt("A", "B", 9, nullptr), 9u);
}

// By text alone a missing key with an empty default looks like an empty value; only the found flag
// tells them apart.
TEST_F(ProfileTest, StringFormsTellMissingFromEmpty)
{
    bool found = true;
    EXPECT_EQ(plat::ProfileGet("Options", "Empty", "d", file, &found), "");
    EXPECT_TRUE(found);
    EXPECT_EQ(plat::ProfileGet("Options", "Nope", "d", file, &found), "d");
    EXPECT_FALSE(found);
    EXPECT_EQ(plat::ProfileSections(file), (std::vector<std::string>{"Options", "Acc\xE9nts", "Last"}));
    EXPECT_EQ(plat::ProfileKeys("last", file), std::vector<std::string>{"Tail"});
}

TEST_F(ProfileTest, ManyThreadsReadAndWriteOneFile)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because the threads are joined before the test returns.
        threads.emplace_back([&, t] {
            // Each thread has a key of its own in a shared section, so the final values are known
            // although the order of the writes is not.
            std::string key = "T" + std::to_string(t);
            for (int i = 0; i < 50; ++i) {
                WritePrivateProfileString("Threads", key.c_str(), std::to_string(i).c_str(), file.c_str());
                plat::ProfileGet("Options", "Font", "", file);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    // The last value each thread writes is 49. A write based on an old copy of the file could set
    // another thread's key back or drop it, and a dropped key would give the default -1.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(GetPrivateProfileInt("Threads", ("T" + std::to_string(t)).c_str(), -1, file.c_str()), 49u);
    EXPECT_EQ(plat::ProfileGet("Options", "Font", "", file), "Arial");
}

} // namespace
