/*
 * Checks the status lines, commands, error table and position arithmetic of a serial-style text
 * protocol, on strings and numbers in memory. ParseStatus sorts one line into NotStatus, Invalid
 * or Valid and fills a FAST_STATUS; StatusScanner cuts such lines out of a stream that arrives in
 * pieces and hands them on through Next. StatusProblems and NeedsRecovery then judge a filled
 * status. Line and kReady supply the good input from which most of the bad lines are made by a
 * small change.
 */
#include "tessora/machines/FastProtocol.h"

#include <gtest/gtest.h>

using namespace fast;

namespace {

// A status line as the machine writes it: 74 characters, CR, LF.
std::string Line(const std::string& fields)
{
    // The resize pads a short text with blanks and silently cuts a long one, so a field list
    // beyond 74 characters would lose its last keys here.
    std::string s = fields;
    s.resize(74, ' ');
    return s + "\r\n";
}

// Exactly 74 characters, so Line adds no padding, and the cases that append to it or cut it know
// the length they get.
const std::string kReady = "BUSY=0 ERR=00 CPOS=03 LDOSE=00012 PZ=0 CAN=0 VAL=0 TIN=0 POW=0 BRU=0 SLI=0";

} // namespace

TEST(FastStatus, ParsesEveryKeyAnywhereInTheLine)
{
    FAST_STATUS st;
    ASSERT_EQ(ParseStatus(Line(kReady), st), LineKind::Valid);
    EXPECT_EQ(st.valid, 1);
    EXPECT_EQ(st.busy, 0);
    EXPECT_EQ(st.error, 0);
    EXPECT_EQ(st.position, 3);
    EXPECT_EQ(st.leftDose, 12);
    EXPECT_EQ(st.pzReady + st.canReady + st.tinReady + st.powReady + st.bruReady + st.sliReady, 6);

    // Keys in another order, other values.
    ASSERT_EQ(ParseStatus(Line("SLI=1 BRU=1 POW=1 TIN=1 VAL=3 CAN=1 PZ=1 LDOSE= CPOS=12 ERR=31 BUSY=1"), st),
              LineKind::Valid);
    EXPECT_EQ(st.busy, 1);
    EXPECT_EQ(st.error, 31);
    EXPECT_EQ(st.position, 12);
    EXPECT_EQ(st.leftDose, 0); // blank reads 0
    EXPECT_EQ(st.val, 3);
    EXPECT_EQ(st.pzReady + st.canReady + st.tinReady + st.powReady + st.bruReady + st.sliReady, 0);
}

TEST(FastStatus, RejectsLinesOfOtherLengthsAndMissingKeys)
{
    // Length and terminator decide before the keys do. 74 characters plus a line feed pass, as do
    // 74 plus CR LF; 73 plus a CR, or two extra blanks before the CR LF, are no status at all. A
    // line of the right length that lacks a key is Invalid.
    struct Case {
        const char* what;
        std::string text;
        LineKind kind;
    } cases[] = {
        {"empty", "", LineKind::NotStatus},
        {"no terminator", std::string(80, 'x'), LineKind::NotStatus},
        {"short", "BUSY=0 ERR=00\r\n", LineKind::NotStatus},
        {"76 characters", kReady + "  \r\n", LineKind::NotStatus},
        {"74 characters", kReady.substr(0, 73) + "\r", LineKind::NotStatus},
        {"line feed alone", "\n", LineKind::NotStatus},
        {"SLI missing", Line(kReady.substr(0, kReady.find("SLI="))), LineKind::Invalid},
        {"unknown key instead of BUSY", Line("BUSX" + kReady.substr(4)), LineKind::Invalid},
        {"garbage", Line(std::string("\x01\xff=BUSY ERR CPOS")), LineKind::Invalid},
        {"terminated by a line feed", kReady + "\n", LineKind::Valid},
    };
    for (const Case& c : cases) {
        FAST_STATUS st;
        st.error = 77;
        EXPECT_EQ(ParseStatus(c.text, st), c.kind) << c.what;
        if (c.kind == LineKind::Invalid) {
            EXPECT_EQ(st.valid, 0) << c.what;
        }
    }
}

