// LZ (SZDD) expansion and dBASE tables, with files made here.
#include "platform/dbase.h"
#include "platform/lzexpand.h"

#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

namespace {

// An SZDD file whose data are all literals (a flag byte 0xFF before each
// run of eight bytes).
std::string Szdd(const std::string& data, char missing)
{
    // Builds a 14-byte header: eight signature bytes, the letter 'A', the letter the compressed
    // name lost, and the expanded size.
    std::string out("SZDD\x88\xF0\x27\x33", 8);
    out += 'A';
    out += missing;
    // The size goes out low byte first. The 42-byte text of the test below gives 42, 0, 0, 0.
    for (int i = 0; i < 4; ++i)
        out += char((data.size() >> (8 * i)) & 0xFF);
    // For 42 bytes this makes five runs of eight and one of two. The last flag byte is 0xFF as
    // well, so a reader has to stop at the end of the data instead of expecting eight literals.
    for (size_t i = 0; i < data.size(); i += 8) {
        out += char(0xFF);
        out += data.substr(i, 8);
    }
    return out;
}

} // namespace

TEST(LzExpand, NameAndContentFromTheCompressedFile)
{
    plat::test::TempDir dir;
    std::string text = "A file from an old install disk, expanded.";
    dir.Write("ABC.EX_", Szdd(text, 'E'));
    // The underscore gives way to the letter stored in the header: "ABC.EX_" with 'E' becomes
    // "ABC.EXE".
    EXPECT_EQ(plat::LzExpandedName(dir / "ABC.EX_"), "ABC.EXE");
    ASSERT_TRUE(plat::LzExpandFile(dir / "ABC.EX_", dir / "ABC.EXE"));
    EXPECT_EQ(dir.Read("ABC.EXE"), text);

    // Not SZDD, or cut short: refused, nothing written.
    dir.Write("BAD.EX_", "plain bytes");
    EXPECT_EQ(plat::LzExpandedName(dir / "BAD.EX_"), "");
    EXPECT_FALSE(plat::LzExpandFile(dir / "BAD.EX_", dir / "BAD.EXE"));
    // NONE.EX_ was not written, so this is the case of a missing source.
    EXPECT_FALSE(plat::LzExpandFile(dir / "NONE.EX_", dir / "NONE.EXE"));
}

TEST(Dbase, WrittenTableReadsBackByPosition)
{
    plat::test::TempDir dir;
    using K = plat::DbaseTable::FieldKind;
    {
        // The writing table lives in a block of its own, so it is destroyed before the file is
        // opened again and the values below come from the file.
        plat::DbaseTable t;
        ASSERT_TRUE(t.Create(dir / "F.DBF", {{"CODE", K::Text, 10, 0}, {"REF", K::Integer, 8, 0}}));
        // Text keeps its leading zeros: "012" must not come back as "12".
        EXPECT_TRUE(t.WriteText(0, 0, "012"));
        EXPECT_TRUE(t.WriteInteger(0, 1, 1000));
        // Writing to record 1 of a table that has just one record adds the second.
        EXPECT_TRUE(t.WriteText(1, 0, "X"));
        EXPECT_TRUE(t.WriteNull(1, 1));
        EXPECT_TRUE(t.MarkDeleted(1, true));
    }
    plat::DbaseTable t;
    ASSERT_TRUE(t.Open(dir / "F.DBF")) << t.Error();
    ASSERT_EQ(t.FieldCount(), 2);
    // The deleted record still counts, because deletion is a mark on the record and does not move
    // the others.
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.GetField(1).kind, K::Integer);
    EXPECT_EQ(t.Text(0, 0), "012");
    EXPECT_EQ(t.Integer(0, 1), 1000);
    EXPECT_TRUE(t.IsNull(1, 1));
    EXPECT_TRUE(t.IsDeleted(1));
    EXPECT_EQ(t.Text(5, 0), ""); // out of range reads empty
}

TEST(Dbase, WrongOrCutHeaderIsRefused)
{
    plat::test::TempDir dir;
    using K = plat::DbaseTable::FieldKind;
    {
        plat::DbaseTable t;
        ASSERT_TRUE(t.Create(dir / "F.DBF", {{"CODE", K::Text, 10, 0}}));
        for (int i = 0; i < 20; ++i)
            t.WriteText(i, 0, "ROW" + std::to_string(i));
    }
    std::string bytes = dir.Read("F.DBF");
    // The opening bytes are intact, but the file ends before the twenty rows its header speaks of.
    dir.Write("CUT.DBF", bytes.substr(0, bytes.size() / 2));
    dir.Write("TXT.DBF", "CODE;NAME\n1;2\n");
    // A single byte, where a dBASE header starts with 32.
    dir.Write("SHORT.DBF", "\x03");
    for (const char* name : {"CUT.DBF", "TXT.DBF", "SHORT.DBF", "MISSING.DBF"}) {
        plat::DbaseTable t;
        EXPECT_FALSE(t.Open(dir / name)) << name;
        // A refusal must also leave a reason for the caller to show, for the missing file too.
        EXPECT_FALSE(t.Error().empty()) << name;
    }
}
