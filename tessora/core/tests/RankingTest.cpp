// The ranking reads only the fields its limits need and decodes a record in
// full once it is listed: on an archive of every kind of record it must list
// exactly what ranking the fully decoded records lists.
#include "tessora/core/ColorRanking.h"
#include "tessora/core/Spectre.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

// Ranking the records as ArchiveReadNext gives them, each decoded whole.
std::vector<COLORLISTENTRY> RankFullDecode(const std::string& path, const SPECTRE* sample, const double lab[3],
                                           const RankOptions& o)
{
    std::vector<COLORLISTENTRY> out;
    ARCHIVE* ar = ArchiveOpen(path);
    if (!ar)
        return out;
    COLORREC rec;
    while (ArchiveReadNext(ar, &rec)) {
        if (o.anyQuality ? rec.Quality == COLORREC_QUALITY_NONE : rec.Quality != COLORREC_QUALITY_NORMAL)
            continue;
        const double difference = ColorDifference(lab, rec.Lab);
        if (!(difference <= o.limitE))
            continue;
        double distance = 0;
        if (sample && (rec.Flags & COLORREC_FLAG_EXTRA) && rec.ExtraData > 0 && rec.ExtraData <= 1024) {
            std::vector<BYTE> extra(rec.ExtraData);
            if (ArchiveReadExtra(ar, extra.data(), rec.ExtraData))
                if (SPECTRE* s = SpectreFromBlock(extra)) {
                    distance = SpectreDistance(sample, s);
                    SpectreFree(&s);
                }
        }
        if (!(distance <= o.limitS))
            continue;
        if (o.baseFixed) {
            if (o.base && RecText(rec.Base) != *o.base)
                continue;
            bool allowed = true;
            for (const auto& dye : rec.Dye) {
                const std::string code = RecText(dye);
                if (code.empty() || !o.colorants || o.colorants->empty())
                    break;
                allowed = std::any_of(o.colorants->begin(), o.colorants->end(),
                                      [&](const std::string& c) { return strcasecmp(c.c_str(), code.c_str()) == 0; });
                if (!allowed)
                    break;
            }
            if (!allowed)
                continue;
        }
        out.push_back({rec, distance, difference});
    }
    ArchiveClose(ar);
    std::stable_sort(out.begin(), out.end(), [&](const COLORLISTENTRY& a, const COLORLISTENTRY& b) {
        return o.colorSort ? a.dSpectralDistance < b.dSpectralDistance : a.dColorDifference < b.dColorDifference;
    });
    return out;
}

// Records of every quality, near and far, many with equal keys, with good,
// damaged, oversized and missing spectres, ending in a cut-short record.
// Large enough that records and spectres straddle the reader's blocks.
std::string WriteRandomArchive(const std::string& dir, std::mt19937& rng)
{
    const std::string path = dir + "/R.BIN";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<BYTE> head(ARCHIVE_HEADER_SIZE, 0);
    le::PutU32(head.data(), ARCHIVE_HEADER_SIZE);
    le::PutU32(head.data() + 4, 6000);
    std::fwrite(head.data(), 1, head.size(), f);
    std::uniform_int_distribution<int> pick(0, 9);
    const char* names[] = {"P", "D", "tw", "TW", "BK", "RO", ""};
    for (int i = 0; i < 6000; ++i) {
        COLORREC r;
        SetRecText(r.Code, "C" + std::to_string(i));
        SetRecText(r.Name, std::string(63, char('a' + i % 26))); // a full field
        SetRecText(r.Base, names[pick(rng) % 2]);
        for (int d = 0; d < 5; ++d)
            SetRecText(r.Dye[d], names[2 + pick(rng) % 5]);
        r.Quality = DWORD(pick(rng) % 3);
        // Coarse values: many colours share a difference.
        r.Lab[0] = 50 + pick(rng) - 5, r.Lab[1] = pick(rng) - 5, r.Lab[2] = (pick(rng) % 3) * 4.0;
        r.Quantity[0] = DWORD(i);
        std::vector<BYTE> extra;
        switch (pick(rng)) {
        case 0:
            break; // none
        case 1:
            extra = MakeSpectreBlock(400, 20, std::vector<double>(16, 30));
            break;
        case 2:
            extra.assign(1500, 7);
            break; // too large to be a spectre
        case 3:
            extra = MakeSpectreBlock(400, 10, {1, 2});
            extra.resize(20);
            break; // cut short
        default: {
            std::vector<double> v(31);
            for (double& x : v)
                x = 20 + pick(rng) * 5;
            extra = MakeSpectreBlock(400, 10, v);
        }
        }
        r.Flags = extra.empty() ? 0 : COLORREC_FLAG_EXTRA;
        r.ExtraData = DWORD(extra.size());
        BYTE buf[COLORREC_SIZE];
        ColorRecToBytes(r, buf);
        std::fwrite(buf, 1, sizeof buf, f);
        if (!extra.empty()) // fwrite's buffer must not be null, even for no bytes
            std::fwrite(extra.data(), 1, extra.size(), f);
    }
    // A last record whose spectre the file does not hold in full.
    COLORREC last;
    SetRecText(last.Code, "LAST");
    last.Quality = 1;
    last.Lab[0] = 50;
    last.Flags = COLORREC_FLAG_EXTRA;
    last.ExtraData = 256;
    BYTE buf[COLORREC_SIZE];
    ColorRecToBytes(last, buf);
    std::fwrite(buf, 1, sizeof buf, f);
    std::fwrite(buf, 1, 100, f);
    std::fclose(f);
    return path;
}

