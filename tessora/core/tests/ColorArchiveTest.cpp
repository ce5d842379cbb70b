// Colour archives: the binary layout, reading, finding through the index and
// without it, writing in place and appending, damaged files, sort orders and
// the tolerance grid.
#include "tessora/core/ColorArchive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary directory, so archives and the index files beside them cannot
// leak between tests. Build and Write lay down files byte by byte without the archive writer,
// which lets a test set up damaged or stale states and know the exact bytes.
class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and t holds the real
        // directory name only after the call.
        std::string t = (fs::temp_directory_path() / "tessora-archive-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(t.data()));
        dir = t + "/";
        bin = dir + "CARD.BIN";
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    static COLORREC Rec(const char* code, const char* name = "", double L = 50)
    {
        COLORREC r;
        SetRecText(r.Code, code);
        SetRecText(r.Name, name);
        SetRecText(r.Base, "P");
        SetRecText(r.Dye[0], "BL");
        r.Quantity[0] = 125;
        r.Lab[0] = r.LCH[0] = L;
        r.BaseQuantity = 1000;
        return r;
    }

    // A file that cannot be opened reads as an empty string, so a missing file shows up in the
    // size or content check that follows.
    std::string Bytes(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next call opens it. Only the given path is touched: an index already beside
    // the archive stays as it was, and several tests rely on that.
    void Write(const std::string& path, const std::string& data) const
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(data.data(), std::streamsize(data.size()));
    }

    // An archive written by hand: records with optional spectre blocks.
    std::string Build(const std::vector<std::pair<COLORREC, std::vector<BYTE>>>& recs) const
    {
        // The header is 80 bytes with its own size at offset 0 and the record count at offset 4.
        // The rest stays zero, so an archive built here carries no stamp.
        std::string out(80, '\0');
        BYTE head[8];
        le::PutU32(head, 80);
        le::PutU32(head + 4, DWORD(recs.size()));
        out.replace(0, 8, reinterpret_cast<char*>(head), 8);
        // The pair is taken by value because the record's ExtraData and Flags are set here to
        // match the bytes that follow it. A caller therefore need not fill in either for the chain
        // of records to hold together.
        for (auto [r, extra] : recs) {
            r.ExtraData = DWORD(extra.size());
            if (!extra.empty())
                r.Flags |= COLORREC_FLAG_EXTRA;
            BYTE buf[COLORREC_SIZE];
            ColorRecToBytes(r, buf);
            out.append(reinterpret_cast<char*>(buf), sizeof buf);
            out.append(reinterpret_cast<const char*>(extra.data()), extra.size());
        }
        return out;
    }

    // dir ends in a slash, so tests form paths by plain concatenation. bin is only a name until a
    // test creates the file.
    std::string dir, bin;
};

// Makes 31 values from 400 to 700 in steps of 10, rising by 1 from v0. Distinct start values tell
// blocks apart: Spectre(20) ends in 20 + 30 = 50. The block takes 272 bytes, the figure used in
// the offset sums of later tests.
std::vector<BYTE> Spectre(double v0)
{
    std::vector<double> v(31);
    for (int i = 0; i < 31; ++i)
        v[std::size_t(i)] = v0 + i;
    return MakeSpectreBlock(400, 10, v);
}

TEST_F(ArchiveTest, RecordLayoutIsFieldByFieldAtTheOffsets)
{
    COLORREC r = Rec("A1", "Name");
    r.Lab[1] = -2.5;
    // Four different bytes reveal the byte order: little-endian puts 0x04 at offset 360 and 0x01
    // at 363. Offset 360 is the fifth quantity, so the array starts at 344.
    r.Quantity[4] = 0x01020304;
    r.Flags = 0x80001001;
    BYTE b[COLORREC_SIZE];
    ColorRecToBytes(r, b);
    EXPECT_EQ(le::GetU32(b), 384u);
    EXPECT_EQ(le::GetF64(b + 16), -2.5);
    EXPECT_STREQ(reinterpret_cast<char*>(b + 56), "A1");
    EXPECT_STREQ(reinterpret_cast<char*>(b + 152), "P");
    EXPECT_STREQ(reinterpret_cast<char*>(b + 184), "BL");
    EXPECT_EQ(b[360], 0x04);
    EXPECT_EQ(b[363], 0x01);
    EXPECT_EQ(le::GetU32(b + 372), 1000u);
    EXPECT_EQ(le::GetU32(b + 376), 0x80001001u);
    COLORREC back;
    ColorRecFromBytes(b, back);
    EXPECT_EQ(std::memcmp(&back.Quantity, &r.Quantity, sizeof r.Quantity), 0);
    EXPECT_STREQ(back.Name, "Name");

    // Over-long texts are cut to leave their terminator.
    SetRecText(r.Code, std::string(40, 'X'));
    // The code field runs from offset 56 to 88, 32 bytes, so 40 characters are cut to 31 plus the
    // terminator.
    EXPECT_EQ(std::strlen(r.Code), 31u);
}

