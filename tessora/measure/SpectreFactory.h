// The factory of instruments by key (the configured instrument of the
// "Serial" section; compared exactly, case included). CreateSpectre
// (declared in SpectreInstrument.h, defined here) asks it.
//
// How a driver registers its key: in the driver's .cpp, at namespace scope,
//
//     TESSORA_REGISTER_SPECTRE("XRITESP68", [] { return std::unique_ptr<CSpectre>(new CSpectreXriteSP68); });
//
// The .cpp is referred to by nothing else, so it must be linked whole: add
// it to tessora_instruments in tessora/measure/CMakeLists.txt, which the
// program and the tests link through tessora_instruments_all.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CSpectre;

using SpectreMaker = std::unique_ptr<CSpectre> (*)();

// Registers a key; false (and nothing changes) when the key is taken.
bool RegisterSpectreKind(const char* key, SpectreMaker make);

// A new instrument of the key's driver, or null when no driver knows it;
// without the environment (CreateSpectre fills it).
std::unique_ptr<CSpectre> MakeSpectre(const char* key);

// The registered keys, sorted.
std::vector<std::string> SpectreKinds();

#define TESSORA_SPECTRE_CAT2(a, b) a##b
#define TESSORA_SPECTRE_CAT(a, b) TESSORA_SPECTRE_CAT2(a, b)
#define TESSORA_REGISTER_SPECTRE(key, maker)                                                                           \
    static const bool TESSORA_SPECTRE_CAT(s_spectreKindRegistered_, __COUNTER__) =                                     \
        RegisterSpectreKind(key, static_cast<SpectreMaker>(maker))
