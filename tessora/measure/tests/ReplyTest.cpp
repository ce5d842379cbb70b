// The reply parsers of the line models: a table of replies per model, then
// random and truncated input that must never read past the reply.
#include "tessora/measure/HunterLabReply.h"
#include "tessora/measure/MessageFile.h"
#include "tessora/measure/MinoltaReply.h"
#include "tessora/measure/XriteSP68Reply.h"
#include "tessora/measure/XriteSP6xReply.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace {

// Formats f(0) to f(n-1) with fmt and puts sep between them but not after the last, so a caller
// adds its own closing separator or line end. Join(",", 3, Ramp) gives "10.00,11.00,12.00". f is a
// plain function pointer, so a lambda fits only while it captures nothing.
std::string Join(const std::string& sep, int n, double (*f)(int), const char* fmt = "%.2f")
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        char b[32];
        std::snprintf(b, sizeof b, fmt, f(i));
        s += (i ? sep : "") + b;
    }
    return s;
}
// Each value tells its own position: v[0] must be 10.0 and v[30] 40.0, so a shifted or dropped
// value shows at once.
double Ramp(int i)
{
    return 10.0 + i;
}

TEST(MinoltaReply, CompletionErrorsAndFields)
{
    // A lone carriage return ends a reply; without one even a well-formed text counts as
    // incomplete.
    EXPECT_FALSE(minolta::IsComplete("OK00,1,2"));
    EXPECT_TRUE(minolta::IsComplete("OK00\r"));
    EXPECT_TRUE(minolta::IsError("ER12\r\n"));
    EXPECT_FALSE(minolta::IsError("OK00\r\n"));
    EXPECT_FALSE(minolta::IsError("E"));

    // Counted after OK00, the seventh field, 17, becomes stored. Fields that a reply lacks read as
    // 0 or false, as the bare OK00 below shows.
    const auto st = minolta::ParseStatus("OK00,0,1,1,0,0,0,17\r\n");
    EXPECT_TRUE(st.warn178);
    EXPECT_TRUE(st.warn179);
    EXPECT_EQ(st.stored, 17);
    const auto none = minolta::ParseStatus("OK00\r\n");
    EXPECT_FALSE(none.warn178);
    EXPECT_EQ(none.stored, 0);

    // The command keeps the reply's thirteen fields in their places but rewrites the first six: 1
    // and 2 become 5 and 0, 3.456 and 7 get two decimals as 3.46 and 7.00, 8 and 9 become 0. The
    // rest, 10 to 16, pass unchanged, or as 0 when the reply has no fields.
    EXPECT_EQ(minolta::ConfigureCommand("OK00,1,2,3.456,7,8,9,10,11,12,13,14,15,16\r\n"),
              "CPS,5,0,3.46,7.00,0,0,10,11,12,13,14,15,16");
    EXPECT_EQ(minolta::ConfigureCommand("OK00\r\n"), "CPS,5,0,0.00,0.00,0,0,0,0,0,0,0,0,0");

    std::array<double, measure::kValues> v{};
    EXPECT_EQ(minolta::ParseSpectrum("OK00," + Join(",", 31, Ramp) + "\r\n", v), 31);
    EXPECT_EQ(v[0], 10.0);
    EXPECT_EQ(v[30], 40.0);
    // v still holds the full ramp here, so v[2] would be 12.0 if a short reply left old values
    // standing. The parser must clear what it does not fill.
    EXPECT_EQ(minolta::ParseSpectrum("OK00,1.5,2.5\r\n", v), 2);
    EXPECT_EQ(v[1], 2.5);
    EXPECT_EQ(v[2], 0.0);

    EXPECT_EQ(minolta::SampleDate("OK00,1,x,2026/12/17 10:11\r\n"), "2026/12/17 10:11");
    // The date is the fourth field, OK00 included. Here it is 304 characters long and is cut to
    // 127.
    EXPECT_EQ(minolta::SampleDate("OK00,1,x,2026" + std::string(300, '9') + "\r\n").size(), 127u);
}