TEST_F(ArchiveTest, ReadsRecordsSkippingUnreadExtraData)
{
    Write(bin, Build({{Rec("A1"), Spectre(10)}, {Rec("B2"), {}}, {Rec("C3"), Spectre(20)}}));
    DWORD count = 0;
    ARCHIVE* ar = ArchiveOpen(bin, &count);
    ASSERT_TRUE(ar);
    EXPECT_EQ(count, 3u);
    COLORREC r;
    ASSERT_TRUE(ArchiveReadNext(ar, &r));
    EXPECT_STREQ(r.Code, "A1");
    ASSERT_TRUE(ArchiveReadNext(ar, &r)); // A1's spectre skipped
    EXPECT_STREQ(r.Code, "B2");
    ASSERT_TRUE(ArchiveReadNext(ar, &r));
    EXPECT_STREQ(r.Code, "C3");
    // ExtraData of the record just read gives the length of its block, so the buffer must be sized
    // after ArchiveReadNext and before the next record overwrites r.
    std::vector<BYTE> extra(r.ExtraData);
    ASSERT_TRUE(ArchiveReadExtra(ar, extra.data(), r.ExtraData));
    int first, last, step;
    std::vector<double> v;
    ASSERT_TRUE(ParseSpectreBlock(extra, first, last, step, v));
    EXPECT_EQ(first, 400);
    EXPECT_EQ(last, 700);
    EXPECT_EQ(v.size(), 31u);
    EXPECT_EQ(v[30], 50.0);
    EXPECT_FALSE(ArchiveReadExtra(ar, extra.data(), 1)); // nothing more belongs to the record
    EXPECT_FALSE(ArchiveReadNext(ar, &r));
    // Rewinding must also work after the end has been reached, and reading starts again at the
    // first record.
    ArchiveRewind(ar);
    ASSERT_TRUE(ArchiveReadNext(ar, &r));
    EXPECT_STREQ(r.Code, "A1");
    ArchiveClose(ar);
    ArchiveClose(nullptr);
}

TEST_F(ArchiveTest, WriteFindReplaceAndAppendKeepIndexAndHeader)
{
    // A new archive gets header and index; a code that sorts first goes first.
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("M5", "first")));
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("b7", "second")));
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("Z9", "third")));
    const std::string idx = Bytes(dir + "CARD.idx");
    // The index has a 20-byte header (its size, entry count, key length, then an 8-byte stamp) and
    // 36 bytes per entry: a 4-byte archive offset followed by a 32-byte key. Three entries make
    // 128 bytes.
    ASSERT_EQ(idx.size(), 20u + 3 * 36);
    const BYTE* ib = reinterpret_cast<const BYTE*>(idx.data());
    EXPECT_EQ(le::GetU32(ib), 20u);
    EXPECT_EQ(le::GetU32(ib + 4), 3u);
    EXPECT_EQ(le::GetU32(ib + 8), 32u);
    // Keys are ordered without regard to case, so b7 comes before M5 although it was written
    // second. Its key starts at 20 + 4 = 24 and its offset is 80 + 384 = 464, the second record.
    // The next key starts at 24 + 36 = 60.
    EXPECT_STREQ(idx.c_str() + 24, "b7");
    EXPECT_EQ(le::GetU32(ib + 20), 80u + 384u);
    EXPECT_STREQ(idx.c_str() + 60, "M5");
    // The stamp ties the index to the archive's write time. A later open can tell from it whether
    // the index still describes the archive.
    EXPECT_EQ(le::GetU64(ib + 12), GetFileWriteTime(bin));

    // Replace in place: the count stays, the record changes.
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("m5", "renamed")));
    DWORD count = 0;
    ARCHIVE* ar = ArchiveOpen(bin, &count);
    ASSERT_TRUE(ar);
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(ar->hasIndex);
    COLORREC r;
    ASSERT_TRUE(ArchiveFind(ar, "M5", &r));
    EXPECT_STREQ(r.Name, "renamed");
    ASSERT_TRUE(ArchiveFind(ar, "B7", &r));
    EXPECT_STREQ(r.Name, "second");
    // A failed search must leave the read position alone. B7 was found just before, so the next
    // read has to return Z9, the record behind it.
    EXPECT_FALSE(ArchiveFind(ar, "Q1", &r));
    // The position is now at the record found.
    ASSERT_TRUE(ArchiveReadNext(ar, &r));
    EXPECT_STREQ(r.Code, "Z9");
    ArchiveClose(ar);
    EXPECT_EQ(Bytes(bin).size(), 80u + 3 * 384);
}

TEST_F(ArchiveTest, ReplacingKeepsTheOldExtraDataAndFindReadsIt)
{
    Write(bin, Build({{Rec("A1", "old"), Spectre(5)}, {Rec("B2"), {}}}));
    ASSERT_TRUE(ArchiveRebuildIndex(bin));
    COLORREC n = Rec("a1", "new");
    // The new record sets the flag but brings no block of its own. The writer has to keep the
    // length of the block already in the file, or the spectre would be lost and B2 could no longer
    // be reached.
    n.Flags = COLORREC_FLAG_EXTRA;
    ASSERT_TRUE(ArchiveWriteRecord(bin, n));

    // The indexed pass has to come first, since the second pass deletes the index. Both ways of
    // searching must give the same record and block.
    for (bool withIndex : {true, false}) {
        if (!withIndex)
            fs::remove(dir + "CARD.idx");
        ARCHIVE* ar = ArchiveOpen(bin);
        ASSERT_TRUE(ar);
        EXPECT_EQ(ar->hasIndex, withIndex);
        COLORREC r;
        std::vector<BYTE> extra;
        ASSERT_TRUE(ArchiveFind(ar, "A1", &r, &extra));
        EXPECT_STREQ(r.Name, "new");
        EXPECT_EQ(extra, Spectre(5));
        // extra still holds A1's spectre here, so the empty result shows that a search clears the
        // vector for a record without a block. The record pointer may be null when only the block
        // is wanted.
        ASSERT_TRUE(ArchiveFind(ar, "b2", nullptr, &extra));
        EXPECT_TRUE(extra.empty());
        ArchiveClose(ar);
    }
}

