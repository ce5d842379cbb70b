// DISPENSE.LOG: summing in place, the 32-character names, every filter of
// the reading, the order by quantity, and a damaged tail.
#include "tessora/machines/tests/MachineTestEnv.h"

#include "tessora/core/DispenseLog.h"

#include "platform/clock.h"
#include "platform/prompt.h"

#include <chrono>
#include <ctime>

namespace {

// Sets the day on which records are logged and reads them back as pairs of name and quantity in
// the order the application returns them. The clock belongs to the whole process, so TearDown
// resets it for the tests that follow.
class DispenseLog : public MachineEnv {
protected:
    void SetDay(int y, int m, int d)
    {
        std::tm t{};
        t.tm_year = y - 1900;
        t.tm_mon = m - 1;
        t.tm_mday = d;
        // Noon keeps the date right even if the conversion to local time is off by an hour for
        // summer time.
        t.tm_hour = 12;
        plat::SetClock(std::chrono::system_clock::from_time_t(std::mktime(&t)));
    }
    void TearDown() override
    {
        plat::ResetClock();
        MachineEnv::TearDown();
    }
    // The type counts from 0 while the logged kind counts from 1: type 0 reads kind 1, type 3
    // reads kind 4. Modes 0 and 2 take a range of dates as yyyymmdd with both ends included, mode
    // 1 takes a month in from.
    std::vector<std::pair<std::string, DWORD>> Read(int type, int mode, long from, long to)
    {
        std::vector<DISPENSELOG_REC> out;
        EXPECT_TRUE(app.ReadDispenseLog(out, type, mode, from, to));
        std::vector<std::pair<std::string, DWORD>> r;
        for (const auto& rec : out)
            r.emplace_back(rec.Name(), rec.quantity);
        return r;
    }
    std::string Log() { return dir.Read("DISPENSE.LOG"); }
    using Rows = std::vector<std::pair<std::string, DWORD>>;
};

} // namespace

TEST_F(DispenseLog, SumsPerDayKindAndName)
{
    SetDay(2026, 3, 4);
    ASSERT_TRUE(app.LogDispense(1, "K1", 1500, TRUE));
    ASSERT_TRUE(app.LogDispense(1, "K1", 500, TRUE));
    ASSERT_TRUE(app.LogDispense(2, "RED 12", 1000, FALSE));
    // Two records of 44 bytes: the second K1 of the day was added to the first, 1500 + 500 = 2000.
    EXPECT_EQ(Log().size(), 88u);
    SetDay(2026, 3, 5);
    ASSERT_TRUE(app.LogDispense(1, "K1", 250, TRUE));
    // The last argument says whether the record carries the day. K1 has it and gets a new record
    // on the next day; RED 12 doesn't and grows to 2000.
    ASSERT_TRUE(app.LogDispense(2, "RED 12", 1000, FALSE)); // undated: the same record
    std::string bytes = Log();
    ASSERT_EQ(bytes.size(), 3 * 44u);
    DISPENSELOG_REC first, last;
    first.FromBytes(reinterpret_cast<const BYTE*>(bytes.data()));
    // Offset 88 is the third record, the K1 of the second day.
    last.FromBytes(reinterpret_cast<const BYTE*>(bytes.data()) + 88);
    EXPECT_EQ(first.date, 20260304u);
    EXPECT_EQ(first.quantity, 2000u);
    EXPECT_EQ(last.date, 20260305u);
    EXPECT_EQ(Read(1, 0, 0, 0), (Rows{{"RED 12", 2000}}));
    EXPECT_EQ(Read(0, 0, 20260305, 20260305), (Rows{{"K1", 250}}));
    EXPECT_EQ(Read(0, 2, 20260101, 20261231), (Rows{{"K1", 2250}}));
}

TEST_F(DispenseLog, LongNamesKeepTheirFirst32Characters)
{
    const std::string a(40, 'A');
    // The two names differ only from the 33rd character on, which isn't stored, so both quantities
    // land in one record: 7 + 3 = 10.
    const std::string b = std::string(32, 'A') + "different";
    ASSERT_TRUE(app.LogDispense(2, a.c_str(), 7, FALSE));
    ASSERT_TRUE(app.LogDispense(2, b.c_str(), 3, FALSE));
    EXPECT_EQ(Log().size(), 44u);
    EXPECT_EQ(Read(1, 0, 0, 0), (Rows{{std::string(32, 'A'), 10}}));
}

