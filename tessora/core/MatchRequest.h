// One colour-matching job between the pages and the matching links: the can
// size, base and colorants allowed for a first match, and after a correction
// the calculator's answer on the batch size with its rescaled formula.
#pragma once

#include "tessora/core/ColorRec.h"

#include <string>

class CMatchRequest {
public:
    CMatchRequest() { Clear(); }
    CMatchRequest(const CMatchRequest&) = default;
    CMatchRequest& operator=(const CMatchRequest&) = default;

    void Clear()
    {
        BaseFixed = 0;
        SizeIndex = 0;
        BaseIndex = 0;
        for (DWORD& c : Colorants)
            c = 0;
        MaxSize = 0.0;
        ActSize = 0.0;
        SizeUnit.clear();
        Correction = COLORREC{};
        Correction.Size = COLORREC_SIZE;
    }

    DWORD BaseFixed = 0;
    int SizeIndex = 0;
    int BaseIndex = 0;
    DWORD Colorants[32] = {};
    double MaxSize = 0.0;
    double ActSize = 0.0;
    std::string SizeUnit;
    COLORREC Correction{};
};
