// The exported functions: argument checks, results, and the reply read
// back raw, as text and item by item.
#include "instrlink/tests/SimPorts.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstring>

namespace instrlink::test {
namespace {

using sim::ItemWriter;

// Checks the exported functions against simulated lines, mostly through a fixture that opens a
// session on port 1 before each test. Ask plants a reply in the simulated instrument and then
// sends the command that fetches it, which leaves the reply held by the session. The readers then
// work on that one held reply and share its cursor, so the order of calls within a test matters.
// The sicFunction test stands outside the fixture because that call opens and closes a session of
// its own.
struct Exports : ::testing::Test {
    SimPorts ports;
    // The line behind port 1, null until SetUp. Tests use it to plant replies, set faults and read
    // the command log.
    SimLine* sim = nullptr;
    // 0 is never a valid handle, since FindSession accepts 1 to 4.
    int h = 0;
    void SetUp() override
    {
        // The line has to exist before the open: a port without one gives SIC_ERR_OPEN.
        sim = &ports.Add(1);
        ASSERT_EQ(sicOpen(1, 1, &h), 0);
    }
    // The instrument answers command 0x7F with `payload`.
    int Ask(const Bytes& payload)
    {
        // Planted before the send, because sicSendCommand with a last argument of 0 also receives
        // the reply.
        sim->device->SetReply({0x7F}, payload);
        const char cmd = 0x7F;
        return sicSendCommand(h, &cmd, 1, 0);
    }
};

TEST_F(Exports, BadHandles)
{
    ASSERT_EQ(sicOpen(2, 1, &h), SIC_ERR_OPEN); // port 2 has no line
    // This handle stays within 1 to 4 after the close, but its entry has no port, so FindSession
    // returns null for it as it does for a number out of range.
    int closed = 0;
    ports.Add(3);
    ASSERT_EQ(sicOpen(3, 1, &closed), 0);
    ASSERT_EQ(sicClose(closed), 0);
    char buf[16];
    // A marker value: the refused calls below must leave the length alone.
    int len = 99;
    // 0 and -1 lie below the range and 5 is the first number above the four entries.
    for (int bad : {0, -1, 5, 1000, closed}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(sicClose(bad), 2);
        EXPECT_EQ(sicSendCommand(bad, "\x00", 1, 0), 2);
        EXPECT_EQ(sicResponseSize(bad, 1), 0);
        EXPECT_EQ(sicResponseSize(bad, 0), 0);
        EXPECT_EQ(sicFormatResponse(bad, buf, sizeof buf), 2);
        EXPECT_EQ(sicReadResponse(bad, buf, sizeof buf), 0);
        EXPECT_EQ(sicNextArg(bad, buf, sizeof buf), 0);
        EXPECT_EQ(sicRewind(bad), 2);
        // Seek reports failure as -1 because 0 is a valid position.
        EXPECT_EQ(sicSeek(bad, 0, 0), -1);
        EXPECT_EQ(sicRawCommand(bad, "\x00", 1, buf, sizeof buf, &len), 2);
        EXPECT_EQ(sicFmtCommand(bad, "\x00", 1, buf, sizeof buf, &len), 2);
    }
    EXPECT_EQ(len, 99);
}

TEST_F(Exports, BadArguments)
{
    char buf[16];
    int len = 99;
    EXPECT_EQ(sicSendCommand(h, nullptr, 1, 0), 2);
    EXPECT_EQ(sicSendCommand(h, "\x00", 0, 0), 2);
    // The protocol layer takes the length as uint32_t, where -5 would become 4294967291, so it has
    // to be refused before that.
    EXPECT_EQ(sicSendCommand(h, "\x00", -5, 0), 2);
    EXPECT_EQ(sicRawCommand(h, nullptr, 1, buf, 16, &len), 2);
    EXPECT_EQ(sicRawCommand(h, "\x00", 0, buf, 16, &len), 2);
    EXPECT_EQ(sicRawCommand(h, "\x00", 1, nullptr, 16, &len), 2);
    EXPECT_EQ(sicRawCommand(h, "\x00", 1, buf, 0, &len), 2);
    EXPECT_EQ(sicRawCommand(h, "\x00", 1, buf, -1, &len), 2);
    EXPECT_EQ(sicFmtCommand(h, nullptr, 1, buf, 16, &len), 2);
    EXPECT_EQ(sicFmtCommand(h, "\x00", 1, nullptr, 16, &len), 2);
    EXPECT_EQ(sicFmtCommand(h, "\x00", 1, buf, 0, &len), 2);
    EXPECT_EQ(len, 99);
    EXPECT_EQ(sicReadResponse(h, nullptr, 4), 0);
    EXPECT_EQ(sicReadResponse(h, buf, 0), 0);
    // Origins run from 0 to 2: start, cursor and end. 3 and -1 are the nearest values outside.
    EXPECT_EQ(sicSeek(h, 0, 3), -1);
    EXPECT_EQ(sicSeek(h, 0, -1), -1);
    // None of it reached the instrument.
    EXPECT_EQ(sim->device->Commands().size(), 1u) << "only the rate command of the opening";
}

TEST_F(Exports, RawReadingOfThirtyOneFloats)
{
    const char take = 0x2E, last = 0x34;
    ASSERT_EQ(sicSendCommand(h, &take, 1, 0), 0);
    char buf[256];
    int len = 0;
    ASSERT_EQ(sicRawCommand(h, &last, 1, buf, sizeof buf, &len), 0);
    ASSERT_EQ(len, 155);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(buf[5 * i], 7);
    // The buffer bounds the copy; a null length pointer is allowed.
    std::memset(buf, 0x7E, sizeof buf);
    // With a limit of 100, byte 100 is the first that must keep its fill. The session still holds
    // all 155 bytes, as the size check shows.
    ASSERT_EQ(sicRawCommand(h, &last, 1, buf, 100, nullptr), 0);
    EXPECT_EQ(buf[100], 0x7E);
    EXPECT_EQ(sicResponseSize(h, 1), 155);

    // Stored sample 2 is asked as k = 2, low byte first.
    const char stored[3] = {0x0D, 0x02, 0x00};
    ASSERT_EQ(sicRawCommand(h, stored, 3, buf, sizeof buf, &len), 0);
    EXPECT_EQ(len, 155);
    // The log shows the command as sent, with the prefix byte 0x40 ahead of the caller's three
    // bytes.
    EXPECT_EQ(sim->device->Commands().back(), (Bytes{0x40, 0x0D, 0x02, 0x00}));
}

TEST_F(Exports, FormattedReplies)
{
    char text[256];
    int len = 0;
    const char identify = 0x00;
    ASSERT_EQ(sicFmtCommand(h, &identify, 1, text, sizeof text, &len), 0);
    EXPECT_STREQ(text, "\"SIM color-guide\"\t\"V1.00\"\t1234567\r\n");
    // The reported size is the text plus 2: 35 characters here, so 37.
    EXPECT_EQ(len, int(std::strlen(text)) + 2);
    EXPECT_EQ(sicResponseSize(h, 0), len);
    EXPECT_EQ(sicFormatResponse(h, nullptr, 0), len);

    const char count[2] = {0x04, 0x01};
    ASSERT_EQ(sicFmtCommand(h, count, 2, text, 16, &len), 0);
    EXPECT_STREQ(text, "3");
    // A single item gets no closing CR LF, yet the size still adds 2 to its one character.
    EXPECT_EQ(len, 3);

    // A bad item: the call succeeds, the length says -1.
    sim->device->SetReply({0x7F}, {6, 1, 2, 3});
    const char bad = 0x7F;
    ASSERT_EQ(sicFmtCommand(h, &bad, 1, text, sizeof text, &len), 0);
    EXPECT_EQ(len, -1);
    EXPECT_EQ(sicResponseSize(h, 0), -1);
}

TEST_F(Exports, EmptyReply)
{
    // A lone 0x15 stands for an empty reply: its text size is 0, although one raw byte is held.
    ASSERT_EQ(Ask({0x15}), 0);
    EXPECT_EQ(sicResponseSize(h, 0), 0);
    EXPECT_EQ(sicResponseSize(h, 1), 1);
    // Filled beforehand, so an empty string afterwards proves that the NUL was written.
    char text[8] = "xxxxxxx";
    EXPECT_EQ(sicFormatResponse(h, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

TEST_F(Exports, ItemByItem)
{
    ASSERT_EQ(Ask(ItemWriter().Int32(7).String("ABCDEF").End().UInt16(300).out), 0);
    char text[32];
    // The size passed, the value returned and the text stored. The result is the item's full
    // length without the NUL, even when it was cut: 8 for the string, of which only three
    // characters fit in 4 bytes.
    struct {
        int size;
        int result;
        const char* text;
    } steps[] = {
        {32, 1, "7"},    {4, 8, "\"AB"}, // a string is cut to fit, the NUL inside the size
        {32, 2, "\r\n"},                 // a record end still gives CR LF
        {3, 3, ""},                      // a number goes whole or not at all
        {32, 0, ""},                     // the end
    };
    // The rows must run in this order, as each call moves on to the next item. The 300 that does
    // not fit in 3 bytes is passed over too, so the last row finds the end.
    for (const auto& s : steps) {
        std::memset(text, 0x7E, sizeof text);
        EXPECT_EQ(sicNextArg(h, text, s.size), s.result);
        EXPECT_STREQ(text, s.text);
    }
    EXPECT_EQ(sicRewind(h), 0);
    // Measuring also uses up the item, which is why the next call returns the string.
    EXPECT_EQ(sicNextArg(h, nullptr, 0), 1) << "without a buffer the item is only measured";
    EXPECT_EQ(sicNextArg(h, text, 32), 8) << "no separator before an item read alone";
    EXPECT_STREQ(text, "\"ABCDEF\"");

    ASSERT_EQ(Ask({0}), 0);
    EXPECT_EQ(sicNextArg(h, text, 32), -1);
}

TEST_F(Exports, SeekAndReadFromTheCursor)
{
    ASSERT_EQ(Ask({1, 2, 3, 4, 5, 6}), 0);
    char buf[8];
    EXPECT_EQ(sicSeek(h, 2, 0), 2);
    EXPECT_EQ(sicReadResponse(h, buf, 2), 2);
    EXPECT_EQ(buf[0], 3);
    // The cursor stands at 4 of 6, so a request for 8 yields the two bytes left.
    EXPECT_EQ(sicReadResponse(h, buf, 8), 2) << "reading goes on from the cursor";
    EXPECT_EQ(buf[1], 6);
    // The cursor is at the end, 6, and one back gives 5.
    EXPECT_EQ(sicSeek(h, -1, 1), 5);
    EXPECT_EQ(sicSeek(h, 0, 2), 6);
    EXPECT_EQ(sicReadResponse(h, buf, 8), 0);
    // The end itself is a valid position, but one past it is refused.
    EXPECT_EQ(sicSeek(h, 1, 2), -1);
    EXPECT_EQ(sicRewind(h), 0);
    EXPECT_EQ(sicReadResponse(h, buf, 1), 1);
    EXPECT_EQ(buf[0], 1);
}

TEST_F(Exports, SendWithoutReplyAndExchangeErrors)
{
    ASSERT_EQ(Ask({2, 9}), 0);
    const char cmd = 0x2E;
    // A last argument of 1 sends without receiving, so the reply buffer is not touched.
    EXPECT_EQ(sicSendCommand(h, &cmd, 1, 1), 0);
    EXPECT_EQ(sicResponseSize(h, 1), 2) << "the previous reply stays";
    sim->device->faults.reply = sim::ColorGuideSim::ReplyFault::BadCrc;
    char buf[16];
    int len = 77;
    EXPECT_EQ(sicRawCommand(h, &cmd, 1, buf, sizeof buf, &len), SIC_ERR_CRC);
    EXPECT_EQ(len, 77);
    // The refusal comes while the command is being sent, before any reply is read, so it decides
    // the result even if the reply fault above still stands.
    sim->device->faults.nakBlocks = 1;
    EXPECT_EQ(sicFmtCommand(h, &cmd, 1, buf, sizeof buf, &len), SIC_ERR_NAK);
    EXPECT_EQ(len, 77);
}

// sicFunction: one exchange on a fresh session, its text on the clipboard.
TEST(Function, ClipboardAndResults)
{
    SimPorts ports;
    SimLine& sim = ports.Add(6);
    const char identify = 0x00;
    EXPECT_EQ(sicFunction(0, 1, &identify, 1), SIC_ERR_ARGUMENT);
    // Port numbers are 16 bits wide further down; cut to that, 70000 would become 4464 and pass
    // for an ordinary port.
    EXPECT_EQ(sicFunction(70000, 1, &identify, 1), SIC_ERR_ARGUMENT);
    EXPECT_EQ(sicFunction(8, 1, &identify, 1), SIC_ERR_OPEN);
    EXPECT_EQ(sicFunction(6, 1, nullptr, 1), SIC_ERR_ARGUMENT);
    EXPECT_EQ(FindSession(1), nullptr) << "every path closes its session";

    // No Qt application: nothing can take the text, and the call says so.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    // This has to come before the application object below, which lasts until the process ends.
    EXPECT_EQ(sicFunction(6, 1, &identify, 1), SIC_ERR_CLIPBOARD);

    // The platform is chosen when the application is constructed, so the variable is set first.
    // Offscreen needs no display, and a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does;
    // hence all of them are static.
    static int argc = 1;
    static char name[] = "instrlink_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    QGuiApplication::clipboard()->setText("before");

    EXPECT_EQ(sicFunction(6, 1, &identify, 1), 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("\"SIM color-guide\"\t\"V1.00\"\t1234567\r\n"));

    // Windows-1252 text arrives as the right characters.
    sim.device->SetReply({0x7E}, ItemWriter().String("Gr\xFC\x80").out);
    const char cmd = 0x7E;
    EXPECT_EQ(sicFunction(6, 1, &cmd, 1), 0);
    // 0xFC is u with diaeresis and 0x80 the euro sign. In Latin-1, 0x80 would be a control
    // character, so the euro tells the two encodings apart.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("\"Gr\xC3\xBC\xE2\x82\xAC\""));

    // The empty reply leaves the clipboard alone.
    QGuiApplication::clipboard()->setText("kept");
    sim.device->SetReply({0x7E}, {0x15});
    EXPECT_EQ(sicFunction(6, 1, &cmd, 1), 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("kept"));

    // A reply that cannot be formatted is an error, not a success.
    sim.device->SetReply({0x7E}, {11, 1});
    // Type 11 is no known item, so the formatter's -1 becomes the result and the clipboard keeps
    // its text.
    EXPECT_EQ(sicFunction(6, 1, &cmd, 1), -1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("kept"));

    // An exchange error comes back unchanged.
    sim.device->SetReply({0x7E}, {2, 1});
    sim.device->faults.reply = sim::ColorGuideSim::ReplyFault::BadCrc;
    EXPECT_EQ(sicFunction(6, 1, &cmd, 1), SIC_ERR_CRC);
    EXPECT_EQ(FindSession(1), nullptr);
}

} // namespace
} // namespace instrlink::test