TEST(XriteSP6xReply, CompletionAndStatus)
{
    // Complete means that the closing <..> is there, not that it can be read: <ZZ> is complete,
    // yet its status is -1. The two digits are hexadecimal, so <85> gives 0x85, or 133. An earlier
    // < in the text, as in a<b<1F>, does not disturb the last one.
    struct Case {
        const char* reply;
        bool complete;
        int status;
    } cases[] = {
        {"<00>", true, 0},  {"12\t34<05>\r\n", true, 5}, {"<85>", true, 0x85}, {"<0", false, -1},  {"<00", false, -1},
        {"<ZZ>", true, -1}, {"a<b<1F>", true, 0x1f},     {"", false, -1},      {"<<00>", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(xrite::IsReplyComplete(c.reply), c.complete);
        EXPECT_EQ(xrite::ReplyStatus(c.reply), c.status);
    }
}

TEST(XriteSP6xReply, ErrorListModelsAndValues)
{
    // Codes are read as hexadecimal, 12 as 0x12 or 18, and the closing <00> goes to status, not
    // into the list. Without a closing part the status is -1, which keeps an empty reply apart
    // from one that reports no error.
    const auto list = xrite::ParseErrorList("12\r\n34\r\n<00>\r\n");
    EXPECT_EQ(list.codes, (std::vector<unsigned>{0x12, 0x34}));
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(xrite::ParseErrorList("").status, -1);

    EXPECT_EQ(xrite::DetectModel("X-Rite SP62 V4.1<00>"), 4);
    EXPECT_EQ(xrite::DetectModel("SP64 SP52"), 1); // first in table order
    EXPECT_EQ(xrite::DetectModel("SP99<00>"), 0);
    EXPECT_STREQ(xrite::ModelText(2), "X-Rite SP60");
    EXPECT_TRUE(xrite::BatteryWarning("8<00>"));
    EXPECT_FALSE(xrite::BatteryWarning("2<00>"));

    xrite::Values v{};
    EXPECT_EQ(xrite::ParseTabValues(Join("\t", 31, Ramp) + "<00>\r\n", v), 31);
    EXPECT_EQ(v[30], 40.0);
    // v[2] held 12.0 from the parse above, so the 0.0 shows that places past the returned count
    // are cleared.
    EXPECT_EQ(xrite::ParseTabValues("1\t2<00>", v), 2);
    EXPECT_EQ(v[1], 2.0);
    EXPECT_EQ(v[2], 0.0);

    EXPECT_FALSE(xrite::ParseFixedLines("short\r\n<00>", v));
    // Fixed lines have no separators, so values can be told apart only by position: six characters
    // each, " 10.00" and so on, 31 times, makes 186. The assertion stops the test if that width is
    // not met.
    const std::string line = Join("", 31, Ramp, "%6.2f");
    ASSERT_EQ(line.size(), 186u);
    // Two full lines are given, one from 10.00 and one from 50.00, and the values must come from
    // the second.
    EXPECT_TRUE(xrite::ParseFixedLines(line + "\r\n" +
                                           Join(
                                               "", 31, [](int i) { return 50.0 + i; }, "%6.2f") +
                                           "\r\n<00>",
                                       v));
    EXPECT_EQ(v[0], 50.0);

    // The order is hour, minute, second, month, day and years since 1900: 5, 17 and 126 become
    // 17/05/2026. The tenth field is the name index.
    const auto info = xrite::ParseStoredInfo("10\t11\t12\t5\t17\t126\t0\t0\t0\t3<00>");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->date, "17/05/2026 10:11:12");
    EXPECT_EQ(info->nameIndex, 3);
    EXPECT_FALSE(xrite::ParseStoredInfo(""));
    EXPECT_EQ(xrite::FirstLine("Blue\r\n<00>"), "Blue");
}