TEST_F(ArchiveTest, AppendedRecordCarriesNoExtraDataItDoesNotHave)
{
    // A record copied from another archive still says a spectre follows;
    // the writer writes none, so the next record must not be swallowed.
    COLORREC copy = Rec("A1");
    copy.Flags = COLORREC_FLAG_EXTRA | ColorPropertyBit(3);
    copy.ExtraData = 272;
    ASSERT_TRUE(ArchiveWriteRecord(bin, copy));
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("B2")));
    ARCHIVE* ar = ArchiveOpen(bin);
    ASSERT_TRUE(ar);
    COLORREC r;
    ASSERT_TRUE(ArchiveReadNext(ar, &r));
    EXPECT_EQ(r.ExtraData, 0u);
    // Comparing the whole flag word shows that only the extra-data bit is dropped and the property
    // bit survives.
    EXPECT_EQ(r.Flags, ColorPropertyBit(3));
    ASSERT_TRUE(ArchiveReadNext(ar, &r));
    EXPECT_STREQ(r.Code, "B2");
    ArchiveClose(ar);
}

// X and x count as the same code, so the index holds two equal keys. The lookup must settle on the
// earlier record, as a scan from the start does, or the result would depend on whether an index
// exists.
TEST_F(ArchiveTest, DuplicateCodesFindTheFirstWithAndWithoutIndex)
{
    Write(bin, Build({{Rec("X", "one"), {}}, {Rec("x", "two"), {}}}));
    for (bool withIndex : {false, true}) {
        if (withIndex) {
            ASSERT_TRUE(ArchiveRebuildIndex(bin));
        }
        ARCHIVE* ar = ArchiveOpen(bin);
        ASSERT_TRUE(ar);
        EXPECT_EQ(ar->hasIndex, withIndex);
        COLORREC r;
        ASSERT_TRUE(ArchiveFind(ar, "X", &r));
        EXPECT_STREQ(r.Name, "one");
        ArchiveClose(ar);
    }
}

TEST_F(ArchiveTest, StaleIndexEntryFallsBackToTheScan)
{
    // An index left from an earlier archive points A1 at B2's offset.
    Write(bin, Build({{Rec("A1", "a"), {}}, {Rec("B2", "b"), {}}}));
    ASSERT_TRUE(ArchiveRebuildIndex(bin));
    Write(bin, Build({{Rec("B2", "b"), {}}, {Rec("A1", "a"), {}}}));
    ARCHIVE* ar = ArchiveOpen(bin);
    ASSERT_TRUE(ar);
    // hasIndex says that the index was well formed and loaded, not that it is current. The swapped
    // archive still has two records, so the structure passes, and ArchiveFind has to compare the
    // code of the record it lands on with the one asked for.
    ASSERT_TRUE(ar->hasIndex);
    COLORREC r;
    ASSERT_TRUE(ArchiveFind(ar, "A1", &r));
    EXPECT_STREQ(r.Code, "A1");
    EXPECT_STREQ(r.Name, "a");
    ArchiveClose(ar);
}

TEST_F(ArchiveTest, WritingIntoAnArchiveWithoutIndexIndexesEveryRecord)
{
    Write(bin, Build({{Rec("K1"), {}}, {Rec("K2"), {}}}));
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("A0")));
    ARCHIVE* ar = ArchiveOpen(bin);
    ASSERT_TRUE(ar);
    ASSERT_TRUE(ar->hasIndex);
    // The two records present before the write must be indexed along with the new one. A0 is last
    // in the archive but first in the index, because entries go by key and not by offset.
    EXPECT_EQ(ar->index.size(), 3u);
    EXPECT_EQ(ar->index[0].key, "A0");
    EXPECT_TRUE(ArchiveFind(ar, "K2"));
    ArchiveClose(ar);

    // A new archive drops an index left beside it from before.
    fs::remove(bin);
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("Z1")));
    ar = ArchiveOpen(bin);
    ASSERT_TRUE(ar);
    EXPECT_EQ(ar->index.size(), 1u);
    EXPECT_FALSE(ArchiveFind(ar, "K2"));
    ArchiveClose(ar);
}

TEST_F(ArchiveTest, EmptyArchive)
{
    // This write leaves an index with an entry for A, while the next line replaces the archive
    // with a bare header. The search must not report a record from that leftover entry.
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("A")));
    Write(bin, Build({}));
    // A non-zero start value proves that ArchiveOpen stores the 0 itself.
    DWORD count = 9;
    ARCHIVE* ar = ArchiveOpen(bin, &count);
    ASSERT_TRUE(ar);
    EXPECT_EQ(count, 0u);
    COLORREC r;
    EXPECT_FALSE(ArchiveReadNext(ar, &r));
    EXPECT_FALSE(ArchiveFind(ar, "A", &r));
    ArchiveClose(ar);
}