// Index 5 is the digit behind "BUSY=". The value is compared with 1, so a 2 reads as not busy.
TEST(FastStatus, OnlyBusyOneIsBusy)
{
    FAST_STATUS st;
    std::string s = kReady;
    s[5] = '2';
    ASSERT_EQ(ParseStatus(Line(s), st), LineKind::Valid);
    EXPECT_EQ(st.busy, 0);
    s[5] = '1';
    ASSERT_EQ(ParseStatus(Line(s), st), LineKind::Valid);
    EXPECT_EQ(st.busy, 1);
}

// The last keys run together without blanks to stay within 74 characters; with blanks the first
// line would be 78 long and Line would cut off SLI=. It also shows that a number ends where the
// next key begins. The lower limit is -2147483647, the upper one with its sign changed.
TEST(FastStatus, HugeNumbersSaturate)
{
    FAST_STATUS st;
    ASSERT_EQ(ParseStatus(Line("BUSY=0 ERR=99999999999 CPOS=1 LDOSE=0 PZ=0CAN=0VAL=0TIN=0POW=0BRU=0SLI=0"), st),
              LineKind::Valid);
    EXPECT_EQ(st.error, 2147483647);
    ASSERT_EQ(ParseStatus(Line("BUSY=0 ERR=0 CPOS=-99999999999 LDOSE=0 PZ=0CAN=0VAL=0TIN=0POW=0BRU=0SLI=0"), st),
              LineKind::Valid);
    EXPECT_EQ(st.position, -2147483647);
}

TEST(FastScanner, FindsEachLineOnceInOrder)
{
    StatusScanner sc;
    StatusScanner::Line l;
    // A busy and a finished line in one piece, the second split over two.
    std::string busy = kReady;
    busy[5] = '1';
    const std::string both = Line(busy) + Line(kReady);
    // Each line is 76 characters, so the first 100 hold the whole busy line and 24 characters of
    // the next, which must wait for the second Append.
    sc.Append(both.substr(0, 100));
    ASSERT_TRUE(sc.Next(l));
    EXPECT_EQ(l.kind, LineKind::Valid);
    EXPECT_EQ(l.status.busy, 1);
    EXPECT_FALSE(sc.Next(l)); // the second is not complete yet
    sc.Append(both.substr(100));
    ASSERT_TRUE(sc.Next(l));
    EXPECT_EQ(l.status.busy, 0);
    // The text handed out keeps the CR and drops the line feed.
    EXPECT_EQ(l.text, kReady + "\r");
    EXPECT_FALSE(sc.Next(l));
    EXPECT_TRUE(sc.Pending().empty());
}

TEST(FastScanner, PassesOverLongLinesAndReportsInvalidOnes)
{
    StatusScanner sc;
    StatusScanner::Line l;
    // 76 characters: passed over without a line; then one lacking SLI=.
    sc.Append(kReady + "  \r\n");
    sc.Append(Line(kReady.substr(0, kReady.find("SLI="))));
    sc.Append(Line(kReady));
    ASSERT_TRUE(sc.Next(l));
    EXPECT_EQ(l.kind, LineKind::Invalid);
    ASSERT_TRUE(sc.Next(l));
    EXPECT_EQ(l.kind, LineKind::Valid);
    EXPECT_FALSE(sc.Next(l));
    // Babble without terminators does not pile up.
    for (int i = 0; i < 1000; ++i)
        sc.Append(std::string(64, 'z'));
    EXPECT_FALSE(sc.Next(l));
    EXPECT_LT(sc.Pending().size(), kStatusLength);
}

// The last argument picks the terminator: true gives CR, false LF. Reset, Status and Recirculate
// carry no number and ignore the 0, whereas a Turn of 0 or a Dose of -1 yields an empty string
// instead of a command.
TEST(FastCommands, TerminatorFollowsTheMachineKind)
{
    EXPECT_EQ(CommandLine(Command::Reset, 0, true), "R\r");
    EXPECT_EQ(CommandLine(Command::Reset, 0, false), "R\n");
    EXPECT_EQ(CommandLine(Command::Status, 0, false), "?\n");
    EXPECT_EQ(CommandLine(Command::Turn, 7, false), "T=7\n");
    EXPECT_EQ(CommandLine(Command::Dose, 125, true), "D=125\r");
    EXPECT_EQ(CommandLine(Command::Purge, 3, false), "S=3\n");
    EXPECT_EQ(CommandLine(Command::PurgeAll, 40, false), "M=40\n");
    EXPECT_EQ(CommandLine(Command::Recirculate, 0, true), "P\r");
    EXPECT_EQ(CommandLine(Command::Turn, 0, false), "");
    EXPECT_EQ(CommandLine(Command::Dose, -1, false), "");
}