TEST(XriteSP6xReply, PushedReadingsAndSampleRecords)
{
    xrite::Values v{};
    // The line before the values is passed over and does not spoil the reading, but thirty values
    // are too few to be one.
    EXPECT_TRUE(xrite::ParsePushedReading("hello\r\n" + Join(" ", 31, Ramp) + "\r\n<00>", v));
    EXPECT_EQ(v[30], 40.0);
    EXPECT_FALSE(xrite::ParsePushedReading(Join(" ", 30, Ramp) + "\r\n<00>", v));
    // A number outside 0..200 is skipped, so 31 written give 30.
    EXPECT_FALSE(xrite::ParsePushedReading("250 " + Join(" ", 30, Ramp) + "\r\n", v));

    // The head may stand behind other text, and the blank line closes the record. The date line is
    // turned round, from time and date to date and time. consumed must cover the junk and the
    // blank line as well, so that the remaining text starts exactly at NEXT.
    const std::string record =
        "junk SAMPLE: Blue door\r\nT1 10:20:30 17/12/2026\r\n" + Join(" ", 31, Ramp) + "\r\n\r\nNEXT";
    const auto r = xrite::ParseSampleRecord(record);
    EXPECT_TRUE(r.complete);
    EXPECT_TRUE(r.reading);
    EXPECT_EQ(r.description, "Blue door");
    EXPECT_EQ(r.date, "17/12/2026 10:20:30");
    EXPECT_EQ(r.values[0], 10.0);
    EXPECT_EQ(record.substr(r.consumed), "NEXT");

    EXPECT_FALSE(xrite::ParseSampleRecord("SAMPLE: x\r\nno end").complete);
    // complete and reading are separate answers: the end of this record is found, so it can be
    // taken off the input, but with 121 among its 31 numbers it gives no reading.
    const auto over = xrite::ParseSampleRecord("SAMPLE: x\r\nT 1 2\r\n121 " + Join(" ", 30, Ramp) + "\r\n\r\n");
    EXPECT_TRUE(over.complete);
    EXPECT_FALSE(over.reading);

    // A record cut or garbled ends before the next one: it is never read
    // into it.
    const std::string next = "SAMPLE: Next\r\nT2 10:00:00 17/12/2026\r\n" + Join(" ", 31, Ramp) + "\r\n\r\n";
    // The last case alone has a good head and all 31 values, so losing the blank line costs it
    // nothing: the next SAMPLE: ends it just as well.
    const struct {
        const char* what;
        std::string first;
        bool reading;
    } broken[] = {
        {"cut in its values", "SAMPLE: Cut\r\nT1 10:00:00 17/12/2026\r\n12.5 13.5\r\n", false},
        {"its head garbled", "SAMP#E: Lost\r\nT1 10:00:00 17/12/2026\r\n" + Join(" ", 31, Ramp) + "\r\n\r\n", false},
        {"its blank line lost", "SAMPLE: Whole\r\nT1 10:00:00 17/12/2026\r\n" + Join(" ", 31, Ramp) + "\r\n", true},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.what);
        const auto first = xrite::ParseSampleRecord(b.first + next);
        EXPECT_TRUE(first.complete);
        EXPECT_EQ(first.reading, b.reading);
        // This is the check that protects the next record: whatever is wrong with the first,
        // exactly its own length is taken, so the remaining text equals next, which is parsed by
        // itself below.
        EXPECT_EQ(first.consumed, b.first.size());
        EXPECT_NE(first.description, "Next");
        const auto second = xrite::ParseSampleRecord(next);
        EXPECT_TRUE(second.reading);
        EXPECT_EQ(second.description, "Next");
    }
    EXPECT_FALSE(xrite::ParseSampleRecord("SAMP#E: Lost\r\nT1 10:00:00").complete) << "its end is waited for";
}

