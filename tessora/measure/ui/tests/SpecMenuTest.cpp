// The spectrophotometer page's commands on a scripted instrument: the
// download by count (none, cancelled, all or some stored, pushed by the
// instrument), calibration, the measuring page that does not open; and its
// texts in both demo languages.
#include "tessora/core/TextFormat.h"
#include "platform/testing/WaitFor.h"
#include "tessora/core/Spectre.h"
#include "tessora/measure/SpectreInstrument.h"
#include "tessora/measure/SpectreXriteSP6x.h"
#include "tessora/measure/ui/MeasPageNames.h"
#include "tessora/measure/ui/SpecMenuChild.h"
#include "tessora/measure/ui/SpecMenuLinks.h"
#include "tessora/measure/ui/tests/SpecTestHost.h"

#include "sim/instrument/XriteSim.h"

#include "platform/virtualline.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace spectest;

namespace {

// An instrument that answers from a script and writes down what it was asked.
struct Script {
    // What Open, Identify and GetStoredCount return. The tests use 1 for an open or identify that
    // fails; count is the number of samples held, -1 when it cannot be read, and -2 for an
    // instrument that sends its samples by itself.
    int open = 0, identify = 0, count = 0;
    int readReceived = 0;
    // Names of the calls in order, failed ones included, so a test can check both the sequence and
    // that Close came last.
    std::vector<std::string> calls;
};

// Works on a reference to the fixture's Script, so the recorded calls can still be read once the
// page has let its instrument go, and a test can change the answers between two downloads.
class FakeInstrument : public CSpectre {
public:
    explicit FakeInstrument(Script& s) : m_s(s) {}
    int Open(BOOL) override { return Note("Open", m_s.open); }
    void Close() override { m_s.calls.push_back("Close"); }
    int Identify(BOOL) override { return Note("Identify", m_s.identify); }
    int Calibrate() override { return Note("Calibrate", 0); }
    int Configure(int) override { return Note("Configure", 0); }
    int GetStoredCount() override { return Note("GetStoredCount", m_s.count); }
    int ClearStored() override { return Note("ClearStored", 0); }
    std::string GetPromptText() override { return "Send the samples now"; }
    // Makes up the samples S1, S2, S3 in the order they are read. The counter belongs to the
    // instrument, so a new one starts at S1 again; the spectrum is left as it came.
    int ReadReceived(SPECTRE*, char* description, char* date) override
    {
        ++m_received;
        std::snprintf(description, kDescSize, "S%d", m_received);
        std::snprintf(date, kDescSize, "17/12/2026");
        return Note("ReadReceived", m_s.readReceived);
    }
    int Measure(SPECTRE*, int, char*, char*) override { return 0; }
    std::string GetName() const override { return "Fake"; }

private:
    int Note(const char* what, int result)
    {
        m_s.calls.push_back(what);
        return result;
    }
    Script& m_s;
    int m_received = 0;
};

class SpecMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = specmenu::TheLinks();
        // Stands in for the factory that makes the driver from a key. The key is recorded even
        // when no instrument is returned.
        specmenu::TheLinks().makeInstrument = [this](const std::string& key) -> std::unique_ptr<CSpectre> {
            keys.push_back(key);
            if (!haveInstrument)
                return nullptr;
            return std::make_unique<FakeInstrument>(script);
        };
        // Reports a download without touching the instrument: with n = 3 and notStored = 1 it
        // gives requested 3, stored 2. How the page handles the difference is what the tests look
        // at.
        specmenu::TheLinks().downloadSamples = [this](std::unique_ptr<CSpectre>& i, int n) {
            EXPECT_TRUE(i);
            downloads.push_back(n);
            specmenu::Download d;
            d.opened = true;
            d.requested = n;
            d.stored = n - notStored;
            return d;
        };
        // Used when samples are pushed one by one. The description is recorded before the answer,
        // so a sample that fails to be stored is in saved1 too.
        specmenu::TheLinks().saveOneReading = [this](std::unique_ptr<CSpectre>& i, const SPECTRE* s, const char* desc,
                                                     const char*) {
            EXPECT_TRUE(i && s);
            saved1.push_back(desc);
            return std::string(desc) != failingSample;
        };
        page.SetHostForTest(&host);
    }
    // The links outlive this fixture, so the saved set has to go back; otherwise they would be
    // left with lambdas that point to a destroyed object.
    void TearDown() override { specmenu::TheLinks() = saved; }

    // The message boxes asked, by text number where the text is one of the
    // table's as it stands.
    std::vector<std::string> Texts() const { return prompts.Messages(); }
    std::string T(int n) const { return inst.Text(n); }
    bool Cleared() const
    {
        return std::find(script.calls.begin(), script.calls.end(), "ClearStored") != script.calls.end();
    }

    Installation inst;
    ScriptedHost host;
    Prompts prompts;
    Script script;
    bool haveInstrument = true;
    int notStored = 0;
    std::string failingSample;
    std::vector<std::string> keys, saved1;
    std::vector<int> downloads;
    specmenu::Links saved;
    // Declared last so that it is destroyed first, while the host and the script that it and its
    // instrument refer to still exist. The subclass is there to reach m_pHost.
    class Page : public CSpecMenuChild {
    public:
        void SetHostForTest(PageHost* h) { m_pHost = h; }
    } page;
};