TEST_F(ArchiveTest, DamagedArchivesFailCleanly)
{
    // The intact file is 1120 bytes: header 0 to 80, A1 at 80, its spectre at 464, B2 at 736. The
    // cases below change single fields at offsets worked out from this.
    const std::string good = Build({{Rec("A1"), Spectre(1)}, {Rec("B2"), {}}});
    COLORREC r;
    std::vector<BYTE> extra;

    // Header sizes outside 4..80, and a file shorter than its header.
    for (DWORD size : {0u, 3u, 81u, 1000u}) {
        std::string bad = good;
        le::PutU32(reinterpret_cast<BYTE*>(bad.data()), size);
        Write(bin, bad);
        EXPECT_EQ(ArchiveOpen(bin), nullptr) << size;
    }
    Write(bin, good.substr(0, 40));
    EXPECT_EQ(ArchiveOpen(bin), nullptr);

    // Shorter headers are read to their own end: 4 bytes hold no count.
    for (DWORD size : {4u, 16u}) {
        // The records are moved up to follow the shortened header directly. With a size of 4, the
        // bytes at offset 4 already belong to A1 and hold its size, 384, so they must not be taken
        // for a count. The expected 2 then has to come from the records in the file.
        std::string shortHead = good.substr(80);
        shortHead.insert(0, good.substr(0, size));
        le::PutU32(reinterpret_cast<BYTE*>(shortHead.data()), size);
        Write(bin, shortHead);
        DWORD n = 99;
        ARCHIVE* sh = ArchiveOpen(bin, &n);
        ASSERT_TRUE(sh) << size;
        EXPECT_EQ(n, 2u) << size;
        ASSERT_TRUE(ArchiveReadNext(sh, &r)) << size;
        EXPECT_STREQ(r.Code, "A1");
        ASSERT_TRUE(ArchiveFind(sh, "B2", &r)) << size;
        ArchiveClose(sh);
    }
    // The first byte, 0x50 for 80, becomes 4, which leaves a file that is nothing but a 4-byte
    // header. Appending has to put the record at offset 4 and cannot store a count in a header
    // without room for one.
    Write(bin, good.substr(0, 4).replace(0, 1, 1, '\x04'));
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("D4")));
    ARCHIVE* grown = ArchiveOpen(bin);
    ASSERT_TRUE(grown);
    EXPECT_TRUE(ArchiveFind(grown, "D4", &r));
    ArchiveClose(grown);
    // The index made by that write describes a file that is about to be replaced, so it is removed
    // before the next cases.
    fs::remove(dir + "CARD.idx");

    // A header that claims more records than the file holds.
    std::string claims = good;
    le::PutU32(reinterpret_cast<BYTE*>(claims.data()) + 4, 1000000);
    Write(bin, claims);
    DWORD count = 0;
    ARCHIVE* ar = ArchiveOpen(bin, &count);
    ASSERT_TRUE(ar);
    // The count may not exceed the records that fit in the file, as callers could size memory by
    // it. An upper bound is checked and not an exact number.
    EXPECT_LE(count, 2u);
    ArchiveClose(ar);

    // A truncated last record, and a record whose size field is not 384.
    Write(bin, good.substr(0, good.size() - 100));
    ar = ArchiveOpen(bin);
    ASSERT_TRUE(ar);
    EXPECT_TRUE(ArchiveReadNext(ar, &r));
    EXPECT_FALSE(ArchiveReadNext(ar, &r));
    EXPECT_FALSE(ArchiveFind(ar, "B2", &r));
    ArchiveClose(ar);
    std::string badSize = good;
    // The offset 736 is B2's size field. A wrong size there means that neither this record nor
    // anything behind it can be located.
    le::PutU32(reinterpret_cast<BYTE*>(badSize.data()) + 80 + 384 + 272, 383);
    Write(bin, badSize);
    ar = ArchiveOpen(bin);
    ASSERT_TRUE(ar);
    EXPECT_TRUE(ArchiveReadNext(ar, &r));
    EXPECT_FALSE(ArchiveReadNext(ar, &r));
    ArchiveClose(ar);
    // Writing neither overwrites the record it does not understand nor
    // appends after it: the archive is left as it is.
    EXPECT_FALSE(ArchiveWriteRecord(bin, Rec("C3")));
    EXPECT_EQ(Bytes(bin), badSize);
    // A record cut short at the end (an interrupted append) is replaced.
    Write(bin, good.substr(0, good.size() - 100));
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("C3")));
    // The total equals that of the intact file, because C3 starts at 736 over the remains of B2
    // and not behind them.
    EXPECT_EQ(fs::file_size(bin), 80 + 384 + 272 + 384u);
    ar = ArchiveOpen(bin);
    ASSERT_TRUE(ar);
    EXPECT_TRUE(ArchiveFind(ar, "C3", &r));
    ArchiveClose(ar);

    // Extra data longer than the file: no block, no read past the end.
    std::string longExtra = good;
    // Offset 460 is A1's ExtraData. The record itself is intact and must still be found, but the
    // start of B2 depends on this length, so reading on has to fail.
    le::PutU32(reinterpret_cast<BYTE*>(longExtra.data()) + 80 + 380, 0x7FFFFFF0);
    Write(bin, longExtra);
    ar = ArchiveOpen(bin);
    ASSERT_TRUE(ar);
    ASSERT_TRUE(ArchiveFind(ar, "A1", &r, &extra));
    EXPECT_TRUE(extra.empty());
    EXPECT_FALSE(ArchiveReadNext(ar, &r));
    ArchiveClose(ar);
}

