// The instrument base, the factory and each driver against its simulator on
// an in-process line: bytes sent, boxes asked, planted faults.
#include "tessora/measure/tests/DriverFixture.h"

#include "sim/colorguide/ColorGuideSim.h"
#include "sim/instrument/HunterLabSim.h"
#include "sim/instrument/Minolta508Sim.h"
#include "sim/instrument/XriteSP68Sim.h"
#include "sim/instrument/XriteSim.h"
#include "tessora/measure/SpectreBykColorGuide.h"
#include "tessora/measure/SpectreFactory.h"
#include "tessora/measure/SpectreHunterLab.h"
#include "tessora/measure/SpectreMinolta508.h"
#include "tessora/measure/SpectreRandom.h"
#include "tessora/measure/SpectreXriteCF57.h"
#include "tessora/measure/SpectreXriteSP68.h"
#include "tessora/measure/SpectreXriteSP6x.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

namespace {

using namespace measure::test;
using Strings = std::vector<std::string>;

// What the host wrote, one entry per write.
Strings Written(const plat::serial::VirtualLine& line)
{
    // Write boundaries are kept: a command sent in two writes gives two entries, so comparisons
    // with this list also fix how a driver splits its output. Call ClearEvents first to see the
    // writes of one step alone.
    Strings out;
    for (const auto& e : line.Events())
        if (e.kind == plat::serial::VirtualLine::Event::Write)
            out.emplace_back(e.bytes.begin(), e.bytes.end());
    return out;
}

// A reading reply with one value garbled, cut by zero bytes or left blank
// is no reading, for every family that reads text: the operator is told
// (text 5385) and nothing is filled in. `measure` takes a new reading.
template <class D, class S>
void BadValuesAreNoReading(const std::function<void(D&)>& open, const std::function<int(D&, SPECTRE*)>& measure)
{
    // The fixture is a gtest class with an abstract TestBody. The empty override lets it be
    // created as a plain object, with SetUp and TearDown called by hand, so each case starts with
    // its own folder, simulator and driver.
    struct Probe : DriverTest<D, S> {
        void TestBody() override {}
    };
    // Each replacement is five characters long, like the "30.00" it stands in for, so a reply
    // keeps its length and has to be refused for its content. The zero bytes need the explicit
    // length, since a string made from the bare literal would end at the first of them.
    const std::pair<const char*, std::string> cases[] = {{"garbled", "3O.00"},
                                                         {"cut by zero bytes", std::string("3\0\0\0\0", 5)},
                                                         {"left blank", "     "},
                                                         {"overflowing", "1e400"}};
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        Probe t;
        t.SetUp();
        // Without noise the value at index 10 is exactly 20 + 10 = 30.00, which is the text the
        // fault looks for. With noise the text might not occur and nothing would be garbled.
        t.sim->noise = 0;
        for (int i = 0; i < 31; ++i)
            t.sim->reading[size_t(i)] = 20 + i;
        open(*t.driver);
        Reading r;
        // A good reading comes first, to show that opening and measuring work before the fault is
        // planted.
        ASSERT_EQ(measure(*t.driver, r.s), 0);
        EXPECT_NEAR(r[10], 30.0, 0.5);
        t.sim->faults.replaceFrom = "30.00";
        t.sim->faults.replaceTo = text;
        Reading bad;
        EXPECT_EQ(measure(*t.driver, bad.s), 1);
        EXPECT_EQ(t.Boxes(), (Strings{"T5385"}));
        t.TearDown();
    }
}

TEST(InstrumentReplies, BadValuesAreNoReadingInEveryFamily)
{
    // Index -1 asks for a new reading instead of a stored sample; the two null pointers say that
    // no description or date is wanted.
    auto fresh = [](auto& d, SPECTRE* s) { return d.Measure(s, -1, nullptr, nullptr); };
    {
        SCOPED_TRACE("Minolta");
        BadValuesAreNoReading<CSpectreMinolta508, sim::Minolta508Sim>(
            [](CSpectreMinolta508& d) { ASSERT_EQ(d.Open(TRUE), 0); }, fresh);
    }
    {
        SCOPED_TRACE("SP6x");
        BadValuesAreNoReading<CSpectreXriteSP6x, sim::XriteSP6xSim>(
            [](CSpectreXriteSP6x& d) {
                // This family has to be identified after opening: its commands depend on the
                // model, and with model 0 Measure returns 3 before any value is looked at.
                ASSERT_EQ(d.Open(TRUE), 0);
                ASSERT_EQ(d.Identify(TRUE), 0);
            },
            fresh);
    }
    {
        SCOPED_TRACE("CF57");
        BadValuesAreNoReading<CSpectreXriteCF57, sim::XriteCF57Sim>(
            [](CSpectreXriteCF57& d) { ASSERT_EQ(d.Open(TRUE), 0); }, fresh);
    }
    {
        SCOPED_TRACE("SP68");
        BadValuesAreNoReading<CSpectreXriteSP68, sim::XriteSP68Sim>(
            [](CSpectreXriteSP68& d) { ASSERT_EQ(d.Open(FALSE), 0); }, fresh);
    }
    {
        SCOPED_TRACE("MiniScan");
        BadValuesAreNoReading<CSpectreHunterLab, sim::HunterLabSim>(
            [](CSpectreHunterLab& d) { ASSERT_EQ(d.Open(TRUE), 0); }, fresh);
    }
}

// Two readings back to back, the instrument answering the first one's
// reading command twice: the copy reaches the second exchange before that
// command's own answer. The second reading is the instrument's new one, not
// the first again. An instrument that gives the very same reading again,
// with nothing behind it, has it refused and told.
template <class D, class S>
void ARepeatedAnswerIsNoNewReading(const std::function<void(D&)>& open, const char* command,
                                   plat::serial::Millis copyAfter)
{
    struct Probe : DriverTest<D, S> {
        void TestBody() override {}
    };
    Probe t;
    t.SetUp();
    open(*t.driver);
    // The true answer takes 500 ms, which leaves room for the late copy to arrive ahead of it. A
    // driver that took the first answer to come would return the first reading again.
    t.sim->faults.replyDelay = 500;
    t.sim->faults.twice = 1;
    t.sim->faults.twiceCommand = command;
    t.sim->faults.twiceAfter = copyAfter;
    Reading first, second;
    ASSERT_EQ(t.driver->Measure(first.s, -1, nullptr, nullptr), 0);
    ASSERT_EQ(t.driver->Measure(second.s, -1, nullptr, nullptr), 0);
    // Two checks are needed together: at least one value must differ from the first reading, and
    // each must lie within 0.25 of the simulator's curve. The first shows the reading is new, the
    // second that it is right.
    bool differs = false;
    for (int i = 0; i < 31; ++i) {
        differs = differs || first[i] != second[i];
        EXPECT_NEAR(second[i], t.sim->reading[size_t(i)], 0.25);
    }
    EXPECT_TRUE(differs) << "the first reading again";
    EXPECT_TRUE(t.Boxes().empty());
    // The same reading again and nothing else: refused, told.
    t.sim->faults.replyDelay = 0;
    // With the noise off, successive readings are equal to the last digit. The first of them still
    // differs from the noisy one before it and is accepted; the second equals its predecessor and
    // is refused.
    t.sim->noise = 0;
    Reading a, b;
    ASSERT_EQ(t.driver->Measure(a.s, -1, nullptr, nullptr), 0);
    EXPECT_EQ(t.driver->Measure(b.s, -1, nullptr, nullptr), 1);
    EXPECT_EQ(t.Boxes(), (Strings{"T5385"}));
    t.TearDown();
}

TEST(InstrumentReplies, ARepeatedAnswerIsNoNewReadingInEveryFamily)
{
    {
        SCOPED_TRACE("Minolta");
        ARepeatedAnswerIsNoNewReading<CSpectreMinolta508, sim::Minolta508Sim>(
            [](CSpectreMinolta508& d) { ASSERT_EQ(d.Open(TRUE), 0); }, "MES", 300);
    }
    {
        SCOPED_TRACE("CF57");
        ARepeatedAnswerIsNoNewReading<CSpectreXriteCF57, sim::XriteCF57Sim>(
            [](CSpectreXriteCF57& d) { ASSERT_EQ(d.Open(TRUE), 0); }, "M", 1200);
    }
    {
        SCOPED_TRACE("SP68");
        ARepeatedAnswerIsNoNewReading<CSpectreXriteSP68, sim::XriteSP68Sim>(
            [](CSpectreXriteSP68& d) { ASSERT_EQ(d.Open(TRUE), 0); }, "1ms", 900);
    }
    {
        SCOPED_TRACE("MiniScan");
        ARepeatedAnswerIsNoNewReading<CSpectreHunterLab, sim::HunterLabSim>(
            [](CSpectreHunterLab& d) { ASSERT_EQ(d.Open(TRUE), 0); }, "E", 300);
    }
}