TEST(XriteSP6xReply, Cf57Words)
{
    // The separator after the last value adds no empty word, and the closing <00> is not counted
    // either. Spaces separate words as well as semicolons do, as the thirty values below show.
    const auto w = xrite::ParseMeasureWords(Join(";", 31, Ramp) + ";<00>\r\n");
    EXPECT_EQ(w.values, 31);
    EXPECT_EQ(w.v[30], 40.0);
    EXPECT_EQ(xrite::ParseMeasureWords("<00>").words, 0);
    EXPECT_EQ(xrite::ParseMeasureWords(Join(" ", 30, Ramp) + " <00>").values, 30);
    xrite::Values v{};
    // The letter may touch its number, as in R10.0. Parsing is done after 31 values, so the line
    // none behind them does no harm.
    EXPECT_EQ(xrite::ParseLineValues(Join("\r\n", 31, Ramp, "R%.1f") + "\r\nnone\r\n<00>", v), 31);
    EXPECT_EQ(v[0], 10.0);
    // A line without a number ends the values: it is no zero.
    EXPECT_EQ(xrite::ParseLineValues("a\r\nb 7\r\n", v), 0);
    EXPECT_EQ(xrite::ParseLineValues("R 3\r\nb 7\r\n", v), 2);
    EXPECT_EQ(v[1], 7.0);
}

// A value field is one whole number, sign included, or no value: a digit
// misread as a letter, an overflow or a stray character is never read as
// another number.
TEST(Replies, ValueFieldsAreOneWholeNumber)
{
    // A decimal comma is accepted. 1e-400 is too small for a double and 1e400 too large, so
    // neither becomes 0 or infinity. nan and inf are refused although strtod would take them as
    // numbers.
    const std::pair<const char*, bool> fields[] = {
        {"-5.25", true}, {"25,5", true},   {"1e-400", false}, {"1e400", false}, {"-1e400", false},
        {"O.25", false}, {"l5.25", false}, {"5.2.5", false},  {"nan", false},   {"inf", false}};
    for (const auto& [field, number] : fields)
        EXPECT_EQ(measure::IsNumberField(field), number) << field;

    // CF57 "1SR": value 10 written as the instrument garbled it.
    const struct {
        const char* line;
        int values;
        double value;
    } lines[] = {{"R 20.00", 31, 20.0}, {"R -5.25", 31, -5.25},
                 {"R20.00", 31, 20.0},  {"Refl 20.00", 31, 20.0},
                 {"R O.25", 10, 0},     {"R l5.25", 10, 0},
                 {"RO.25", 10, 0},      {"R 1e400", 10, 0},
                 {"R 5.25x", 10, 0},    {"R", 10, 0}};
    for (const auto& c : lines) {
        SCOPED_TRACE(c.line);
        std::string reply;
        // Thirty-one lines are built, R 0 to R 30, with the one at index 10 replaced by the case.
        // A bad line there must end the values at 10, although twenty good lines follow: skipping
        // it would move each later value one place down.
        for (int i = 0; i < 31; ++i)
            reply += (i == 10 ? std::string(c.line) : "R " + std::to_string(i)) + "\r\n";
        xrite::Values v{};
        EXPECT_EQ(xrite::ParseLineValues(reply + "<00>\r\n", v), c.values);
        // The cases that stop at 10 have no value at index 10 to compare; the 0 in their rows only
        // fills the field.
        if (c.values == 31) {
            EXPECT_EQ(v[10], c.value);
        }
    }
    // CF57 "M": a word that begins like a number is one.
    const auto w = xrite::ParseMeasureWords("-5.25;" + Join(";", 30, Ramp) + ";<00>\r\n");
    EXPECT_EQ(w.values, 31);
    EXPECT_EQ(w.v[0], -5.25);
    EXPECT_TRUE(xrite::ParseMeasureWords("-x5;" + Join(";", 31, Ramp) + ";<00>\r\n").values == 31);
    EXPECT_TRUE(xrite::ParseMeasureWords(".5.5;" + Join(";", 31, Ramp) + ";<00>\r\n").garbled);
}

