/*
 * Tests the terminal at three levels: the text and settings functions from tables of cases, the
 * main window in this process over a virtual line, and the built program over a pseudo-terminal.
 * The Terminal struct and the LinkToolProgram fixture each use a temporary directory as registry,
 * so stored settings do not pass from one test to another. Settings a test wants at start-up must
 * be saved after that setup and before the window or program loads. ScriptedPrompts records the
 * message boxes and answers them, so it has to exist before the step that raises one.
 */
#include "tools/common/tests/ToolHarness.h"
#include "platform/testing/WaitFor.h"
#include "tools/linktool/CommControl.h"
#include "tools/linktool/CommTextBox.h"
#include "tools/linktool/ReceivedText.h"
#include "tools/linktool/frmMain.h"
#include "tools/linktool/frmProps.h"

#include "platform/prompt.h"
#include "platform/registry.h"
#include "platform/virtualline.h"
#include "platform/usersettings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

using tooltest::TempDir;
namespace fs = std::filesystem;
namespace serial = plat::serial;

namespace {

void EnsureApp()
{
    // QApplication keeps references to argc and argv, so they must live as long as it does. The
    // application is made once and shared by the tests, with the platform chosen beforehand
    // because the constructor reads it.
    static int argc = 1;
    static char name[] = "linktool_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

const char* kApp = frmMain::kTitle;

// A terminal with its own registry, its port on an in-process line.
struct Terminal {
    // Declared first and so destroyed last, after the window and the line.
    TempDir dir;
    std::shared_ptr<serial::VirtualLine> line = std::make_shared<serial::VirtualLine>();
    serial::TransportFactory previous;
    std::unique_ptr<frmMain> main;

    Terminal()
    {
        EnsureApp();
        setenv("TESSORA_REGISTRY_DIR", (dir / "registry").c_str(), 1);
        // COM1 and COM3 lead to the same virtual line, so a test can change ports and still watch
        // one device. Other names get null, meaning no such port.
        previous = serial::SetTransportFactory([this](const std::string& name) -> std::shared_ptr<serial::Transport> {
            return name == "COM1" || name == "COM3" ? line : nullptr;
        });
    }
    ~Terminal()
    {
        // The window goes first, while its port's line and the factory still exist. The factory's
        // lambda captures this object, so the previous one has to be put back before the object
        // ends.
        main.reset();
        serial::SetTransportFactory(previous);
        unsetenv("TESSORA_REGISTRY_DIR");
    }
    // Separate from the constructor, so that a test can save settings in the temporary registry
    // before Form_Load reads them.
    frmMain& Load()
    {
        main = std::make_unique<frmMain>();
        main->Form_Load();
        return *main;
    }
    // Joins all writes since the line was made, in order; bytes sent earlier in a test remain in
    // the result.
    std::string Sent()
    {
        std::string s;
        for (const auto& e : line->Events())
            if (e.kind == serial::VirtualLine::Event::Write)
                s.append(e.bytes.begin(), e.bytes.end());
        return s;
    }
    // Sends presses only, straight to the box. The handling is finished on return, so Sent() can
    // be compared at once.
    void Type(const QString& text)
    {
        for (QChar c : text) {
            bool enter = c == '\r';
            QKeyEvent e(QEvent::KeyPress, enter ? int(Qt::Key_Return) : int(c.toUpper().unicode()), Qt::NoModifier,
                        QString(c));
            QApplication::sendEvent(main->txtComm(), &e);
        }
    }
};

// Runs the event loop until `done` holds or the time is up.
bool Until(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    // The control's events are delivered through this thread's event loop, so a plain sleep would
    // never see them. The short pause keeps the wait from spinning.
    while (!done() && t.elapsed() < plat::test::Scaled(ms)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Asks once more, so a condition met by the last round of events still counts.
    return done();
}

QString Box(const QString& windowsText)
{
    return windowsText;
}

} // namespace

TEST(LinkTool, ArrivalsInTheTextBox)
{
    // One character over kBoxLimit, the smallest box that is trimmed.
    QString big(16001, 'x');
    struct {
        QString box, arrival, expected;
    } cases[] = {
        {"", "AB\r\n", "AB\r\n"},
        {"Z", "\n", "Z"},
        {"", "A\rB", "A\r\nB"},
        {"", "ABC\bD", "ABD"},
        {"Q", "\bX", "X"},
        {"", "\bA", "A"},
        // Leading backspaces take one character of the box each, as if the
        // bytes came one by one.
        {"PQR", "\b\bX", "PX"},
        {"PQR", QString("\b") + "\b" + "X", "PX"},
        {"AB", "C\b\b\bD", "D"},
    };
    // In the last case the first backspace takes the arrival's own "C", the next two take "B" and
    // "A" from the box, and "D" remains.
    for (const auto& c : cases)
        EXPECT_EQ(AppendReceivedText(Box(c.box), c.arrival), c.expected) << c.box.toStdString();
    QString trimmed = AppendReceivedText(big, "y");
    // The trim comes before the arrival is added: 16001 - 4096 + 1 = 11906. A box of exactly 16000
    // is left whole and grows to 16001.
    EXPECT_EQ(trimmed.size(), 16001 - 4096 + 1);
    EXPECT_EQ(AppendReceivedText(QString(16000, 'x'), "y").size(), 16001);
    // The same bytes split differently show the same.
    QString whole = AppendReceivedText("PQR", "\b\b\bAB");
    // Three arrivals of one backspace each, the last with "AB" after it, must match the single
    // arrival; both empty "PQR" and leave "AB".
    QString split = AppendReceivedText(AppendReceivedText(AppendReceivedText("PQR", "\b"), "\b"), "\bAB");
    EXPECT_EQ(whole, split);
}

TEST(LinkTool, SettingsTextTheLineTakes)
{
    // The refused rows each break one thing: too few data bits, 1.5 stop bits, an unknown parity
    // letter, a baud rate that is no number, a missing field, and no text at all. The lower-case
    // "e" shows that the parity letter may be in either case.
    struct {
        const char* text;
        bool ok;
        DWORD baud;
        BYTE bits, parity, stop;
    } cases[] = {
        {"9600,N,8,1", true, 9600, 8, serial::NOPARITY, serial::ONESTOPBIT},
        {"19200,e,7,2", true, 19200, 7, serial::EVENPARITY, serial::TWOSTOPBITS},
        {"28800,M,5,1", true, 28800, 5, serial::MARKPARITY, serial::ONESTOPBIT},
        {"9600,N,4,1", false, 0, 0, 0, 0},
        {"9600,N,8,1.5", false, 0, 0, 0, 0},
        {"9600,X,8,1", false, 0, 0, 0, 0},
        {"fast,N,8,1", false, 0, 0, 0, 0},
        {"9600,N,8", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        serial::Dcb dcb;
        ASSERT_EQ(CommControl::ParseSettings(c.text, dcb), c.ok) << c.text;
        // The result is compared only after success; the zeros in the refused rows are fillers.
        if (c.ok) {
            EXPECT_EQ(dcb.BaudRate, c.baud);
            EXPECT_EQ(dcb.ByteSize, c.bits);
            EXPECT_EQ(dcb.Parity, c.parity);
            EXPECT_EQ(dcb.StopBits, c.stop);
        }
    }
}

TEST(LinkTool, DialogSelectionsFromTheControl)
{
    using S = frmProps::Selection;
    // The expected numbers are list positions in the order port, baud, parity, data bits, stop
    // bits, handshaking, Enter. So "19200,e,7,2" on port 1 gives 0, 8, 0, 3, 2, and then 0 and 0.
    struct {
        const char* settings;
        int port, handshaking;
        const char* enter;
        S expected;
    } cases[] = {
        {"19200,e,7,2", 1, 0, "\r", {0, 8, 0, 3, 2, 0, 0}},    {"1800,N,8,1", 3, 2, "\r\n", {2, 6, 2, 4, 0, 2, 1}},
        {"9600,N,8,1", 17, 1, "\r", {0, 6, 2, 4, 0, 1, 0}},    {"9600,N,8", 1, 0, "\r", {0, 6, 2, 4, 0, 0, 0}},
        {"9600,s,6,1.5", 16, 3, "\r", {15, 6, 4, 2, 1, 3, 0}}, {"garbage", 1, 0, "\r", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frmProps::Select(c.settings, c.port, c.handshaking, c.enter), c.expected) << c.settings;
}

TEST(LinkTool, StartUpFallsBackOnGarbledSettings)
{
    Terminal t;
    // Three kinds of bad value: line settings the control refuses, a port that is no number, and a
    // number out of the setter's range. The fourth, the Enter sequence, is good and must survive
    // the others.
    plat::SaveSetting(kApp, "Properties", "Settings", "9600,N,4,1");
    plat::SaveSetting(kApp, "Properties", "CommPort", "abc");
    plat::SaveSetting(kApp, "Properties", "Handshaking", "9");
    plat::SaveSetting(kApp, "Properties", "EnterSequence", "\r\n");
    plat::ScriptedPrompts prompts;
    frmMain& m = t.Load();
    // One box for each bad value, in the order Form_Load reads them; the setter's refusals carry
    // the control's text and the unreadable number has its own.
    ASSERT_EQ(prompts.Asked().size(), 3u);
    EXPECT_EQ(prompts.Asked()[0].text, "Impostazioni errate (Settings)\nInvalid property value");
    EXPECT_EQ(prompts.Asked()[1].text, "Impostazioni errate (CommPort)\nType mismatch");
    EXPECT_EQ(prompts.Asked()[2].text, "Impostazioni errate (Handshaking)\nInvalid property value");
    EXPECT_EQ(m.comControl().Settings(), "9600,N,8,1");
    EXPECT_EQ(m.comControl().CommPort(), 1);
    EXPECT_EQ(m.comControl().Handshaking(), 0);
    EXPECT_EQ(m.EnterSequence, "\r\n");
    EXPECT_EQ(m.windowTitle(), kApp);
    EXPECT_EQ(m.StatusText(), "Non connesso");

    // An empty stored Settings leaves the control as it is, without a word.
    Terminal u;
    // The second Terminal has already pointed the registry at its own directory, so the bad values
    // above are not read again.
    plat::SaveSetting(kApp, "Properties", "Settings", "");
    plat::ScriptedPrompts quiet;
    EXPECT_EQ(u.Load().comControl().Settings(), "9600,N,8,1");
    EXPECT_TRUE(quiet.Asked().empty());
}

TEST(LinkTool, TypedKeysAndDeviceBytes)
{
    Terminal t;
    plat::SaveSetting(kApp, "Properties", "EnterSequence", "\r\n");
    frmMain& m = t.Load();
    // Triggering an action runs its handler at once, so the port's state can be tested on the next
    // line.
    m.mnuOpenPort->trigger();
    ASSERT_TRUE(m.comControl().PortOpen());
    EXPECT_EQ(m.InfoText(), "Attesa comandi...");
    EXPECT_FALSE(m.mnuOpenPort->isEnabled());

    m.mnuUCase->trigger();
    // The Enter key must go out as the stored CR LF, while the letter before it is raised to upper
    // case.
    t.Type("a1\r");
    m.mnuLCase->trigger();
    EXPECT_FALSE(m.mnuUCase->isChecked());
    t.Type("B");
    // A second click on a ticked option unticks it, so the next characters pass with their case
    // unchanged.
    m.mnuLCase->trigger();
    EXPECT_FALSE(m.mnuLCase->isChecked());
    t.Type(QString::fromUtf8("é€Ω"));
    // The port gets single code page bytes: E9 for é, 80 for €, and a question mark for Ω, which
    // has no place there. The box keeps the original characters, as the next check shows.
    EXPECT_EQ(t.Sent(), "A1\r\nb\xE9\x80?");
    EXPECT_EQ(m.txtComm()->toPlainText(), QString::fromUtf8("A1\nbé€Ω"));

    // Empties the box so that the following comparison sees the device's bytes alone.
    m.mnuClear->trigger();
    // The zero byte must vanish, as Form_Load turns NullDiscard on, and CR LF must become a single
    // line break.
    t.line->SendToHost({'A', 'B', '\r', '\n', 'C', 0, 'D'});
    // The bytes arrive through the receive thread, so the test has to wait with the event loop
    // running.
    EXPECT_TRUE(Until([&] { return m.txtComm()->toPlainText() == "AB\nCD"; }))
        << m.txtComm()->toPlainText().toStdString();
    EXPECT_EQ(m.InfoText(), "Ricezione in corso...");

    m.mnuClosePort->trigger();
    EXPECT_FALSE(m.comControl().PortOpen());
    EXPECT_EQ(m.InfoText(), "");
    EXPECT_EQ(m.StatusText(), "Non connesso");
}

TEST(LinkTool, EventsOutsideTheTableAreErrors)
{
    Terminal t;
    frmMain& m = t.Load();
    m.mnuOpenPort->trigger();
    // Answers the coming message box with Cancel, which makes OnComm close the port.
    plat::ScriptedPrompts prompts({IDCANCEL});
    // A send larger than the control's send buffer.
    m.comControl().Output(std::string(600, 'x'));
    // Waits for two records because OnComm beeps before it asks; the 600 bytes below exceed the
    // 512 that Form_Load sets as OutBufferSize.
    ASSERT_TRUE(Until([&] { return prompts.Asked().size() >= 2; }));
    EXPECT_EQ(m.InfoText(), "Errore: buffer di trasmissione saturo...");
    const auto& asked = prompts.Asked();
    EXPECT_EQ(asked.front().kind, plat::PromptRequest::Beep);
    EXPECT_EQ(asked.back().caption, "Click Cancel to quit, OK to ignore.");
    EXPECT_FALSE(m.comControl().PortOpen()); // Cancel closed it
    EXPECT_TRUE(m.mnuOpenPort->isEnabled());
}

TEST(LinkTool, PropertiesDialogAppliesAndStores)
{
    Terminal t;
    frmMain& m = t.Load();
    m.mnuOpenPort->trigger();
    {
        frmProps dlg(m);
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Proprietà"));
        // Position 2 is COM3, the other name that leads to the virtual line, so the open port can
        // be closed and reopened there.
        dlg.cboPort->setCurrentIndex(2);
        dlg.cboBaud->setCurrentText("19200");
        dlg.cboParity->setCurrentText("Mark");
        dlg.cboDataBits->setCurrentText("7");
        dlg.cboHandshake->setCurrentIndex(2);
        dlg.cboEnterSequence->setCurrentIndex(1);
        // Called directly, without running the dialog; accept() still sets the result that is
        // checked next.
        dlg.cmdOK_Click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(m.comControl().PortOpen()); // reopened on COM3
    EXPECT_EQ(m.comControl().CommPort(), 3);
    EXPECT_EQ(plat::GetSetting(kApp, "Properties", "Settings"), "19200,M,7,1");
    EXPECT_EQ(plat::GetSetting(kApp, "Properties", "CommPort"), "3");
    EXPECT_EQ(plat::GetSetting(kApp, "Properties", "Handshaking"), "2");
    EXPECT_EQ(plat::GetSetting(kApp, "Properties", "EnterSequence"), "\r\n");
    // Shows that handshaking 2, RTS/CTS, reached the line's own settings and not just the
    // control's property.
    EXPECT_TRUE(t.line->HostSettings().fOutxCtsFlow);

    // A combination the line cannot make is refused; the dialog stays.
    plat::ScriptedPrompts prompts;
    // This dialog starts from the values just applied, so changing the stop bits alone yields
    // "19200,M,7,1.5". The port number is the same, so the port is not closed and reopened.
    frmProps dlg(m);
    dlg.cboStopBits->setCurrentText("1.5");
    dlg.cmdOK_Click();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, "Invalid property value");
    // The refused text must not have replaced the stored one.
    EXPECT_EQ(plat::GetSetting(kApp, "Properties", "Settings"), "19200,M,7,1");
}

TEST(LinkTool, PrintingOrTheNoPrinterBox)
{
    Terminal t;
    frmMain& m = t.Load();
    // Fills the box without a device, so printing is tested with the port closed.
    m.AppendReceived("Line one\rSecond line\r");
    // While this variable is set, the print job goes to a numbered PDF file in the named
    // directory.
    setenv("TESSORA_PRINT_PDF", (t.dir / "print").c_str(), 1);
    m.mnuPrint->trigger();
    unsetenv("TESSORA_PRINT_PDF");
    ASSERT_TRUE(fs::exists(t.dir / "print/print-0001.pdf"));
    // The page is read back with pdftotext, which must be installed; the layout option keeps the
    // two lines apart and in order.
    std::string cmd = "pdftotext -layout '" + (t.dir / "print/print-0001.pdf") + "' '" + (t.dir / "out.txt") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string text = t.dir.Read("out.txt");
    EXPECT_NE(text.find("Line one\nSecond line"), std::string::npos) << text;

    setenv("TESSORA_NO_PRINTERS", "1", 1);
    plat::ScriptedPrompts prompts;
    m.mnuPrint->trigger();
    unsetenv("TESSORA_NO_PRINTERS");
    ASSERT_EQ(prompts.Asked().size(), 1u);
    // The mask picks the icon out of the style and leaves the buttons aside.
    EXPECT_EQ(prompts.Asked()[0].style & 0xF0, MB_ICONSTOP);
}

// The program over a pseudo-terminal mapped as COM7.
class LinkToolProgram : public ::testing::Test {
protected:
    TempDir dir;
    serial::PseudoTerminal pty;
    QProcessEnvironment env;

    // Maps the pseudo-terminal's device path to COM7 and stores port 7, so the program finds the
    // device with no setting made by hand. The registry variable is set in this process just for
    // these two writes.
    void SetUp() override
    {
        auto p = serial::OpenPseudoTerminal();
        ASSERT_TRUE(p);
        pty = *p;
        env = tooltest::Desktop(dir);
        setenv("TESSORA_REGISTRY_DIR", (dir / "registry").c_str(), 1);
        plat::reg::SetString(plat::reg::Root::LocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM", pty.slavePath, "COM7");
        plat::SaveSetting(kApp, "Properties", "CommPort", "7");
        unsetenv("TESSORA_REGISTRY_DIR");
    }
    void TearDown() override { serial::ClosePseudoTerminal(pty); }

    // Returns once n bytes have come or the time is up, so a result may be short or longer than n;
    // the caller's comparison settles it. Polling in steps of 100 ms lets the deadline be checked
    // even when the device is silent.
    std::string ReadDevice(size_t n, int ms = 5000)
    {
        std::string got;
        QElapsedTimer t;
        t.start();
        while (got.size() < n && t.elapsed() < plat::test::Scaled(ms)) {
            pollfd p{pty.master, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[256];
                ssize_t k = read(pty.master, buf, sizeof buf);
                if (k > 0)
                    got.append(buf, size_t(k));
            }
        }
        return got;
    }
    void WriteDevice(const std::string& bytes)
    {
        ASSERT_EQ(write(pty.master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
};

TEST_F(LinkToolProgram, TalksToADeviceAndKeepsItsSettings)
{
    {
        // The inner block ends the first run before the second starts, so the second can know the
        // new Enter sequence only from storage.
        tooltest::ToolRun run(dir, env);
        ASSERT_TRUE(run.Start(tooltest::BinDir() + "ovLinkTool-e2e"));
        EXPECT_EQ(run.Ask("caption"), kApp);
        EXPECT_EQ(run.Ask("click mnuOpenPort"), "OK");
        EXPECT_EQ(run.AskUntil("panels", QString::fromUtf8("Connesso|Attesa comandi...")),
                  QString::fromUtf8("Connesso|Attesa comandi..."));
        // The box separates lines with a bare LF, which the read command answers as \n in escaped
        // form.
        WriteDevice("W=12.5 g\r\nOK\r\n");
        EXPECT_EQ(run.AskUntil("read txtComm", "W=12.5 g\\nOK\\n"), "W=12.5 g\\nOK\\n");
        EXPECT_EQ(run.Ask("click mnuUCase"), "OK");
        EXPECT_EQ(run.Ask("type tare\\r"), "OK");
        // No Enter sequence has been stored yet, so the default CR goes out: four letters and one
        // byte.
        EXPECT_EQ(ReadDevice(5), "TARE\r");
        EXPECT_EQ(run.Ask("grab terminal.png"), "OK");

        EXPECT_EQ(run.Ask("click mnuProp"), "OK");
        // The dialog opens while the program keeps answering, so the test waits for the caption to
        // change before it selects anything. The caption returning to the main title later shows
        // that OK closed it.
        EXPECT_EQ(run.AskUntil("caption", QString::fromUtf8("Proprietà")), QString::fromUtf8("Proprietà"));
        EXPECT_EQ(run.Ask("select cboEnterSequence CR+LF - [\\n\\r] - Char(13)+Char(10)"), "OK");
        EXPECT_EQ(run.Ask("grab props.png"), "OK");
        EXPECT_EQ(run.Ask("click cmdOK"), "OK");
        EXPECT_EQ(run.AskUntil("caption", kApp), kApp);
        EXPECT_EQ(run.Ask("click mnuQuit"), "OK");
        EXPECT_EQ(run.Finish(), 0);
    }
    tooltest::ToolRun run(dir, env);
    ASSERT_TRUE(run.Start(tooltest::BinDir() + "ovLinkTool-e2e"));
    EXPECT_EQ(run.Ask("click mnuOpenPort"), "OK");
    EXPECT_EQ(run.AskUntil("panels", QString::fromUtf8("Connesso|Attesa comandi...")),
              QString::fromUtf8("Connesso|Attesa comandi..."));
    EXPECT_EQ(run.Ask("type ok\\r"), "OK");
    // Four bytes: the stored CR LF is in use, and the letters are lower case because the case
    // option starts unticked in a new run.
    EXPECT_EQ(ReadDevice(4), "ok\r\n");

    // The device goes away: an error, the port closed (Cancel), no hang.
    serial::ClosePseudoTerminal(pty);
    std::string trace = tooltest::WaitForText(dir, "trace.log", "MESSAGE");
    EXPECT_NE(trace.find("MESSAGE The device is no longer connected"), std::string::npos) << trace;
    // An answer here shows that the program is still responding after the loss of its device.
    EXPECT_EQ(run.Ask("caption"), kApp);
}

TEST(LinkTool, TheShippedProgramHasNoTestControl)
{
    tooltest::ExpectTestControlOnlyInVariant("ovLinkTool");
}