TEST_F(ArchiveTest, DamagedIndexIsNotUsed)
{
    Write(bin, Build({{Rec("A1"), {}}, {Rec("B2"), {}}}));
    ASSERT_TRUE(ArchiveRebuildIndex(bin));
    const std::string idx = Bytes(dir + "CARD.idx");
    // Each case overwrites one 4-byte field of an index that is otherwise right: header size at 0,
    // entry count at 4, key length at 8. The archive must still open, and the search must succeed
    // without the index.
    struct Case {
        const char* what;
        std::size_t offset;
        DWORD value;
    } cases[] = {
        {"header above 20", 0, 24}, {"more entries than the file", 4, 50}, {"absurd key length", 8, 100000}};
    for (const Case& c : cases) {
        std::string bad = idx;
        le::PutU32(reinterpret_cast<BYTE*>(bad.data()) + c.offset, c.value);
        Write(dir + "CARD.idx", bad);
        ARCHIVE* ar = ArchiveOpen(bin);
        ASSERT_TRUE(ar) << c.what;
        EXPECT_FALSE(ar->hasIndex) << c.what;
        EXPECT_TRUE(ArchiveFind(ar, "b2")) << c.what;
        ArchiveClose(ar);
    }
    // Entries out of order.
    std::string swapped = idx;
    // Swaps the two 36-byte entries, bytes 20 to 56 with 56 to 92. Each entry is still correct by
    // itself, but a search that relies on sorted keys could miss codes, so the whole index is
    // refused.
    std::swap_ranges(swapped.begin() + 20, swapped.begin() + 56, swapped.begin() + 56);
    Write(dir + "CARD.idx", swapped);
    ARCHIVE* ar = ArchiveOpen(bin);
    ASSERT_TRUE(ar);
    EXPECT_FALSE(ar->hasIndex);
    ArchiveClose(ar);
    // An index pointing past the end falls back to the scan.
    std::string past = idx;
    // This is the offset of the first entry, A1. The archive is only 848 bytes long, so 999999
    // cannot be read and must not end the search as a miss.
    le::PutU32(reinterpret_cast<BYTE*>(past.data()) + 20, 999999);
    Write(dir + "CARD.idx", past);
    ar = ArchiveOpen(bin);
    ASSERT_TRUE(ar);
    EXPECT_TRUE(ArchiveFind(ar, "A1"));
    ArchiveClose(ar);
    // Writing into an archive with a damaged index rebuilds it.
    Write(dir + "CARD.idx", std::string(7, 'x'));
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("C3")));
    ar = ArchiveOpen(bin);
    ASSERT_TRUE(ar);
    EXPECT_TRUE(ar->hasIndex);
    EXPECT_EQ(ar->index.size(), 3u);
    ArchiveClose(ar);
}

// The hold applies within one process too: a second open and a write both fail until ArchiveClose.
// A handle therefore has to be closed before the same archive is written, as the other tests do.
TEST_F(ArchiveTest, OpenArchiveIsHeldExclusively)
{
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("A1")));
    ARCHIVE* ar = ArchiveOpen(bin);
    ASSERT_TRUE(ar);
    EXPECT_EQ(ArchiveOpen(bin), nullptr);
    EXPECT_FALSE(ArchiveWriteRecord(bin, Rec("B2")));
    ArchiveClose(ar);
    EXPECT_TRUE(ArchiveWriteRecord(bin, Rec("B2")));
}

TEST_F(ArchiveTest, FindInFilesTriesEveryMatchingArchive)
{
    ASSERT_TRUE(ArchiveWriteRecord(dir + "ONE.BIN", Rec("A1", "one")));
    ASSERT_TRUE(ArchiveWriteRecord(dir + "two.bin", Rec("B2", "two")));
    COLORREC r;
    // The pattern's extension is in capitals and the file is two.bin, so matching ignores case for
    // file names as well as for codes.
    EXPECT_TRUE(ArchiveFindInFiles(dir + "*.BIN", "b2", &r));
    EXPECT_STREQ(r.Name, "two");
    EXPECT_TRUE(ArchiveFindInFiles(dir + "*.BIN", "A1", &r));
    EXPECT_FALSE(ArchiveFindInFiles(dir + "*.BIN", "C3", &r));
    // A directory that does not exist is an ordinary miss, not an error.
    EXPECT_FALSE(ArchiveFindInFiles(dir + "NONE/*.BIN", "A1", &r));
}

TEST_F(ArchiveTest, StampOfHeaderOrFileTime)
{
    const FILETIME64 stamp = 133000000000000000ULL;
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("A1"), &stamp));
    // With a stamp in the header, the file time passed as the second argument plays no part. The
    // result is negative when the archive is older than the third argument and positive when it is
    // newer.
    EXPECT_EQ(CompareArchiveStamp(bin, 0, stamp), 0);
    EXPECT_LT(CompareArchiveStamp(bin, 0, stamp + 1), 0);
    EXPECT_GT(CompareArchiveStamp(bin, 0, stamp - 1), 0);
    const FILETIME64 later = stamp + 10;
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("B2"), &later)); // an older stamp is raised
    EXPECT_EQ(CompareArchiveStamp(bin, 0, later), 0);
    EXPECT_EQ(CompareArchiveStamp(dir + "MISSING.BIN", 0, 0), -1);
    // A built header has a zero stamp, so the given file time 5 is compared with 6 instead.
    Write(bin, Build({}));
    EXPECT_LT(CompareArchiveStamp(bin, 5, 6), 0); // no stamp: the given file time
}

