// The library over a real terminal: a pseudo-terminal served by the
// simulator, reached as a COM port through the registry; and the shared
// library as the main program binds it.
#include "instrlink/tests/SimPorts.h"

#include "platform/serial.h"
#include "platform/testing/TempRegistry.h"
#include "platform/testing/WaitFor.h"

#include <QProcess>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <set>

namespace instrlink::test {
namespace {

using plat::test::TempRegistry;

// Runs the exported functions over a terminal in two ways: called directly in this process, and
// through the shared library loaded with dlopen. The direct test serves a simulator object on a
// pseudo-terminal and maps it to a COM number, which must happen before sicOpen because the port
// number is all that call receives. The library tests find the functions by name with dlsym and
// skip when TESSORA_BIN_DIR is unset. One of them runs the simulator as a separate process, whose
// first output line must be awaited before the port is opened.
TEST(EndToEnd, MeasuresOverAPseudoTerminal)
{
    TempRegistry registry;
    auto device = std::make_shared<sim::ColorGuideSim>();
    sim::ColorGuidePty server(device);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    ASSERT_TRUE(plat::serial::MapComPort(42, server.Path()));
    ASSERT_EQ(plat::serial::DevicePath("COM42"), server.Path());

    int h = 0;
    ASSERT_EQ(sicOpen(42, 1, &h), 0);
    // A handle is the table index plus one. 115200 is the first rate NegotiateBaud tries, so a
    // lower value here would mean that the rate command or its probes failed at full speed.
    EXPECT_EQ(Sessions[h - 1].baud, 115200u);

    char text[256];
    int len = 0;
    const char identify = 0x00;
    ASSERT_EQ(sicFmtCommand(h, &identify, 1, text, sizeof text, &len), 0);
    EXPECT_NE(std::string(text).find("color-guide"), std::string::npos);

    const char count[2] = {0x04, 0x01};
    ASSERT_EQ(sicFmtCommand(h, count, 2, text, 16, &len), 0);
    EXPECT_STREQ(text, "3");

    const char take = 0x2E, last = 0x34;
    ASSERT_EQ(sicSendCommand(h, &take, 1, 0), 0);
    char raw[256];
    ASSERT_EQ(sicRawCommand(h, &last, 1, raw, sizeof raw, &len), 0);
    ASSERT_EQ(len, 155);
    // An item is one type byte and four value bytes, 31 * 5 = 155, so the type bytes stand at 0,
    // 5, 10 and so on up to 150.
    for (int i = 0; i < 31; ++i)
        ASSERT_EQ(raw[5 * i], 7);

    // A reply of several blocks crosses the line whole.
    sim::ItemWriter w;
    // Each item takes 3 bytes, a type and two value bytes, so the payload is 600 bytes. A block
    // holds at most 255, so this needs at least three.
    for (int i = 0; i < 200; ++i)
        w.UInt16(uint16_t(i));
    device->SetReply({0x7F}, w.out);
    const char big = 0x7F;
    ASSERT_EQ(sicSendCommand(h, &big, 1, 0), 0);
    EXPECT_EQ(sicResponseSize(h, 1), 600);
    // 597 is 199 * 3, the start of the last item. Its low value byte follows the type byte, and
    // the BYTE cast keeps 199 from reading as negative where char is signed.
    EXPECT_EQ(sicSeek(h, 597, 0), 597);
    char tail[3];
    EXPECT_EQ(sicReadResponse(h, tail, 3), 3);
    EXPECT_EQ(BYTE(tail[1]), 199);

    EXPECT_EQ(sicClose(h), 0);
    // Checked after the close, so the count covers the whole session.
    EXPECT_TRUE(device->BadFramesSeen() == 0);
    server.Stop();
}

TEST(EndToEnd, SharedLibraryShowsOnlyItsFunctions)
{
    const char* bin = std::getenv("TESSORA_BIN_DIR");
    if (!bin)
        GTEST_SKIP() << "TESSORA_BIN_DIR not set";
    const std::string path = std::string(bin) + "/libInstrLink.so";
    // RTLD_NOW makes an unresolved function fail here instead of at its first call, and RTLD_LOCAL
    // keeps the library's symbols out of later lookups.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const std::vector<std::string> names = {"sicOpen",           "sicClose",        "sicSendCommand", "sicResponseSize",
                                            "sicFormatResponse", "sicReadResponse", "sicNextArg",     "sicRewind",
                                            "sicSeek",           "sicRawCommand",   "sicFmtCommand",  "sicFunction"};
    for (const auto& n : names)
        EXPECT_NE(dlsym(lib, n.c_str()), nullptr) << n;
    using OpenFn = int (*)(unsigned short, unsigned short, int*);
    using CloseFn = int (*)(int);
    auto open = reinterpret_cast<OpenFn>(dlsym(lib, "sicOpen"));
    auto close = reinterpret_cast<CloseFn>(dlsym(lib, "sicClose"));
    ASSERT_TRUE(open && close);
    int h = 0;
    EXPECT_EQ(open(0, 1, &h), 2);
    EXPECT_EQ(close(1), 2);
    dlclose(lib);

    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", QString::fromStdString(path)});
    // The exit code means something only once the process has finished, so the wait is tested
    // first.
    if (!nm.waitForFinished(10000) || nm.exitCode() != 0)
        GTEST_SKIP() << "nm not available";
    std::set<std::string> defined;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        // A defined symbol prints as address, type and name. Type A marks absolute symbols, such
        // as version names, which are not functions.
        if (parts.size() == 3 && parts[1] != "A")
            defined.insert(parts[2].toStdString());
    }
    // Comparing whole sets fails on an extra export as well as on a missing one.
    EXPECT_EQ(defined, std::set<std::string>(names.begin(), names.end()));
}

