// Each simulator program once on its pseudo-terminal: it prints the
// terminal's path, answers a command there, and (SP6x) pushes a reading
// when Enter is pressed at its own terminal.
#include "platform/serial.h"
#include "platform/testing/TempRegistry.h"
#include "sim/instrument/LineSim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace plat::serial;

// Runs a simulator as a child process with its standard input and output on pipes. Writing a
// newline to `in` stands for Enter at its terminal, and `path` holds the first line it printed. If
// the pipes, the fork or the start of the program fail, `path` stays empty, so tests check it
// before they use the object.
struct Program {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string path;

    explicit Program(const std::vector<std::string>& args)
    {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            // execv needs an array of pointers ended by a null pointer. The pointers lead into the
            // strings of `args`, which outlive the call.
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in = toChild[1];
        out = fromChild[0];
        char c;
        // Waits until the program has printed its whole line, which also tells that the terminal
        // exists. Reading byte by byte takes nothing beyond the newline. If the child ends early,
        // read returns 0 and the loop stops; that works because the parent has closed its own copy
        // of the writing end.
        while (::read(out, &c, 1) == 1 && c != '\n')
            path += c;
    }
    ~Program()
    {
        // The test matters: kill with the initial -1 would signal every process the user may
        // signal. Waiting afterwards reaps the child, so it is gone before the next program
        // starts.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        if (in >= 0)
            ::close(in);
        if (out >= 0)
            ::close(out);
    }
};

std::string Bin(const char* name)
{
    const char* dir = std::getenv("TESSORA_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

std::string Card()
{
    const char* src = std::getenv("TESSORA_SOURCE_DIR");
    return std::string(src ? src : ".") + "/data/demo/BIN/SIMCARD.DAT";
}

// Sends `command` and collects what comes back until `until` is in it.
std::string Ask(Port& port, const std::string& command, const std::string& until)
{
    // An empty command sends nothing and only listens, as needed for a pushed reading.
    size_t n = 0;
    if (!command.empty())
        port.WriteFile(reinterpret_cast<const BYTE*>(command.data()), command.size(), n);
    std::string got;
    // At most 100 rounds with pauses of 20 ms, so about two seconds without an answer. Whatever
    // has arrived by then is returned, and the caller's own search for the text fails. Searching
    // all of `got` finds a text that came split over several reads.
    for (int i = 0; i < 100 && got.find(until) == std::string::npos; ++i) {
        BYTE buf[512];
        size_t r = 0;
        if (port.InQueue() > 0 && port.ReadFile(buf, sizeof buf, r))
            got.append(reinterpret_cast<char*>(buf), r);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return got;
}

TEST(SimulatorPrograms, AnswerOnTheirTerminals)
{
    struct Case {
        std::vector<std::string> args;
        std::string command, expect;
    } cases[] = {
        {{Bin("sim_minolta508"), "--card", Card()}, "IDR\n", "OK00,CM-508c"},
        {{Bin("sim_xritesp6x"), "--model", "SP64"}, "SV\r\n", "X-Rite SP64 V3.12<00>"},
        {{Bin("sim_xritesp68")}, "gt\n", "3\r\nOK000000\r\n"},
        {{Bin("sim_xritecf57")}, "GI\r\n", "Match-Rite CF57 V2.01<00>"},
        {{Bin("sim_hunterlab")}, "\xAA", "\x06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // Lives for one round of the loop, so each simulator is stopped before the next is
        // started.
        Program p(c.args);
        ASSERT_FALSE(p.path.empty());
        Port port;
        ASSERT_TRUE(port.Open(p.path)) << port.LastError();
        Timeouts t;
        // By the Win32 convention this value, with the total timeouts at zero, makes a read return
        // at once with what is there; the waiting is left to Ask.
        t.ReadIntervalTimeout = kMaxDword;
        port.SetCommTimeouts(t);
        EXPECT_NE(Ask(port, c.command, c.expect).find(c.expect), std::string::npos);
        // The reply to "SV" was read up to its "<00>", so another "<00>" can only come from the
        // push. The plain form is pushed here, as pushRecords is off by default.
        if (c.args[0].find("sp6x") != std::string::npos) {
            ASSERT_EQ(::write(p.in, "\n", 1), 1);
            EXPECT_NE(Ask(port, "", "<00>").find("<00>"), std::string::npos);
        }
    }
}

TEST(SimulatorPrograms, ComPortMappedWhileServing)
{
    // --com N maps COMN to the terminal for as long as the program serves.
    plat::test::TempRegistry registry;
    // Declared after the registry, so the program is stopped before the temporary registry goes
    // away.
    Program p({Bin("sim_xritecf57"), "--com", "9"});
    ASSERT_FALSE(p.path.empty());
    EXPECT_EQ(DevicePath("COM9"), p.path);
    Port port;
    // Opens by the COM name this time, so the mapping itself is used and not just looked up.
    ASSERT_TRUE(port.Open("COM9")) << port.LastError();
    Timeouts t;
    t.ReadIntervalTimeout = kMaxDword;
    port.SetCommTimeouts(t);
    EXPECT_NE(Ask(port, "GI\r\n", "<00>").find("CF57"), std::string::npos);
}

TEST(SimulatorCard, ColorsOfTheDemoCard)
{
    // The colours are kept by the simulator library and not returned, so the checks below depend
    // on this load having succeeded.
    ASSERT_TRUE(sim::LoadDemoCard(Card()));
    ASSERT_GE(sim::DemoColors().size(), 5u);
    EXPECT_EQ(sim::DemoColors()[0].name, "Soft Lake");
    EXPECT_NEAR(sim::DemoColors()[0].values[0], 41.13, 1e-9);
    EXPECT_FALSE(sim::LoadDemoCard("/nonexistent/SIMCARD.DAT"));
    const std::string bad = ::testing::TempDir() + "simcard-bad.dat";
    std::FILE* f = std::fopen(bad.c_str(), "wb");
    // Neither line is a usable colour: the first has three values, the second no tabs. The load
    // must fail and leave the colours from the good card in place.
    std::fputs("1001\tShort\t1;2;3\r\nno tabs\r\n", f);
    std::fclose(f);
    EXPECT_FALSE(sim::LoadDemoCard(bad));
    EXPECT_EQ(sim::DemoColors()[0].name, "Soft Lake"); // kept
}

} // namespace
