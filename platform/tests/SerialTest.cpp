// Serial ports: COM names, the Windows time-out rules, and real terminals
// (pseudo-terminals carry 8N1).
#include "platform/serialreply.h"
#include "platform/virtualline.h"

#include "platform/testing/TempRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace plat::serial;

using plat::test::TempRegistry;

// ComNumber reads a name as COM plus digits in either case and answers 0 for anything else, so 0
// can never be a port number. DevicePath builds on it: a mapped number gives the mapped device, an
// unmapped one the built-in name, and a path passes through.
TEST(SerialNames, ComNumbersAndDevicePaths)
{
    EXPECT_EQ(ComNumber("COM1"), 1);
    EXPECT_EQ(ComNumber("com12"), 12);
    EXPECT_EQ(ComNumber("COM"), 0);
    // The whole rest of the name has to be digits, so a number followed by a letter is refused
    // instead of being read as 1.
    EXPECT_EQ(ComNumber("COM1x"), 0);
    EXPECT_EQ(ComNumber("LPT1"), 0);

    TempRegistry registry;
    EXPECT_EQ(DevicePath("COM1"), "/dev/ttyS0");
    // COM numbers count from 1 and the ttyS devices from 0, so COM12 becomes ttyS11.
    EXPECT_EQ(DevicePath("COM12"), "/dev/ttyS11");
    EXPECT_EQ(DevicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
    // An empty path is the answer for a name that is neither a COM port nor a device path.
    EXPECT_EQ(DevicePath("PRN"), "");
    ASSERT_TRUE(MapComPort(3, "/dev/ttyUSB3"));
    EXPECT_EQ(DevicePath("com3"), "/dev/ttyUSB3");
    EXPECT_EQ(DevicePath("COM4"), "/dev/ttyS3");
    // A number names one device: mapping it again moves it.
    ASSERT_TRUE(MapComPort(3, "/dev/pts/7"));
    // COM3 gave up /dev/ttyUSB3 with the mapping just above, so COM4 can take that device over.
    ASSERT_TRUE(MapComPort(4, "/dev/ttyUSB3"));
    EXPECT_EQ(DevicePath("COM3"), "/dev/pts/7");
    EXPECT_EQ(DevicePath("COM4"), "/dev/ttyUSB3");
    // Clearing goes by the device path, not by the COM name. The second call finds no mapping left
    // and says so by returning false.
    EXPECT_TRUE(ClearComPort("/dev/pts/7"));
    EXPECT_FALSE(ClearComPort("/dev/pts/7"));
    // Without its mapping COM3 falls back to the built-in rule, 3 - 1 = 2.
    EXPECT_EQ(DevicePath("COM3"), "/dev/ttyS2");
    EXPECT_FALSE(MapComPort(0, "/dev/ttyUSB0"));
}

// Reads against bytes scheduled on an in-process line; its clock is virtual.
TEST(SerialTimeouts, WindowsReadRules)
{
    // The first three numbers of t are the read interval, the multiplier per byte and the
    // constant, all in milliseconds. Arrival delays count from the moment of sending, which is
    // also when the read starts, since sending does not move the clock.
    struct Case {
        const char* name;
        Timeouts t;
        size_t count;
        std::vector<std::pair<Millis, BYTE>> arrivals; // (delay, byte)
        size_t expectRead;
        Millis expectElapsed;
    };
    // Total: 5 x 10 + 100 = 150 ms, and both bytes are kept. Interval: bytes at 20 and 40, then 30
    // ms of silence end the read at 70, before the byte due at 100. With no byte at all the
    // interval never starts, so only the total of 1 x 50 counts. Waiting for the first byte
    // returns at 200 with the two bytes that are there and leaves the one due at 300.
    const Case cases[] = {
        {"immediate", {kMaxDword, 0, 0, 0, 0}, 4, {{0, 1}, {0, 2}, {50, 3}}, 2, 0},
        {"total: count x multiplier + constant", {0, 10, 100, 0, 0}, 5, {{0, 1}, {0, 2}}, 2, 150},
        {"total: all arrive in time", {0, 10, 100, 0, 0}, 3, {{0, 1}, {40, 2}, {90, 3}}, 3, 90},
        {"interval after the first byte", {30, 0, 0, 0, 0}, 4, {{20, 1}, {40, 2}, {100, 3}}, 2, 70},
        {"interval and total together", {50, 50, 0, 0, 0}, 1, {}, 0, 50},
        {"wait for the first byte only", {kMaxDword, kMaxDword, 500, 0, 0}, 4, {{200, 1}, {200, 2}, {300, 3}}, 2, 200},
        {"first byte never comes", {kMaxDword, kMaxDword, 500, 0, 0}, 4, {}, 0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh line for each case: several cases leave bytes unread, which the next one would
        // otherwise receive.
        auto line = std::make_shared<VirtualLine>();
        Port port;
        ASSERT_TRUE(port.Open(line));
        ASSERT_TRUE(port.SetCommTimeouts(c.t));
        // The port has to be open by now, because a closed line drops what is sent to it.
        for (auto [delay, b] : c.arrivals)
            line->SendToHost(&b, 1, delay);
        const Millis start = port.Now();
        std::vector<BYTE> buf(c.count);
        // No case expects 99, so a read that forgets to set the count is noticed.
        size_t read = 99;
        // Running into a time-out is a success with fewer bytes, not a failed read.
        ASSERT_TRUE(port.ReadFile(buf.data(), c.count, read));
        EXPECT_EQ(read, c.expectRead);
        // The virtual clock moves by the waits alone, so the elapsed time can be compared exactly,
        // without any tolerance.
        EXPECT_EQ(port.Now() - start, c.expectElapsed);
        for (size_t i = 0; i < read; ++i)
            EXPECT_EQ(buf[i], c.arrivals[i].second);
    }
}

// Follows settings and line states from the port down to the line, which applies them at once.
// Each refusal is followed by a look at what stayed in force.
TEST(SerialPort, SettingsPurgeAndModemLinesOnALine)
{
    auto line = std::make_shared<VirtualLine>();
    Port port;
    EXPECT_FALSE(port.SetDtr(true)) << "a closed port refuses";
    ASSERT_TRUE(port.Open(line));
    Dcb dcb;
    ASSERT_TRUE(port.GetCommState(dcb));
    EXPECT_EQ(dcb.BaudRate, 9600u);
    dcb.BaudRate = 4800;
    dcb.ByteSize = 7;
    dcb.Parity = EVENPARITY;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    ASSERT_TRUE(port.SetCommState(dcb));
    EXPECT_EQ(line->HostSettings(), dcb);
    // DTR was lowered by the settings themselves: DTR_CONTROL_DISABLE is applied to the line as
    // part of SetCommState.
    EXPECT_FALSE(line->Dtr());
    // An explicit SetDtr overrides the disabled state given in the settings just before.
    EXPECT_TRUE(port.SetDtr(true));
    EXPECT_TRUE(line->Dtr());

    const BYTE in[3] = {1, 2, 3};
    line->SendToHost(in, 3);
    EXPECT_EQ(port.InQueue(), 3);
    // The three bytes were sent without delay, so they count as arrived. A receive purge would
    // leave bytes that are still due later.
    ASSERT_TRUE(port.PurgeComm(PURGE_RXCLEAR | PURGE_RXABORT));
    EXPECT_EQ(port.InQueue(), 0);

    Dcb bad = dcb;
    bad.BaudRate = 0;
    EXPECT_FALSE(port.SetCommState(bad));
    // dcb is read back from the port here, so the check does not merely look at the local copy.
    ASSERT_TRUE(port.GetCommState(dcb));
    EXPECT_EQ(dcb.BaudRate, 4800u) << "a refused state leaves the old one";

    // Exclusive: the line is taken while open.
    Port other;
    // The refusal comes from the line itself, which takes one opener at a time; closing the first
    // port frees it for the second.
    EXPECT_FALSE(other.Open(line));
    port.Close();
    EXPECT_TRUE(other.Open(line));
}

TEST(SerialPort, ModemStatusSetByTheDevice)
{
    auto line = std::make_shared<VirtualLine>();
    Port port;
    DWORD status = 0;
    EXPECT_FALSE(port.GetCommModemStatus(status)) << "a closed port refuses";
    ASSERT_TRUE(port.Open(line));
    ASSERT_TRUE(port.GetCommModemStatus(status));
    EXPECT_EQ(status, MS_CTS_ON | MS_DSR_ON);
    // The new value replaces the whole status and is not added to it, so CTS goes off although it
    // is not named.
    line->SetModemStatus(MS_DSR_ON);
    ASSERT_TRUE(port.GetCommModemStatus(status));
    EXPECT_EQ(status, MS_DSR_ON);
    // The query now fails while the line stays open, which is a different path from the closed
    // port above. It has to leave an error text.
    line->SetModemStatusFails(true);
    EXPECT_FALSE(port.GetCommModemStatus(status));
    EXPECT_FALSE(port.LastError().empty());
}

TEST(SerialPort, FactoryServesNamesFirst)
{
    auto line = std::make_shared<VirtualLine>();
    // The factory gets the name as the caller wrote it and may answer with a transport of its own;
    // nullptr passes the name on to the normal opening. The previous factory is kept for the end
    // of the test.
    auto previous = SetTransportFactory(
        [&](const std::string& name) -> std::shared_ptr<Transport> { return ComNumber(name) == 5 ? line : nullptr; });
    Port port;
    EXPECT_TRUE(port.Open("COM5"));
    // Comparing the pointers proves that the port uses the factory's line and did not open a real
    // COM5 device.
    EXPECT_EQ(port.GetTransport(), line.get());
    Port missing;
    EXPECT_FALSE(missing.Open("/nonexistent/tty"));
    EXPECT_FALSE(missing.LastError().empty());
    EXPECT_FALSE(missing.Open("PRN"));
    // The lambda holds a reference to the local variable line, so it must not stay installed once
    // this test returns.
    SetTransportFactory(previous);
}

// A device that keeps every byte it receives.
struct Recorder : DeviceEnd {
    // Bytes of all deliveries in order, with no mark where one ends. There is no lock, as these
    // tests write and deliver from a single thread.
    std::vector<BYTE> got;
    void Receive(VirtualLine&, const BYTE* data, size_t n) override { got.insert(got.end(), data, data + n); }
};

// Copies by the string's length and not up to a NUL, so every byte value can be compared.
std::vector<BYTE> Bytes(const std::string& s)
{
    return {s.begin(), s.end()};
}

// A command written without waiting for an answer must still reach the
// device when the next exchange begins by purging both queues; a character
// sent ahead (XON) likewise.
TEST(SerialPort, PurgeNeverDiscardsWhatWasSent)
{
    const DWORD purgeAll = PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_RXCLEAR;
    // send does one kind of output and returns true only if the port took all of it; expect is
    // what the device must have got from that alone.
    struct Case {
        const char* name;
        std::function<bool(Port&)> send;
        std::string expect;
    };
    const Case cases[] = {
        {"write",
         [](Port& p) {
             size_t w = 0;
             return p.WriteFile((const BYTE*)"XE\r", 3, w) && w == 3;
         },
         "XE\r"},
        {"write under a write time-out",
         [](Port& p) {
             // With a write time-out set, the limit for these three bytes is 3 x 10 + 500 = 530
             // ms.
             p.SetCommTimeouts({0, 0, 0, 10, 500});
             size_t w = 0;
             return p.WriteFile((const BYTE*)"yw\r", 3, w) && w == 3;
         },
         "yw\r"},
        {"character ahead", [](Port& p) { return p.TransmitCommChar(0x11); }, "\x11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<Recorder>();
        auto line = std::make_shared<VirtualLine>(device);
        Port port;
        ASSERT_TRUE(port.Open(line));
        ASSERT_TRUE(c.send(port));
        ASSERT_TRUE(port.PurgeComm(purgeAll));
        size_t w = 0;
        ASSERT_TRUE(port.WriteFile((const BYTE*)"S\r", 2, w));
        // Both parts must be there in the order of sending, for example XE, CR, S, CR. Had the
        // purge taken the first command, only S and CR would be left.
        EXPECT_EQ(device->got, Bytes(c.expect + "S\r"));
    }
}

// The in-process line queues what the host hands it, as a terminal does: a
// transmit purge empties that queue, and a character sent ahead overtakes it.
TEST(SerialPort, VirtualLineQueuesOutput)
{
    auto device = std::make_shared<Recorder>();
    auto line = std::make_shared<VirtualLine>(device);
    Port port;
    ASSERT_TRUE(port.Open(line));
    // Written to the line directly and not through the port: Write only queues, while the port's
    // WriteFile also sees to the delivery.
    ASSERT_EQ(line->Write((const BYTE*)"lost", 4, kForever), 4);
    EXPECT_TRUE(device->got.empty()) << "queued, not yet on the wire";
    ASSERT_TRUE(port.PurgeComm(PURGE_TXCLEAR));
    ASSERT_EQ(line->Write((const BYTE*)"AB", 2, kForever), 2);
    // The character goes straight to the device, while A and B are still waiting in the queue.
    ASSERT_TRUE(port.TransmitCommChar(0x11));
    size_t w = 0;
    // This write delivers the whole queue, so A and B leave before C.
    ASSERT_TRUE(port.WriteFile((const BYTE*)"C", 1, w));
    // The first character is built separately because a hex escape takes in all hex digits that
    // follow: "\x11ABC" would be read as one character.
    EXPECT_EQ(device->got, Bytes(std::string(1, 0x11) + "ABC"));
}

// The exchange rule: text arriving in pieces after a command is judged by
// the command's protocol; only its reply is taken, everything else drained.
TEST(SerialReply, OnlyTheCommandsOwnReplyIsTaken)
{
    // A reply line is ours when it starts with "T".
    const auto judge = LineJudge([](std::string_view line) { return line.substr(0, 1) == "T"; });
    // The pieces are added one by one, as reads would bring them in. reply is the accepted line
    // with its line end, drained is everything that was turned away.
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        bool done;
        std::string reply, drained;
    };
    // Judging waits for a complete line. In the late answer, "S S 5" is drained as soon as its LF
    // is there, while the T behind it is held until " I" and the line end complete it. Text
    // without a line end is neither reply nor drained, unless it grows too long: the 5000
    // characters are given up and drained. Leading XON and NUL are split off before judging, but
    // an X makes the whole line foreign. The lengths 7 and 2 are given because a NUL would end the
    // literal early.
    const Case cases[] = {
        {"the reply in pieces", {"T S", " 1\r", "\n"}, true, "T S 1\r\n", ""},
        {"a late answer first", {"S S 5\r\nT", " I\r\n"}, true, "T I\r\n", "S S 5\r\n"},
        {"a copy after the reply", {"T A\r\nT A\r\n"}, true, "T A\r\n", "T A\r\n"},
        {"flow control and NUL in front", {std::string("\x11\0T A\r\n", 7)}, true, "T A\r\n", std::string("\x11\0", 2)},
        {"a stray byte glued to the line", {"XT A\r\n"}, false, "", "XT A\r\n"},
        {"an empty line", {"\r\nT A\r\n"}, true, "T A\r\n", "\r\n"},
        {"no line end", {"T A"}, false, "", ""},
        {"a line without end never ends", {std::string(5000, 'T')}, false, "", std::string(5000, 'T')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplySieve sieve(judge);
        for (const std::string& piece : c.pieces)
            sieve.Add(piece);
        EXPECT_EQ(sieve.Done(), c.done);
        EXPECT_EQ(sieve.Reply(), c.reply);
        EXPECT_EQ(sieve.TakeDrained(), c.drained);
        EXPECT_TRUE(sieve.TakeDrained().empty()) << "handed out once";
    }
    // An unfinished line shows up in neither Reply nor TakeDrained; TakeRest is the way to get at
    // it when an exchange is broken off.
    ReplySieve cut(judge);
    cut.Add("S S");
    EXPECT_EQ(cut.TakeRest(), "S S");
    EXPECT_EQ(Printable(std::string("a\r\n\x11", 4)), "a\\r\\n<11>");
}

// -- Pseudo-terminals --------------------------------------------------------

struct Pty : ::testing::Test {
    // The test plays the far device on the master end, and the port under test opens slavePath.
    PseudoTerminal pty;
    void SetUp() override
    {
        std::string error;
        auto p = OpenPseudoTerminal(&error);
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without a terminal.
        ASSERT_TRUE(p) << error;
        pty = *p;
    }
    void TearDown() override { ClosePseudoTerminal(pty); }
    // Collects up to n bytes and returns fewer if the terminal stays silent for a second, so a
    // lost byte shows as a short result and not as a hanging test.
    std::vector<BYTE> ReadMaster(size_t n)
    {
        std::vector<BYTE> out;
        while (out.size() < n) {
            pollfd p{pty.master, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0)
                break;
            BYTE buf[256];
            // Asks for no more than is still missing, so bytes beyond n stay in the terminal for a
            // later call.
            ssize_t k = ::read(pty.master, buf, std::min(sizeof buf, n - out.size()));
            if (k <= 0)
                break;
            out.insert(out.end(), buf, buf + k);
        }
        return out;
    }
};

TEST_F(Pty, HasNoModemLines)
{
    Port port;
    ASSERT_TRUE(port.Open(pty.slavePath)) << port.LastError();
    DWORD status = 0;
    EXPECT_FALSE(port.GetCommModemStatus(status));
}

TEST_F(Pty, EightBitsNoParityBothWays)
{
    Port port;
    ASSERT_TRUE(port.Open(pty.slavePath)) << port.LastError();
    Dcb dcb;
    // The settings start from the current ones, so the fields not touched here keep values the
    // port already accepted.
    port.GetCommState(dcb);
    dcb.BaudRate = 28800; // not a POSIX speed; carried as it is
    ASSERT_TRUE(port.SetCommState(dcb)) << port.LastError();
    // Reads end after 20 ms between bytes or after 20 ms per byte plus 200 ms in total; writes may
    // take 1000 ms.
    Timeouts t{20, 20, 200, 0, 1000};
    ASSERT_TRUE(port.SetCommTimeouts(t));

    // Every byte value passes untouched: no echo, no CR/LF translation.
    std::vector<BYTE> all(256);
    for (int i = 0; i < 256; ++i)
        all[size_t(i)] = BYTE(i);
    size_t written = 0;
    ASSERT_TRUE(port.WriteFile(all.data(), all.size(), written));
    EXPECT_EQ(written, 256u);
    EXPECT_EQ(ReadMaster(256), all);

    ASSERT_EQ(::write(pty.master, all.data(), all.size()), 256);
    std::vector<BYTE> got(256);
    size_t read = 0;
    ASSERT_TRUE(port.ReadFile(got.data(), got.size(), read));
    EXPECT_EQ(read, 256u);
    EXPECT_EQ(got, all);

    // Silence: the read ends by its time-outs with nothing.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(port.ReadFile(got.data(), 4, read));
    EXPECT_EQ(read, 0u);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The limit for four bytes is 4 x 20 + 200 = 280 ms. The bounds are wide because this is real
    // time: 250 allows for rounding, 2000 for a busy machine.
    EXPECT_GE(ms, 250);
    EXPECT_LT(ms, 2000);

    // Seven bits, parity and odd settings are accepted by the terminal.
    dcb.ByteSize = 7;
    dcb.Parity = MARKPARITY;
    dcb.StopBits = TWOSTOPBITS;
    EXPECT_TRUE(port.SetCommState(dcb));
    dcb.ByteSize = 9;
    EXPECT_FALSE(port.SetCommState(dcb));
    // Back to a valid size, so that the stop bits are the only reason left for the next refusal.
    dcb.ByteSize = 8;
    dcb.StopBits = ONE5STOPBITS;
    EXPECT_FALSE(port.SetCommState(dcb)) << "1.5 stop bits need 5 data bits";
}

// The kernel's output flush on a pseudo-terminal discards what the far end
// has not read yet. The far end here reads only after the purge, and more
// than its read buffer holds waits unread: none of it may be lost.
TEST_F(Pty, PurgeAfterWriteKeepsTheBytes)
{
    Port port;
    ASSERT_TRUE(port.Open(pty.slavePath)) << port.LastError();
    std::string sent = "XE\r";
    // The filling is made of letters only, so the 0x11 counted at the end can come from nowhere
    // but TransmitCommChar.
    for (int i = 0; sent.size() < 12000; ++i)
        sent += char('a' + i % 26);
    size_t written = 0;
    ASSERT_TRUE(port.WriteFile((const BYTE*)sent.data(), sent.size(), written));
    ASSERT_EQ(written, sent.size());
    ASSERT_TRUE(port.TransmitCommChar(0x11));
    ASSERT_TRUE(port.PurgeComm(PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_RXCLEAR));
    // One byte more than was written, for the character sent ahead.
    const std::vector<BYTE> got = ReadMaster(sent.size() + 1);
    ASSERT_EQ(got.size(), sent.size() + 1);
    EXPECT_EQ(std::string(got.begin(), got.begin() + 3), "XE\r");
    // The character may overtake waiting output, so its place is left open; it has to arrive
    // exactly once.
    EXPECT_EQ(std::count(got.begin(), got.end(), BYTE(0x11)), 1);
}

TEST_F(Pty, NotSharedAndWaitIsCancellable)
{
    Port port;
    ASSERT_TRUE(port.Open(pty.slavePath));
    Port second;
    EXPECT_FALSE(second.Open(pty.slavePath));

    // Starts as true, so that false at the end can only come from the cancelled wait.
    bool result = true;
    std::thread waiter([&] { result = port.WaitForInput(kForever); });
    // Gives the other thread time to enter its wait, so that the cancel meets a wait in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    port.CancelWait();
    // result is written by the other thread and may be read only after the join.
    waiter.join();
    EXPECT_FALSE(result);

    const BYTE b = 0x42;
    ASSERT_EQ(::write(pty.master, &b, 1), 1);
    // A cancelled wait does not spoil the port: the next one works, and it leaves the byte in the
    // queue for a read.
    EXPECT_TRUE(port.WaitForInput(1000));
    EXPECT_EQ(port.InQueue(), 1);
    port.Close();
    EXPECT_TRUE(second.Open(pty.slavePath)) << second.LastError();
}

} // namespace
