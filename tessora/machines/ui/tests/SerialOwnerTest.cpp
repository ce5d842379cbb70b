// The receive thread tells the port's owner window of what arrived, with a
// posted WM_USER+8 (wParam 1, lParam the bytes buffered).
#include "platform/virtualline.h"
#include "platform/testing/WaitFor.h"
#include "tessora/core/SerialComm.h"

#include "platform/qt/wnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

namespace ser = plat::serial;

namespace {

class Echo : public ser::DeviceEnd {
public:
    // Whatever the port sends comes straight back unchanged, so the test knows exactly which bytes
    // to expect.
    void Receive(ser::VirtualLine& line, const BYTE* data, size_t n) override { line.SendToHost(data, n); }
};

class Owner : public CWnd {
public:
    // Kept in order of arrival, so back() is the newest message and carries the latest count.
    std::vector<std::pair<WPARAM, LPARAM>> got;

protected:
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == CSerialComm::kReceivedMessage)
            got.emplace_back(w, l);
        return 0;
    }
};

} // namespace

TEST(SerialOwner, TheOwnerHearsOfReceivedBytes)
{
    // These are static because QApplication keeps references to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "machines_ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
    Owner owner;
    // Declared after the owner, so it is destroyed first and the window outlives the port that
    // posts to it.
    CSerialComm port;
    port.m_strPort = "COM2";
    port.m_nBaud = 9600;
    port.m_nBits = 8;
    port.SetTransport(std::make_shared<ser::VirtualLine>(std::make_shared<Echo>()));
    port.SetOwner(&owner);
    ASSERT_EQ(port.Open(TRUE), 0);
    ASSERT_EQ(port.SendString("S S 1.0 g\r\n"), 0);
    QElapsedTimer t;
    t.start();
    // The echo may arrive in pieces, each with its own message, so the loop pumps events until the
    // latest count is 11, the length of "S S 1.0 g\r\n".
    while (t.elapsed() < plat::test::Scaled(5000) && (owner.got.empty() || owner.got.back().second != 11))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(owner.got.empty());
    EXPECT_EQ(owner.got.back(), (std::pair<WPARAM, LPARAM>(1, 11)));
    port.Close();
}