TEST(ColorSort, OrdersOfTheProfile)
{
    // byCode chooses whether the texts go into Code or Name, and the other field is left alone.
    // Order 0 compares plain text, so 10 precedes 2. Order 1 compares digit runs by value, so Red
    // 2 precedes Red 10. Order 2 reads a minus as a sign: -12, -3, -1 puts AB-12 before AB-3
    // before ab-1. Order 3 takes a leading number by value, yet keeps Blue 10 b ahead of Blue 2 a.
    struct Case {
        int order;
        std::vector<const char*> in, out;
        bool byCode;
    } cases[] = {
        {0, {"A", "2", "10"}, {"10", "2", "A"}, false},
        {1, {"Red 10", "Red 2", "Blue 3", "40", "5"}, {"5", "40", "Blue 3", "Red 2", "Red 10"}, false},
        {1, {"X10", "X9"}, {"X9", "X10"}, false},
        {2, {"A10", "A2", "10A", "2A"}, {"2A", "10A", "A2", "A10"}, true},
        {2, {"ab-1", "AB-3", "AB-12", "12AB-3"}, {"12AB-3", "AB-12", "AB-3", "ab-1"}, true},
        {3, {"Blue 10 b", "Blue 2 a", "3 Green", "Red"}, {"3 Green", "Blue 10 b", "Blue 2 a", "Red"}, false},
        {3, {"12 Ochre", "3 Ochre"}, {"3 Ochre", "12 Ochre"}, false},
    };
    for (const Case& c : cases) {
        // The records are allocated at full size before their addresses are taken, so the pointers
        // stay valid. Sorting rearranges the pointers and leaves the records in place.
        std::vector<COLORREC> recs(c.in.size());
        std::vector<COLORREC*> ptrs;
        for (std::size_t i = 0; i < c.in.size(); ++i) {
            if (c.byCode)
                SetRecText(recs[i].Code, c.in[i]);
            else
                SetRecText(recs[i].Name, c.in[i]);
            ptrs.push_back(&recs[i]);
        }
        SortColorList(ptrs.data(), int(ptrs.size()), c.order);
        for (std::size_t i = 0; i < c.out.size(); ++i)
            EXPECT_STREQ(c.byCode ? ptrs[i]->Code : ptrs[i]->Name, c.out[i]) << "order " << c.order << " #" << i;
    }
    SortColorList(nullptr, 3, 0); // nothing to do
}

TEST(LabTolerance, CellsStayInsideTheGrid)
{
    const double target[3] = {50, 30, 10};
    const double tol[3] = {10, 8, 20};
    // Lightness gives the column and chroma the row, counted from the top. For the centre, (50 -
    // 40) / 20 * 8 = 4 is column 4, and (30 - 22) / 16 * 8 = 4 steps up from the bottom is row 7 -
    // 4 = 3. The upper edges would give 8 and are held to the last cell. Hue only decides whether
    // the colour is in.
    struct Case {
        double L, C, h;
        bool in;
        int col, row;
    } cases[] = {
        {50, 30, 10, true, 4, 3},   // centre
        {40, 22, 10, true, 0, 7},   // lower edges: first column, bottom row
        {60, 38, 10, true, 7, 0},   // upper edges: last column, top row
        {50, 30, 355, true, 4, 3},  // 15 degrees the short way round
        {50, 30, 191, false, 0, 0}, // 179 degrees away
        {61, 30, 10, false, 0, 0},
    };
    for (const Case& c : cases) {
        COLORREC r;
        r.LCH[0] = c.L;
        r.LCH[1] = c.C;
        r.LCH[2] = c.h;
        int col = -1, row = -1;
        EXPECT_EQ(LabInTolerance(r, target, tol, 8, 8, &col, &row) != 0, c.in) << c.L << " " << c.C << " " << c.h;
        if (c.in) {
            EXPECT_EQ(col, c.col);
            EXPECT_EQ(row, c.row);
        }
    }
    // A tolerance of 0 has one cell.
    const double zero[3] = {0, 0, 0};
    COLORREC r;
    r.LCH[0] = 50;
    r.LCH[1] = 30;
    r.LCH[2] = 10;
    int col = -1, row = -1;
    EXPECT_TRUE(LabInTolerance(r, target, zero, 8, 8, &col, &row));
    EXPECT_GE(col, 0);
    EXPECT_LT(row, 8);
}

TEST(ColorListCompare, ByDistanceAndDifference)
{
    COLORLISTENTRY a, b;
    // The two measures order the entries in opposite ways, so a comparison that read the wrong
    // field would return the wrong sign.
    a.dSpectralDistance = 1;
    b.dSpectralDistance = 2;
    a.dColorDifference = 5;
    b.dColorDifference = 3;
    // The comparators take pointers to elements that are themselves pointers, the form needed for
    // sorting an array of entry pointers.
    const COLORLISTENTRY* pa = &a;
    const COLORLISTENTRY* pb = &b;
    EXPECT_LT(CompareBySpectralDistance(&pa, &pb), 0);
    EXPECT_GT(CompareByColorDifference(&pa, &pb), 0);
    EXPECT_EQ(CompareByColorDifference(&pa, &pa), 0);
}

} // namespace