// What is on the line before a command, though it has the form of the
// command's answer, is drained and logged, never taken as the answer.
template <class D, class S>
void WhatWasOnTheLineIsDrainedAndLogged(const std::function<void(D&)>& open, const std::string& stray,
                                        const std::string& before)
{
    struct Probe : DriverTest<D, S> {
        void TestBody() override {}
    };
    Probe t;
    t.SetUp();
    open(*t.driver);
    Strings logged;
    // The log handler is shared by all drivers and this one refers to a local list, so the
    // previous handler has to be put back before the function ends.
    const auto previous = CSpectre::SetLineLog([&](const std::string& l) { logged.push_back(l); });
    t.line->SendToHost(reinterpret_cast<const BYTE*>(stray.data()), stray.size());
    // Moves the line's clock on, so that the stray bytes have arrived before the command is sent.
    t.line->Sleep(50);
    EXPECT_EQ(t.driver->GetStoredCount(), 3) << "the stray count 9 was taken";
    CSpectre::SetLineLog(previous);
    // The stray bytes make one log entry as a whole, which names the port and the command they
    // were dropped before.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("COM7"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("dropped before " + before), std::string::npos) << logged[0];
    t.TearDown();
}

TEST(InstrumentReplies, WhatWasOnTheLineBeforeACommandIsDrainedAndLogged)
{
    {
        SCOPED_TRACE("Minolta");
        // The stray line is built like a count reply that ends in 9, so a driver without the drain
        // would report 9 stored samples instead of the simulator's 3.
        WhatWasOnTheLineIsDrainedAndLogged<CSpectreMinolta508, sim::Minolta508Sim>(
            [](CSpectreMinolta508& d) { ASSERT_EQ(d.Open(TRUE), 0); }, "OK00,0,0,0,0,0,0,9\r\n", "STR");
    }
    {
        SCOPED_TRACE("SP6x, blocking");
        WhatWasOnTheLineIsDrainedAndLogged<CSpectreXriteSP6x, sim::XriteSP6xSim>(
            [](CSpectreXriteSP6x& d) {
                ASSERT_EQ(d.Open(FALSE), 0);
                ASSERT_EQ(d.Identify(TRUE), 0);
            },
            "9<00>\r\n", "00GM");
    }
    {
        SCOPED_TRACE("SP68");
        WhatWasOnTheLineIsDrainedAndLogged<CSpectreXriteSP68, sim::XriteSP68Sim>(
            [](CSpectreXriteSP68& d) { ASSERT_EQ(d.Open(TRUE), 0); }, "9\r\nOK000000\r\n", "gt");
    }
    {
        SCOPED_TRACE("MiniScan");
        // The literal is split after the control byte because a hexadecimal escape takes in all
        // the hex digits that follow: written in one piece, "009" would become part of the escape.
        std::string count = "\x06"
                            "009";
        count.resize(83, ' ');
        // Here the drain comes before the wake-up byte that opens an exchange, so the log names
        // that byte and not the command after it.
        WhatWasOnTheLineIsDrainedAndLogged<CSpectreHunterLab, sim::HunterLabSim>(
            [](CSpectreHunterLab& d) { ASSERT_EQ(d.Open(TRUE), 0); }, count, "the wake-up byte");
    }
}

// -- Factory and base ---------------------------------------------------------

