// The instrument table: display name and key of each instrument the choice
// dialog offers, in its order. CreateSpectre makes an instrument for the
// first seven keys; the last two name instruments the program has no driver
// for.
#pragma once

struct SpectreTableEntry {
    const char* name;
    const char* key;
};
constexpr int kSpectreTableSize = 9;
extern const SpectreTableEntry kSpectreTable[kSpectreTableSize];