// Inputs that once overran, grew or hid things.
TEST_F(ArchiveTest, SpectreBlocksThatDoNotHoldTogetherAreRefused)
{
    int first = 0, last = 0, step = 0;
    std::vector<double> v;
    // first -2147483647, last 2147483647: last - first overflows an int.
    const std::vector<BYTE> wraps = {0x10, 0, 0, 0, 0x01, 0, 0, 0x80, 0xff, 0xff, 0xff, 0x7f, 0x01, 0, 0, 0};
    EXPECT_FALSE(ParseSpectreBlock(wraps, first, last, step, v));
    EXPECT_TRUE(v.empty());

    std::vector<BYTE> good = MakeSpectreBlock(400, 10, {1.0, 2.0, 3.0});
    ASSERT_TRUE(ParseSpectreBlock(good, first, last, step, v));
    EXPECT_EQ(v, (std::vector<double>{1.0, 2.0, 3.0}));
    // Each size contradicts the real block in one way. Three doubles need 24 bytes, so a size of
    // 32 leaves 8 for the four 4-byte header fields, and 8 does not even cover those.
    struct Case {
        const char* what;
        DWORD size;
    } cases[] = {{"size field beyond the block", DWORD(good.size() + 1)},
                 {"size field too small for the values", 32},
                 {"size field under the header", 8}};
    for (const Case& c : cases) {
        std::vector<BYTE> bad = good;
        le::PutU32(bad.data(), c.size);
        EXPECT_FALSE(ParseSpectreBlock(bad, first, last, step, v)) << c.what;
    }
    // A range whose last wavelength leaves an int makes no block.
    EXPECT_TRUE(MakeSpectreBlock(2147483000, 1000, {1.0, 2.0}).empty());
}

TEST_F(ArchiveTest, WritingNeverGrowsADamagedChain)
{
    // The last record claims 0x7FFFFFFF bytes of extra data.
    std::string damaged = Build({{Rec("A1"), Spectre(1)}, {Rec("B2"), {}}});
    le::PutU32(reinterpret_cast<BYTE*>(damaged.data()) + 80 + 384 + 272 + 380, 0x7FFFFFFF);
    Write(bin, damaged);
    // The place for an append follows from the last record's extra data, here about 2 GB past the
    // real end. Writing there would blow up the file, so the writer must refuse and leave every
    // byte alone.
    EXPECT_FALSE(ArchiveWriteRecord(bin, Rec("C3")));
    EXPECT_EQ(Bytes(bin), damaged);
    // A record before the damage is still replaced in place.
    EXPECT_TRUE(ArchiveWriteRecord(bin, Rec("A1", "renamed")));
    EXPECT_EQ(fs::file_size(bin), damaged.size());
}

TEST_F(ArchiveTest, FindSeesRecordsAnOlderIndexDoesNotKnow)
{
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("A1")));
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("B2")));
    // Another program renames B2 to C3 in place and appends D4 behind the
    // index's back; the archive's time moves on.
    std::string data = Bytes(bin);
    // Offset 520 is the code of the second record. Both codes have two characters, so the
    // terminator behind them stays valid.
    std::memcpy(data.data() + 80 + 384 + 56, "C3", 2);
    // Dropping the 80-byte header leaves only the record to append. The count in the archive's own
    // header is not raised, so D4 is found only if the scan goes by the records and not by that
    // count.
    data += Build({{Rec("D4"), {}}}).substr(80);
    Write(bin, data);
    // Moving the time on by two seconds makes it differ from the index stamp even where file times
    // are coarse.
    fs::last_write_time(bin, fs::last_write_time(bin) + std::chrono::seconds(2));
    ARCHIVE* ar = ArchiveOpen(bin);
    ASSERT_TRUE(ar);
    // The old index is still well formed and gets loaded, with entries for A1 and B2 only. A miss
    // in it proves nothing while the stamps differ, so the search has to scan, and the B2 entry
    // now leads to a record named C3.
    ASSERT_TRUE(ar->hasIndex);
    EXPECT_TRUE(ArchiveFind(ar, "C3"));
    EXPECT_TRUE(ArchiveFind(ar, "D4"));
    EXPECT_FALSE(ArchiveFind(ar, "B2"));
    ArchiveClose(ar);
    // The next write brings the index up to date, and a miss is then
    // believed without a scan.
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("c3", "case changed")));
    ar = ArchiveOpen(bin);
    ASSERT_TRUE(ar);
    EXPECT_EQ(ar->index.size(), 3u);
    EXPECT_EQ(ar->indexStamp, GetFileWriteTime(bin));
    EXPECT_TRUE(ArchiveFind(ar, "D4"));
    EXPECT_FALSE(ArchiveFind(ar, "B2"));
    ArchiveClose(ar);
}