TEST(FastErrorTable, CodesAreHexadecimal)
{
    const std::string table = "0\tno error\r\n10\tdose motor blocked\n1F\tturntable jammed\n\tblank code\nzz\n";
    EXPECT_EQ(ErrorText(table, 16), "dose motor blocked");
    EXPECT_EQ(ErrorText(table, 31), "turntable jammed");
    EXPECT_EQ(ErrorText(table, 0), "no error"); // the first line with code 0
    // Decimal 10 would stand in the table as A; the line "10" belongs to 16.
    EXPECT_EQ(ErrorText(table, 10), "");
    EXPECT_EQ(ErrorText("", 16), "");
    // A line longer than 1023 characters reads as several.
    EXPECT_EQ(ErrorText(std::string(1023, ' ') + "10\tafter the cut\n", 16), "after the cut");
}

TEST(FastChecks, ProblemsInTheirOrder)
{
    FAST_STATUS st;
    st.valid = 1;
    st.position = 2;
    st.pzReady = st.canReady = st.tinReady = st.powReady = 1;
    EXPECT_TRUE(StatusProblems(st, true).empty());
    st.val = 2;
    EXPECT_TRUE(StatusProblems(st, true).empty());
    st.val = 3;
    st.pzReady = 0;
    st.tinReady = 0;
    st.error = 4;
    EXPECT_EQ(StatusProblems(st, false), (std::vector<int>{338, 340, 342}));
    // The same status gains 343 only when the second argument is true. The cleared status below
    // has pzReady 0 as well, yet with false that adds no number.
    EXPECT_EQ(StatusProblems(st, true), (std::vector<int>{338, 340, 342, 343}));
    st = {};
    EXPECT_EQ(StatusProblems(st, false), (std::vector<int>{339, 340, 341, 344}));
    st.error = 31;
    EXPECT_TRUE(NeedsRecovery(st));
    // Codes are plain numbers here: 20 and 31 are 14 and 1F in the table's hexadecimal notation.
    st.error = 20;
    EXPECT_TRUE(NeedsRecovery(st));
    st.error = 16;
    EXPECT_FALSE(NeedsRecovery(st));
}

TEST(FastPositions, DoseOrderFillPlaceAndBrush)
{
    std::vector<int> lines = {0, 2, 4, 7};
    OrderDoses(lines, 5, 20);
    // From 5 forward round 20 places, 7 is 2 steps away, 2 is 17 and 4 is 19. A 0 is no place and
    // goes last.
    EXPECT_EQ(lines, (std::vector<int>{7, 2, 4, 0}));
    lines = {7, 0, 4, 2};
    OrderDoses(lines, 0, 20); // position unknown: sorted, 0 last
    EXPECT_EQ(lines, (std::vector<int>{2, 4, 7, 0}));

    // The second argument picks the offset. Side 0 adds the first one, 18 + 5 = 23, which wraps to
    // 3; side 1 subtracts it, 2 - 5 = -3, giving 17; side 2 adds the other, 0 - 1, giving 19. Side
    // 9 adds the first with its sign, 4 - 2 = 2.
    EXPECT_EQ(FillTarget(18, 0, 5, -1, 20), 3);
    EXPECT_EQ(FillTarget(2, 1, 5, -1, 20), 17);
    EXPECT_EQ(FillTarget(0, 2, 5, -1, 20), 19);
    EXPECT_EQ(FillTarget(4, 9, -2, 0, 20), 2);
    EXPECT_EQ(FillTarget(4, 0, -2, 0, 20), 6); // side 0 takes the offset's size
    // The sum 2147483650 no longer fits an int, so it has to be formed in a wider type or reduced
    // first; the result is 10.
    EXPECT_EQ(FillTarget(3, 0, 2147483647, 0, 20), (3 + 2147483647LL) % 20);

    EXPECT_EQ(BrushTarget(18, 5, 20), 3);
    // A negative offset wraps too: 1 - 3 = -2 becomes 18.
    EXPECT_EQ(BrushTarget(1, -3, 20), 18);
    EXPECT_EQ(BrushTarget(10, 5, 20), 15);
}
