// The serial port class: the receive buffer, settings, flow-control
// letters, open and send failures, on an in-process line; and one real
// pseudo-terminal at 8N1.
#include "tessora/core/SerialComm.h"
#include "platform/virtualline.h"

#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace ser = plat::serial;

namespace {

// Answers every byte with the same byte.
class Echo : public ser::DeviceEnd {
public:
    // The answer goes out from inside the handler, so whatever the port writes lands in its own
    // receive path and a test needs no second party.
    void Receive(ser::VirtualLine& line, const BYTE* data, size_t n) override { line.SendToHost(data, n); }
};

// A line that takes one byte less than it is given.
class ShortWrites : public ser::VirtualLine {
public:
    // Hands the base class n - 1 bytes and returns its count, so "ABC" goes out as two bytes and
    // the caller sees fewer than it asked for.
    long Write(const BYTE* data, size_t n, ser::Millis timeout) override
    {
        // Zero is handled apart because n is unsigned: n - 1 would wrap round to a huge length.
        return n > 0 ? VirtualLine::Write(data, n - 1, timeout) : 0;
    }
};

// Polls for about 2 s at most, 400 rounds of 5 ms. The predicate runs once more after the loop, so
// a state reached during the last sleep still counts; it must therefore bear being called again
// after it was true.
template <class Pred> bool WaitFor(Pred pred)
{
    for (int i = 0; i < 400 && !pred(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pred();
}

// Returns the port it was given so that SetTransport can be chained. It overwrites port name,
// baud, bits and protocol, so a test that wants other values must set them after this call.
CSerialComm& Configured(CSerialComm& port, const std::string& protocol = "")
{
    port.m_strPort = "COM7";
    port.m_nBaud = 9600;
    port.m_nBits = 8;
    port.m_strProtocol = protocol;
    return port;
}

} // namespace

TEST(SerialComm, TheReceiveBufferTakesPeeksAndClears)
{
    auto line = std::make_shared<ser::VirtualLine>(std::make_shared<Echo>());
    CSerialComm port;
    Configured(port).SetTransport(line);
    plat::ScriptedPrompts prompts;
    ASSERT_EQ(port.Open(TRUE), 0);
    EXPECT_TRUE(port.IsReceiving());
    EXPECT_TRUE(line->Dtr());
    ASSERT_EQ(port.SendString("HELLO"), 0);
    // The echo comes in on the receive thread, so the count has to be awaited before the buffer is
    // read.
    ASSERT_TRUE(WaitFor([&] { return port.GetInQueue(FALSE) == 5; }));

    std::string s;
    // A length of -1 asks for all that is buffered, and FALSE leaves it there, which is why the
    // second read gives the same text.
    EXPECT_EQ(port.ReceiveData(s, -1, FALSE), 0);
    EXPECT_EQ(s, "HELLO");
    s.clear();
    EXPECT_EQ(port.ReceiveData(s, -1, FALSE), 0); // still there
    EXPECT_EQ(s, "HELLO");
    s.clear();
    // TRUE removes what is read: three of the five bytes go, and "LO" stays for the byte-wise
    // reads below.
    EXPECT_EQ(port.ReceiveData(s, 3, TRUE), 0);
    EXPECT_EQ(s, "HEL");
    EXPECT_EQ(port.GetInQueue(FALSE), 2);

    BYTE b = 0;
    EXPECT_EQ(port.ReceiveByte(&b), 0);
    EXPECT_EQ(b, 'L');
    BYTE buf[8];
    int got = -1;
    // Asking for more than there is still succeeds: one byte is left of the eight wanted, so got
    // becomes 1. Only the next call, on an empty buffer, returns 1 with got at 0.
    EXPECT_EQ(port.ReceiveData(buf, 8, &got), 0);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(buf[0], 'O');
    EXPECT_EQ(port.ReceiveData(buf, 8, &got), 1);
    EXPECT_EQ(got, 0);

    port.SendString("ABCDE");
    ASSERT_TRUE(WaitFor([&] { return port.GetInQueue(FALSE) == 5; }));
    // Drops the two oldest bytes. All five must have arrived first, or the rest would not be
    // "CDE".
    EXPECT_EQ(port.ClearBuffer(2), 0);
    s.clear();
    port.ReceiveData(s, -1, FALSE);
    EXPECT_EQ(s, "CDE");
    port.ClearBuffer(-1);
    EXPECT_EQ(port.GetInQueue(FALSE), 0);

    // Open again on an open port: closed first (thread joined), then open.
    ASSERT_EQ(port.Open(TRUE), 0);
    EXPECT_TRUE(port.IsReceiving());
    port.Close();
    EXPECT_FALSE(port.IsReceiving());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(line->Dtr());
    EXPECT_TRUE(prompts.Asked().empty());
}

TEST(SerialComm, FlowControlLettersAndLineSettings)
{
    // The letter R is what turns CTS flow control on, with or without H; X and an empty protocol
    // leave it off.
    struct Case {
        const char* protocol;
        bool cts;
    } cases[] = {{"HR", true}, {"R", true}, {"X", false}, {"", false}};
    for (const auto& c : cases) {
        // Line and port are new for each case, so no setting carries over from the one before.
        auto line = std::make_shared<ser::VirtualLine>();
        CSerialComm port;
        Configured(port, c.protocol).SetTransport(line);
        port.m_nBaud = 4800;
        port.m_nBits = 7;
        port.m_nParity = 2;
        ASSERT_EQ(port.Open(FALSE), 0) << c.protocol;
        ser::Dcb d = line->HostSettings();
        EXPECT_EQ(d.fOutxCtsFlow, c.cts) << c.protocol;
        EXPECT_EQ(d.BaudRate, 4800u);
        EXPECT_EQ(d.ByteSize, 7);
        EXPECT_EQ(d.Parity, 2);
        EXPECT_FALSE(port.IsReceiving()); // blocking: no thread
        // Reads and writes may take 2 s plus 2 x 9600 / baud ms a byte.
        ser::Timeouts t;
        ASSERT_TRUE(port.GetPort().GetCommTimeouts(t));
        EXPECT_EQ(t.ReadIntervalTimeout, ser::kMaxDword);
        // At 4800 baud the share per byte is 2 x 9600 / 4800 = 4 ms, so the four-byte read below
        // may take 2000 + 4 x 4 = 2016 ms.
        EXPECT_EQ(std::vector<DWORD>({t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                                      t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant}),
                  std::vector<DWORD>({4, 2000, 4, 2000}));
        BYTE buf[4];
        int got = -1;
        // No device answers on this line, so the read runs into its time-out: it returns 1 and
        // sets got from -1 to 0.
        EXPECT_EQ(port.ReceiveData(buf, 4, &got), 1);
        EXPECT_EQ(got, 0);
    }
}

TEST(SerialComm, BlockingReceiveReadsThePort)
{
    auto line = std::make_shared<ser::VirtualLine>(std::make_shared<Echo>());
    CSerialComm port;
    Configured(port).SetTransport(line);
    ASSERT_EQ(port.Open(FALSE), 0);
    port.SendString("S S 12.5 g\r\n");
    std::string s;
    // With no receive thread to fill a buffer, this call itself fetches the echo from the line.
    EXPECT_EQ(port.ReceiveData(s, -1, TRUE), 0);
    EXPECT_EQ(s, "S S 12.5 g\r\n");
    BYTE b;
    EXPECT_EQ(port.ReceiveByte(&b), 1); // nothing within the time-out
}

TEST(SerialComm, FailuresAreShownAndReported)
{
    // One recorder serves all four blocks, and the checks at the end pick messages by index, so
    // the order of the blocks matters.
    plat::ScriptedPrompts prompts;
    {
        auto line = std::make_shared<ser::VirtualLine>();
        line->SetOpenFails(true);
        CSerialComm port;
        Configured(port).SetTransport(line);
        EXPECT_EQ(port.Open(TRUE), 1);
        EXPECT_FALSE(port.IsOpen());
    }
    {
        CSerialComm port;
        Configured(port).SetTransport(std::make_shared<ser::VirtualLine>());
        // Has to follow Configured, which would put 9600 back.
        port.m_nBaud = 0; // refused
        EXPECT_EQ(port.Open(TRUE), 1);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_FALSE(port.IsReceiving());
    }
    {
        // A write cut short is a failure.
        CSerialComm port;
        Configured(port).SetTransport(std::make_shared<ShortWrites>());
        ASSERT_EQ(port.Open(TRUE), 0);
        // Opening works on this line, so the 1 can only come from the write: two bytes taken out
        // of three.
        EXPECT_EQ(port.SendString("ABC"), 1);
    }
    {
        CSerialComm port; // never opened
        EXPECT_EQ(port.SendString("A"), 1);
    }
    // Each block shows exactly one message, the send on a port never opened included.
    ASSERT_EQ(prompts.Asked().size(), 4u);
    EXPECT_NE(prompts.Asked()[0].text.find("COM7"), std::string::npos);
    EXPECT_NE(prompts.Asked()[1].text.find("COM7"), std::string::npos);
    EXPECT_NE(prompts.Asked()[0].text, prompts.Asked()[1].text);
    // The mask keeps the icon bits of the message box style and drops the button bits.
    EXPECT_EQ(prompts.Asked()[2].style & 0xF0, MB_ICONSTOP);
}

TEST(SerialComm, SettingsTakeTheModelDefaults)
{
    // Stands for a device model with its own line settings; it sets no port name, so the COM1
    // expected below comes from elsewhere.
    class Balance : public CSerialComm {
    public:
        void SetDefaultSettings() override
        {
            m_nBaud = 4800;
            m_nBits = 7;
            m_nParity = 2;
            m_nStop = 0;
            m_strProtocol = "X";
        }
    };
    plat::test::TempDir dir;
    dir.Write("M.INI", "[Machine 1]\r\nCod=METTLER\r\n[Machine 2]\r\nPort=COM3\r\nBaud=9600\r\nProtocol=HR\r\n");
    Balance b;
    b.LoadSettings((dir / "M.INI").c_str(), "Machine 1");
    EXPECT_EQ(b.m_strPort, "COM1");
    EXPECT_EQ(std::vector<int>({b.m_nBaud, b.m_nBits, b.m_nParity, b.m_nStop}), std::vector<int>({4800, 7, 2, 0}));
    EXPECT_EQ(b.m_strProtocol, "X");
    // Loading again into the same object: keys present in the section win over the model's
    // defaults, so 9600 replaces 4800.
    b.LoadSettings((dir / "M.INI").c_str(), "Machine 2");
    EXPECT_EQ(b.m_strPort, "COM3");
    EXPECT_EQ(b.m_nBaud, 9600);
    EXPECT_TRUE(b.IsHandshakeCtsDsr());
    CSerialComm plain;
    plain.LoadSettings((dir / "M.INI").c_str(), "Machine 1");
    // Without an override there is no default baud rate; it stays 0, a value that Open refuses.
    EXPECT_EQ(plain.m_nBaud, 0);
}

TEST(SerialComm, APseudoTerminalCarriesBothWaysAt8N1)
{
    std::string why;
    auto pty = ser::OpenPseudoTerminal(&why);
    if (!pty)
        GTEST_SKIP() << "no pseudo-terminal: " << why;
    CSerialComm port;
    // Replaces the COM7 just set. No transport is given here, so the port opens the device path by
    // itself.
    Configured(port).m_strPort = pty->slavePath;
    plat::ScriptedPrompts prompts;
    ASSERT_EQ(port.Open(TRUE), 0) << (prompts.Asked().empty() ? "" : prompts.Asked()[0].text);
    const std::string hello = "I4 A \"0123456789\"\r\n";
    ASSERT_EQ(::write(pty->master, hello.data(), hello.size()), ssize_t(hello.size()));
    ASSERT_TRUE(WaitFor([&] { return port.GetInQueue(FALSE) == int(hello.size()); }));
    std::string s;
    EXPECT_EQ(port.ReceiveData(s, -1, TRUE), 0);
    // The CR and LF must come through unchanged; a terminal left in its usual line mode would
    // translate them.
    EXPECT_EQ(s, hello);

    ASSERT_EQ(port.SendString("SI\r\n"), 0);
    std::string back;
    // Waits 2 s at most, 100 polls of 20 ms, and gathers pieces, since one read need not return
    // all four bytes.
    for (int i = 0; i < 100 && back.size() < 4; ++i) {
        pollfd p{pty->master, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            char buf[16];
            ssize_t k = ::read(pty->master, buf, sizeof buf);
            if (k > 0)
                back.append(buf, size_t(k));
        }
    }
    EXPECT_EQ(back, "SI\r\n");
    port.Close();
    EXPECT_FALSE(port.IsReceiving());
    ser::ClosePseudoTerminal(*pty);
}