// The first got.size() entries of want, record and distances alike.
void ExpectSameEntries(const std::vector<COLORLISTENTRY>& got, const std::vector<COLORLISTENTRY>& want)
{
    ASSERT_LE(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        BYTE a[COLORREC_SIZE], b[COLORREC_SIZE];
        ColorRecToBytes(got[i].rec, a);
        ColorRecToBytes(want[i].rec, b);
        ASSERT_EQ(std::memcmp(a, b, COLORREC_SIZE), 0) << i << " " << got[i].rec.Code << " " << want[i].rec.Code;
        ASSERT_EQ(got[i].dColorDifference, want[i].dColorDifference) << i;
        ASSERT_EQ(got[i].dSpectralDistance, want[i].dSpectralDistance) << i;
    }
}

// A random archive in a folder of its own, removed after the test, and a
// flat grey sample with its CIELAB.
class Ranking : public ::testing::Test {
protected:
    void Make(unsigned seed)
    {
        dir = fs::temp_directory_path() / ("tessora-rank-" + std::to_string(::getpid()) + "-" + std::to_string(seed));
        fs::create_directories(dir);
        std::mt19937 rng(seed);
        path = WriteRandomArchive(dir.string(), rng);
        sample = SpectreFromBlock(MakeSpectreBlock(400, 10, std::vector<double>(31, 45.0)));
        ASSERT_TRUE(sample);
    }
    void TearDown() override
    {
        if (sample)
            SpectreFree(&sample);
        if (!dir.empty())
            fs::remove_all(dir);
    }

    fs::path dir;
    std::string path;
    SPECTRE* sample = nullptr;
    const double lab[3] = {50, 0, 4};
};

TEST_F(Ranking, ListsWhatTheFullyDecodedRecordsList)
{
    ASSERT_NO_FATAL_FAILURE(Make(41));
    const std::string base = "P";
    const std::vector<std::string> colorants = {"TW", "BK", "RO"};
    struct Case {
        bool withSample;
        int colorSort;
        double limitE, limitS;
        bool anyQuality, baseFixed, withBase, withColorants;
    } cases[] = {
        {true, 0, 6, 1e9, false, false, false, false}, {true, 1, 6, 1e9, false, false, false, false},
        {true, 1, 1e9, 3, true, false, false, false},  {false, 0, 1e9, 1e9, true, false, false, false},
        {true, 0, 8, 1e9, false, true, true, true},    {true, 1, 8, 1e9, true, true, false, true},
        {false, 1, 4, 0, false, true, true, false},
    };
    for (const Case& c : cases) {
        RankOptions o;
        o.colorSort = c.colorSort;
        o.limitE = c.limitE;
        o.limitS = c.limitS;
        o.anyQuality = c.anyQuality;
        o.baseFixed = c.baseFixed;
        o.base = c.withBase ? &base : nullptr;
        o.colorants = c.withColorants ? &colorants : nullptr;
        const SPECTRE* s = c.withSample ? sample : nullptr;
        const std::vector<COLORLISTENTRY> want = RankFullDecode(path, s, lab, o);
        std::vector<COLORLISTENTRY> got;
        ASSERT_TRUE(RankArchiveColors(path, s, lab, o, got));
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        ASSERT_GT(want.size(), 10u);
        ASSERT_EQ(got.size(), want.size());
        ASSERT_NO_FATAL_FAILURE(ExpectSameEntries(got, want));
    }
}

// A caller that shows only the first colours of the ranking (the colour
// search) keeps only those: the same entries as the first of the whole
// ranking, ties at the cut in archive order, and the count of all.
TEST_F(Ranking, KeepsOnlyTheFirstOfTheRankingAndCountsTheRest)
{
    ASSERT_NO_FATAL_FAILURE(Make(7));
    struct Case {
        int colorSort;
        double limitE;
        bool anyQuality;
        std::size_t keep;
    } cases[] = {
        {0, 1e9, true, 1}, {0, 1e9, true, 100}, {1, 1e9, true, 37}, {0, 6, false, 25}, {1, 6, false, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        RankOptions o;
        o.colorSort = c.colorSort;
        o.limitE = c.limitE;
        o.limitS = 1e9;
        o.anyQuality = c.anyQuality;
        std::vector<COLORLISTENTRY> all, first;
        ASSERT_TRUE(RankArchiveColors(path, sample, lab, o, all));
        o.keep = c.keep;
        std::size_t ranked = 0;
        ASSERT_TRUE(RankArchiveColors(path, sample, lab, o, first, &ranked));
        ASSERT_GT(all.size(), 100u);
        EXPECT_EQ(ranked, all.size());
        ASSERT_EQ(first.size(), std::min(c.keep, all.size()));
        ASSERT_NO_FATAL_FAILURE(ExpectSameEntries(first, all));
    }
}

} // namespace