TEST_F(ArchiveTest, IndexWithAnotherKeyLengthIsNotUsed)
{
    ASSERT_TRUE(ArchiveWriteRecord(bin, Rec("A-LONG-CODE-OF-TWENTY")));
    // The same index with 16-byte keys, cutting the code.
    std::string idx(20, '\0');
    le::PutU32(reinterpret_cast<BYTE*>(idx.data()), 20);
    le::PutU32(reinterpret_cast<BYTE*>(idx.data()) + 4, 1);
    le::PutU32(reinterpret_cast<BYTE*>(idx.data()) + 8, 16);
    // The stamp is made current on purpose. If such an index were accepted, a miss for the full
    // code would be believed without a scan, so the key length alone has to rule it out.
    le::PutU64(reinterpret_cast<BYTE*>(idx.data()) + 12, GetFileWriteTime(bin));
    std::string entry(20, '\0');
    le::PutU32(reinterpret_cast<BYTE*>(entry.data()), 80);
    // Fifteen characters and a terminator fill the 16-byte key, while the code in the archive has
    // 21.
    std::memcpy(entry.data() + 4, "A-LONG-CODE-OF-", 15);
    Write(dir + "CARD.idx", idx + entry);
    ARCHIVE* ar = ArchiveOpen(bin);
    ASSERT_TRUE(ar);
    EXPECT_FALSE(ar->hasIndex);
    EXPECT_TRUE(ArchiveFind(ar, "A-LONG-CODE-OF-TWENTY"));
    ArchiveClose(ar);
}

TEST(ColorSort, LongDigitRunsCompareBothWays)
{
    // The runs of nines go beyond a signed 64-bit integer, whose limit is 9223372036854775807.
    // Digits have to be compared without wrapping, with and without a sign and at either end of
    // the text.
    const char* codes[] = {"A -9999999999999999999", "A", "A 9999999999999999999", "99999999999999999999A", "1A"};
    for (const char* x : codes)
        for (const char* y : codes) {
            COLORREC a, b;
            SetRecText(a.Code, x);
            SetRecText(b.Code, y);
            // Sorting needs a consistent order, so swapping the arguments must exactly negate the
            // result. Pairing each code with itself also requires 0.
            EXPECT_EQ(CompareColors(a, b, 2), -CompareColors(b, a, 2)) << x << " / " << y;
        }
    COLORREC low, plain;
    SetRecText(low.Code, "A -9999999999999999999");
    SetRecText(plain.Code, "A");
    EXPECT_LT(CompareColors(low, plain, 2), 0);
}

// A writer killed at any moment leaves an archive that reads whole: every
// record old or new, an append either there or cut at the very end (and
// replaced by the next write), and an index that is used again after the
// next write.
TEST_F(ArchiveTest, KilledWriterLeavesAWholeArchive)
{
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(ArchiveWriteRecord(bin, Rec(("A" + std::to_string(i)).c_str(), "v0")));
    // The fixed seed repeats the sequence of delays, 500 to 20499 microseconds, but where the kill
    // lands in a write still varies from run to run.
    std::mt19937 rng(11);
    for (int round = 0; round < 30; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child never leaves this loop, so it cannot return into the test framework and run
        // the remaining tests a second time. Only the kill ends it.
        if (pid == 0) {
            for (int n = 0;; ++n) {
                // Every fourth write appends a new code and the others replace A1, A2, A3, A5, A6
                // or A7, so a kill can land in either kind of write. A0 and A4 keep v0 throughout,
                // since n % 8 is 0 or 4 only where n % 4 is 0.
                const std::string code =
                    n % 4 == 0 ? "N" + std::to_string(round) + "_" + std::to_string(n) : "A" + std::to_string(n % 8);
                ArchiveWriteRecord(bin, Rec(code.c_str(), ("r" + std::to_string(n)).c_str()));
            }
        }
        ::usleep(useconds_t(500 + rng() % 20000));
        ::kill(pid, SIGKILL);
        // The child must be gone before the archive is opened, because it may die while holding
        // the file exclusively. Waiting also reaps the process.
        int status = 0;
        ::waitpid(pid, &status, 0);
        SCOPED_TRACE("round " + std::to_string(round));

        ARCHIVE* ar = ArchiveOpen(bin);
        ASSERT_TRUE(ar);
        COLORREC r;
        std::uint64_t records = 0;
        while (ArchiveReadNext(ar, &r))
            ++records;
        const std::uint64_t size = fs::file_size(bin);
        // No record here has extra data, so the whole records end at exactly 80 + records * 384.
        // Any bytes beyond that must be the start of a single append, shorter than one record.
        const std::uint64_t whole = 80 + records * COLORREC_SIZE;
        EXPECT_TRUE(size == whole || (size > whole && size - whole < COLORREC_SIZE)) << size << " " << whole;
        // The index may lag behind the archive after a kill, yet every original code must still be
        // found, with either its first name or one the child wrote.
        for (int i = 0; i < 8; ++i) {
            const std::string code = "A" + std::to_string(i);
            ASSERT_TRUE(ArchiveFind(ar, code.c_str(), &r)) << code;
            const std::string name = r.Name;
            EXPECT_TRUE(name == "v0" || name[0] == 'r') << name;
        }
        ArchiveClose(ar);

        // The next append replaces a record the kill cut short.
        ASSERT_TRUE(ArchiveWriteRecord(bin, Rec(("Z" + std::to_string(round)).c_str(), "after")));
        // A remainder would mean that the new record was placed behind the cut one, where reading
        // in sequence could not reach it.
        EXPECT_EQ((fs::file_size(bin) - 80) % COLORREC_SIZE, 0u);
        ar = ArchiveOpen(bin);
        ASSERT_TRUE(ar);
        EXPECT_TRUE(ar->hasIndex);
        EXPECT_EQ(ar->indexStamp, GetFileWriteTime(bin));
        ArchiveClose(ar);
    }
}
