// What the weighing and manual tinting pages decide: the lines and their
// order, the tolerance, the rebuild after an overshoot, the slider, the
// colorant load, the rows and the manual dispense's log entries.
#include "tessora/machines/WeighModel.h"

#include "tessora/core/ColorantRec.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

class WeighModel : public ::testing::Test {
protected:
    WeighModel()
    {
        for (auto [code, density] : {std::pair{"A", 1.0}, std::pair{"B", 2.0}, std::pair{"C", 0.0}}) {
            auto c = std::make_unique<CColorantRec>();
            c->m_strCode = code;
            c->m_strName = std::string("Name ") + code;
            c->m_dDensity = density;
            colorants[code] = std::move(c);
        }
        SetRecText(rec.Code, "X1");
        SetRecText(rec.Base, "P");
        rec.BaseQuantity = 1000;
    }
    weigh::FindColorantFn Find()
    {
        return [this](const char* code) -> const CColorantRec* {
            auto it = colorants.find(code);
            return it == colorants.end() ? nullptr : it->second.get();
        };
    }
    void Slot(int i, const char* code, DWORD q)
    {
        SetRecText(rec.Dye[i], code);
        rec.Quantity[i] = q;
    }
    std::map<std::string, std::unique_ptr<CColorantRec>> colorants;
    COLORREC rec;
};

} // namespace

TEST_F(WeighModel, LinesRunByTargetAndSkipOnlyBlankSlots)
{
    // Targets 5.0, 1.2, 5.0 g (hundredths of a gram): slot 1, then 0, then 2.
    Slot(0, "A", 500);
    Slot(1, "B", 120);
    Slot(2, "A", 500);
    // A blank slot 3 does not end the list: slot 4 counts; an unknown code
    // is named; a target below the precision is passed over.
    Slot(4, "B", 300);
    std::vector<std::string> unknown;
    auto lines = weigh::BuildLines(rec, 1, 100, 0.1, Find(), &unknown);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].slot, 1);
    EXPECT_EQ(lines[1].slot, 4);
    EXPECT_EQ(lines[2].slot, 0);
    EXPECT_EQ(lines[3].slot, 2);
    EXPECT_TRUE(unknown.empty());

    Slot(3, "NOPE", 200);
    Slot(2, "A", 5); // 0.05 g
    Slot(1, "B", 0); // already rounded to nothing: not named again
    std::vector<std::string> tooSmall;
    lines = weigh::BuildLines(rec, 1, 100, 0.1, Find(), &unknown, &tooSmall);
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(unknown, std::vector<std::string>{"NOPE"});
    // The balance cannot weigh A's 0.05 g: it is named, not dropped unseen.
    EXPECT_EQ(tooSmall, std::vector<std::string>{"A"});
}

TEST_F(WeighModel, ToleranceAndSlider)
{
    struct Case {
        double weighed;
        int judged;
    };
    for (Case c : {Case{10.10, 0}, Case{10.11, 1}, Case{9.90, 0}, Case{9.89, 2}, Case{10.0, 0}})
        EXPECT_EQ(weigh::Judge(c.weighed, 10.0, 0.1), c.judged) << c.weighed;
    const weigh::Slider s = weigh::SliderFor(0.8);
    EXPECT_EQ(s.wmin, 0);
    EXPECT_EQ(s.wmax, 2000);
    EXPECT_EQ(s.winterval, 100);
    EXPECT_EQ(s.wwarn, 800);
    EXPECT_EQ(weigh::SliderFor(1000).winterval, 100000);
    EXPECT_EQ(weigh::SliderFor(1000.5).winterval, 1000000);
    EXPECT_EQ(weigh::SliderFor(4).wmax, 6000);
    EXPECT_EQ(weigh::SliderFor(12.34).wwarn, 12340);
    for (auto [p, d] : {std::pair{0.0001, 4}, std::pair{0.001, 3}, std::pair{0.01, 2}, std::pair{0.1, 1},
                        std::pair{1.0, 0}})
        EXPECT_EQ(weigh::Decimals(p), d) << p;
    EXPECT_EQ(weigh::Percent(10.55, 10.0), 105);
    EXPECT_EQ(weigh::Percent(3, 0), 0);
}

