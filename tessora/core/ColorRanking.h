// Ranking the colours of an archive by their nearness to a measured sample:
// by colour difference (CIE 1976) or by spectral distance, within limits on
// both, optionally only colours of one base and of allowed colorants. One
// function, free of widgets: the formula list, the colour search and the
// benchmark use it.
#pragma once

#include "chroma/ovChroma.h"
#include "tessora/core/ColorArchive.h"

#include <cstddef>
#include <string>
#include <vector>

struct RankOptions {
    int colorSort = 0;                                   // 0 colour difference, other spectral distance
    double limitS = 1.0;                                 // largest spectral distance listed
    double limitE = 5.0;                                 // largest colour difference listed
    bool baseFixed = false;                              // manual selection
    const std::string* base = nullptr;                   // with baseFixed: the base a colour must have, or none
    const std::vector<std::string>* colorants = nullptr; // with baseFixed: allowed codes (none: all)
    bool anyQuality = false;                             // every colour but those of quality 0, not only normal ones
    std::size_t keep = 0; // more than 0: only the first `keep` entries of the ranking are listed
};

// The CIE 1976 colour difference of two CIELAB triples.
double ColorDifference(const double a[3], const double b[3]);

// The spectre an archive record carries as extra data, checked against the
// block's length before any value is believed: null when the block is no
// usable spectre (the caller frees a result with SpectreFree).
SPECTRE* SpectreFromBlock(const std::vector<BYTE>& block);

// Ranks the archive's colours of quality 1 (with anyQuality: of any quality
// but 0) against the sample (spectre may be null: every distance 0). A
// colour whose difference is not a number is never listed. Entries come in
// ascending order of the key; equal keys keep archive order. With `keep`,
// the others are counted but neither kept nor decoded; `ranked` gets how
// many the whole ranking lists. False when the archive does not open (`out`
// is then empty).
bool RankArchiveColors(const std::string& archive, const SPECTRE* sample, const double sampleLab[3],
                       const RankOptions& options, std::vector<COLORLISTENTRY>& out, std::size_t* ranked = nullptr);