// As the main program will: the shared library, a COM port in the registry,
// and the simulator program at the other end of a pseudo-terminal.
TEST(EndToEnd, SharedLibraryAgainstTheSimulatorProgram)
{
    const char* bin = std::getenv("TESSORA_BIN_DIR");
    if (!bin)
        GTEST_SKIP() << "TESSORA_BIN_DIR not set";
    // Created before the simulator starts, because that process has to enter COM43 where this one
    // will look it up.
    TempRegistry registry;
    QProcess simulator;
    simulator.start(QString(bin) + "/sim_colorguide", {"--com", "43"});
    ASSERT_TRUE(simulator.waitForStarted(plat::test::Scaled(20000)));
    ASSERT_TRUE(simulator.waitForReadyRead(plat::test::Scaled(20000))) << "the simulator prints its terminal";
    const std::string path = simulator.readLine().trimmed().toStdString();
    // Nothing in this test maps COM43, so the match shows that the simulator had done it by the
    // time its line was read.
    EXPECT_EQ(plat::serial::DevicePath("COM43"), path);

    void* lib = dlopen((std::string(bin) + "/libInstrLink.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // dlsym returns an untyped pointer, so these casts must agree with the exported signatures;
    // the compiler cannot check them.
    auto open = reinterpret_cast<int (*)(unsigned short, unsigned short, int*)>(dlsym(lib, "sicOpen"));
    auto fmt = reinterpret_cast<int (*)(int, const char*, int, char*, int, int*)>(dlsym(lib, "sicFmtCommand"));
    auto close = reinterpret_cast<int (*)(int)>(dlsym(lib, "sicClose"));
    ASSERT_TRUE(open && fmt && close);
    int h = 0;
    EXPECT_EQ(open(43, 1, &h), 0);
    char text[255];
    int len = 0;
    const char identify = 0x00;
    EXPECT_EQ(fmt(h, &identify, 1, text, sizeof text, &len), 0);
    EXPECT_NE(std::string(text).find("color-guide"), std::string::npos);
    EXPECT_EQ(close(h), 0);
    dlclose(lib);

    // The session is already closed, so the terminal does not vanish under an open port.
    simulator.terminate();
    EXPECT_TRUE(simulator.waitForFinished(plat::test::Scaled(20000)));
}

} // namespace
} // namespace instrlink::test