// A count of 0 ends the download with text 205 alone: no question, no measurement page, and the
// instrument closed and released.
TEST_F(SpecMenuTest, DownloadWithNoStoredSamples)
{
    script.count = 0;
    page.OnDownload();
    EXPECT_EQ(keys, std::vector<std::string>{"FAKE"});
    EXPECT_EQ(Texts(), std::vector<std::string>{T(205)});
    EXPECT_EQ(prompts.asked[0].caption, T(195));
    EXPECT_FALSE(Cleared());
    EXPECT_TRUE(host.named.empty());
    EXPECT_EQ(script.calls.back(), "Close");
    EXPECT_FALSE(page.HoldsInstrument());
}

TEST_F(SpecMenuTest, DownloadThatCannotStart)
{
    struct Case {
        const char* what;
        bool instrument;
        int open, identify, count;
    };
    // Each case fails at one stage. The first three keep a count of 3, so it is the missing
    // instrument, the port or the identification that stops them; the last gets as far as a count
    // of -1.
    for (const Case& c : {Case{"no instrument", false, 0, 0, 3}, Case{"port", true, 1, 0, 3},
                          Case{"identify", true, 0, 1, 3}, Case{"count", true, 0, 0, -1}}) {
        SCOPED_TRACE(c.what);
        prompts.asked.clear();
        haveInstrument = c.instrument;
        script = Script{c.open, c.identify, c.count, 0, {}};
        page.OnDownload();
        EXPECT_EQ(Texts(), std::vector<std::string>{T(332)});
        EXPECT_TRUE(downloads.empty());
        EXPECT_TRUE(host.named.empty());
        if (c.instrument) {
            EXPECT_EQ(script.calls.back(), "Close");
        }
    }
}

TEST_F(SpecMenuTest, DownloadOfSamplesAnsweredWithCancel)
{
    script.count = 3;
    prompts.answer = [](const plat::PromptRequest&) { return IDCANCEL; };
    page.OnDownload();
    EXPECT_EQ(Texts(), std::vector<std::string>{FormatChecked(T(206), {3LL})});
    EXPECT_NE(Texts()[0].find('3'), std::string::npos);
    // The low four bits of the style hold the button set; the icon and default button flags lie
    // above them.
    EXPECT_EQ(prompts.asked[0].style & 0xF, UINT(MB_OKCANCEL));
    EXPECT_TRUE(downloads.empty());
    EXPECT_FALSE(Cleared());
    EXPECT_TRUE(host.named.empty());
}

TEST_F(SpecMenuTest, DownloadOfEverySampleOffersToClearTheInstrument)
{
    script.count = 3;
    // One handler serves both boxes: OK to the count question, which starts the download, and Yes
    // to the question about clearing, told apart by their button set.
    prompts.answer = [](const plat::PromptRequest& r) { return (r.style & 0xF) == MB_YESNO ? IDYES : IDOK; };
    page.OnDownload();
    EXPECT_EQ(downloads, std::vector<int>{3});
    EXPECT_EQ(Texts(), (std::vector<std::string>{FormatChecked(T(206), {3LL}), T(298)}));
    EXPECT_TRUE(Cleared());
    EXPECT_EQ(host.named, std::vector<std::string>{measpages::kSpecChild});
}

