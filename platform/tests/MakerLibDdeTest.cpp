// Maker libraries by absolute path and entry name; DDE conversations over
// the runtime folder's stream sockets.
#include "platform/dde.h"
#include "platform/makerlib.h"

#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

TEST(MakerLibrary, UndecoratedNames)
{
    // Just an at sign followed by digits, with a name before it, is cut off. The leading
    // underscore stays, "a@b" has no digits, "@8" has no name and "x@" has nothing after the sign.
    const std::pair<const char*, const char*> cases[] = {
        {"_Dsp@8", "_Dsp"},
        {"_Dsp_Init@8", "_Dsp_Init"},
        {"_Dsp_Quit@0", "_Dsp_Quit"},
        {"Initialize", "Initialize"},
        {"a@b", "a@b"},
        {"@8", "@8"},
        {"x@", "x@"},
    };
    for (auto& [in, out] : cases)
        EXPECT_EQ(plat::UndecoratedName(in), out) << in;
}

TEST(MakerLibrary, OpensByAbsolutePathOnlyAndFindsEntriesByName)
{
    plat::MakerLibrary lib;
    // A bare or relative name would go through the library search path.
    EXPECT_FALSE(lib.Open("libmakerlib_fixture.so"));
    EXPECT_NE(lib.Error().find("absolute"), std::string::npos);
    EXPECT_FALSE(lib.Open("./libmakerlib_fixture.so"));
    // An absolute path passes the first check but leads to no file.
    EXPECT_FALSE(lib.Open("/nonexistent/WDSP32.DLL"));
    EXPECT_FALSE(lib.IsOpen());

    ASSERT_TRUE(lib.Open(MAKERLIB_FIXTURE)) << lib.Error();
    // The fixture exports plain "_Dsp", so the entry is found by the name without its "@8".
    auto dsp = lib.EntryAs<int (*)(int, const char*)>("_Dsp@8");
    ASSERT_NE(dsp, nullptr);
    // The fixture returns id * 1000 plus the first character of the command. With '/' being 47
    // this is 2047, which shows that both arguments arrived.
    EXPECT_EQ(dsp(2, "/R"), 2000 + '/');
    EXPECT_NE(lib.Entry("Answer"), nullptr);
    // The fixture has neither the decorated nor the plain form of this name.
    EXPECT_EQ(lib.Entry("_Dsp_Quit@0"), nullptr);
    // dsp points into the library, so it must not be called from here on.
    lib.Close();
    EXPECT_EQ(lib.Entry("Answer"), nullptr);

    // A file that is no library.
    plat::test::TempDir dir;
    dir.Write("WDSP32.DLL", "MZ not an ELF file");
    EXPECT_FALSE(lib.Open(dir / "WDSP32.DLL"));
}

// dir must stay declared before env: members are built in that order, and env takes its value from
// dir.Path().
class Dde : public ::testing::Test {
protected:
    plat::test::TempDir dir;
    plat::test::ScopedEnv env{"XDG_RUNTIME_DIR", dir.Path()};
};

TEST_F(Dde, ExecutesArriveInOrderWithoutTheirZeroByte)
{
    EXPECT_FALSE(plat::DdeTopicAccepts("SPEEDY3", "CMD"));
    plat::DdeClient none;
    EXPECT_FALSE(none.Connect("SPEEDY3", "CMD"));
    EXPECT_FALSE(none.Execute("X"));

    plat::DdeServer server;
    ASSERT_TRUE(server.Create("Speedy3", "cmd"));
    EXPECT_TRUE(plat::DdeTopicAccepts("SPEEDY3", "CMD")); // names without regard to case
    plat::DdeServer second;
    EXPECT_FALSE(second.Create("SPEEDY3", "CMD")); // held

    // Two clients, because one server holds several conversations at once.
    plat::DdeClient a, b;
    ASSERT_TRUE(a.Connect("SPEEDY3", "CMD"));
    ASSERT_TRUE(b.Connect("SPEEDY3", "CMD"));
    EXPECT_TRUE(a.Execute("D0;K1;120;"));
    // An empty command is a message too and must arrive as one.
    EXPECT_TRUE(a.Execute(""));
    // The byte above 127 must come through unchanged, not converted to another encoding.
    EXPECT_TRUE(a.Execute("P3;5\xe8"));
    EXPECT_FALSE(a.Execute(std::string("F0\0F1", 5))); // a zero byte would split it
    EXPECT_TRUE(b.Execute("Q"));
    std::vector<std::string> got;
    std::string cmd;
    // Four were accepted: three from a and one from b. If one is lost, the wait runs out and the
    // size check below fails instead of the test hanging.
    while (got.size() < 4 && server.NextExecute(cmd, 2000))
        got.push_back(cmd);
    ASSERT_EQ(got.size(), 4u);
    // The order between two clients is not fixed, so "Q" may arrive anywhere. Taking it out leaves
    // the commands of a, whose own order is checked.
    std::vector<std::string> fromA;
    for (auto& g : got)
        if (g != "Q")
            fromA.push_back(g);
    EXPECT_EQ(fromA, (std::vector<std::string>{"D0;K1;120;", "", "P3;5\xe8"}));
    // The refused command with the zero byte left nothing behind, not even its first half.
    EXPECT_FALSE(server.NextExecute(cmd, 50));
    EXPECT_FALSE(a.ServerGone());
    server.Close();
    EXPECT_TRUE(a.ServerGone());
    EXPECT_FALSE(a.Execute("S0"));
    // After the failed execute the client counts as disconnected, so a new Connect is needed.
    EXPECT_FALSE(a.Connected());
}

TEST_F(Dde, StaleSocketReplacedOversizedExecuteEndsTheConversation)
{
    // A socket file left by a server that died.
    std::string path = plat::DdeSocketPath("SPEEDY3", "CMD");
    {
        // Binding creates the socket file and closing the descriptor does not remove it, so a file
        // stays that nobody listens on.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    // The file alone does not make a topic; a server has to answer.
    EXPECT_FALSE(plat::DdeTopicAccepts("SPEEDY3", "CMD"));
    plat::DdeServer server;
    ASSERT_TRUE(server.Create("SPEEDY3", "CMD"));

    plat::DdeClient big, fine;
    ASSERT_TRUE(big.Connect("SPEEDY3", "CMD"));
    ASSERT_TRUE(fine.Connect("SPEEDY3", "CMD"));
    // The send runs on a thread of its own because it can block once the socket buffer is full,
    // until the server reads in NextExecute below.
    std::thread t([&] { big.Execute(std::string(plat::DdeServer::kMaxExecute + 10, 'x')); });
    std::string cmd;
    // The ten bytes too many make the server drop the command whole, not deliver a shortened one.
    EXPECT_FALSE(server.NextExecute(cmd, 100));
    t.join();
    EXPECT_TRUE(fine.Execute("S1"));
    ASSERT_TRUE(server.NextExecute(cmd, 2000));
    EXPECT_EQ(cmd, "S1");
    // The conversation of big was ended and that of fine goes on, which leaves one.
    EXPECT_EQ(server.Conversations(), 1);
}