TEST_F(DispenseLog, EveryFilterAndTheOrder)
{
    SetDay(2025, 3, 10);
    app.LogDispense(1, "K1", 100, TRUE);
    app.LogDispense(4, "P1;B1", 1000, TRUE);
    SetDay(2026, 3, 2);
    app.LogDispense(1, "K2", 300, TRUE);
    app.LogDispense(1, "K1", 50, TRUE);
    SetDay(2026, 4, 1);
    app.LogDispense(1, "K3", 900, TRUE);
    app.LogDispense(4, "P1;B1", 500, TRUE);
    app.LogDispense(2, "C1", 400, FALSE);
    app.LogDispense(2, "C2", 900, FALSE);
    app.LogDispense(2, "C3", 400, FALSE);
    app.LogDispense(3, "1 L", 1, FALSE);
    app.LogDispense(3, "1 L", 1, FALSE);

    struct Case {
        int type, mode;
        long from, to;
        Rows rows;
    } cases[] = {
        {0, 1, 3, 0, {{"K2", 300}, {"K1", 150}}}, // any March
        {0, 0, 20260101, 20261231, {{"K3", 900}, {"K2", 300}, {"K1", 50}}},
        {0, 2, 20250101, 20251231, {{"K1", 100}}},
        {1, 0, 0, 0, {{"C2", 900}, {"C1", 400}, {"C3", 400}}}, // equal totals keep file order
        {2, 0, 0, 0, {{"1 L", 2}}},
        {3, 0, 20260401, 20260401, {{"P1;B1", 500}}},
        {3, 1, 3, 0, {{"P1;B1", 1000}}},
        {4, 0, 0, 99999999, {}},
        {0, 3, 0, 99999999, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.type, c.mode, c.from, c.to), c.rows) << c.type << "/" << c.mode << "/" << c.from;
}

TEST_F(DispenseLog, ReadingAppendsInOrderToWhatTheListHolds)
{
    app.LogDispense(2, "C1", 400, FALSE);
    // The reading doesn't clear the list, so a caller who wants the log alone must pass an empty
    // one.
    std::vector<DISPENSELOG_REC> out(1);
    out[0].SetName("old");
    out[0].quantity = 500;
    ASSERT_TRUE(app.ReadDispenseLog(out, 1, 0, 0, 0));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].Name(), "old");
    EXPECT_EQ(out[1].Name(), "C1");
}

TEST_F(DispenseLog, APartialTailIsIgnoredAndReplacedByTheNextRecord)
{
    app.LogDispense(2, "C1", 400, FALSE);
    // The file is now 44 + 10 bytes long. The whole record still counts, and the next new record
    // is written over the ten bytes, giving 88 and not 98.
    dir.Write("DISPENSE.LOG", Log() + std::string(10, '\x7f'));
    EXPECT_EQ(Read(1, 0, 0, 0), (Rows{{"C1", 400}}));
    ASSERT_TRUE(app.LogDispense(2, "C2", 100, FALSE));
    ASSERT_TRUE(app.LogDispense(2, "C1", 1, FALSE));
    EXPECT_EQ(Log().size(), 88u);
    EXPECT_EQ(Read(1, 0, 0, 0), (Rows{{"C1", 401}, {"C2", 100}}));

    // A total at the field's top stays there rather than wrapping round.
    ASSERT_TRUE(app.LogDispense(2, "C3", long(0xFFFFFFF0u), FALSE));
    ASSERT_TRUE(app.LogDispense(2, "C3", 100, FALSE));
    EXPECT_EQ(Read(1, 0, 0, 0)[0], (std::pair<std::string, DWORD>{"C3", 0xFFFFFFFFu}));
    // Cuts off the C3 record, leaving C1 and C2 for the next step.
    dir.Write("DISPENSE.LOG", Log().substr(0, 88));

    // Added into an earlier record, the tail goes as well.
    dir.Write("DISPENSE.LOG", Log() + std::string(9, '\x7f'));
    ASSERT_TRUE(app.LogDispense(2, "C2", 1, FALSE));
    EXPECT_EQ(Log().size(), 88u);
    EXPECT_EQ(Read(1, 0, 0, 0), (Rows{{"C1", 401}, {"C2", 101}}));
}

TEST_F(DispenseLog, MissingOrUnwritableFile)
{
    std::vector<DISPENSELOG_REC> out;
    // A missing file is a failure, while an empty one is a success without rows.
    EXPECT_FALSE(app.ReadDispenseLog(out, 1, 0, 0, 0));
    dir.Write("DISPENSE.LOG", "");
    EXPECT_TRUE(app.ReadDispenseLog(out, 1, 0, 0, 0));
    EXPECT_TRUE(out.empty());

    app.m_Settings.SetFile(settings::File::Profile, dir.Path() + "TESSORA.CFG");
    // The log is sent to a folder that doesn't exist, so it can't be opened for writing.
    // LogDispense then returns false and tells the operator in one box.
    dir.Write("TESSORA.CFG", "[Options]\r\nLog=" + dir.Path() + "no/such/folder/D.LOG\r\n");
    plat::ProfileFlushCache();
    plat::ScriptedPrompts prompts;
    EXPECT_FALSE(app.LogDispense(1, "K1", 1, TRUE));
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, "Can't log !");
}
