// The batch correction without its form: the engine input from the batch,
// the correction engine, the correction record with white paste and can
// limits, the result list and formula.dat ("addition,new recipe").
#pragma once

#include "matchcalc/Math/colmath.h"
#include "matchcalc/Math_Tinvar/k2records.h"
#include "matchcalc/ImitFormula.h"
#include "matchcalc/PaintColorFile.h"
#include "matchcalc/PaintProdotti.h"
#include "matchcalc/PaintStatus.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class BatchCorrection {
public:
    BatchCorrection(TSCalRic* pack, std::int32_t foldedSlot, double batchVolume);
    ~BatchCorrection();
    BatchCorrection(const BatchCorrection&) = delete;
    BatchCorrection& operator=(const BatchCorrection&) = delete;

    // The whole correction: status record, TipoOutput, product, then
    // CalcoloDellaCorrezione. 0 when formula.dat was written, otherwise the
    // job's error code (also written to error.dat).
    int Run();

    int CalcoloDellaCorrezione();
    void Charge_Cor_Struct(TSImit_Formula* r);
    void AggiungiPastaBianca(TSImit_Formula* r);
    bool CheckVincoliAggiunta(TSImit_Formula* r);
    // Scales the additions so that the can holds the result; false when no
    // addition fits at all.
    bool CheckVincoliAggiuntaRiproporzionata(TSImit_Formula* r);
    bool CheckVincoliAggiunta_BC(TSImit_Formula* r);
    bool CheckVincoliAggiuntaRiproporzionata_BC(TSImit_Formula* r);
    bool DisplayDatiRicettaPiena(TSImit_Formula* r);

    TSCalRic* CalRic;
    std::int32_t FoldedSlot;
    double BatchVolume;
    std::int32_t TipoOutput = 0;
    std::int32_t NumWavelengths = 16;
    std::int16_t NumIlluminants = 0;
    IlluminantTable* Illuminants[kMathMaxIllum] = {};

    PaintGlobalStatus SStatus;
    sProdotto LocProd;
    TSPigbase pigbase;
    double SpettroStandard[kMathMaxWl] = {};
    double SpettroBatch[kMathMaxWl] = {};
    double X[kK2MaxColorants] = {};
    double Rif[kK2MaxColorants] = {};
    TSImit_Formula LastCorr;
    // Engine position of each job component (tinting packs, then the base).
    int EngineIndex[kK2MaxColorants] = {};
    // The result list: eight columns per row.
    std::vector<std::array<std::string, 8>> Rows;

private:
    // Sums of the can check: what the batch holds and what is added, in the
    // can's unit.
    void CanSums(const TSImit_Formula* r, bool colored, double& held, double& added) const;
    // The additions fit the can, the coloured base's or the white one's.
    bool AdditionsFit(TSImit_Formula* r, bool colored) const;
    bool ScaleAdditionsToFit(TSImit_Formula* r, bool colored);
    const CanRecord* BaseCan() const;
    bool fits_ = true;
};
