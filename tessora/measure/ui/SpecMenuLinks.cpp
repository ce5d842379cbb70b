#include "tessora/measure/ui/SpecMenuLinks.h"

#include "tessora/measure/SpectreInstrument.h"
#include "tessora/shell/ChildWnd.h"

namespace specmenu {

namespace {

Links MakeLinks()
{
    Links l;
    l.makeInstrument = [](const std::string& key) { return CreateSpectre(key.c_str()); };
    l.setupPicker = [](CChildWnd*, int, bool, const double*) {};
    l.setupQuality = [](CChildWnd*, const SPECTRE*, const SPECTRE*, const std::string&, const std::string&) {};
    l.readMeasure = [](long, Sample&) { return false; };
    l.downloadSamples = [](std::unique_ptr<CSpectre>&, int) { return Download{}; };
    l.saveOneReading = [](std::unique_ptr<CSpectre>&, const SPECTRE*, const char*, const char*) { return false; };
    return l;
}

} // namespace

Links& TheLinks()
{
    static Links links = MakeLinks();
    return links;
}

} // namespace specmenu
