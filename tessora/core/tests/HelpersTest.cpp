// General helpers: blank tests, number parsing, fields, lines, settings
// reads and writes, files, processes, bitmaps.
#include "tessora/core/Bitmaps.h"
#include "tessora/core/FileUtils.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/RunProgram.h"
#include "tessora/core/TextUtils.h"
#include "tessora/shell/FolderDialog.h"
#include "tessora/shell/ScreenCheck.h"

#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/registry.h"

#include <QColor>
#include <QImage>
#include <QLocale>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Holds one test's scratch folder and removes the whole tree when it goes out of scope. The stored
// path ends in "/", so operator/ can simply append a name to it.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp writes the chosen letters over the six X's, so it needs a writable buffer that
        // is exactly this template.
        std::string t = (fs::temp_directory_path() / "tessora-utils-XXXXXX").string();
        if (!mkdtemp(t.data()))
            std::abort();
        path_ = t + "/";
    }
    ~TempFolder()
    {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }
    void Write(const std::string& name, const std::string& bytes) const
    {
        // Names may hold subfolders, such as "f/sub/deeper/b.txt", so the parents are made first.
        fs::create_directories(fs::path(path_ + name).parent_path());
        // The stream is a temporary and closes at the end of the statement, so the bytes are in
        // the file before the next step reads it.
        std::ofstream(path_ + name, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string Read(const std::string& name) const
    {
        // A file that does not open gives an empty string, which then fails the caller's
        // comparison.
        std::ifstream f(path_ + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

private:
    std::string path_;
};

// The two tests differ on marks and on bytes outside ASCII. "  -- ", "." and "*" are blank but not
// control text, while "\xE8" is control text but not blank. Tabs and line ends are both, and "0"
// is a value to both.
TEST(BlankTest, WhatCountsAsNoValue)
{
    struct Case {
        const char* text;
        bool blank, blankOrControl;
    } cases[] = {
        {"", true, true},      {"  -- ", true, false}, {".", true, false},     {"*", true, false},
        {" a ", false, false}, {"\xE8", false, true},  {"\t\r\n", true, true}, {"0", false, false},
    };
    for (const auto& c : cases) {
        // The pointer and the std::string overload have to agree on every row; a null pointer is
        // tried separately below, since a string cannot hold one.
        EXPECT_EQ(IsBlank(c.text), c.blank) << c.text;
        EXPECT_EQ(IsBlank(std::string(c.text)), c.blank) << c.text;
        EXPECT_EQ(IsBlankOrControl(c.text), c.blankOrControl) << c.text;
    }
    EXPECT_TRUE(IsBlank(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(IsBlankOrControl(static_cast<const char*>(nullptr)));
}

// Both parsers skip what may lead the number and stop at the first character that does not fit, so
// "  42abc" gives 42 and "ffzz" gives 0xFF. Text with no digits gives 0, not an error.
TEST(NumberTest, IntegersAndHex)
{
    EXPECT_EQ(StrToInt("-5"), -5);
    EXPECT_EQ(StrToInt("-"), 0);
    EXPECT_EQ(StrToInt("  42abc"), 42);
    EXPECT_EQ(StrToInt("x1"), 0);
    EXPECT_EQ(StrToInt(static_cast<const char*>(nullptr)), 0);
    // A value beyond 32 bits is held at the largest int instead of wrapping round.
    EXPECT_EQ(StrToInt("99999999999"), 2147483647);
    EXPECT_EQ(StrToHex("410"), 0x410u);
    EXPECT_EQ(StrToHex("0x40c"), 0x40Cu);
    EXPECT_EQ(StrToHex("ffzz"), 0xFFu);
    EXPECT_EQ(StrToHex("--"), 0u);
}

TEST(NumberTest, DecimalCommaRules)
{
    // Comma and point both serve as the decimal mark, and a second one ends the number: "1,234,5"
    // is read as 1.234, with ",5" left over. Commas are thus not taken as thousands separators.
    struct Case {
        const char* text;
        double strToDouble, parseDecimal;
    } cases[] = {
        {"1,5", 1.5, 1.5}, {"1,234,5", 1.234, 1.234}, {"-", 0.0, 0.0},     {"2.25", 2.25, 2.25},
        {" 7", 7.0, 7.0},  {"abc", 0.0, 0.0},         {"+3,5x", 3.5, 3.5}, {"\x01", 0.0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(StrToDouble(c.text), c.strToDouble) << c.text;
        EXPECT_DOUBLE_EQ(ParseDecimal(c.text), c.parseDecimal) << c.text;
    }
    // ParseDecimal only refuses control texts: a lone point is 0 too.
    EXPECT_DOUBLE_EQ(ParseDecimal("."), 0.0);
}

// The locale belongs to the whole process, so the test switches it, checks that "1.5" still parses
// and prints with a point, and puts it back.
TEST(NumberTest, PointWhateverTheProcessLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    std::string saved = old ? old : "C";
    // A setlocale call that fails changes nothing, so the skip has no locale to restore.
    if (!std::setlocale(LC_NUMERIC, "it_IT.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_DOUBLE_EQ(StrToDouble("1.5"), 1.5);
    EXPECT_EQ(FormatDoubleC("%g", 31.2), "31.2");
    // The checks above are EXPECT, not ASSERT, so a failure still reaches this line and later
    // tests get their own locale back.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(TextTest, TrimQuotesKeysDigits)
{
    // The pointer overload is given an array, not a literal, because it takes writable text.
    char buf[] = "  ab c \t\r\n";
    EXPECT_STREQ(TrimString(buf), "ab c");
    char dash[] = " - ";
    // A lone dash counts as no value, and the pointer overload reports that as null, so callers
    // must check the result before using it.
    EXPECT_EQ(TrimString(dash), nullptr);
    EXPECT_EQ(TrimString(std::string(" x ")), "x");

    // One quote is taken off either end where there is one; a quote inside the text stays, and an
    // unpaired opening quote goes as well.
    EXPECT_EQ(UnquoteString("\"a\"b\""), "a\"b");
    EXPECT_EQ(UnquoteString("\"a"), "a");
    EXPECT_EQ(UnquoteString("\""), "");

    // Room for four characters and the final NUL. "ab-c d9x" loses its dash and blank, is put in
    // capitals and stops at "ABCD"; the result is the number of characters written, 4.
    char key[5];
    EXPECT_EQ(MakeAlnumKey("ab-c d9x", key, sizeof key), 4);
    EXPECT_STREQ(key, "ABCD");
    EXPECT_EQ(MakeAlnumKey(std::string("r-21 \xE8")), "R21");

    // The three functions pick the first, second and third run of digits. LeadingDigits wants a
    // digit at the very start, so "a12" gives nothing, and a run that is not there gives an empty
    // string.
    EXPECT_EQ(LeadingDigits("12/34/56"), "12");
    EXPECT_EQ(ParseDigits("12/34/56"), "34");
    EXPECT_EQ(ParseDigits2("12/34/56"), "56");
    EXPECT_EQ(LeadingDigits("a12"), "");
    EXPECT_EQ(ParseDigits2("12/34"), "");
    EXPECT_EQ(ParseDigits(" - "), "");
}

// Day and month are brought into range: day 0 becomes 01, day 40 becomes 31 even in February,
// month 13 becomes 12. Years 7 and 95 become 2007 and 1995. Years 1985, 2150 and -4 are not
// accepted and give way to the clock's year, while 2100 is kept. An empty month empties the whole
// text.
TEST(TextTest, DateText)
{
    // The clock is fixed because the expected 2026 comes from the current year.
    plat::SetClock(plat::Clock::from_time_t(1797465600)); // 2026-12-17
    struct Case {
        const char *d, *m, *y, *want;
    } cases[] = {
        {"5", "13", "7", "05/12/2007"},   {"0", "1", "95", "01/01/1995"},   {"40", "2", "1985", "31/02/2026"},
        {"1", "1", "2150", "01/01/2026"}, {"1", "1", "2100", "01/01/2100"}, {"1", "", "2000", ""},
        {"1", "1", "-4", "01/01/2026"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeDateText(c.d, c.m, c.y), c.want) << c.d << " " << c.m << " " << c.y;
    // The fixed clock would otherwise stay in force for the tests that follow in the same process.
    plat::ResetClock();
}

TEST(TextTest, FormatNumberFollowsTheLocale)
{
    QLocale loc = QLocale::system();
    std::string point = loc.decimalPoint().toStdString();
    EXPECT_EQ(FormatNumber(1234.5, 2, false), "1234" + point + "50");
    EXPECT_EQ(FormatNumber(2.125, -1, false), "2" + point + "125");
    EXPECT_EQ(FormatNumber(3.0, -1, false), "3");
    EXPECT_EQ(FormatNumber(-0.5, 1, false), loc.negativeSign().toStdString() + "0" + point + "5");
    std::string grouped = FormatNumber(1234567.0, 0, true);
    // QLocale puts in group separators by default, which makes its text the model for the grouped
    // form.
    QString expected = loc.toString(1234567.0, 'f', 0);
    EXPECT_EQ(grouped, expected.toStdString());
}

TEST(TextTest, LineBreakCodecs)
{
    // Both CR LF and a bare LF become a pipe, but decoding writes CR LF, so a bare LF does not
    // come back as it was.
    EXPECT_EQ(EncodeLineBreaks("a\r\nb\nc"), "a|b|c");
    EXPECT_EQ(DecodeLineBreaks("a|b"), "a\r\nb");
    // The in-place pair leaves the end of the text alone: the last pipe stays a pipe here, and
    // below the closing line feeds stay line feeds.
    char s[] = "a|b|";
    PipesToLineFeeds(s);
    EXPECT_STREQ(s, "a\nb|");
    std::string t = "x\ny\n\n";
    LineFeedsToPipes(t);
    EXPECT_EQ(t, "x|y\n\n");
}

TEST(SplitFieldsTest, Cases)
{
    // One line with its limits and the fields it must give. A blank field such as " - " still
    // counts but is stored as null, so "12\t - \tx" counts 3. Fields past max are dropped. With
    // quotes on, the outer quotes go, yet a separator between them still splits: "A;B" in quotes
    // gives A and B.
    struct Case {
        const char* line;
        int max;
        char sep;
        bool quotes;
        int count;
        std::vector<const char*> fields; // null: no field
    } cases[] = {
        {"a;b;;c", 3, ';', false, 3, {"a", "b", nullptr}},   {"12\t - \tx", 3, '\t', false, 3, {"12", nullptr, "x"}},
        {"", 3, ';', false, 0, {nullptr, nullptr, nullptr}}, {"\"A;B\"", 2, ';', true, 2, {"A", "B"}},
        {"\"A;B\"", 2, ';', false, 2, {"\"A", "B\""}},       {"a;b;c", 1, ';', false, 1, {"a"}},
        {" x ", 3, ';', false, 1, {"x", nullptr, nullptr}},  {"1\ttext\twith tab", 2, '\t', false, 2, {"1", "text"}},
    };
    for (const auto& c : cases) {
        std::string line = c.line;
        std::vector<char> buf(line.begin(), line.end());
        buf.push_back('\0');
        // The slots start as a pointer that is neither null nor a real field, so a slot the split
        // forgets to clear shows up as a failure.
        std::vector<char*> f(size_t(c.max), reinterpret_cast<char*>(1));
        EXPECT_EQ(SplitFields(buf.data(), f.data(), c.max, c.sep, c.quotes), c.count) << c.line;
        for (int i = 0; i < c.max; ++i) {
            if (c.fields[size_t(i)])
                EXPECT_STREQ(f[size_t(i)], c.fields[size_t(i)]) << c.line << " field " << i;
            else
                EXPECT_EQ(f[size_t(i)], nullptr) << c.line << " field " << i;
        }
        std::vector<std::string> sf;
        EXPECT_EQ(SplitFields(line, sf, c.max, c.sep, c.quotes), c.count);
        // The copying form sizes the vector to max, with an empty string where the in-place form
        // has null.
        ASSERT_EQ(sf.size(), size_t(c.max));
        for (int i = 0; i < c.max; ++i)
            EXPECT_EQ(sf[size_t(i)], c.fields[size_t(i)] ? c.fields[size_t(i)] : "");
    }
    // With no array to fill, the call counts separators, 2 for three fields, and must leave the
    // text uncut.
    char counted[] = "a;b;c";
    EXPECT_EQ(SplitFields(counted, nullptr, 5, ';', false), 2);
    EXPECT_STREQ(counted, "a;b;c");
}

// The copying split cuts its fields from the line without the in-place
// split; both must give the same fields for every line: lines of the tables
// it reads, and made-up lines full of what trips a splitter (separators at
// the ends and side by side, blanks, quotes, control bytes, high bytes,
// NUL, more fields than asked for).
TEST(SplitFieldsTest, CopyingSplitAgreesWithTheInPlaceSplit)
{
    auto agree = [](const std::string& line, int max, char sep, bool quotes) {
        // The copy is cut up in place, and the NUL added here ends it. A NUL inside the line ends
        // it sooner, and the copying split has to stop at the same point.
        std::vector<char> buf(line.begin(), line.end());
        buf.push_back('\0');
        // The spare slot keeps data() from being null when max is 0; a null array would ask for
        // the count of separators instead of a split.
        std::vector<char*> in(size_t(std::max(max, 0)) + 1, nullptr);
        const int n = SplitFields(buf.data(), in.data(), max, sep, quotes);
        std::vector<std::string> out = {"stale", "x"}; // reused vectors hold old fields
        const std::string what = "line \"" + line + "\" max " + std::to_string(max) + " sep " +
                                 std::to_string(int(sep)) + (quotes ? " quotes" : "");
        EXPECT_EQ(SplitFields(line, out, max, sep, quotes), n) << what;
        // ASSERT leaves just this lambda call when the sizes differ, so the loop below cannot run
        // past the end of in, and the remaining lines are still tried.
        ASSERT_EQ(out.size(), size_t(std::max(max, 0))) << what;
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], in[i] ? in[i] : "") << what << " field " << i;
    };
    // The two lines with a NUL inside are given their lengths, 14 and 4, since a plain literal
    // would end at the NUL. The longest line has 63 fields, so a max of 48 cuts it and 64 leaves
    // one slot over.
    const std::string tricky[] = {
        "T0-1\tColour 1\t2001\t-1999\t-1499",
        "C1\tColorant 1\t5000\t100\t100\t\t1500\t1\t",
        "P1\tB1\t1000\t1\t10.50\t8.25",
        "\tB1\t0\t1\t2,5\t\t\t",
        "RAL 1000;Green beige;12.5;-3,2;18",
        "\"P1;P2\"",
        "\"",
        "\"\"",
        "\"a\";\"b\"",
        ";;;",
        "\t\t\t",
        " - \t . \t x ",
        "  padded  \t\v\f tabbed \r",
        "\r",
        "a\r",
        "\xe8t\xe9\t\xa0\t-\t\x7f\t\x01\x02",
        std::string("before\0after\tx", 14),
        std::string("\0a;b", 4),
        "one field only",
        "",
        "a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p;q;r;s;t;u;v;w;x;y;z;0;1;2;3;4;5;6;7;8;9;A;B;C;D;E;F;G;H;I;J;K;L;M;N;O;P;Q;R;S;"
        "T;U;V;W;X;Y;Z;end",
    };
    for (const std::string& line : tricky)
        for (int max : {0, 1, 2, 5, 16, 48, 64})
            for (char sep : {'\t', ';'})
                for (bool quotes : {false, true})
                    agree(line, max, sep, quotes);
    // Lines drawn at random from those bytes (the same lines every run).
    const char alphabet[] = {'a', 'Z',  '7',  '-',    '.',    ' ',    '\t', ';',
                             '"', '\r', '\v', '\x01', '\xe9', '\xa0', '\0', ','};
    // A fixed seed makes a failure repeatable.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        // The product wraps modulo 2^32, which is defined for unsigned numbers. The upper 16 bits
        // are used because the low bits of such a generator repeat after few steps.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 16;
    };
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 0 to 23, so empty lines are drawn as well.
        std::string line(next() % 24, ' ');
        for (char& c : line)
            c = alphabet[next() % sizeof alphabet];
        agree(line, int(next() % 10), next() % 2 ? ';' : '\t', next() % 2 == 0);
    }
}

// The string overload returns a line of 5000 characters whole, drops its line end, and still
// returns a last line that has none. The fixed-buffer overload keeps the LF and cuts at the buffer
// size.
TEST(ReadLineTest, WholeLinesAndFixedBuffer)
{
    TempFolder dir;
    std::string longLine(5000, 'x');
    dir.Write("a.txt", "one\r\n" + longLine + "\n\nlast");
    FILE* f = std::fopen((dir / "a.txt").c_str(), "rb");
    ASSERT_TRUE(f);
    std::string line;
    std::vector<std::string> lines;
    while (ReadLine(f, line))
        lines.push_back(line);
    std::fclose(f);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", longLine, "", "last"}));

    // Opened again so that the second overload starts from the first line.
    f = std::fopen((dir / "a.txt").c_str(), "rb");
    char buf[8];
    ASSERT_TRUE(ReadLine(buf, sizeof buf, f));
    EXPECT_STREQ(buf, "one\n"); // CR LF read as LF
    ASSERT_TRUE(ReadLine(buf, sizeof buf, f));
    EXPECT_STREQ(buf, "xxxxxxx"); // cut to the buffer
    std::fclose(f);
}

// Covers the typed reads, their defaults and the matching writes on one settings file. A number
// read falls back to its default when the key is missing, and the double read also when the value
// is empty.
TEST(ProfileHelpersTest, ReadsWritesAndDefaults)
{
    TempFolder dir;
    const std::string ini = dir / "T.INI";
    dir.Write("T.INI",
              "[Options]\r\nUnitN=0,75\r\nEmpty=\r\nLang=40c\r\nLong=" + std::string(3000, 'v') + "\r\nNum=12abc\r\n");
    // The value is stored with a decimal comma, so the read must go through the parser that
    // accepts one.
    EXPECT_DOUBLE_EQ(GetProfileDouble("Options", "UnitN", 1.0, ini), 0.75);
    EXPECT_DOUBLE_EQ(GetProfileDouble("Options", "Empty", 2.5, ini), 2.5);
    EXPECT_DOUBLE_EQ(GetProfileDouble("Options", "Missing", 2.5, ini), 2.5);
    EXPECT_EQ(GetProfileHex("Options", "Lang", 0x410, ini), 0x40Cu);
    EXPECT_EQ(GetProfileHex("Options", "Missing", 0x410, ini), 0x410u);
    // "12abc" is read as far as its digits go; the default 5 is for a missing key, not for a value
    // with a tail.
    EXPECT_EQ(GetProfileInt("Options", "Num", 5, ini), 12);
    EXPECT_EQ(GetProfileInt("Options", "Missing", 5, ini), 5);
    EXPECT_EQ(GetProfileString("Options", "Long", "", ini).size(), 3000u);
    // The last argument limits the length, here to 9 of the 3000 characters; without it the value
    // comes back whole.
    EXPECT_EQ(GetProfileString("Options", "Long", "", ini, 9).size(), 9u);
    // A null default is allowed and reads as an empty string.
    EXPECT_EQ(GetProfileString("Options", "Missing", nullptr, ini), "");
    EXPECT_EQ(GetProfileString("Options", "Missing", "d", dir / "NONE.INI"), "d");

    EXPECT_TRUE(WriteProfileHex("Startup", "LanguageId", 0x40C, ini));
    EXPECT_TRUE(WriteProfileInt("Startup", "N", -3, ini));
    EXPECT_TRUE(WriteProfileDouble("Startup", "D", 31.2, ini));
    // Hex is written as four capital digits with leading zeros, and doubles with a point, so 0x40C
    // is stored as "040C".
    EXPECT_EQ(GetProfileString("Startup", "LanguageId", "", ini), "040C");
    EXPECT_EQ(GetProfileString("Startup", "D", "", ini), "31.2");
    EXPECT_EQ(GetProfileInt("Startup", "N", 0, ini), -3);
    // Writing null removes the key, which is why the next read gives its default 9 and not -3.
    EXPECT_TRUE(WriteProfileString("Startup", "N", nullptr, ini));
    EXPECT_EQ(GetProfileInt("Startup", "N", 9, ini), 9);

    // Missing folders are not created on the way; the write reports failure instead.
    EXPECT_FALSE(WriteProfileString("S", "K", "v", dir / "no/such/folder/X.INI"));
}

// A name part starts after the last backslash, slash or colon, so Windows paths split on other
// systems too. FileExists is also true for a folder.
TEST(FileTest, NamesExistenceAndUniqueNames)
{
    TempFolder dir;
    EXPECT_EQ(GetFileNamePart("C:\\A\\B.TXT"), "B.TXT");
    EXPECT_EQ(GetFileNamePart("a/b:c"), "c");
    EXPECT_EQ(GetFileNamePart("plain"), "plain");
    EXPECT_EQ(GetFileNamePart(" "), "");
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(FileExists(dir.Path()));

    // The leading ">" is dropped, "-" and the blank become "_", and the two parts are joined by
    // "_".
    std::string first = MakeUniqueFileName(">AB-1", "x y", dir.Path());
    EXPECT_EQ(first, dir / "AB_1_x_y.TXT");
    dir.Write("AB_1_x_y.TXT", "");
    // Once a file has that name, a number goes in before the extension, starting at 2.
    EXPECT_EQ(MakeUniqueFileName(">AB-1", "x y", dir.Path()), dir / "AB_1_x_y(2).TXT");
    EXPECT_EQ(MakeUniqueFileName("", "", dir.Path()), dir / "NN_0.TXT");
}

TEST(FileTest, DeleteFilesEmptiesTheFolderOnly)
{
    TempFolder dir, outside;
    outside.Write("keep.txt", "k");
    dir.Write("f/a.txt", "a");
    dir.Write("f/sub/deeper/b.txt", "b");
    // The link leads to a second folder. Deleting must take away the link itself and not follow
    // it, or keep.txt would be lost.
    fs::create_directory_symlink(outside.Path(), dir / "f/link");
    EXPECT_TRUE(DeleteFiles(dir / "f"));
    EXPECT_TRUE(fs::is_directory(dir / "f"));
    EXPECT_TRUE(fs::is_empty(dir / "f"));
    EXPECT_EQ(outside.Read("keep.txt"), "k");
    // A blank path is refused, so an empty setting cannot turn into the deletion of some other
    // folder.
    EXPECT_FALSE(DeleteFiles(""));
    EXPECT_FALSE(DeleteFiles("  "));
}

TEST(FileTest, TimesAndVersions)
{
    TempFolder dir;
    dir.Write("old.bin", "x");
    dir.Write("new.bin", "y");
    auto now = fs::file_time_type::clock::now();
    // The times are set by hand, because two files written one right after the other could get the
    // same time.
    fs::last_write_time(dir / "old.bin", now - std::chrono::hours(1));
    fs::last_write_time(dir / "new.bin", now);
    EXPECT_EQ(CompareFileTimes(dir / "new.bin", dir / "old.bin"), 1);
    EXPECT_EQ(CompareFileTimes(dir / "old.bin", dir / "new.bin"), -1);
    EXPECT_EQ(CompareFileTimes(dir / "old.bin", dir / "old.bin"), 0);

    // The size of the result tells what decided: 1 or -1 is the file time, 2 or -2 the version,
    // and 3 means the second file is missing. The sign is positive when the first file is ahead.
    EXPECT_EQ(CompareFileVersions(dir / "new.bin", dir / "missing.bin"), 3);
    EXPECT_EQ(CompareFileVersions(dir / "old.bin", dir / "new.bin"), -1); // no versions: by time

    // A higher version wins over an older time, and the other way round.
    std::string pad(3 << 20, '\0'); // past the first read chunk
    // sizeof counts the closing NUL, so the version text in the file is ended by one.
    static const char v2[] = "\0" TESSORA_FILE_VERSION_MARKER "2.1.0.7";
    dir.Write("v2.bin", pad + std::string(v2, sizeof v2));
    dir.Write("v1.bin", std::string(TESSORA_FILE_VERSION_MARKER "1.9"));
    fs::last_write_time(dir / "v2.bin", now - std::chrono::hours(2));
    fs::last_write_time(dir / "v1.bin", now);
    EXPECT_EQ(CompareFileVersions(dir / "v2.bin", dir / "v1.bin"), 2);
    EXPECT_EQ(CompareFileVersions(dir / "v1.bin", dir / "v2.bin"), -2);
    // Both start at 1 so that the zeros expected for a file without a version must have been
    // written by the call.
    DWORD hi = 1, lo = 1;
    EXPECT_EQ(GetFileVersion(dir / "v2.bin", &hi, &lo), 0x00020001u);
    EXPECT_EQ(lo, 0x00000007u);
    EXPECT_EQ(GetFileVersion(dir / "old.bin", &hi, &lo), 0u);
    EXPECT_EQ(hi, 0u);
    EXPECT_EQ(lo, 0u);

    // A program that reads versions holds the bare marker too, before its
    // own version or after it, in the same read block or across two.
    static const char bare[] = TESSORA_FILE_VERSION_MARKER "\0abc";
    static const char own[] = TESSORA_FILE_VERSION_MARKER "3.1.4.1";
    const std::string b(bare, sizeof bare), o(own, sizeof own);
    // With 8 bytes less than 1 MiB in front, the two markers run over that boundary. The last case
    // holds two bare markers and no version, so it must give zeros.
    for (const std::string& bytes : {b + o, std::string((1 << 20) - 8, 'x') + b + o, o + b, b + b}) {
        dir.Write("reader.bin", bytes);
        hi = lo = 1;
        GetFileVersion(dir / "reader.bin", &hi, &lo);
        EXPECT_EQ(hi, bytes == b + b ? 0u : 0x00030001u) << bytes.size();
        EXPECT_EQ(lo, bytes == b + b ? 0u : 0x00040001u) << bytes.size();
    }
}

TEST(ProcessTest, RunProgramStartsWaitsAndFails)
{
    TempFolder dir;
    // The second argument sets the working folder. It may name a file, even one that does not
    // exist, and the file's folder is then used; the program writes its own folder to where.txt to
    // prove it.
    EXPECT_NE(RunProgram("/bin/sh -c \"pwd > where.txt\"", dir / "anything.txt", RUN_WAITEND), 0);
    std::string where = dir.Read("where.txt");
    // pwd ends its output with a line feed, which is cut off first. Both sides are made canonical
    // because the temporary folder may be reached through a link.
    EXPECT_EQ(fs::canonical(where.substr(0, where.find('\n'))), fs::canonical(dir.Path()));
    EXPECT_EQ(RunProgram("/no/such/program.EXE", "", RUN_WAITEND), 0);
    EXPECT_EQ(RunProgram("   ", "", RUN_WAITEND), 0);
    // Arguments are never read by a shell.
    EXPECT_NE(RunProgram("/bin/echo a;touch " + (dir / "injected"), dir.Path(), RUN_WAITEND), 0);
    EXPECT_FALSE(fs::exists(dir / "injected"));

    // Without the wait flag it returns while the program still runs.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_NE(RunProgram("/bin/sh -c \"sleep 0.5; touch later\"", dir.Path(), 0), 0);
    // The program sleeps for 500 ms, so returning within 400 ms shows that the call did not wait
    // for it.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(400));
    EXPECT_FALSE(fs::exists(dir / "later"));
}

TEST(RegistryTest, ReadRegString)
{
    TempFolder dir;
    // The registry used here is kept in the test's folder while this variable is set.
    setenv("TESSORA_REGISTRY_DIR", dir.Path().c_str(), 1);
    ASSERT_TRUE(plat::reg::SetString(plat::reg::Root::LocalMachine, "Software\\Test", "Version", "5.00"));
    // Written as "Software\Test" and read as "SOFTWARE\test": keys are found without regard to
    // case.
    EXPECT_EQ(ReadRegString(plat::reg::Root::LocalMachine, "SOFTWARE\\test", "Version"), "5.00");
    EXPECT_EQ(ReadRegString(plat::reg::Root::LocalMachine, "Software\\Test", "Missing"), "");
    ASSERT_TRUE(plat::reg::SetDword(plat::reg::Root::LocalMachine, "Software\\Test", "Num", 5));
    // A number is not turned into text; a value of another type reads as empty, like a missing
    // one.
    EXPECT_EQ(ReadRegString(plat::reg::Root::LocalMachine, "Software\\Test", "Num"), "");
    unsetenv("TESSORA_REGISTRY_DIR");
}

// A bottom-up 8-bit bitmap: palette entry 1 is red, every pixel uses it.
std::string MakeBmp8(int w, int h)
{
    // Bytes are put out lowest first by shifting, so the file is the same whatever the byte order
    // of the machine.
    auto le32 = [](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s += char((v >> (8 * i)) & 0xFF);
    };
    auto le16 = [](std::string& s, std::uint16_t v) {
        s += char(v & 0xFF);
        s += char(v >> 8);
    };
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 5 takes 8.
    const int row = (w + 3) / 4 * 4;
    // The pixels start after the 14-byte file header, the 40-byte info header and 256 palette
    // entries of 4 bytes, at 1078. A 5 by 3 bitmap then has 1078 + 24 = 1102 bytes.
    const std::uint32_t off = 14 + 40 + 256 * 4;
    std::string b = "BM";
    le32(b, off + std::uint32_t(row * h));
    le32(b, 0);
    le32(b, off);
    le32(b, 40);
    le32(b, std::uint32_t(w));
    // A positive height is what makes the rows run from the bottom up.
    le32(b, std::uint32_t(h));
    le16(b, 1);
    le16(b, 8);
    le32(b, 0);
    le32(b, std::uint32_t(row * h));
    le32(b, 2835);
    le32(b, 2835);
    le32(b, 0);
    le32(b, 0);
    for (int i = 0; i < 256; ++i)
        le32(b, i == 1 ? 0x00FF0000u : 0u); // blue, green, red, reserved
    b += std::string(size_t(row * h), '\x01');
    return b;
}

TEST(BitmapTest, LoadChecksHeadersAndDraws)
{
    TempFolder dir;
    const std::string bmp = MakeBmp8(5, 3);
    dir.Write("ok.bmp", bmp);
    // Four pixel bytes are missing while the headers still state the full size, so the loader has
    // to compare the two.
    dir.Write("short.bmp", bmp.substr(0, bmp.size() - 4));
    dir.Write("sig.bmp", "XM" + bmp.substr(2));
    dir.Write("tiny.bmp", "BM");

    QImage img = LoadBitmapFile(dir / "OK.BMP"); // found without regard to case
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 5);
    EXPECT_EQ(img.height(), 3);
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(Qt::red));
    for (const char* bad : {"short.bmp", "sig.bmp", "tiny.bmp", "missing.bmp"})
        EXPECT_TRUE(LoadBitmapFile(dir / bad).isNull()) << bad;

    QImage canvas(20, 20, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        // The bitmap is stretched from 5 by 3 to 10 by 6. The result 3 matches its own rows, not
        // the 6 drawn, and a file that is refused gives 0.
        EXPECT_EQ(DrawBitmapFile(p, 2, 2, 10, 6, dir / "ok.bmp"), 3);
        EXPECT_EQ(DrawBitmapFile(p, 2, 2, 10, 6, dir / "sig.bmp"), 0);
    }
    // The target covers x from 2 to 11 and y from 2 to 7, so (11,7) is its last pixel and (12,8)
    // lies just outside.
    EXPECT_EQ(QColor(canvas.pixel(11, 7)), QColor(Qt::red));
    EXPECT_EQ(QColor(canvas.pixel(12, 8)), QColor(Qt::white));
}

TEST(ErrorTextTest, SystemTexts)
{
    EXPECT_FALSE(GetErrorText(ENOENT).empty());
    // errno is set right before the read, because other library calls may change it.
    errno = EACCES;
    EXPECT_EQ(GetLastErrorText(), GetErrorText(EACCES));
}

} // namespace