TEST(CreateSpectre, ExactKeysOnly)
{
    // Keys are compared as they stand: small letters or a blank at the end make a key unknown. The
    // table also names instruments that have no driver, and those give no object either.
    struct Case {
        const char* key;
        const char* name; // null: no instrument
    } cases[] = {{"BYKCOLORGUIDE", "BYK color-guide"},
                 {"MINOLTACM508C", "Minolta CM-508C"},
                 {"RANDOM", "(demo)"},
                 {"XRITESP62", "X-Rite SP52 / SP60 / SP61 / SP62 / SP64"},
                 {"XRITESP68", "X-Rite SP68 / SP88"},
                 {"HUNTERLABMS", "HunterLab MiniScan"},
                 {"XRITECF57", "Match-Rite CF57 / CFS57"},
                 {"GRETAGMACBETHXTH", nullptr},
                 {"MINOLTACM2500C", nullptr},
                 {"NONE", nullptr},
                 {"xritesp62", nullptr},
                 {"XRITESP62 ", nullptr},
                 {"", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto s = CreateSpectre(c.key);
        // Checked in both directions, so an unknown key that yields an instrument fails just as a
        // known key that yields none.
        ASSERT_EQ(s != nullptr, c.name != nullptr);
        if (!s)
            continue;
        EXPECT_EQ(s->GetName(), c.name);
        SPECTRE* sp = nullptr;
        // The caller owns what AllocSpectre returns and has to free it. From 400 to 700 in steps
        // of 10 there are 31 values, the count the loops in these tests rely on.
        ASSERT_EQ(s->AllocSpectre(&sp), 0);
        EXPECT_EQ(sp->first, 400);
        EXPECT_EQ(sp->last, 700);
        EXPECT_EQ(sp->step, 10);
        SpectreFree(&sp);
    }
    EXPECT_EQ(CreateSpectre(nullptr), nullptr);
    EXPECT_STREQ(kSpectreTable[3].key, "XRITESP62");
    EXPECT_STREQ(kSpectreTable[8].name, "Minolta CM-2500c / CM-2300d");
}

TEST(CreateSpectre, EachDriverRegistersItsKeyOnce)
{
    // All seven come in with the drivers' library, which is linked whole;
    // the two table rows without a driver stay unknown.
    EXPECT_EQ(SpectreKinds(), (Strings{"BYKCOLORGUIDE", "HUNTERLABMS", "MINOLTACM508C", "RANDOM", "XRITECF57",
                                       "XRITESP62", "XRITESP68"}));
    // This maker would build the simulated instrument. If the refused registration had replaced
    // the driver's own, the name asked for at the end would change.
    const SpectreMaker other = [] { return std::unique_ptr<CSpectre>(new CSpectreRandom(1)); };
    // A key already taken, an empty key, a null key and a null maker are all refused, and none of
    // them leaves an entry behind.
    EXPECT_FALSE(RegisterSpectreKind("XRITESP62", other));
    EXPECT_FALSE(RegisterSpectreKind("", other));
    EXPECT_FALSE(RegisterSpectreKind(nullptr, other));
    EXPECT_FALSE(RegisterSpectreKind("NEWKEY", nullptr));
    EXPECT_EQ(SpectreKinds().size(), 7u);
    EXPECT_EQ(CreateSpectre("XRITESP62")->GetName(), "X-Rite SP52 / SP60 / SP61 / SP62 / SP64");
}

TEST(CreateSpectre, BaseAnswersOfModelsThatKeepThem)
{
    // A model without its own count or clear keeps the base answers; the
    // colour-guide cannot clear.
    CSpectreXriteCF57 cf57;
    // -1 stands for a count that isn't known, which differs from 0 stored samples; 3 is the answer
    // for something the model doesn't do.
    EXPECT_EQ(cf57.GetStoredCount(), -1);
    EXPECT_EQ(cf57.ClearStored(), 3);
    EXPECT_EQ(cf57.ShowBanner(), 3);
    CSpectreBykColorGuide guide;
    EXPECT_EQ(guide.ClearStored(), 1);
    CSpectreRandom random(1);
    EXPECT_EQ(random.GetStoredCount(), -1);
    EXPECT_EQ(random.ReadReceived(nullptr, nullptr, nullptr), 3);
    // The prompt text is fetched through m_Env, so the text source has to be set before the prompt
    // is asked for.
    random.m_Env.text = TestText;
    EXPECT_EQ(random.GetPromptText(), "T112");
}

// -- Simulated instrument ------------------------------------------------------

TEST(SpectreRandom, SeededSmoothCurves)
{
    // The same seed must give the same curve. The break may lie at either end of the range, 0 or
    // 31, and the next test takes those two cases.
    CSpectreRandom a(42), b(42);
    EXPECT_EQ(a.m_nBreak, b.m_nBreak);
    EXPECT_GE(a.m_nBreak, 0);
    EXPECT_LE(a.m_nBreak, 31);
    EXPECT_GE(a.m_nOffset, 5);
    EXPECT_LE(a.m_nOffset, 25);
    EXPECT_GE(a.m_nAmplitude, 30);
    EXPECT_LE(a.m_nAmplitude, 70);
    EXPECT_EQ(a.Open(TRUE), 0);
    EXPECT_EQ(a.Identify(FALSE), 0);
    EXPECT_EQ(a.Calibrate(), 0);
    EXPECT_EQ(a.Configure(0), 0);
    // A null spectre is accepted and the call succeeds without a place to put the values.
    EXPECT_EQ(a.Measure(nullptr, -1, nullptr, nullptr), 0);
    Reading r1, r2;
    ASSERT_EQ(a.Measure(r1.s, -1, nullptr, nullptr), 0);
    // The sample index makes no difference to this instrument: 5 gives another reading of the same
    // curve, just as -1 does.
    ASSERT_EQ(a.Measure(r2.s, 5, nullptr, nullptr), 0);
    for (int i = 0; i < 31; ++i) {
        // Readings of one instrument share the curve and differ only by noise of at most 2. The
        // upper limit below carries that 2 as well, the lower one doesn't, because noise is only
        // added.
        EXPECT_LE(std::fabs(r1[i] - r2[i]), 2.0);
        EXPECT_GE(r1[i], a.m_nOffset - a.m_nAmplitude);
        EXPECT_LE(r1[i], a.m_nOffset + a.m_nAmplitude + 2);
    }
    EXPECT_EQ(MulDiv(32767, 32, 32767), 32);
    // MulDiv rounds to the nearest whole number: 16383 x 2 / 32767 is just under 1 and gives 1,
    // where a plain integer division would give 0.
    EXPECT_EQ(MulDiv(16383, 2, 32767), 1);
}

TEST(SpectreRandom, BreakAtTheEnds)
{
    CSpectreRandom s(3);
    // Offset and amplitude are set by hand after construction, so the limits below don't depend on
    // what the seed drew.
    s.m_nOffset = 10;
    s.m_nAmplitude = 50;
    Reading r;
    s.m_nBreak = 0; // falls only: a x cos(i h / 32)
    ASSERT_EQ(s.Measure(r.s, -1, nullptr, nullptr), 0);
    for (int i = 0; i < 31; ++i) {
        // The cosine part is cut to a whole number before the offset is added. At i = 0 this gives
        // 10 + 50 = 60; at i = 30 it is 10 + trunc(4.9) = 14. Noise may add up to 2.
        const double base = 10 + std::trunc(50 * std::cos(i * 1.570796327 / 32));
        EXPECT_GE(r[i], base - 1e-9);
        EXPECT_LE(r[i], base + 2);
    }
    s.m_nBreak = 31; // rises only within 400..700
    ASSERT_EQ(s.Measure(r.s, -1, nullptr, nullptr), 0);
    // A rising curve starts at the offset, 10, plus at most 2 of noise.
    EXPECT_LE(r[0], 12);
    EXPECT_GE(r[30], 55);
}

// -- Minolta CM-508C ------------------------------------------------------------

using Minolta = DriverTest<CSpectreMinolta508, sim::Minolta508Sim>;

TEST_F(Minolta, DefaultsIdentifyAndWarnings)
{
    // The settings file of the fixture names only the port, so speed and protocol are the driver's
    // own defaults.
    EXPECT_EQ(driver->m_nBaud, 9600);
    EXPECT_EQ(driver->m_strProtocol, "H");
    EXPECT_EQ(driver->m_strPort, "COM7");
    Open();
    sim->warn178 = sim->warn179 = true;
    // With FALSE both warnings are shown, with TRUE text 178 is left out while 179 still comes.
    EXPECT_EQ(driver->Identify(FALSE), 0);
    EXPECT_EQ(Boxes(), (Strings{"T178", "T179"}));
    ClearBoxes();
    EXPECT_EQ(driver->Identify(TRUE), 0);
    EXPECT_EQ(Boxes(), (Strings{"T179"}));
    // The boxes were cleared between the calls, so entry 0 is the first box of the second
    // Identify.
    EXPECT_EQ(prompts->Asked()[0].caption, "Minolta CM-508C");
    EXPECT_EQ(sim->Commands(), (Strings{"IDR", "STR", "IDR", "STR"}));
}

TEST_F(Minolta, ConfigureBannerStoredSamplesAndClear)
{
    Open();
    EXPECT_EQ(driver->Configure(0), 0);
    EXPECT_EQ(sim->Commands().back(), "CPS,5,0,8.00,3.00,0,0,1,2,0,1,0,2,1");
    // The banner is checked on the simulator's display, so the commands must have been understood
    // there and not just sent.
    EXPECT_EQ(driver->ShowBanner(), 0);
    EXPECT_EQ(sim->display, (Strings{"4,2,Olvaro", "12,4,TESSORA"}));
    EXPECT_EQ(driver->GetStoredCount(), 3);
    Reading r;
    char desc[128], date[128];
    // Forgets what was written so far, so that the list below holds the stored sample's exchange
    // alone.
    line->ClearEvents();
    ASSERT_EQ(driver->Measure(r.s, 0, desc, date), 0);
    // Indexes start at 0 and the instrument's numbers at 1, so index 0 is asked for as "TDR,1" and
    // described as "#1".
    EXPECT_EQ(Written(*line), (Strings{"TDR,1\n", "&\n"}));
    EXPECT_STREQ(desc, "#1");
    EXPECT_STREQ(date, "2026/12/10 10:00");
    EXPECT_NEAR(r[10], sim->samples[0].values[10], 0.01);
    // This driver doesn't take a reading without a spectre to fill and answers 3; the SP68 and
    // MiniScan drivers accept the same call.
    EXPECT_EQ(driver->Measure(nullptr, -1, nullptr, nullptr), 3);
    EXPECT_EQ(driver->ClearStored(), 0);
    EXPECT_EQ(driver->GetStoredCount(), 0);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Minolta, ErrorReplySilenceAndCalibration)
{
    // An "ER" reply split over polls: text 176 with the reply, no caption.
    sim->faults.errorStatus = 12;
    sim->faults.errorReplies = 1;
    // The reply comes in two pieces 150 ms apart. The driver has to join them before it judges the
    // reply, and the box shows that it did: the whole text, line end included.
    sim->faults.pieces = 2;
    sim->faults.pieceGap = 150;
    ASSERT_EQ(driver->Open(FALSE), 0);
    Reading r;
    EXPECT_EQ(driver->Measure(r.s, -1, nullptr, nullptr), 1);
    EXPECT_EQ(Boxes(), (Strings{"T176 ER12\r\n"}));
    EXPECT_EQ(prompts->Asked()[0].caption, "");
    // Silence: text 177 after T + 0.6 s of the line's clock.
    ClearBoxes();
    sim->faults.silent = 1;
    const auto before = line->Now();
    EXPECT_EQ(driver->GetStoredCount(), -1);
    // 5600 ms is a T of 5000 plus 600. The time is the virtual line's, so the wait is exact and
    // can be compared for equality.
    EXPECT_EQ(line->Now() - before, 5600);
    EXPECT_EQ(Boxes(), (Strings{"T177"}));
    // Calibration: cancelled, then done.
    ClearBoxes();
    // Two answers are needed for one cancelled run: the first box is cancelled, and the notice
    // that follows is itself a box to be confirmed.
    Answers({IDCANCEL, IDOK});
    EXPECT_EQ(driver->Calibrate(), 1);
    Answers({IDOK});
    EXPECT_EQ(driver->Calibrate(), 0);
    // The list runs over both calibrations: T202 and T203 for the cancelled one, T202 and T204 for
    // the one that was done.
    EXPECT_EQ(Boxes(), (Strings{"T202", "T203", "T202", "T204"}));
    EXPECT_EQ(prompts->Asked()[0].caption, "T192");
    EXPECT_EQ(sim->Commands().back(), "CAL");
}

// -- X-Rite SP52 / SP6x -----------------------------------------------------------

struct Sp6x : DriverTest<CSpectreXriteSP6x, sim::XriteSP6xSim> {
    void SetUp() override
    {
        // The message file is written after the driver has been created and its settings loaded,
        // so the driver has to look it up later, when a text is needed. Its keys are read as
        // hexadecimal digits: status 0x12 finds the line "12".
        DriverTest::SetUp();
        dir.Write("XRITESP62.DAT",
                  "5\tLamp failed\r\n12\tFirst\r\n34\tSecond\r\n0\tDone\r\n10000\tPress the button\r\n");
    }
};

TEST_F(Sp6x, IdentifiesTheModelAndWarns)
{
    Open();
    sim->batteryState = 8;
    EXPECT_EQ(driver->Identify(FALSE), 0);
    EXPECT_EQ(driver->m_nModel, 4);
    // Before identification the name covers the whole family. It changes once the model is known,
    // and the battery warning, which comes after that, already carries the new name as its
    // caption.
    EXPECT_EQ(driver->GetName(), "X-Rite SP62");
    EXPECT_EQ(Boxes(), (Strings{"T179"}));
    EXPECT_EQ(prompts->Asked()[0].caption, "X-Rite SP62");
    EXPECT_EQ(sim->Commands(), (Strings{"XE", "SV", "04BA"}));
    EXPECT_EQ(driver->GetPromptText(), "Press the button");
    EXPECT_EQ(Written(*line)[1], "SV\r\n");
}

TEST_F(Sp6x, UnknownModelCannotConfigureMeasureOrCount)
{
    // The member and the line are both switched to the new simulator; with only one of them
    // changed, the driver would talk to one instrument and the test look at another.
    sim = std::make_shared<sim::XriteSP6xSim>("SP99");
    line->SetDevice(sim);
    Open();
    // An unknown model is no failure of Identify. Callers have to look at m_nModel, where 0 means
    // unknown.
    EXPECT_EQ(driver->Identify(FALSE), 0);
    EXPECT_EQ(driver->m_nModel, 0);
    Reading r;
    EXPECT_EQ(driver->Configure(0), 1);
    EXPECT_EQ(driver->ClearStored(), 1);
    EXPECT_EQ(driver->Measure(r.s, -1, nullptr, nullptr), 3);
    // -2 says that the model can't be asked for a count; a count that was asked for and failed is
    // -1.
    EXPECT_EQ(driver->GetStoredCount(), -2);
}

TEST_F(Sp6x, ConfigureReadingAndStoredSamples)
{
    Open();
    ASSERT_EQ(driver->Identify(TRUE), 0);
    line->ClearEvents();
    EXPECT_EQ(driver->Configure(0), 0);
    // Each setting is its own write with its own line end, and the comparison fixes their order as
    // well as their number.
    const Strings expected = {"00000001EF\r\n", "00000002EF\r\n", "0104CF\r\n", "0105CF\r\n", "0207CF\r\n",
                              "0108CF\r\n",     "010BCF\r\n",     "000CCF\r\n", "000DCF\r\n", "0716CF\r\n",
                              "0218CF\r\n",     "0023CF\r\n",     "0441CF\r\n"};
    EXPECT_EQ(Written(*line), expected);
    Reading r;
    line->ClearEvents();
    ASSERT_EQ(driver->Measure(r.s, -1, nullptr, nullptr), 0);
    // A new reading on this model takes three commands, the values being fetched by the last. The
    // SP52 gets them by another command, as a later test shows.
    EXPECT_EQ(Written(*line), (Strings{"0201SM\r\n", "RM\r\n", "004GF\r\n"}));
    EXPECT_NEAR(r[5], sim->reading[5], 0.25);

    EXPECT_EQ(driver->GetStoredCount(), 3);
    char desc[128], date[128];
    ASSERT_EQ(driver->Measure(r.s, 1, desc, date), 0);
    // The description joins the name kept in the instrument with the sample's number, index 1
    // being "#2".
    EXPECT_STREQ(desc, "Brick red #2");
    EXPECT_STREQ(date, "11/12/2026 10:05:30");
    EXPECT_NEAR(r[30], sim->samples[1].values[30], 0.01);
    EXPECT_EQ(sim->Commands().back(), "2101GM");
    EXPECT_EQ(driver->ClearStored(), 0);
    EXPECT_EQ(sim->Commands().back(), "03CD");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Sp6x, ErrorStatusesListsAndClearing)
{
    Open();
    ASSERT_EQ(driver->Identify(TRUE), 0);
    // Three ways to explain a status: 0x05 has its own text in the message file, 0x07 has none and
    // falls back to text 176, and 0x85 has the high bit set, so a list of codes is fetched. The
    // list's texts are joined by line breaks and closed by the text of entry 0.
    struct Case {
        int status;
        std::vector<unsigned> list;
        Strings boxes;
        bool clears; // "XE" sent after the error
    } cases[] = {
        {0x05, {}, {"Lamp failed"}, false},
        {0x07, {}, {"T176 7"}, true},
        {0x85, {0x12, 0x34}, {"First\nSecond\nDone"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ClearBoxes();
        sim->faults.errorStatus = c.status;
        sim->faults.errorReplies = 1;
        sim->faults.errorList = c.list;
        line->ClearEvents();
        EXPECT_EQ(driver->ClearStored(), 1);
        EXPECT_EQ(Boxes(), c.boxes);
        const Strings w = Written(*line);
        // "XE" must be the last write after an unexplained status and also after a list was read,
        // but not when the message file had a text for the status.
        EXPECT_EQ(!w.empty() && w.back() == "XE\r\n", c.clears || !c.list.empty());
        if (c.clears) {
            // Sent without waiting, the "XE" still reaches the instrument
            // when the next exchange begins with a purge.
            driver->GetStoredCount();
            const Strings heard = sim->Commands();
            ASSERT_GE(heard.size(), 2u);
            // The count command is the last one heard, so the "XE" sent before it has to stand
            // just in front.
            EXPECT_EQ(heard[heard.size() - 2], "XE");
        }
    }
}

TEST_F(Sp6x, AnAnswerThatComesLateNeverStandsForTheNextOne)
{
    // On a blocking port what arrives stays on the line until read.
    ASSERT_EQ(driver->Open(FALSE), 0);
    // The model has to be known before the faults are planted, or the identification would use up
    // the error reply.
    ASSERT_EQ(driver->Identify(TRUE), 0);
    // "XE" after an unexplained status is sent without waiting; its answer
    // comes 300 ms late, and the count asked next must be the count.
    sim->faults.errorStatus = 0x07;
    sim->faults.errorReplies = 1;
    sim->faults.lateCommand = "XE";
    sim->faults.lateBy = 300;
    // The error reply makes Configure fail, and the driver sends its "XE" on the way out. That
    // answer is still under way when the count is asked for.
    EXPECT_EQ(driver->Configure(0), 1);
    EXPECT_EQ(Boxes(), (Strings{"T176 7"}));
    EXPECT_EQ(driver->GetStoredCount(), 3);
    // A stored sample's line end comes after its name is asked for: the name
    // is still read.
    sim->faults.lateCommand = "202GM";
    sim->faults.lateBy = 600;
    // Only the end of the reply is held back, for 600 ms. If it were taken for the answer to the
    // name command, the description would lose its name.
    sim->faults.lateTail = 1;
    Reading r;
    char desc[128], date[128];
    ASSERT_EQ(driver->Measure(r.s, 1, desc, date), 0);
    EXPECT_STREQ(desc, "Brick red #2");
    // Still the one box from the first part: the late line end caused no message of its own.
    EXPECT_EQ(Boxes(), (Strings{"T176 7"}));
}

TEST_F(Sp6x, CountFailureIsUnknownNotEmpty)
{
    Open();
    ASSERT_EQ(driver->Identify(TRUE), 0);
    sim->faults.silent = 1;
    // Silence gives -1 and not 0: a caller that took it for 0 would tell the operator that the
    // instrument holds no samples.
    EXPECT_EQ(driver->GetStoredCount(), -1);
    EXPECT_EQ(Boxes(), (Strings{"T177"}));
}

TEST_F(Sp6x, ShortReadingIsNoReading)
{
    // Fewer than 31 values by "GF", "GM" (SP62) and "TS" (SP52): no reading,
    // and the operator is told each time.
    Open();
    ASSERT_EQ(driver->Identify(TRUE), 0);
    Reading r;
    // Both ways of reading are shown to work with 31 values first, so the failures below come from
    // the missing value alone.
    ASSERT_EQ(driver->Measure(r.s, -1, nullptr, nullptr), 0);
    ASSERT_EQ(driver->Measure(r.s, 0, nullptr, nullptr), 0);
    EXPECT_TRUE(Boxes().empty());
    sim->readingValues = 30;
    EXPECT_EQ(driver->Measure(r.s, -1, nullptr, nullptr), 1);
    EXPECT_EQ(driver->Measure(r.s, 0, nullptr, nullptr), 1);
    // One box for each failed reading, the new one and the stored one.
    EXPECT_EQ(Boxes(), (Strings{"T5385", "T5385"}));
    EXPECT_EQ(prompts->Asked()[0].style, UINT(MB_OK | MB_ICONSTOP));
    auto sp52 = std::make_shared<sim::XriteSP6xSim>("SP52");
    sp52->Seed(2); // not the first instrument's very reading again
    line->SetDevice(sp52);
    // The driver keeps the model it found, so a change of instrument has to be followed by a new
    // identification. Otherwise it would go on sending the SP62's commands.
    ASSERT_EQ(driver->Identify(TRUE), 0);
    ASSERT_EQ(driver->m_nModel, 1);
    ASSERT_EQ(driver->Measure(r.s, -1, nullptr, nullptr), 0);
    sp52->readingValues = 30;
    ClearBoxes();
    EXPECT_EQ(driver->Measure(r.s, -1, nullptr, nullptr), 1);
    EXPECT_EQ(sp52->Commands().back(), "03TS");
    EXPECT_EQ(Boxes(), (Strings{"T5385"}));
}

TEST_F(Sp6x, PushedReadingsPlainAndRecords)
{
    Open();
    ASSERT_EQ(driver->Identify(TRUE), 0);
    Reading r;
    EXPECT_EQ(driver->ReadReceived(r.s, nullptr, nullptr), 1); // nothing there
    sim->Push(*line);
    EXPECT_EQ(driver->ReadReceived(r.s, nullptr, nullptr), 0);
    EXPECT_NEAR(r[0], sim->reading[0], 0.25);

    // From here the simulator pushes records with name and date instead of bare values. The
    // buffers are filled with "x" first, to show that the driver really writes them.
    sim->pushRecords = true;
    char desc[128] = "x", date[128] = "x";
    sim->Push(*line);
    EXPECT_EQ(driver->ReadReceived(r.s, desc, date), 0);
    EXPECT_STREQ(desc, "Panel 1");
    EXPECT_STREQ(date, "17/12/2026 10:01:00");
    // An empty buffer shows that the record was consumed whole, down to its closing blank line.
    EXPECT_EQ(driver->GetInQueue(FALSE), 0);
    // Half a record stays in the buffer until the rest comes.
    const std::string half = "SAMPLE: Half\r\nT2 10:00:00 17/12/2026\r\n";
    line->SendToHost(reinterpret_cast<const BYTE*>(half.data()), half.size());
    // 1 is also the answer when nothing has come at all, so it means no complete reading yet. What
    // did arrive has to be kept for the next call.
    EXPECT_EQ(driver->ReadReceived(r.s, desc, date), 1);
    EXPECT_GT(driver->GetInQueue(FALSE), 0);
}

TEST_F(Sp6x, TwoPushesInOnePieceAreTwoReadings)
{
    Open();
    ASSERT_EQ(driver->Identify(TRUE), 0);
    // Two whole readings, each closed by its own "<00>", go out in one piece. The driver has to
    // stop at the first closing mark and leave the rest in the buffer for the next call.
    const std::string two = sim::JoinValues(sim::DemoColors()[3].values, " ") + "\r\n<00>\r\n" +
                            sim::JoinValues(sim::DemoColors()[4].values, " ") + "\r\n<00>\r\n";
    line->SendToHost(reinterpret_cast<const BYTE*>(two.data()), two.size());
    Reading first, second, none;
    ASSERT_EQ(driver->ReadReceived(first.s, nullptr, nullptr), 0);
    ASSERT_EQ(driver->ReadReceived(second.s, nullptr, nullptr), 0);
    // The third call finds nothing: neither reading is delivered twice.
    EXPECT_EQ(driver->ReadReceived(none.s, nullptr, nullptr), 1);
    EXPECT_NEAR(first[30], sim::DemoColors()[3].values[30], 0.01);
    EXPECT_NEAR(second[30], sim::DemoColors()[4].values[30], 0.01);
    EXPECT_TRUE(Boxes().empty());
}

// Records pushed by the SP60 family: one that came cut or garbled is told
// and dropped, never read into the record behind it.
TEST_F(Sp6x, ARecordCutOrGarbledIsToldNotSwallowed)
{
    Open();
    ASSERT_EQ(driver->Identify(TRUE), 0);
    sim->pushRecords = true;
    const std::string values = sim::JoinValues(sim->reading, " ") + "\r\n";
    // The panel numbers run on through the cases because the simulator numbers its pushes, so the
    // cases can't be reordered without changing the expected names. A record lost only by its
    // blank line is still whole and is read without a box.
    const struct {
        const char* what;
        std::string first;
        int cut;      // the simulator's push without its blank line
        Strings read; // descriptions, in order
        size_t told;
    } cases[] = {
        {"cut in its values", "SAMPLE: Cut\r\nT9 10:00:00 17/12/2026\r\n12.5 13.5\r\n", 0, {"Panel 1"}, 1},
        {"its head garbled", "SAMP#E: Lost\r\nT9 10:00:00 17/12/2026\r\n" + values + "\r\n", 0, {"Panel 2"}, 1},
        {"its blank line lost", "", 1, {"Panel 3", "Panel 4"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearBoxes();
        line->SendToHost(reinterpret_cast<const BYTE*>(c.first.data()), c.first.size());
        // The fault is planted for the first of two pushes; the second one's head then has to
        // serve as the end of the first.
        if (c.cut)
            sim->faults.noLineEnd = 1;
        sim->Push(*line);
        if (c.cut)
            sim->Push(*line);
        Strings read;
        Reading r;
        char desc[128] = "", date[128] = "";
        // Reads until the driver has nothing more to give, so a damaged record must be skipped
        // within a call and not end the loop early.
        while (driver->ReadReceived(r.s, desc, date) == 0) {
            read.push_back(desc);
            EXPECT_NEAR(r[15], sim->reading[15], 0.25);
        }
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(Boxes(), Strings(c.told, "T5385"));
    }
}

// The same driver on a pseudo-terminal, the simulator serving it from its
// own thread: real time, the port's receive thread filling the buffer.
TEST(Sp6xOnATerminal, IdentifiesAndMeasures)
{
    auto device = std::make_shared<sim::XriteSP6xSim>("SP64");
    sim::LinePty server(device);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    plat::ScriptedPrompts prompts;
    CSpectreXriteSP6x driver;
    driver.m_Env.text = TestText;
    // Defaults first, then the port: there is no settings file here, and the terminal's path is
    // known only once the server has started.
    driver.SetDefaultSettings();
    driver.m_strPort = server.Path();
    ASSERT_EQ(driver.Open(TRUE), 0);
    EXPECT_EQ(driver.Identify(FALSE), 0);
    EXPECT_EQ(driver.GetName(), "X-Rite SP64");
    Reading r;
    ASSERT_EQ(driver.Measure(r.s, -1, nullptr, nullptr), 0);
    EXPECT_NEAR(r[12], device->reading[12], 0.25);
    server.Push();
    int pushed = 1;
    // The bytes arrive through real threads, so the push may not be complete at the first look.
    // Fifty tries with 20 ms between them allow about a second before the test gives up.
    for (int i = 0; i < 50 && pushed != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pushed = driver.ReadReceived(r.s, nullptr, nullptr);
    }
    EXPECT_EQ(pushed, 0);
    EXPECT_TRUE(prompts.Asked().empty());
    // The driver lets go of the port while the far end is still there, and only then is the server
    // stopped.
    driver.Close();
    server.Stop();
}

// -- CF57 -----------------------------------------------------------------------

using Cf57 = DriverTest<CSpectreXriteCF57, sim::XriteCF57Sim>;

TEST_F(Cf57, ReadingsWithTheIndicator)
{
    Open();
    EXPECT_EQ(driver->Identify(FALSE), 0);
    Reading r;
    // This driver offers no stored samples, so an index of 0 or more gives 3 and nothing is sent
    // to the indicator.
    EXPECT_EQ(driver->Measure(r.s, 0, nullptr, nullptr), 3);
    ASSERT_EQ(driver->Measure(r.s, -1, nullptr, nullptr), 0);
    EXPECT_NEAR(r[30], sim->reading[30], 0.25);
    // One pair for one reading: the first command goes out before it, the second after it
    // succeeded. The refused call above added none.
    EXPECT_EQ(sim->indicator, (Strings{"0254W", "1054W"}));
    // The reading command now answers with its status alone, so the driver has to fetch the values
    // with a second command, "1SR".
    sim->statusOnlyReading = true;
    ASSERT_EQ(driver->Measure(r.s, -1, nullptr, nullptr), 0);
    EXPECT_EQ(sim->Commands().back(), "1SR");
    sim->statusOnlyReading = false;
    sim->readingValues = 30;
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(driver->Measure(r.s, -1, nullptr, nullptr), 1);
    EXPECT_EQ(Boxes(), (Strings{"T5385"})) << "a short reading is told";
    EXPECT_EQ(driver->Configure(0), 0);
}

TEST_F(Cf57, OneValueALineAsTheInstrumentWroteIt)
{
    // "1SR" lines "R 30.00" with the value garbled: no reading, told; a sign
    // is the value's own.
    Open();
    sim->statusOnlyReading = true;
    sim->noise = 0;
    for (int i = 0; i < 31; ++i)
        sim->reading[size_t(i)] = 20 + i;
    // The letter O for a zero, the letter l for a one and a number too large for a double are
    // refused. A minus sign belongs to the value, so -5.25 is accepted as it stands.
    const struct {
        const char* written;
        int result;
        double value;
    } cases[] = {{"R O.25", 1, 0}, {"R l5.25", 1, 0}, {"R 1e400", 1, 0}, {"R -5.25", 0, -5.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        ClearBoxes();
        // 20 + 10 = 30.00 is the value at index 10, so this line of the reply, and no other, is
        // changed.
        sim->faults.replaceFrom = "R 30.00";
        sim->faults.replaceTo = c.written;
        Reading r;
        EXPECT_EQ(driver->Measure(r.s, -1, nullptr, nullptr), c.result);
        EXPECT_EQ(sim->Commands().back(), "1SR");
        if (c.result == 0) {
            // Compared for equality, because -5.25 has an exact binary form.
            EXPECT_EQ(r[10], c.value);
            EXPECT_TRUE(Boxes().empty());
        } else {
            EXPECT_EQ(Boxes(), (Strings{"T5385"}));
        }
    }
}

TEST_F(Cf57, CalibrationSteps)
{
    Open();
    Answers({IDCANCEL});
    EXPECT_EQ(driver->Calibrate(), 1);
    // Cancelling at the first box must leave the instrument untouched: not even the indicator is
    // set.
    EXPECT_TRUE(sim->indicator.empty());
    EXPECT_EQ(Boxes(), (Strings{"T202", "T203"}));
    ClearBoxes();
    // No answers are scripted for this run, and its boxes count as confirmed.
    EXPECT_EQ(driver->Calibrate(), 0);
    // The calibration has two steps, each with its own pair of indicator commands and its own
    // prompt, T202 and T297.
    EXPECT_EQ(sim->indicator, (Strings{"0254W", "1054W", "0254W", "1054W"}));
    EXPECT_EQ(Boxes(), (Strings{"T202", "T297", "T204"}));
    ClearBoxes();
    sim->indicator.clear();
    sim->faults.errorStatus = 0x12;
    // The indicator command comes first and would use up a single error reply. The second one
    // makes sure that the calibration command itself is refused.
    sim->faults.errorReplies = 2; // "0254W" and then "C"
    EXPECT_EQ(driver->Calibrate(), 1);
    // After a failure the indicator is left on another setting than the "1054W" that closes a
    // successful step.
    EXPECT_EQ(sim->indicator.back(), "4BE0W");
}

// -- X-Rite SP68 ---------------------------------------------------------------------

struct Sp68 : DriverTest<CSpectreXriteSP68, sim::XriteSP68Sim> {
    void SetUp() override
    {
        // The message file has no text for statuses 7 and 9, which later tests use as the
        // unexplained ones. Its keys are hexadecimal digits, as for the SP62.
        DriverTest::SetUp();
        dir.Write("XRITESP68.DAT", "3\tBusy\r\n12\tFirst\r\n0\tDone\r\n");
    }
};

TEST_F(Sp68, IdentifyBannerAndConfigure)
{
    Open();
    sim->identifyWarning = sim->calibrationRequired = true;
    // TRUE leaves out text 178 but not 179; FALSE shows both, 179 first.
    EXPECT_EQ(driver->Identify(TRUE), 0);
    EXPECT_EQ(Boxes(), (Strings{"T179"}));
    ClearBoxes();
    EXPECT_EQ(driver->Identify(FALSE), 0);
    EXPECT_EQ(Boxes(), (Strings{"T179", "T178"}));
    EXPECT_EQ(driver->ShowBanner(), 0);
    // All four display lines are written at their full 20 characters, blanks included, so nothing
    // of an earlier text stays on the display.
    EXPECT_EQ(sim->display,
              (Strings{std::string(20, ' '), "       OLVARO       ", "       TESSORA      ", std::string(20, ' ')}));
    line->ClearEvents();
    EXPECT_EQ(driver->Configure(0), 0);
    EXPECT_EQ(Written(*line), (Strings{"01sv\n", "211sp\n", "0008211so\n", "10001ss\n", "04sa\n"}));
}

TEST_F(Sp68, StoredSamplesAndReadings)
{
    Open();
    Reading r;
    // The date buffer starts with "x" so that the empty string expected below proves the driver
    // cleared it: this instrument gives no date for a sample.
    char desc[128], date[128] = "x";
    EXPECT_EQ(driver->GetStoredCount(), 3);
    ASSERT_EQ(driver->Measure(r.s, 2, desc, date), 0);
    // Index 2 is sample 3, asked for as "003". The selection is the last command but one because
    // the values are fetched after it.
    EXPECT_EQ(sim->Commands()[sim->Commands().size() - 2], "003oo");
    EXPECT_STREQ(desc, "#3");
    EXPECT_STREQ(date, "");
    EXPECT_NEAR(r[0], sim->samples[2].values[0], 0.01);
    ASSERT_EQ(driver->Measure(r.s, -1, nullptr, nullptr), 0);
    // A reading without a place for the values is allowed here and returns 0.
    EXPECT_EQ(driver->Measure(nullptr, -1, nullptr, nullptr), 0);
    sim->readingValues = 30; // a cut "ms" reply is no reading, and says so
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(driver->Measure(r.s, -1, nullptr, nullptr), 1);
    EXPECT_EQ(Boxes(), (Strings{"T5385"}));
    sim->readingValues = 31;
    // Index 15 is sample 16: three hexadecimal digits.
    sim->samples.resize(20);
    // 15 + 1 = 16, which is 10 in hexadecimal, hence "010". Only the command matters here, so the
    // result isn't looked at.
    driver->Measure(r.s, 15, desc, date);
    EXPECT_EQ(sim->Commands()[sim->Commands().size() - 2], "010oo");
    EXPECT_EQ(driver->ClearStored(), 0);
    EXPECT_EQ(sim->Commands().back(), "FFgc");
    // The calibration prompt, then "yw" without waiting.
    Answers({IDCANCEL});
    EXPECT_EQ(driver->Calibrate(), 1);
    Answers({IDOK});
    EXPECT_EQ(driver->Calibrate(), 0);
    // "yw" goes without waiting; the next exchange's purge must not take
    // it back before the instrument has it.
    EXPECT_EQ(driver->Configure(0), 0);
    // The simulator sets this once "yw" has reached it, so it can be checked only after the next
    // exchange.
    EXPECT_TRUE(sim->calibrated);
}

TEST_F(Sp68, HandshakeLinesAndErrors)
{
    Open();
    line->SetModemStatus(plat::serial::MS_DSR_ON); // CTS dropped
    Answers({IDRETRY, IDCANCEL});
    // Retry looks at the lines again and finds CTS still off, which brings the second box; Cancel
    // then gives the count up as unknown. No command is sent while the lines aren't ready.
    EXPECT_EQ(driver->GetStoredCount(), -1);
    EXPECT_EQ(Boxes(), (Strings{"T333", "T333"}));
    EXPECT_EQ(prompts->Asked()[0].style, UINT(MB_RETRYCANCEL | MB_ICONEXCLAMATION));
    EXPECT_TRUE(sim->Commands().empty());
    // CheckStatus 0: no look at the lines.
    dir.Write("TESSORA.INI", ini + "[XRITESP68]\r\nCheckStatus=0\r\n");
    ClearBoxes();
    // CTS is still off and the driver was neither reopened nor told to load its settings, so
    // CheckStatus must be read from the file at each exchange.
    EXPECT_EQ(driver->GetStoredCount(), 3);
    EXPECT_TRUE(Boxes().empty());
    line->SetModemStatus(plat::serial::MS_DSR_ON | plat::serial::MS_CTS_ON);

    sim->faults.errorStatus = 3;
    sim->faults.errorReplies = 1;
    EXPECT_EQ(driver->ClearStored(), 1);
    EXPECT_EQ(Boxes(), (Strings{"Busy"}));
    ClearBoxes();
    // 0x8C has the high bit set, so the driver asks for the list of codes: 0x12 gives "First", and
    // entry 0 closes the text with "Done".
    sim->faults.errorStatus = 0x8C;
    sim->faults.errorReplies = 1;
    sim->faults.errorList = {0x12};
    EXPECT_EQ(driver->ClearStored(), 1);
    EXPECT_EQ(Boxes(), (Strings{"First\nDone"}));
    ClearBoxes();
    sim->faults.errorStatus = 0x09;
    sim->faults.errorReplies = 1;
    line->ClearEvents();
    EXPECT_EQ(driver->ClearStored(), 1);
    EXPECT_EQ(Boxes(), (Strings{"T176 9"}));
    // No text explains status 9, so the box shows the number and the driver sends "xc" as its last
    // write.
    EXPECT_EQ(Written(*line).back(), "xc\n");
}

TEST_F(Sp68, AnAnswerThatComesLateNeverStandsForTheNextOne)
{
    // "xc" after an unexplained status and "yw" of the calibration are sent
    // without waiting; their answers come late, and the reading asked next
    // must be the reading.
    struct Case {
        // The command whose answer comes late, and the step that makes the driver send it. Each
        // step ends with that answer still under way.
        const char* command;
        std::function<void(CSpectreXriteSP68&)> run;
    } cases[] = {
        {"xc",
         [this](CSpectreXriteSP68& d) {
             sim->faults.errorStatus = 0x07;
             sim->faults.errorReplies = 1;
             EXPECT_EQ(d.Configure(0), 1);
         }},
        {"yw",
         [this](CSpectreXriteSP68& d) {
             Answers({IDOK});
             EXPECT_EQ(d.Calibrate(), 0);
         }},
    };
    ASSERT_EQ(driver->Open(FALSE), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ClearBoxes();
        sim->faults.lateCommand = c.command;
        sim->faults.lateBy = 400;
        c.run(*driver);
        Reading r;
        // A stored sample is read because its values are fixed: a wrong answer taken for it would
        // show at once in the last value.
        EXPECT_EQ(driver->Measure(r.s, 0, nullptr, nullptr), 0);
        EXPECT_NEAR(r[30], sim->samples[0].values[30], 0.01);
        // The step before may have asked boxes of its own, such as text 176 or the calibration
        // prompts, so only the text for a refused reading is ruled out.
        for (const std::string& b : Boxes())
            EXPECT_NE(b, "T5385");
    }
}

TEST_F(Sp68, StatusReadFailureReopensThePort)
{
    Open();
    line->SetModemStatusFails(true);
    Answers({IDCANCEL});
    EXPECT_EQ(driver->GetStoredCount(), -1);
    // The fixture's opening counts as well: one by the test and one by the driver after the failed
    // status read make 2.
    int opens = 0;
    for (const auto& e : line->Events())
        opens += e.kind == plat::serial::VirtualLine::Event::Open;
    EXPECT_EQ(opens, 2);
    // Although the operator cancelled and the count failed, the port stays open for the next
    // command.
    EXPECT_TRUE(driver->IsOpen());
}

TEST_F(Sp68, SlowRepliesPushedReadingsAndShortReadings)
{
    ASSERT_EQ(driver->Open(FALSE), 0);
    // Pieces 1.2 s apart: the poll count restarts with each.
    sim->faults.pieces = 6;
    // Six pieces have five gaps, 6 s in all. A limit on the whole reply would have to allow for
    // that; a limit on the silence between pieces only needs to exceed 1.2 s.
    sim->faults.pieceGap = 1200;
    Reading r;
    EXPECT_EQ(driver->Measure(r.s, 0, nullptr, nullptr), 0);
    sim->faults.pieces = 0;
    driver->Close();
    Open();
    EXPECT_EQ(driver->ReadReceived(r.s, nullptr, nullptr), 1);
    sim->Push(*line);
    EXPECT_EQ(driver->ReadReceived(r.s, nullptr, nullptr), 0);
    // A push cut short, then a whole one: the first is told and dropped
    // whole, the second read on its own.
    EXPECT_TRUE(Boxes().empty());
    sim::Spectrum31 cut;
    // 99 is far from the simulator's own values, so a driver that filled up the cut reading from
    // the one behind it would be caught by the check of the first value.
    cut.fill(99.0);
    const std::string thirty = "\r\n" + sim::JoinValues(cut, " ", "%.2f", 30) + "\r\n";
    line->SendToHost(reinterpret_cast<const BYTE*>(thirty.data()), thirty.size());
    sim->Push(*line);
    // One call does both: it drops the cut push with a box and goes on to return the whole one
    // behind it.
    EXPECT_EQ(driver->ReadReceived(r.s, nullptr, nullptr), 0);
    EXPECT_EQ(Boxes(), (Strings{"T5385"}));
    EXPECT_NEAR(r[0], sim->reading[0], 1.0);
    EXPECT_NEAR(r[30], sim->reading[30], 1.0);
    EXPECT_EQ(driver->ReadReceived(r.s, nullptr, nullptr), 1);
    // A garbled push alone: told, and nothing is left of it.
    ClearBoxes();
    // The first six characters, a value such as "12.34" and its blank, are replaced by "1O.5 "
    // with a letter O. The number of values stays 31, so it is the garbled one that must be
    // noticed.
    const std::string garbled = "\r\n1O.5 " + sim::JoinValues(sim->reading, " ").substr(6) + "\r\n";
    line->SendToHost(reinterpret_cast<const BYTE*>(garbled.data()), garbled.size());
    EXPECT_EQ(driver->ReadReceived(r.s, nullptr, nullptr), 1);
    EXPECT_EQ(Boxes(), (Strings{"T5385"}));
    // A second look must not find the same bytes again, or the operator would get the same message
    // at every poll.
    EXPECT_EQ(driver->ReadReceived(r.s, nullptr, nullptr), 1);
    EXPECT_EQ(Boxes(), (Strings{"T5385"})) << "nothing is left of it";
}

// Three pushes of the instrument's button, each read whatever came before it
// or however it ended: a head that is no push is dropped up to its line end
// and told; a push without its line end is taken when the next begins or
// once the line stays quiet.
TEST_F(Sp68, EveryPushIsReadWhateverCameBeforeItOrWithoutItsLineEnd)
{
    Open();
    // Each case has to yield three readings. It varies what stands before a push, which push lacks
    // its line end, and whether the driver looks after each push or only once all three are in.
    const struct {
        const char* what;
        std::string prefix;
        int cut;       // the push that comes without its line end (0 none)
        bool together; // all three are in before the driver looks
        int told;
    } cases[] = {
        {"a stray byte", "X", 0, false, 1},
        {"another command's answer", "OK010000\r\n", 0, false, 1},
        {"an XON byte", "\x11", 0, false, 1},
        {"the tail of a push cut when the port opened", "12.25 13.50\r\n", 0, false, 1},
        {"the first push without its line end", "", 1, false, 0},
        {"the first push without its line end, the others right behind", "", 1, true, 0},
        {"the last push without its line end", "", 3, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearBoxes();
        // Empties the receive buffer, so that nothing left by one case is taken for the start of
        // the next.
        driver->ClearBuffer(-1);
        sim->faults.prefix = c.prefix;
        int read = 0;
        // Reads until nothing is left and adds to the count, so it doesn't matter in which call a
        // push is delivered.
        auto take = [&] {
            Reading r;
            while (driver->ReadReceived(r.s, nullptr, nullptr) == 0) {
                ++read;
                EXPECT_NEAR(r[20], sim->reading[20], 0.25);
            }
        };
        for (int k = 1; k <= 3; ++k) {
            // Planted just before the push it is meant for, so the others keep their line ends.
            if (k == c.cut)
                sim->faults.noLineEnd = 1;
            sim->Push(*line);
            // Looking between the pushes means that a push without its line end may have to be
            // taken on the quiet of the line. With all three in first, the start of the next push
            // is what ends it.
            if (!c.together)
                take();
        }
        // For the cases that come together this is the only look; for the others it picks up what
        // was still held back.
        take();
        EXPECT_EQ(read, 3);
        EXPECT_EQ(Boxes(), Strings(size_t(c.told), "T5385"));
    }
}

// -- HunterLab --------------------------------------------------------------------------

using HunterLab = DriverTest<CSpectreHunterLab, sim::HunterLabSim>;

TEST_F(HunterLab, FramesReadingsAndStoredSamples)
{
    Open();
    EXPECT_EQ(driver->Identify(FALSE), 0);
    line->ClearEvents();
    Reading r;
    ASSERT_EQ(driver->Measure(r.s, -1, nullptr, nullptr), 0);
    // The wake-up byte is a write of its own, before the frame. The frame carries 0x45, the letter
    // E, and ends with the sum of the bytes before it: 0x01 + 0x40 + 0x45 = 0x86.
    EXPECT_EQ(Written(*line), (Strings{"\xAA", std::string("\x01\x40\x45\x86", 4)}));
    EXPECT_NEAR(r[3], sim->reading[3], 0.25);
    char desc[128], date[128];
    ASSERT_EQ(driver->Measure(r.s, 1, desc, date), 0);
    EXPECT_STREQ(desc, "#2");
    EXPECT_STREQ(date, "11/12/26 10:05");
    EXPECT_NEAR(r[3], sim->samples[1].values[3], 0.01);
    // Tags are one higher than the index and have three digits, so index 4 asks for 005, and the
    // simulator holds no such sample.
    EXPECT_EQ(driver->Measure(r.s, 4, desc, date), 1); // tag 005 is not stored
    EXPECT_EQ(driver->Measure(nullptr, -1, nullptr, nullptr), 0);
    EXPECT_EQ(driver->ClearStored(), 0);
    EXPECT_EQ(driver->GetStoredCount(), 0);
}

TEST_F(HunterLab, LabAdjustSplitRepliesAndCalibration)
{
    // The setting stands in the driver's own section, while the port is still read from the
    // general one.
    dir.Write("TESSORA.INI", ini + "[HUNTERLABMS]\r\nLABADJUST=1\r\n");
    Open();
    sim->noise = 0;
    // A flat curve without noise makes the adjusted value a fixed number, 50 becoming
    // 50.424243412, so it can be checked to nine decimals. The reply comes in four pieces at the
    // same time, which must not change it.
    sim->reading.fill(50);
    sim->faults.pieces = 4;
    Reading r;
    ASSERT_EQ(driver->Measure(r.s, -1, nullptr, nullptr), 0);
    EXPECT_NEAR(r[0], 50.424243412, 1e-9);
    sim->faults.pieces = 0;
    sim->calibrationReply = '\0';
    // The first step fails, so text 203 follows at once and the second prompt, T202, is never
    // shown.
    EXPECT_EQ(driver->Calibrate(), 1);
    EXPECT_EQ(Boxes(), (Strings{"T247", "T203"}));
    ClearBoxes();
    sim->calibrationReply = '1';
    EXPECT_EQ(driver->Calibrate(), 0);
    EXPECT_EQ(Boxes(), (Strings{"T247", "T202", "T204"}));
}

TEST_F(HunterLab, FailuresAreReportedAsSuch)
{
    Open();
    sim->countOverride = 1000; // beyond three-digit tags
    EXPECT_EQ(driver->GetStoredCount(), -1);
    // -1 switches the override off again, so that the next failure comes from the silent
    // instrument alone.
    sim->countOverride = -1;
    sim->deaf = true;
    line->ClearEvents();
    EXPECT_EQ(driver->GetStoredCount(), -1);
    // The second 'Q' '#' is still tried (its wake-up goes unanswered too).
    EXPECT_EQ(Written(*line), (Strings{"\xAA", "\xAA"}));
    EXPECT_EQ(driver->ClearStored(), 1);
    EXPECT_EQ(driver->Identify(FALSE), 1);
    // These failures are reported only by the return values, so telling the operator is left to
    // the caller.
    EXPECT_TRUE(Boxes().empty());
}

// -- Colour-guide through InstrLink ---------------------------------------------------------

struct ColorGuide : ::testing::Test {
    // DriverTest can't be used here: this driver opens its port by name and takes no transport.
    // The virtual line is therefore handed over by a transport factory.
    std::shared_ptr<sim::ColorGuideSim> sim = std::make_shared<sim::ColorGuideSim>();
    std::shared_ptr<plat::serial::VirtualLine> line = std::make_shared<plat::serial::VirtualLine>(sim);
    plat::serial::TransportFactory previous;
    plat::ScriptedPrompts prompts;
    CSpectreBykColorGuide driver;

    void SetUp() override
    {
        // The factory is shared by the whole process, so the previous one is kept and put back in
        // TearDown. It knows only port 3 and gives nothing for another name.
        previous = plat::serial::SetTransportFactory(
            [this](const std::string& name) -> std::shared_ptr<plat::serial::Transport> {
                return plat::serial::ComNumber(name) == 3 ? line : nullptr;
            });
        driver.m_strPort = "COM3";
        driver.m_Env.text = TestText;
        sim::ColorGuideSim::Sample s;
        s.description = "Blue door";
        s.date = "17.12.2026";
        // The curve runs from 20 to 50 in whole numbers, which a float holds exactly, so values
        // can later be compared for equality.
        for (int i = 0; i < 31; ++i)
            s.spectrum[size_t(i)] = float(20 + i);
        sim->samples = {s, s};
    }
    void TearDown() override
    {
        // The driver is closed while its line is still there; only then is the factory put back.
        driver.Close();
        plat::serial::SetTransportFactory(previous);
    }
};

TEST_F(ColorGuide, SessionReadingsAndPortNumbers)
{
    ASSERT_EQ(driver.Open(TRUE), 0);
    // The handle is nonzero while the session is open and must be 0 again after Close.
    EXPECT_NE(driver.m_nHandle, 0);
    EXPECT_EQ(driver.Identify(FALSE), 0);
    EXPECT_EQ(driver.GetStoredCount(), 2);
    Reading r;
    ASSERT_EQ(driver.Measure(r.s, -1, nullptr, nullptr), 0);
    char desc[128], date[128];
    ASSERT_EQ(driver.Measure(r.s, 1, desc, date), 0);
    // Searched for and not compared, since the description may hold more than the name.
    EXPECT_NE(std::strstr(desc, "Blue door"), nullptr);
    EXPECT_NE(std::strstr(date, "17.12.2026"), nullptr);
    EXPECT_EQ(r[30], 50.0);
    // Two samples are stored, so index 5 is refused with 1, a failed reading; the missing spectre
    // below gives 3.
    EXPECT_EQ(driver.Measure(r.s, 5, desc, date), 1); // not stored
    EXPECT_EQ(driver.Measure(nullptr, -1, nullptr, nullptr), 3);
    EXPECT_EQ(driver.ClearStored(), 1);
    driver.Close();
    EXPECT_EQ(driver.m_nHandle, 0);

    // Calibration: black, then white, each checked by a reading.
    ASSERT_EQ(driver.Open(TRUE), 0);
    // No answers are scripted, so the boxes count as confirmed. The texts are the black prompt,
    // the white prompt and the closing message.
    EXPECT_EQ(driver.Calibrate(), 0);
    Strings asked;
    for (const auto& q : prompts.Asked())
        asked.push_back(q.text);
    EXPECT_EQ(asked, (Strings{"T247", "T202", "T204"}));
    // One answer is enough: it cancels the first box, and the notice that follows needs none from
    // the script.
    prompts.SetAnswers({IDCANCEL});
    EXPECT_EQ(driver.Calibrate(), 1);
    EXPECT_EQ(prompts.Asked().back().text, "T203");
    driver.Close();

    // The number is taken from behind "COM" and may have two digits. A name without one gives port
    // 1.
    const std::pair<const char*, int> ports[] = {{"COM3", 3}, {"COM12", 12}, {"CO", 1}, {"COM", 1}};
    for (const auto& [name, n] : ports)
        EXPECT_EQ(CSpectreBykColorGuide::PortNumber(name), n) << name;

    // 31 values of 5 bytes make 155: a leading byte of 7 and then the four bytes of a float.
    unsigned char raw[155];
    for (int i = 0; i < 31; ++i) {
        raw[5 * i] = 7;
        const float f = float(i);
        // Copied byte by byte, because the float starts at 5 x i + 1 and is seldom aligned.
        std::memcpy(raw + 5 * i + 1, &f, 4);
    }
    double v[31];
    EXPECT_TRUE(CSpectreBykColorGuide::DecodeSpectrum(raw, 155, v));
    EXPECT_EQ(v[30], 30.0);
    // One byte short and the whole block is refused, although 30 values would still be complete.
    EXPECT_FALSE(CSpectreBykColorGuide::DecodeSpectrum(raw, 154, v));
    // The leading byte of value 17, at offset 85, is no longer 7. One wrong mark is enough to
    // refuse the block.
    raw[5 * 17] = 8;
    EXPECT_FALSE(CSpectreBykColorGuide::DecodeSpectrum(raw, 155, v));
}

TEST_F(ColorGuide, NonFiniteValuesAreNoReading)
{
    ASSERT_EQ(driver.Open(TRUE), 0);
    // The values come as binary floats, so there is no text to garble. What can go wrong instead
    // is a bit pattern that is no finite number.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (const float f : bad) {
        SCOPED_TRACE(f);
        sim->samples[1].spectrum[12] = f;
        Reading r;
        EXPECT_EQ(driver.Measure(r.s, 1, nullptr, nullptr), 1);
        // The reading was just allocated and still holds its initial 0 here, so a refused sample
        // doesn't leave part of its values behind.
        EXPECT_EQ(r[12], 0.0); // nothing filled in
        // The other sample is still good and must be readable after each refusal, so the session
        // goes on.
        ASSERT_EQ(driver.Measure(r.s, 0, nullptr, nullptr), 0);
    }
}

} // namespace