TEST(XriteSP68Reply, FormAndLists)
{
    // The status is found by its distance from the end: OK, two hexadecimal digits, four more
    // characters, then \r\n in just that order. Text in front is free, and at least one character
    // of it is needed. Unreadable digits such as ZZ leave the reply complete with status -1.
    struct Case {
        const char* reply;
        bool complete;
        int status;
    } cases[] = {{"abcOK00xxxx\r\n", true, 0},
                 {"OK03abcd\r\n", false, -1}, // ten characters: not longer than 10
                 {"xOK03abcd\r\n", true, 3},
                 {"xOK03abcd\n\r", false, -1},
                 {"xOKZZabcd\r\n", true, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(sp68::IsReplyComplete(c.reply), c.complete);
        EXPECT_EQ(sp68::ReplyStatus(c.reply), c.status);
    }
    // The 00 before OK is no error and stays out of the codes.
    const auto list = sp68::ParseErrorList("12 34\r\n00 OK00abcd\r\n");
    EXPECT_EQ(list.codes, (std::vector<unsigned>{0x12, 0x34}));
    EXPECT_EQ(list.status, 0);

    sp68::Values v{};
    EXPECT_EQ(sp68::ParseLineValues(Join("\r\n", 31, Ramp) + "\r\nOK00abcd\r\n", v), 31);
    EXPECT_EQ(v[30], 40.0);
    EXPECT_EQ(sp68::ParseLineValues(Join("\r\n", 30, Ramp) + "\r\nOK00abcd\r\n", v), 30);
    // The same 04 counts only with a character in front of it.
    EXPECT_TRUE(sp68::IdentifyWarning("x04"));
    EXPECT_FALSE(sp68::IdentifyWarning("04"));
    EXPECT_TRUE(sp68::CalibrationRequired("..CALIBRATION REQUIRED.."));

    sp68::Values p{};
    // A 32nd number does not spoil the reading; the first 31 are used.
    EXPECT_EQ(sp68::ParsePushedReading("\r\n" + Join(" ", 32, Ramp) + "\r\n", p), sp68::Push::Reading);
    EXPECT_EQ(p[30], 40.0);
    EXPECT_EQ(sp68::ParsePushedReading("\r\n" + Join(" ", 30, Ramp) + " ", p), sp68::Push::Incomplete);
    // All 31 values are there, but without a line end nothing tells whether the last number has
    // all its digits, so the parser waits.
    EXPECT_EQ(sp68::ParsePushedReading("\r\n" + Join(" ", 31, Ramp), p), sp68::Push::Incomplete);
    // A push cut short, then the next: the first is dropped whole.
    size_t used = 0;
    const std::string first = "\r\n" + Join(" ", 30, Ramp) + "\r\n";
    EXPECT_EQ(sp68::ParsePushedReading(first + "\r\n" + Join(" ", 31, Ramp) + "\r\n", p, &used), sp68::Push::Garbled);
    EXPECT_EQ(used, first.size() - 2) << "its line end begins the next push";
    // A head that is no push goes up to its line end; a push without its
    // line end ends where the next begins, or when the line goes quiet.
    const std::string push = "\r\n" + Join(" ", 31, Ramp);
    const struct {
        std::string text;
        bool quiet;
        sp68::Push result;
        size_t used;
    } heads[] = {
        {"X" + push + "\r\n", false, sp68::Push::Garbled, 1},
        {"OK010000" + push + "\r\n", false, sp68::Push::Garbled, 8},
        {"12.25 13.50", false, sp68::Push::Incomplete, 0},
        {"12.25 13.50", true, sp68::Push::Garbled, 11},
        {push + push + "\r\n", false, sp68::Push::Reading, push.size()},
        {push, true, sp68::Push::Reading, push.size()},
        {"\r\n" + Join(" ", 30, Ramp), true, sp68::Push::Garbled, push.size() - 6},
        {"\r\n\r\n", true, sp68::Push::Incomplete, 0},
    };
    // used keeps its value from case to case. The 0 expected right after the 8 therefore shows
    // that an incomplete result writes it too, so a caller never drops input by an old count.
    for (const auto& h : heads) {
        SCOPED_TRACE(h.text);
        EXPECT_EQ(sp68::ParsePushedReading(h.text, p, &used, h.quiet), h.result);
        EXPECT_EQ(used, h.used);
    }
}

TEST(HunterLabReply, FramesRecordsAndCounts)
{
    // The fourth byte is the sum of the first three: 01 + 40 + 45 = 86 in hexadecimal, and 01 + 40
    // + 51 = 92. The # is appended after it and is not summed.
    EXPECT_EQ(hunterlab::Frame('E'), std::string("\x01\x40\x45\x86", 4));
    EXPECT_EQ(hunterlab::Frame('Q', "#"), std::string("\x01\x40\x51\x92#", 5));

    hunterlab::ReplyCollector c(5);
    // The literal is split because a and b are hexadecimal digits and would otherwise join the
    // \x06 escape. That leading byte is not counted among the five characters, which may arrive
    // over several calls; what comes after the fifth is dropped.
    EXPECT_FALSE(c.Add("\x06"
                       "ab"));
    EXPECT_TRUE(c.Add("cdeEXTRA"));
    EXPECT_EQ(c.Reply(), "abcde");

    // A tag has exactly three digits, filled with zeros; 1000 does not fit and gives an empty
    // text.
    EXPECT_EQ(hunterlab::Tag(5), "005");
    EXPECT_EQ(hunterlab::Tag(1000), "");
    // Each record has 14 characters: a tag of three, seven of filling and four of data from offset
    // 10. Asking for 219 characters still gives just BBBB, as the field is cut where the data
    // ends.
    const std::string recs = "004xxxxxxxAAAA"
                             "005xxxxxxxBBBB";
    const auto f = hunterlab::FindRecordField(recs, 14, "005", 10, 219);
    EXPECT_TRUE(f.found);
    EXPECT_EQ(f.text, "BBBB");
    EXPECT_FALSE(hunterlab::FindRecordField(recs, 14, "006", 10, 4).found);
    // Twenty characters leave six of the second record: its tag is there but offset 10 is not, so
    // it is not found.
    EXPECT_FALSE(hunterlab::FindRecordField(recs.substr(0, 20), 14, "005", 10, 4).found);

    // The leading zero does not make the count octal, which would give 10. More than three digits,
    // or a sign, gives -1.
    EXPECT_EQ(hunterlab::ParseCount("012 samples"), 12);
    EXPECT_EQ(hunterlab::ParseCount("1000"), -1);
    EXPECT_EQ(hunterlab::ParseCount("-3"), -1);

    // With the flag set the values are adjusted, 50 to about 50.424; without it they stay as
    // written. Two spaces in a row make no empty value.
    const auto adj = hunterlab::ParseValues("50 " + Join(" ", 30, Ramp), true);
    EXPECT_NEAR(adj[0], 50.424243412, 1e-9);
    EXPECT_EQ(hunterlab::ParseValues("50  60", false)[1], 60.0);
    // The flag is the character at index 41; a status too short to have one gives a zero
    // character.
    std::string status(43, '0');
    status[41] = '2';
    EXPECT_EQ(hunterlab::StatusFlag(status), '2');
    EXPECT_EQ(hunterlab::StatusFlag("short"), '\0');
}

// A reading is a whole reading or none: for each family, its good reply,
// then the same reply with a value garbled, one value short, and cut by a
// zero byte. Only the good one gives values.
TEST(Replies, GarbledShortAndCutReadingsAreNoReadings)
{
    using Parse = std::function<bool(const std::string&)>;
    // Inserts the zero byte and keeps the text after it, so a parser that ran on past the zero
    // would still find all the values.
    auto nul = [](const std::string& s, size_t at) { return s.substr(0, at) + std::string(1, '\0') + s.substr(at); };
    // reads tells whether a reply makes a whole reading, which hides how each parser reports it: a
    // count, a bool or an enum. Several garbled replies hold 31 good numbers beside the bad one,
    // such as 10 and thirty of the ramp around 4x, so a parser that merely skipped the bad one
    // would wrongly accept them.
    struct Family {
        const char* name;
        std::string good, garbled, shortOne;
        Parse reads;
    } families[] = {
        {"SP6x TS / GM", Join("\t", 31, Ramp) + "<00>\r\n", "10.00\t004GF\t" + Join("\t", 29, Ramp) + "<00>\r\n",
         Join("\t", 30, Ramp) + "<00>\r\n",
         [](const std::string& r) {
             xrite::Values v{};
             return xrite::ParseTabValues(r, v) == measure::kValues;
         }},
        {"SP6x GF", Join("", 31, Ramp, "%6.2f") + "\r\n<00>\r\n",
         " 10.00004GF " + Join("", 29, Ramp, "%6.2f") + "\r\n<00>\r\n", Join("", 30, Ramp, "%6.2f") + "\r\n<00>\r\n",
         [](const std::string& r) {
             xrite::Values v{};
             return xrite::ParseFixedLines(r, v);
         }},
        {"SP6x pushed", "\r\n" + Join(" ", 31, Ramp) + "\r\n<00>\r\n",
         "\r\n10 4x " + Join(" ", 30, Ramp) + "\r\n<00>\r\n", "\r\n" + Join(" ", 30, Ramp) + "\r\n<00>\r\n",
         [](const std::string& r) {
             xrite::Values v{};
             return xrite::ParsePushedReading(r, v);
         }},
        {"CF57 M", Join(";", 31, Ramp) + ";<00>\r\n", "10;1x2;" + Join(";", 30, Ramp) + ";<00>\r\n",
         Join(";", 30, Ramp) + ";<00>\r\n",
         [](const std::string& r) {
             // The count alone cannot refuse the reply with 1x2, which has 31 good values besides
             // it, so garbled has to be asked as well.
             const auto w = xrite::ParseMeasureWords(r);
             return !w.garbled && w.values == measure::kValues;
         }},
        {"CF57 1SR", "R " + Join("\r\nR ", 31, Ramp) + "\r\n<00>\r\n",
         "R 10\r\nR -\r\nR " + Join("\r\nR ", 29, Ramp) + "\r\n<00>\r\n",
         "R " + Join("\r\nR ", 30, Ramp) + "\r\n<00>\r\n",
         [](const std::string& r) {
             xrite::Values v{};
             return xrite::ParseLineValues(r, v) == measure::kValues;
         }},
        {"SP68 ms", Join("\r\n", 31, Ramp) + "\r\nOK000000\r\n",
         "10\r\n4..1\r\n" + Join("\r\n", 29, Ramp) + "\r\nOK000000\r\n", Join("\r\n", 30, Ramp) + "\r\nOK000000\r\n",
         [](const std::string& r) {
             sp68::Values v{};
             return sp68::ParseLineValues(r, v) == measure::kValues;
         }},
        {"SP68 pushed", "\r\n" + Join(" ", 31, Ramp) + "\r\n", "\r\n10 1O.5 " + Join(" ", 30, Ramp) + "\r\n",
         "\r\n" + Join(" ", 30, Ramp) + "\r\n",
         [](const std::string& r) {
             sp68::Values v{};
             return sp68::ParsePushedReading(r, v) == sp68::Push::Reading;
         }},
        {"Minolta", "OK00," + Join(",", 31, Ramp) + "\r\n", "OK00,10,#?," + Join(",", 30, Ramp) + "\r\n",
         "OK00," + Join(",", 30, Ramp) + "\r\n",
         [](const std::string& r) {
             std::array<double, measure::kValues> v{};
             return minolta::ParseSpectrum(r, v) == measure::kValues;
         }},
        {"MiniScan", Join(" ", 31, Ramp), "10 2*3 " + Join(" ", 30, Ramp), Join(" ", 30, Ramp),
         [](const std::string& r) {
             // The driver ends the text at its first zero byte.
             int n = 0;
             // Without a zero byte find returns npos and substr keeps the whole text. The count
             // comes back through n, since the returned values do not tell how many were read.
             hunterlab::ParseValues(r.substr(0, r.find('\0')), false, &n);
             return n == measure::kValues;
         }},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(f.reads(f.good));
        EXPECT_FALSE(f.reads(f.garbled));
        EXPECT_FALSE(f.reads(f.shortOne));
        // Cut inside the 20th value, and just before the first.
        const size_t twentieth = f.good.find("29.00");
        // Were the value not found, npos + 2 would wrap round to 1 and the zero byte would land in
        // the wrong place unnoticed.
        ASSERT_NE(twentieth, std::string::npos);
        EXPECT_FALSE(f.reads(nul(f.good, twentieth + 2)));
        EXPECT_FALSE(f.reads(nul(f.good, f.good.find("10.00"))));
    }
}

TEST(MessageFile, LookupAndOddLines)
{
    // Codes are hexadecimal, with or without a leading zero, and the spaces around a text are
    // trimmed. Lines without a code, an empty line and one of 3001 characters must not hide the
    // lines behind them, and the last line needs no line end.
    const std::string text = "1\tFirst\r\n05\t  Lamp failed  \r\n10000\tPress the button\r\nno code\n\n"
                             "7" +
                             std::string(3000, 'x') +
                             "\n"
                             "1F\tLast";
    EXPECT_EQ(measure::LookupMessageIn(text, 5), "Lamp failed");
    EXPECT_EQ(measure::LookupMessageIn(text, measure::kPromptCode), "Press the button");
    EXPECT_EQ(measure::LookupMessageIn(text, 0x1F), "Last");
    EXPECT_EQ(measure::LookupMessageIn(text, 0x99), "");
    EXPECT_EQ(measure::LookupMessageIn("", 1), "");
    // A file that cannot be opened gives the same empty text as an unknown code.
    EXPECT_EQ(measure::LookupMessage("/nonexistent/XRITESP62.DAT", 1), "");
}

// Random and truncated replies through every parser: nothing may read past
// the text (the sanitizer run catches it) and the results stay sane.
TEST(Replies, RandomAndTruncatedInput)
{
    // The fixed seed gives the same inputs in each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    const std::string samples[] = {"OK00," + Join(",", 31, Ramp) + "\r\n", Join("\t", 31, Ramp) + "<00>\r\n",
                                   "SAMPLE: x\r\nT 1 2\r\n" + Join(" ", 31, Ramp) + "\r\n\r\n", "12\r\n<85>\r\n",
                                   "xOK03abcd\r\n"};
    for (int round = 0; round < 2000; ++round) {
        // The 5 must match the number of samples. As it shares no factor with the 3 below, each
        // sample comes up both garbled and merely cut.
        std::string s = samples[size_t(round) % 5];
        // The + 1 lets the whole sample through uncut and keeps the divisor from being zero; a
        // length of 0 gives the empty reply.
        s.resize(size_t(rng()) % (s.size() + 1));
        if (round % 3 == 0)
            for (char& c : s)
                if (rng() % 8 == 0)
                    c = char(rng());
        std::array<double, measure::kValues> m{};
        minolta::ParseSpectrum(s, m);
        minolta::ConfigureCommand(s);
        xrite::ReplyStatus(s);
        xrite::ParseErrorList(s);
        xrite::Values v{};
        xrite::ParseFixedLines(s, v);
        xrite::ParsePushedReading(s, v);
        // A caller removes consumed characters from its input, so the count may not exceed what is
        // there.
        const auto r = xrite::ParseSampleRecord(s);
        EXPECT_LE(r.consumed, s.size());
        xrite::ParseMeasureWords(s);
        xrite::ParseLineValues(s, v);
        xrite::ParseStoredInfo(s);
        sp68::ReplyStatus(s);
        sp68::ParseErrorList(s);
        sp68::ParsePushedReading(s, v);
        // Offset 10 and 219 characters fill the record of 229 exactly. The longest sample has 207
        // characters, so the search always meets a record that is cut short.
        hunterlab::FindRecordField(s, 229, "001", 10, 219);
        measure::LookupMessageIn(s, 5);
    }
}

} // namespace
