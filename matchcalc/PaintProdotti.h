// The product database in FILEDIR: GRUPPI.LST (group and product names) and
// GRUPPI.DEF (one product definition per group and product).
#pragma once

#include "matchcalc/BinRec.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int NumGroups = 20;
constexpr int NumProductsPerGroup = 20;
constexpr size_t sNomeProdottoSize = 693;
constexpr size_t sProdottoSize = 3586;

struct sNomeProdotto {
    std::string NomeGruppo;                                    // char[33]
    std::array<std::string, NumProductsPerGroup> NomiProdotti; // char[20][33]

    void Decode(const mc::Bytes& b);
    mc::Bytes Encode() const;
};

// Can record: quantities in the product's unit.
struct CanRecord {
    std::int32_t Nominal = 0, MinTotal = 0, MaxTotal = 0, MaxSize = 0;
};

struct sProdotto {
    std::string NomeProdotto; // char[10]
    std::int16_t VolumeProduct = 0;
    std::int16_t CompletionColorant = 0;
    std::array<std::int16_t, 10> WhiteBaseColorant{};
    std::int16_t NumWhiteBases = 0;
    std::array<std::int16_t, 30> Colorant{};
    std::array<std::int16_t, 30> ColorantRestriction{};
    std::int16_t NumColorants = 0;
    std::array<std::string, 6> SizeName; // char[6][11]
    std::array<std::array<CanRecord, 6>, 10> WhiteBaseCan{};
    double TransparentBaseDensity = 0;
    std::int16_t NumColouredBases = 0;
    std::array<std::int16_t, 10> ColouredBaseColorant{};
    std::array<std::array<CanRecord, 6>, 10> ColouredBaseCan{};
    double WhiteningCoefficient = 0;
    std::string ColorFile; // char[40]
    std::array<std::int16_t, 10> PseudoTitaniumFlag{};
    std::array<std::string, 10> PseudoTitaniumFile; // char[10][12]
    std::array<std::array<float, 6>, 10> WhiteBaseCanPrice{};
    std::array<std::array<float, 6>, 10> ColouredBaseCanPrice{};
    std::array<std::string, 10> ParallelColorFile; // char[10][12]

    // Bytes of the record that no field above covers keep their content.
    mc::Bytes Raw = mc::Bytes(sProdottoSize, 0);

    void Decode(const mc::Bytes& b);
    mc::Bytes Encode() const;
    // The counts stay inside their arrays: up to 9 white bases (the
    // transparent base takes the entry after them), 30 colorants, 10
    // coloured bases.
    bool CountsValid() const;
    // The can record of base `base` (white bases, the transparent base at
    // NumWhiteBases, then the coloured bases) in can size `can` (0..5);
    // null when either is out of range.
    const CanRecord* CanOf(int base, int can) const;
};

class PaintProdotti {
public:
    PaintProdotti() = default;
    ~PaintProdotti();
    PaintProdotti(const PaintProdotti&) = delete;
    PaintProdotti& operator=(const PaintProdotti&) = delete;

    bool OpenNomeProdotti();
    bool CloseNomeProdotti();
    bool GetNomeProdotto(sNomeProdotto* rec, std::int16_t group);
    bool PutNomeProdotto(const sNomeProdotto* rec, std::int16_t group);
    void InitProdotti();

    bool OpenGruppi();
    bool GetGruppi(sProdotto* rec, std::int16_t group, std::int16_t product);
    bool PutGruppi(sProdotto* rec, std::int16_t group, std::int16_t product);
    bool CloseGruppi();
    void InitGruppi();

private:
    std::string FilePath(const char* name) const;
    // Opens one of the files for update, made first by `create` when missing.
    bool OpenForUpdate(std::FILE*& file, const char* name, void (PaintProdotti::*create)());
    std::FILE* names_ = nullptr;
    std::FILE* defs_ = nullptr;
};
