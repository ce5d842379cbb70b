// The file-exchange stand-ins read what they receive with readers of their
// own, written from the formats: a file that breaks the format (line ends,
// alignment, order) is refused even where the driver's own reader would take
// it, so the end-to-end tests check the format from the other side.
#include "sim/edel/EdelSim.h"
#include "sim/gecslave/GecSlaveSim.h"

#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(StandInReaders, RefuseWhatBreaksTheFormat)
{
    const std::string line1 = "P" + std::string(7, ' ') + "A12" + std::string(40, ' ') + " BLU01   18750N";
    const std::string line2 = std::string(46, ' ') + "W    1000";
    struct Case {
        const char* what;
        const char* file;
        std::string bytes;
        std::function<void(const std::string&)> run;
        std::string record; // the stand-in's RECEIVED.LOG line
    };
    auto gecslave = [](const std::string& folder) { sim::RunGecSlave({"D"}, folder); };
    auto eroga = [](const std::string& folder) { sim::RunEdel("EROGA", {}, folder); };
    std::string five;
    for (int i = 0; i < 5; ++i)
        five += "K1  000001\r\n";
    const Case cases[] = {
        {"FORMULA.GEC as written", "FORMULA.GEC", line1 + "\r\n" + line2 + "\r\n", gecslave,
         "OK A12 BLU01=18750 base W 1000"},
        {"FORMULA.GEC, colour left-aligned", "FORMULA.GEC",
         "PA12" + std::string(7, ' ') + line1.substr(11) + "\r\n" + line2 + "\r\n", gecslave,
         "BAD colour or product not right-aligned"},
        {"FORMULA.GEC, LF line ends", "FORMULA.GEC", line1 + "\n" + line2 + "\n", gecslave,
         "BAD not two lines ended CR LF"},
        {"NUANCE.TXT as written", "NUANCE.TXT", "K1  000100\r\nK22 000005\r\n", eroga, "EROGA K1=100 K22=5"},
        {"NUANCE.TXT, code right-aligned", "NUANCE.TXT", "  K1000100\r\n", eroga, "EROGA BAD"},
        {"NUANCE.TXT, LF line end", "NUANCE.TXT", "K1  000100\n", eroga, "EROGA BAD"},
        {"NUANCE.TXT, five lines", "NUANCE.TXT", five, eroga, "EROGA BAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::test::TempDir dir;
        dir.Write(c.file, c.bytes);
        c.run(dir.Path());
        EXPECT_EQ(dir.Read("RECEIVED.LOG"), c.record + "\n");
    }
}

} // namespace
