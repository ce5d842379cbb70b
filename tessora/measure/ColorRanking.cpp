/*
 * Ranks an archive's colours by closeness to a sample. RankArchiveColors reads the records one
 * after another, drops those that fail the quality, colour, spectral or base and colorant tests,
 * and sorts the rest. SpectreFromBlock turns a record's extra bytes into a spectre that lives just
 * for one comparison. Those bytes belong to the record read last, so they are fetched before the
 * loop moves on.
 */
#include "tessora/measure/ColorRanking.h"

#include "tessora/measure/Spectre.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Longest extra block that is read; a record claiming more is ranked as if it had no spectre.
constexpr DWORD kMaxExtra = 1024;

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

double ColourDifference(const double a[3], const double b[3])
{
    // Straight-line distance in Lab: differences of 3, 4 and 0 give 5.
    const double dl = a[0] - b[0], da = a[1] - b[1], db = a[2] - b[2];
    return std::sqrt(dl * dl + da * da + db * db);
}

// The caller owns the result and releases it with SpectreFree; null when the block does not parse
// or holds no values.
SPECTRE* SpectreFromBlock(const std::vector<BYTE>& block)
{
    int first = 0, last = 0, step = 0;
    std::vector<double> values;
    // The header is believed only as far as the block holds its values.
    if (!ParseSpectreBlock(block, first, last, step, values) || values.empty())
        return nullptr;
    SPECTRE* s = nullptr;
    if (SpectreAlloc(&s, first, last, step) != 0)
        return nullptr;
    // The copy below writes values.size() doubles, so the allocated count has to match or it would
    // run past the buffer.
    if (SpectreCount(s) != (long long)values.size()) {
        SpectreFree(&s);
        return nullptr;
    }
    std::memcpy(SpectreValues(s), values.data(), values.size() * sizeof(double));
    return s;
}

// False only when the archive cannot be opened; `out` is emptied before that. An archive without a
// fitting colour gives true and an empty list.
bool RankArchiveColors(const std::string& archive, const SPECTRE* sample, const double sampleLab[3],
                       const RankOptions& o, std::vector<COLORLISTENTRY>& out)
{
    out.clear();
    ARCHIVE* ar = ArchiveOpen(archive);
    if (!ar)
        return false;
    COLORREC rec;
    std::vector<BYTE> extra;
    while (ArchiveReadNext(ar, &rec)) {
        if (o.anyQuality ? rec.Quality == COLORREC_QUALITY_NONE : rec.Quality != COLORREC_QUALITY_NORMAL)
            continue;
        // A colour too far by colour difference is out whatever its
        // spectre: its spectre is not read.
        const double difference = ColourDifference(sampleLab, rec.Lab);
        // Negated so that a NaN difference is dropped too; a plain > would let it through.
        if (!(difference <= o.limitE))
            continue;
        // Stays 0 without a sample or a readable spectre, so such a colour passes a limitS of 0 or
        // more and sorts first by spectre.
        double distance = 0.0;
        if (sample && (rec.Flags & COLORREC_FLAG_EXTRA) && rec.ExtraData > 0 && rec.ExtraData <= kMaxExtra) {
            extra.resize(rec.ExtraData);
            if (ArchiveReadExtra(ar, extra.data(), rec.ExtraData)) {
                if (SPECTRE* s = SpectreFromBlock(extra)) {
                    distance = SpectreDistance(sample, s);
                    SpectreFree(&s);
                }
            }
        }
        if (!(distance <= o.limitS))
            continue;
        if (o.baseFixed) {
            if (o.base && RecText(rec.Base) != *o.base)
                continue;
            if (o.colorants && !o.colorants->empty()) {
                bool allowed = true;
                for (const auto& dye : rec.Dye) {
                    const std::string code = RecText(dye);
                    // The first blank dye ends the list; the codes before it must all be allowed,
                    // whatever their case.
                    if (code.find_first_not_of(" \t") == std::string::npos)
                        break;
                    if (std::none_of(o.colorants->begin(), o.colorants->end(),
                                     [&](const std::string& c) { return EqualNoCase(c, code); })) {
                        allowed = false;
                        break;
                    }
                }
                if (!allowed)
                    continue;
            }
        }
        COLORLISTENTRY e;
        e.rec = rec;
        e.dSpectralDistance = distance;
        e.dColorDifference = difference;
        out.push_back(e);
    }
    ArchiveClose(ar);
    const bool bySpectre = o.colorSort != 0;
    // Stable, so colours at equal distance keep their archive order.
    std::stable_sort(out.begin(), out.end(), [bySpectre](const COLORLISTENTRY& a, const COLORLISTENTRY& b) {
        return bySpectre ? a.dSpectralDistance < b.dSpectralDistance : a.dColorDifference < b.dColorDifference;
    });
    return true;
}