TEST_F(SpecMenuTest, DownloadThatLeftSamplesBehindDoesNotOfferToClear)
{
    script.count = 3;
    notStored = 1;
    prompts.answer = [](const plat::PromptRequest& r) { return (r.style & 0xF) == MB_YESNO ? IDYES : IDOK; };
    page.OnDownload();
    // Text 3440 takes the number left behind first and the total second, here 1 of 3. It comes in
    // place of text 298, so the user is not asked about clearing.
    const std::string left = FormatChecked(T(3440), {1LL, 3LL});
    EXPECT_EQ(Texts(), (std::vector<std::string>{FormatChecked(T(206), {3LL}), left}));
    EXPECT_NE(left.find('1'), std::string::npos);
    EXPECT_FALSE(Cleared());
    // What was stored is shown.
    EXPECT_EQ(host.named, std::vector<std::string>{measpages::kSpecChild});
}

// The instrument sends its samples by itself while dialog 174 is up: each
// one arrives as WM_USER+8 and is stored.
TEST_F(SpecMenuTest, SamplesPushedByTheInstrument)
{
    for (bool failOne : {false, true}) {
        SCOPED_TRACE(failOne ? "one not stored" : "all stored");
        prompts.asked.clear();
        saved1.clear();
        host.named.clear();
        // The count of -2 leads to the prompt dialog instead of the question with a number, so
        // text 206 is expected in neither pass.
        script = Script{0, 0, -2, 0, {}};
        failingSample = failOne ? "S2" : "";
        std::string shown;
        // Runs while the dialog is up, which is when the page takes pushed samples. SendMessage
        // returns after the message is handled, so all three are dealt with before IDOK closes the
        // dialog.
        prompts.answer = [&](const plat::PromptRequest& r) {
            if (r.kind == plat::PromptRequest::Dialog && r.dialog == "CSpecPromptDlg") {
                shown = page.PromptDlg().m_strText;
                for (int i = 0; i < 3; ++i)
                    page.SendMessage(WM_USER + 8, 1, 40);
                page.SendMessage(WM_USER + 8, 1, 0); // nothing received: ignored
                return IDOK;
            }
            return (r.style & 0xF) == MB_YESNO ? IDYES : IDOK;
        };
        page.OnDownload();
        EXPECT_EQ(shown, "Send the samples now");
        EXPECT_EQ(saved1, (std::vector<std::string>{"S1", "S2", "S3"}));
        if (failOne) {
            // The total is what arrived, as no count was known beforehand: S1 to S3 received, S2
            // not stored, giving 1 of 3.
            EXPECT_EQ(Texts(), std::vector<std::string>{FormatChecked(T(3440), {1LL, 3LL})});
            EXPECT_FALSE(Cleared());
        } else {
            EXPECT_EQ(Texts(), std::vector<std::string>{T(298)});
            EXPECT_TRUE(Cleared());
        }
        EXPECT_EQ(host.named, std::vector<std::string>{measpages::kSpecChild});
        // Configure ran before the dialog, and the port no longer posts here.
        EXPECT_NE(std::find(script.calls.begin(), script.calls.end(), "Configure"), script.calls.end());
        EXPECT_FALSE(page.HoldsInstrument());
    }
    // Outside a download a pushed sample is ignored.
    saved1.clear();
    page.SendMessage(WM_USER + 8, 1, 40);
    EXPECT_TRUE(saved1.empty());
}

