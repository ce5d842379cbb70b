// The first match without its form: the search over the colorant
// combinations, the candidates in CORRFILE.DTF, the final choice fitted to a
// base and a can, digitised, priced and written to formula.dat. The form
// runs CalcoloRicettaPOS on its own thread and shows what the observer
// reports; tests and tools run it directly.
#pragma once

#include "matchcalc/Math/colmath.h"
#include "matchcalc/Math_Tinvar/k2records.h"
#include "matchcalc/ImitFormula.h"
#include "matchcalc/PaintColorFile.h"
#include "matchcalc/PaintProdotti.h"
#include "matchcalc/PaintStatus.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the search reports while it runs; called on the search thread.
class FirstMatchObserver {
public:
    virtual ~FirstMatchObserver() = default;
    // A candidate row ("progr.", "Delta E", "Met.") inserted at `pos`.
    virtual void RowInserted(int /*pos*/, const std::array<std::string, 3>& /*texts*/) {}
    // Combinations tried so far of `total`.
    virtual void Tested(long /*tested*/, long /*total*/) {}
    // The formula list, once the formula is written.
    virtual void FormulaListed(const std::vector<std::array<std::string, 4>>& /*rows*/) {}
};

class FirstMatch {
public:
    FirstMatch(TSCalRic* pack, sProdotto* product, std::int16_t limitsMode, FirstMatchObserver* observer = nullptr);
    ~FirstMatch();
    FirstMatch(const FirstMatch&) = delete;
    FirstMatch& operator=(const FirstMatch&) = delete;

    // The form's creation: status record, standard, base record. False when
    // the colour file's base record cannot be read.
    bool Create();
    // The search; returns the user event that ends it: 2 when formula.dat
    // was written, 1 otherwise.
    int CalcoloRicettaPOS();
    // Asks a running search to stop after the combination in hand.
    void Stop() { StopEvent = true; }

    // Form members.
    TSCalRic* Pack;
    sProdotto* Product;
    std::int16_t LimitsMode;
    PaintGlobalStatus Status;
    TSPigbase BaseRecord;
    std::int32_t WlStep = 20;
    std::int32_t StandardStep = 20;
    double StandardCopy[kMathMaxWl] = {};
    std::int16_t NumWavelengths = 16;
    std::int16_t NumIlluminants = 0;
    IlluminantTable* Illuminants[kMathMaxIllum] = {};
    std::int16_t BaseIndex = -1, CanIndex = 0;
    std::int32_t OutputType = 0;
    bool TheoreticalQuality = false;
    std::atomic<bool> StopEvent{false};
    std::atomic<bool> FinishedEvent{false};

    TSImit_Formula FormulaPOS, FormulaFinalePOS;
    double ActualBestTeo[kMathMaxWl] = {};

    // The ranking list: row texts in ranking order.
    std::vector<std::array<std::string, 3>> Classifica;
    // The formula list of the written formula.
    std::vector<std::array<std::string, 4>> FormulaRows;

    // Job set-up, packs and limits.
    void JobSetUp();
    // Builds Colors and DefaultColor for a combination; the white-kind
    // colorants in it and the colour packs filled.
    void BuildPacks(const std::int16_t* comb, int& whites, int& colors);
    void LoadQuantitaUnitarie(double* unit, const double* conc, const std::int16_t* comb) const;
    bool CheckLimiteMinMax(const double* unit, const std::int16_t* comb) const;
    std::int16_t QuanteBasiColorateInPermut(const std::int16_t* comb) const;

    // Candidates.
    bool Charge_Ric_Struct(std::int32_t number, TSImit_Formula* f, const double* conc, const std::int16_t* comb);
    bool Get_Ric_Struct(std::int32_t number, TSImit_Formula* f) const;
    void Calcola_Pigment_Loading(const TSImit_Formula* f, double& loading);
    void ApplicaFattoreSbiancante(TSImit_Formula* f);
    // Ranking position of a candidate among the rows.
    int RankPosition(double de, double met) const;

    // Pseudo-titanium lists of the coloured bases.
    bool PseudoTitanioPresente();
    bool AllocaStrutturaPseudoTitanio();
    void DeallocaStrutturaPseudoTitanio();
    void SostituisciKSPseudoTitanio(const std::int16_t* comb, int whites);

    // Final phase.
    bool CalcolaRicettaFinalePOS();
    bool SceltaAutomaticaBase(TSImit_Formula* f);
    bool IsRicettaConBaseColorata(const TSImit_Formula* f);
    void CalcolaRicettaSuBaseTrasp(TSImit_Formula* f);
    bool CalcolaRicettaSuBaseColorata(TSImit_Formula* f, std::int16_t base);
    bool CheckVincoliBaseColorata(TSImit_Formula* f, std::int16_t base);
    bool CheckVincoli(TSImit_Formula* f);
    void RicettaDiCompletamento(TSImit_Formula* f, double total);
    void MetamericOptimization(TSImit_Formula*) {}
    bool CalcolaRicettaSuBaseBianca(TSImit_Formula* f, std::int16_t base);
    void Charge_POS_Struct(TSImit_Formula* f, const double* x);
    bool AllocaStrutturaBaseBiancaParallela();
    void DeallocaStrutturaBaseBiancaParallela();
    void SostituisciKSBaseBiancaParallela(TSKes* rec, std::int16_t base, bool isBase) const;
    bool DigitalizzaRicettaPOS(TSImit_Formula* f);
    bool DigitalizzaRicettaSuBaseTrasp(TSImit_Formula* f);
    bool EvaluateAndPrice(TSImit_Formula* f, int n, const double* conc, const ColPack_K2* const* ptr,
                          const ColPack_K2* base);
    bool DigitalizzaClassifica(std::int32_t& row);
    // The ranking's choice among `n` digitised rows, each with its quality
    // index and colorant price (-1 when the row has none): the cheapest row
    // below the threshold that passes the class test, else the cheapest
    // below it, else the best quality; -1 when no row has any.
    static int ChooseRankedRow(const double* quality, const double* price, int n, double threshold,
                               const std::function<bool(int)>& classOk);
    // The product's class rule: the restrictions of a candidate's colorants
    // (the completion colorant aside) add up to no more than their number.
    bool ClassTestPasses(const TSImit_Formula& f) const;
    // The fitted recipe's prices for the current base and can (RecipePrice.h).
    void CalcolaPrezzo(TSImit_Formula* f) const;
    void DisplayFormulaPOS(const TSImit_Formula* f);

    // Units of every slot from its volume, at the status record's ounce.
    void SetUnits(TSImit_Formula* f) const;
    // The can of the current base.
    const CanRecord* CurrentCan() const;

private:
    void Evaluate(TSImit_Formula* f, const double* refl);
    void FillDeltas(TSImit_Formula* f) const;
    FirstMatchObserver* observer_;
    std::vector<TSKes> memPackBC_[10];
    bool memPackBCLoaded_[10] = {};
    std::vector<TSKes> parallel_[10];
    bool parallelLoaded_[10] = {};
};
