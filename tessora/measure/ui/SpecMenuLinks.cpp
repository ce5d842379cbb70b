/*
 * Supplies the functions through which the spectrophotometer page reaches the measurement
 * database, the instrument factory and the other measuring pages. TheLinks hands out one table,
 * filled on first use by MakeLinks. Storing samples is left to a temporary CMeasChild, which
 * borrows the caller's instrument for the length of the call.
 */
#include "tessora/measure/ui/SpecMenuLinks.h"

#include "tessora/core/Measure.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/measure/SpectreInstrument.h"
#include "tessora/measure/ui/MeasChild.h"
#include "tessora/measure/ui/QualityChild.h"
#include "tessora/measure/ui/SpecChild.h"
#include "tessora/shell/ChildWnd.h"

#include <cstring>

namespace specmenu {

namespace {

// Fills out only on success; on failure it stays untouched. The spectre placed in it is not freed
// here, so it passes to the receiver.
bool ReadMeasure(long id, Sample& out)
{
    CTessoraApp* app = TheApp();
    CDaoDatabaseEx* db = app ? app->m_pMeasureDb.get() : nullptr;
    CMeasure m;
    if (!db || !m.Read(db, id, TRUE) || !m.HasSpectre())
        return false;
    SPECTRE* s = nullptr;
    if (SpectreAlloc(&s, m.m_nFirst, m.m_nLast, m.m_nStep) != 0)
        return false;
    // The copy below takes its length from the stored values, so a count that differs from the
    // allocated spectre would overrun it or leave part of it unset.
    if (SpectreCount(s) != (long long)m.m_Values.size()) {
        SpectreFree(&s);
        return false;
    }
    std::memcpy(SpectreValues(s), m.m_Values.data(), m.m_Values.size() * sizeof(double));
    out.id = id;
    out.description = m.Desc;
    out.lab[0] = m.LabL;
    out.lab[1] = m.Laba;
    out.lab[2] = m.Labb;
    out.spectre = s;
    return true;
}

// The measuring page without a window stores what the instrument gives;
// the instrument goes back to the caller afterwards.
Download DownloadSamples(std::unique_ptr<CSpectre>& instrument, int n)
{
    CMeasChild page;
    page.AttachInstrument(std::move(instrument));
    const SampleDownload r = page.DownloadSamples(n);
    instrument = page.TakeInstrument();
    Download d;
    d.opened = r.opened;
    d.requested = r.requested;
    d.stored = r.stored;
    return d;
}

// The caller's pointer is empty during the save and is filled again before returning, whether or
// not the save succeeded.
bool SaveOneReading(std::unique_ptr<CSpectre>& instrument, const SPECTRE* spectre, const char* description,
                    const char* date)
{
    CMeasChild page;
    page.AttachInstrument(std::move(instrument));
    const BOOL ok = page.SaveOneReading(spectre, description, date);
    instrument = page.TakeInstrument();
    return ok != FALSE;
}

Links MakeLinks()
{
    Links l;
    l.makeInstrument = [](const std::string& key) { return CreateSpectre(key.c_str()); };
    // A page of another class is left unchanged.
    l.setupPicker = [](CChildWnd* page, int type, bool batchPick, const double lab[3]) {
        if (auto* list = dynamic_cast<CSpecChild*>(page)) {
            list->m_nType = type;
            list->m_nBatchPick = batchPick ? 1 : 0;
            list->m_RefLab = LabValue{lab[0], lab[1], lab[2]};
        }
    };
    // Passes on the spectre pointers themselves; no copy is made here.
    l.setupQuality = [](CChildWnd* page, const SPECTRE* standard, const SPECTRE* batch, const std::string& standardText,
                        const std::string& batchText) {
        if (auto* quality = dynamic_cast<CQualityChild*>(page)) {
            quality->m_pStandard = standard;
            quality->m_pBatch = batch;
            quality->m_strStandard = standardText;
            quality->m_strBatch = batchText;
        }
    };
    l.readMeasure = ReadMeasure;
    l.downloadSamples = DownloadSamples;
    l.saveOneReading = SaveOneReading;
    return l;
}

} // namespace

// Returned by reference, so a link replaced by one caller is seen by all later ones.
Links& TheLinks()
{
    static Links links = MakeLinks();
    return links;
}

} // namespace specmenu