// The same with the SP60 driver on an in-process line to its simulator:
// the port's receive thread posts each record the instrument sends.
TEST_F(SpecMenuTest, SamplesSentByASimulatedSP60)
{
    auto device = std::make_shared<sim::XriteSP6xSim>("SP60");
    device->pushRecords = true;
    auto line = std::make_shared<plat::serial::VirtualLine>(device);
    // Takes the place of the fixture's factory; saveOneReading stays the fixture's, so saved1
    // still collects the descriptions.
    specmenu::TheLinks().makeInstrument = [&](const std::string&) -> std::unique_ptr<CSpectre> {
        auto driver = std::make_unique<CSpectreXriteSP6x>();
        driver->m_Env.iniFile = inst.Dir() + "TESSORA.INI";
        driver->m_Env.languageDir = inst.Dir() + "DATABASE/En/";
        driver->m_Env.text = [this](int n) { return T(n); };
        driver->SetTransport(line);
        return driver;
    };
    std::string prompt;
    prompts.answer = [&](const plat::PromptRequest& r) {
        if (r.kind == plat::PromptRequest::Dialog && r.dialog == "CSpecPromptDlg") {
            prompt = page.PromptDlg().m_strText;
            for (int i = 0; i < 3; ++i) {
                device->Push(*line);
                // Each record is stored before the next is sent.
                QElapsedTimer t;
                t.start();
                // The posted record is handled on this thread, so events must be pumped for it to
                // arrive. For i = 0 the loop ends once saved1 holds one entry; past the time limit
                // it gives up, and the comparison of saved1 below fails instead of the test
                // hanging.
                while (int(saved1.size()) <= i && t.elapsed() < plat::test::Scaled(5000))
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            return IDOK;
        }
        return (r.style & 0xF) == MB_YESNO ? IDYES : IDOK;
    };
    page.OnDownload();
    EXPECT_FALSE(prompt.empty());
    EXPECT_EQ(saved1, (std::vector<std::string>{"Panel 1", "Panel 2", "Panel 3"}));
    EXPECT_EQ(Texts(), std::vector<std::string>{T(298)});
    EXPECT_EQ(host.named, std::vector<std::string>{measpages::kSpecChild});
    EXPECT_FALSE(page.HoldsInstrument());
}

TEST_F(SpecMenuTest, Calibration)
{
    page.OnCalibrate();
    EXPECT_EQ(script.calls, (std::vector<std::string>{"Open", "Identify", "Calibrate", "Close"}));
    EXPECT_TRUE(Texts().empty());

    // Open returning 1 ends the calibration at once: no Close follows, unlike in a download whose
    // port fails, and the page shows no text of its own.
    script = Script{1, 0, 0, 0, {}};
    page.OnCalibrate();
    EXPECT_EQ(script.calls, std::vector<std::string>{"Open"}); // the port said why

    haveInstrument = false;
    page.OnCalibrate();
    EXPECT_EQ(Texts(), std::vector<std::string>{T(203)});
    EXPECT_FALSE(page.HoldsInstrument());
}

TEST_F(SpecMenuTest, MeasuringPageThatDoesNotOpen)
{
    StandIns standIn({measpages::kMeasChild});
    host.openChild = FALSE;
    page.OnNewMeasure();
    EXPECT_EQ(host.opened, std::vector<std::string>{measpages::kMeasChild});
    EXPECT_EQ(Texts(), std::vector<std::string>{T(332)});

    host.openChild = TRUE;
    prompts.asked.clear();
    page.OnNewMeasure();
    EXPECT_TRUE(Texts().empty());
}

TEST_F(SpecMenuTest, StoredMeasurementsWithTheirTitle)
{
    page.OnStoredMeasures();
    EXPECT_EQ(host.titles.back(), T(310));
    EXPECT_EQ(host.named, std::vector<std::string>{measpages::kSpecChild});
}

TEST(SpecMenuTexts, EveryTextInBothLanguages)
{
    const int texts[] = {94,  184, 195, 203, 205, 206, 207, 298, 310, 311, 312, 313,
                         314, 316, 317, 318, 320, 321, 331, 332, 502, 503, 3440};
    for (const char* lang : {"En", "I"}) {
        Installation inst(lang);
        for (int n : texts)
            EXPECT_FALSE(inst.Text(n).empty()) << lang << " text " << n;
        // The placeholders the page fills.
        EXPECT_EQ(FormatChecked(inst.Text(184), {7LL}).find("%"), std::string::npos) << lang;
        // A percent sign left over would mean a placeholder that the given arguments did not fill.
        EXPECT_EQ(FormatChecked(inst.Text(206), {7LL}).find("%"), std::string::npos) << lang;
        EXPECT_EQ(FormatChecked(inst.Text(3440), {1LL, 2LL}).find("%"), std::string::npos) << lang;
    }
}

} // namespace