TEST_F(WeighModel, RebuildScalesLaterLinesAndTopsUpEarlierOnes)
{
    Slot(0, "A", 200);
    Slot(1, "B", 400);
    Slot(2, "A", 600);
    auto lines = weigh::BuildLines(rec, 1, 100, 0.1, Find());
    ASSERT_EQ(lines.size(), 3u);
    lines[0].weighed = 2.0;
    lines[1].weighed = 5.0;
    weigh::Rebuild(lines, 1);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_DOUBLE_EQ(lines[1].target, 5.0);
    EXPECT_DOUBLE_EQ(lines[2].target, 7.5);
    EXPECT_EQ(lines[3].slot, 0);
    EXPECT_EQ(lines[3].topUp, 1);
    EXPECT_EQ(lines[0].toppedUp, 1);
    EXPECT_DOUBLE_EQ(lines[3].target, 0.5);

    // A second overshoot rescales the pending top-up: slot 0 again reaches
    // k times the 2.5 g it was to reach, less the 2.0 g weighed.
    lines[2].weighed = 9.0; // k = 1.2
    weigh::Rebuild(lines, 2);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NEAR(lines[3].target, 1.2 * 2.5 - 2.0, 1e-9);
    // Line 1 gets its top-up; line 0 has one already.
    EXPECT_EQ(lines[4].slot, 1);
    EXPECT_NEAR(lines[4].target, 1.2 * 5.0 - 5.0, 1e-9);

    // A target of 0 changes nothing.
    std::vector<WEIGH_LINE> zero(1);
    zero[0].weighed = 3;
    weigh::Rebuild(zero, 0);
    EXPECT_EQ(zero.size(), 1u);
    EXPECT_EQ(zero[0].target, 0);
}

TEST_F(WeighModel, ColorantLoadSkipsDensityZeroAndBaseZero)
{
    std::vector<WEIGH_LINE> lines(3);
    lines[0].colorant = colorants["A"].get();
    lines[0].weighed = 10;
    lines[1].colorant = colorants["B"].get();
    lines[1].weighed = 10;
    lines[2].colorant = colorants["C"].get(); // density 0
    lines[2].weighed = 10;
    EXPECT_DOUBLE_EQ(weigh::ColorantLoad(lines, 1000), 15.0 / 1000);
    EXPECT_EQ(weigh::ColorantLoad(lines, 0), 0);
}

TEST_F(WeighModel, RowsShowStateColors)
{
    WEIGH_LINE l;
    l.colorant = colorants["A"].get();
    l.target = 2.346;
    EXPECT_EQ(weigh::WeighRow(0, 2, l, false), "2\t2.35 g\tA Name A\t$(COL)8323072");
    EXPECT_EQ(weigh::WeighRow(3, 1, l, true), "5\t2.3 g\tA Name A\t$(COL)65280");
    EXPECT_EQ(weigh::FirstRow("Start", true), "1\t\tStart\t$(COL)65280");
}

TEST_F(WeighModel, ManualLogTakesEveryNonBlankSlotOnce)
{
    Slot(0, "A", 150);
    Slot(2, "B", 40); // after a blank slot
    Slot(3, "C", 0);  // no quantity: counted, not logged
    EXPECT_EQ(weigh::ManualSlots(rec), (std::vector<int>{0, 2, 3}));
    auto log = weigh::ManualLog(rec, 1, 1, "PRD", "L");
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], (weigh::LogEntry{1, "A", 150000, true}));
    EXPECT_EQ(log[1], (weigh::LogEntry{1, "B", 40000, true}));
    EXPECT_EQ(log[2], (weigh::LogEntry{2, "X1", 1000, false}));
    EXPECT_EQ(log[3], (weigh::LogEntry{4, "PRD;P", 1000, true}));
    EXPECT_EQ(log[4], (weigh::LogEntry{3, "1 L", 1, false}));
    // Hundredths: a tenth of that.
    rec.Flags = 2;
    log = weigh::ManualLog(rec, 1, 1, "", "L");
    EXPECT_EQ(log[0].quantity, 1500);
    EXPECT_EQ(log.size(), 4u); // no product: no kind 4
}
