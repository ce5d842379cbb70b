// The Jet reader program as the program meets it: a reading that hangs is
// ended, one beside threads that convert characters does not hang, and a
// listed table that cannot be read is never taken for a missing one.
#include "platform/jetread.h"

#include "platform/testing/JetFixture.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <sys/stat.h>
#include <thread>

namespace {

const char* const kTwoTables =
    R"({"tables":[{"name":"Kept","columns":[["Code","text",20]],"rows":[["A"]]},
                  {"name":"Damaged","columns":[["Brokencolumn","text",20]],"rows":[["B"]]}]})";

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The reader program back to the one beside the tests, whatever a test set.
struct ReaderSeams {
    ~ReaderSeams()
    {
        plat::SetJetReaderProgram({});
        plat::SetJetReadTimeLimit(60000);
        plat::SetJetReadWaitHook({});
    }
};

TEST(JetRead, AReaderThatHangsIsEndedAndTheReadingTriedAgainLater)
{
    plat::test::TempDir dir;
    const std::string mdb = dir.Path() + "Parts.mdb";
    ASSERT_TRUE(plat::test::MakeJetFile(mdb, kTwoTables));
    const std::string hang = dir.Path() + "hang.sh", pid = dir.Path() + "pid";
    std::ofstream(hang) << "#!/bin/sh\necho $$ > " << pid << "\nexec sleep 100000\n";
    ::chmod(hang.c_str(), 0755);
    ReaderSeams restore;
    plat::SetJetReaderProgram(hang);
    plat::SetJetReadTimeLimit(300);
    // Meanwhile the waiting thread (the window's) is given its turn again
    // and again, not frozen for the whole limit.
    int turns = 0;
    plat::SetJetReadWaitHook([&turns] { ++turns; });
    plat::JetTable t;
    std::string error;
    plat::JetFault fault = plat::JetFault::None;
    EXPECT_FALSE(plat::ReadJetTable(mdb, "Kept", t, error, &fault));
    EXPECT_EQ(fault, plat::JetFault::Later);
    EXPECT_NE(error.find("took too long, will be tried again"), std::string::npos) << error;
    EXPECT_GE(turns, 2);
    EXPECT_EQ(error.find("damaged"), std::string::npos) << error;
    plat::JetDatabase db;
    EXPECT_FALSE(db.Open(mdb, error));
    EXPECT_NE(error.find("took too long"), std::string::npos) << error;
    // The reader was ended, not left behind.
    const long child = std::atol(ReadBytes(pid).c_str());
    ASSERT_GT(child, 0);
    EXPECT_NE(::kill(pid_t(child), 0), 0);
    EXPECT_EQ(errno, ESRCH);

    // The real reader, with the real time: an instrumented build reads slower.
    plat::SetJetReaderProgram({});
    plat::SetJetReadTimeLimit(60000);
    ASSERT_TRUE(plat::ReadJetTable(mdb, "Kept", t, error)) << error;
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][0].value_or(""), "A");
}

// A reader forked from this process without a fresh start would wait for
// ever on the character conversion lock another thread held.
TEST(JetRead, ReadingsBesideAThreadConvertingCharactersAllAnswer)
{
    plat::test::TempDir dir;
    const std::string mdb = dir.Path() + "Parts.mdb";
    ASSERT_TRUE(plat::test::MakeJetFile(mdb, kTwoTables));
    std::atomic<bool> stop{false};
    std::thread converter([&] {
        while (!stop) {
            iconv_t cd = iconv_open("UTF-8", "CP1252");
            if (cd != iconv_t(-1))
                iconv_close(cd);
        }
    });
    int answered = 0;
    for (int i = 0; i < 40; ++i) {
        plat::JetTable t;
        std::string error;
        answered += plat::ReadJetTable(mdb, "Kept", t, error) && t.rows.size() == 1;
    }
    stop = true;
    converter.join();
    EXPECT_EQ(answered, 40);
}

TEST(JetRead, AListedTableThatCannotBeReadIsNotAMissingTable)
{
    plat::test::TempDir dir;
    const std::string mdb = dir.Path() + "Parts.mdb";
    ASSERT_TRUE(plat::test::MakeJetFile(mdb, kTwoTables));
    // The definition page of the table "Damaged" (the one naming its column)
    // loses its page type.
    std::string bytes = ReadBytes(mdb);
    const std::string name("B\0r\0o\0k\0e\0n\0c\0o\0l\0u\0m\0n\0", 24);
    size_t at = bytes.find(name);
    ASSERT_NE(at, std::string::npos);
    const size_t page = at / 4096 * 4096;
    ASSERT_EQ(bytes[page], '\x02');
    bytes[page] = '\x00';
    std::ofstream(mdb, std::ios::binary | std::ios::trunc) << bytes;

    plat::JetTable t;
    std::string error;
    ASSERT_TRUE(plat::ReadJetTable(mdb, "Kept", t, error)) << error;
    plat::JetFault fault = plat::JetFault::None;
    EXPECT_FALSE(plat::ReadJetTable(mdb, "Damaged", t, error, &fault));
    EXPECT_EQ(fault, plat::JetFault::Damaged);
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
    EXPECT_NE(error.rfind("no table", 0), 0u) << error;
    EXPECT_FALSE(plat::ReadJetTable(mdb, "Missing", t, error, &fault));
    EXPECT_EQ(fault, plat::JetFault::NoTable);
    EXPECT_EQ(error.rfind("no table", 0), 0u) << error;
}

// libmdb stops at a data page that is not the table's and reads the rows
// before it as the whole table: the definition's count tells it short. In
// the reader and in this process alike.
TEST(JetRead, ATableShorterThanItsDefinitionSaysIsADamagedFile)
{
    plat::test::TempDir dir;
    const std::string whole = dir.Path() + "Whole.mdb", cut = dir.Path() + "Cut.mdb";
    std::string rows;
    for (int i = 0; i < 300; ++i)
        rows += std::string(i ? "," : "") + "[\"Row" + std::to_string(1000 + i) + "\"]";
    ASSERT_TRUE(plat::test::MakeJetFile(
        whole, R"({"tables":[{"name":"Many","columns":[["Code","text",60]],"rows":[)" + rows + "]}]}"));
    // One data page in the middle of the table zeroed.
    std::string bytes = ReadBytes(whole);
    const std::string marker("R\0o\0w\0" "1\0" "1\0" "5\0" "0\0", 14);
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    const size_t page = at / 4096 * 4096;
    ASSERT_EQ(bytes[page], '\x01');
    std::fill(bytes.begin() + long(page), bytes.begin() + long(page + 4096), '\0');
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes;

    for (bool inProcess : {false, true}) {
        plat::SetJetReadInProcess(inProcess);
        plat::JetTable t;
        std::string error;
        plat::JetFault fault = plat::JetFault::None;
        ASSERT_TRUE(plat::ReadJetTable(whole, "Many", t, error, &fault)) << error;
        EXPECT_EQ(t.rows.size(), 300u);
        EXPECT_EQ(fault, plat::JetFault::None);
        EXPECT_FALSE(plat::ReadJetTable(cut, "Many", t, error, &fault)) << t.rows.size() << " rows read";
        EXPECT_EQ(fault, plat::JetFault::Damaged);
        EXPECT_NE(error.find("damaged"), std::string::npos) << error;
        EXPECT_TRUE(t.rows.empty());
    }
    plat::SetJetReadInProcess(false);
}

} // namespace
