// What the spectrophotometer page needs of the other measurement pages and
// of Measure.mdb, as replaceable functions: reading a measurement with its
// spectre, setting up the stored measurements picker and the quality page,
// storing what an instrument holds or sends. SpecMenuLinks.cpp connects
// them to the program's classes; the page's tests put stand-ins in.
#pragma once

#include "chroma/ovChroma.h"

#include <functional>
#include <memory>
#include <string>

class CChildWnd;
class CSpectre;

namespace specmenu {

// One stored measurement, read with its spectre (owned by the reader's
// caller: free it with SpectreFree).
struct Sample {
    long id = 0;
    std::string description;
    double lab[3] = {0, 0, 0};
    SPECTRE* spectre = nullptr;
};

// What a download of n stored samples did.
struct Download {
    bool opened = false; // false: nothing could be read at all
    int requested = 0;
    int stored = 0;
};

struct Links {
    // The measurement of that id with its spectre; false when it cannot be
    // read or has none.
    std::function<bool(long id, Sample& out)> readMeasure;
    // A stored measurements page made by name, before it runs as a picker:
    // the kind it lists (0 measurements, 1 samples), batch-pick mode and
    // the reference CIELAB it orders batches by.
    std::function<void(CChildWnd* page, int type, bool batchPick, const double lab[3])> setupPicker;
    // A quality page made by name, before it runs: both spectres (the
    // caller keeps them) and their descriptions.
    std::function<void(CChildWnd* page, const SPECTRE* standard, const SPECTRE* batch, const std::string& standardText,
                       const std::string& batchText)>
        setupQuality;
    // The instrument of the configured key; null for none.
    std::function<std::unique_ptr<CSpectre>(const std::string& key)> makeInstrument;
    // Stores samples 0 .. n-1 of the open instrument as measurements.
    std::function<Download(std::unique_ptr<CSpectre>& instrument, int n)> downloadSamples;
    // Stores one reading the instrument sent; true when written.
    std::function<bool(std::unique_ptr<CSpectre>& instrument, const SPECTRE* spectre, const char* description,
                       const char* date)>
        saveOneReading;
};

// The program's links; a test replaces members and puts them back.
Links& TheLinks();

} // namespace specmenu
