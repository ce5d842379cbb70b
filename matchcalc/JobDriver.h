// The job driver of the calculator: start-up from config.dat, the job worker
// that reads getinfo.dat and the job files, the product information export
// and the hand-off to the calculation forms. No Qt here: the forms layer
// implements CalcForms, tests use a fake.
#pragma once

#include "matchcalc/Math_Tinvar/k2records.h"
#include "matchcalc/PaintColorFile.h"
#include "matchcalc/PaintProdotti.h"
#include "matchcalc/PaintStatus.h"

#include <cstdint>
#include <string>
#include <vector>

// What the job driver needs of the program's forms.
class CalcForms {
public:
    virtual ~CalcForms() = default;
    // Runs the first-match form modally; its return value (0 = no valid
    // formula found).
    virtual int RunFirstImitCalculation(TSCalRic* pack, sProdotto* product, std::int16_t limitFlag) = 0;
    // Runs the correction form modally; it computes and writes formula.dat.
    virtual void RunCorrezioneCalculation(TSCalRic* pack, std::int32_t foldedSlot, double batchVolume) = 0;
    // User event n to the main form (1 ends the program).
    virtual void PostUserEvent(int n) = 0;
    // A message box; also written to standard error, so that a run without
    // a display never waits on it.
    virtual void Message(const std::string& text, const std::string& caption) = 0;
    // A note for the operator's log that needs no box.
    virtual void Note(const std::string& text) = 0;
};

class MatchJob {
public:
    explicit MatchJob(CalcForms& forms) : forms_(forms) {}

    // Reads FILEDIR and KSDIR from config.dat into the status record. False
    // (after the message) when a key is missing: the program then ends.
    bool StartUp();

    // The worker's body: one job, chosen by getinfo.dat; ends by posting
    // user event 1.
    void CalcoloPrimaImitazione();

    std::int32_t ExportInfoProdotto();
    std::int32_t WriteGetInfoProdotto();
    void CalcoloCorrezione(std::int32_t count, const std::int16_t* colorants, const std::int16_t* rawIndices,
                           const double* quantities, PaintGlobalStatus* status);

    // Job state.
    std::int32_t Gruppo = 0, Prodotto = 0;
    std::int32_t ActualBase = -1;
    std::int32_t Pezzatura = 0;
    std::int32_t TipoCalcolo = 0;
    std::int16_t LimitFlag = 1;
    sProdotto ProdottoCorrente;
    TSCalRic CalRic;

private:
    void Fail(std::int16_t code);
    void Finish(std::int16_t code);
    void RunJob(long mode);
    void ReleaseColorants();
    CalcForms& forms_;
};
