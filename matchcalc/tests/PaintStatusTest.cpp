/*
 * Pins the byte layout of the status record in WSTATUS.DTF and how PaintStatus reads and writes
 * it. GetPaintStatus creates a missing file, then decodes the record into a PaintGlobalStatus, and
 * PutPaintStatus stores it again. The tests look at or patch raw bytes at fixed offsets between
 * these calls, which separates what the file holds from what the decoded copy says.
 */
#include "matchcalc/tests/TestFolder.h"

using namespace mc;

class PaintStatusTest : public WorkFolderTest {};

TEST_F(PaintStatusTest, MissingFileIsCreatedWithDefaults)
{
    PaintStatus ps;
    PaintGlobalStatus st;
    ASSERT_TRUE(ps.GetPaintStatus(&st));
    Bytes b = ReadBytes("WSTATUS.DTF");
    ASSERT_EQ(b.size(), 1464u);
    EXPECT_EQ(GetText(b, 0, 40), "GENERALE");
    EXPECT_EQ(GetI16(b, 396), 400);
    EXPECT_EQ(GetI16(b, 398), 700);
    EXPECT_EQ(GetI16(b, 400), 20);
    EXPECT_DOUBLE_EQ(GetF64(b, 820), 5.0);
    // Eight consecutive 16-bit values, from offset 830 to 844, hold 1 to 8.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(GetI16(b, 830 + 2 * size_t(i)), i + 1);
    EXPECT_EQ(GetText(b, 854, 60), "C:\\TINVAR\\DATI");
    EXPECT_EQ(GetText(b, 914, 60), "C:\\TINVAR\\COLORFILE");
    EXPECT_EQ(GetI16(b, 1118), 1);
    EXPECT_DOUBLE_EQ(GetF64(b, 1120), 31.24);
    EXPECT_DOUBLE_EQ(GetF64(b, 1132), 0.0);
    EXPECT_EQ(b[1256], 0xA3);
    EXPECT_EQ(b[1257], 0);
    EXPECT_DOUBLE_EQ(GetF64(b, 1268), 0.4);
    EXPECT_EQ(GetI16(b, 1248), 2);

    PaintGlobalStatus again;
    ASSERT_TRUE(ps.GetPaintStatus(&again));
    EXPECT_DOUBLE_EQ(again.QualityThreshold, 0.4);
    // The new file holds 0.0 here, yet the copy read from it has 0.15, so reading corrects Raw as
    // well as the named fields.
    EXPECT_DOUBLE_EQ(GetF64(again.Raw, 1132), 0.15);
}

TEST_F(PaintStatusTest, ReadChecksCorrectOnlyTheCopy)
{
    PaintStatus ps;
    PaintGlobalStatus st;
    ASSERT_TRUE(ps.GetPaintStatus(&st));
    Bytes b = ReadBytes("WSTATUS.DTF");
    PutI16(b, 1118, 7);
    PutF64(b, 1268, 3.0);
    PutText(b, 1256, 12, "");
    for (size_t i = 0; i < 12; ++i)
        b[1256 + i] = 'X'; // no terminator: too long
    Write("WSTATUS.DTF", std::string(b.begin(), b.end()));
    ASSERT_TRUE(ps.GetPaintStatus(&st));
    EXPECT_EQ(st.UnitIndex, 1);
    // The 3.0 in the file comes back as 1.0, not as the default 0.4.
    EXPECT_DOUBLE_EQ(st.QualityThreshold, 1.0);
    EXPECT_EQ(st.CurrencySymbol, "");
    EXPECT_EQ(GetI16(ReadBytes("WSTATUS.DTF"), 1118), 7);
}

TEST_F(PaintStatusTest, ShortRecordFailsAndEveryWriteLeavesATrace)
{
    // The file exists, so it is not created anew, and 100 bytes cannot fill a record of 1464.
    Write("WSTATUS.DTF", std::string(100, '\0'));
    PaintStatus ps;
    PaintGlobalStatus st;
    EXPECT_FALSE(ps.GetPaintStatus(&st));

    fs::remove("WSTATUS.DTF");
    ASSERT_TRUE(ps.GetPaintStatus(&st)); // first trace
    st.StandardName = "STD";
    ASSERT_TRUE(ps.PutPaintStatus(&st));
    ASSERT_TRUE(ps.PutPaintStatus(&st));
    // Each write appends the standard name and a line end twice, then a blank. The first write,
    // which created the file, had an empty name.
    EXPECT_EQ(Read("DebugText"), "\r\n\r\n STD\r\nSTD\r\n STD\r\nSTD\r\n ");
}

TEST_F(PaintStatusTest, LongFolderServesTheRunButIsNotStoredCut)
{
    const std::string longDir = "/srv/tessora/" + std::string(70, 'x');
    PaintStatus ps;
    PaintGlobalStatus st;
    ASSERT_TRUE(ps.GetPaintStatus(&st));
    st.FileDir = longDir;
    st.KsDir = "/short";
    bool tooLong = false;
    // The path has 83 characters and its field 60 bytes. It is stored as empty, since a cut path
    // would name another folder.
    st.Encode(&tooLong);
    EXPECT_TRUE(tooLong);
    ASSERT_TRUE(ps.PutPaintStatus(&st));
    Bytes b = ReadBytes("WSTATUS.DTF");
    EXPECT_EQ(GetText(b, 854, 60), "");
    EXPECT_EQ(GetText(b, 914, 60), "/short");

    // The run folders are set on the class, so the existing ps returns the long path although the
    // file holds none.
    PaintStatus::SetRunFolders(longDir, "/short");
    PaintGlobalStatus back;
    ASSERT_TRUE(ps.GetPaintStatus(&back));
    EXPECT_EQ(back.FileDir, longDir);
}

TEST_F(PaintStatusTest, UnreadBytesSurviveARewrite)
{
    PaintStatus ps;
    PaintGlobalStatus st;
    ASSERT_TRUE(ps.GetPaintStatus(&st));
    Bytes b = ReadBytes("WSTATUS.DTF");
    PutF64(b, 1228, 42.5);
    Write("WSTATUS.DTF", std::string(b.begin(), b.end()));
    // Read again so that st carries the patched bytes into the write below.
    ASSERT_TRUE(ps.GetPaintStatus(&st));
    st.StandardStep = 10;
    ASSERT_TRUE(ps.PutPaintStatus(&st));
    b = ReadBytes("WSTATUS.DTF");
    EXPECT_DOUBLE_EQ(GetF64(b, 1228), 42.5);
    EXPECT_EQ(GetI16(b, 400), 10);
}
