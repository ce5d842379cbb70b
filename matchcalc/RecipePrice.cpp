/*
 * Prices a recipe from its slots, either as a candidate or for a chosen base and can. The base's
 * colorant code tells PriceRecipe which slot is base paste and which are colorants, so neither is
 * counted twice. PriceCandidate leaves its sum undivided by 1000, unlike PriceRecipe.
 */
#include "matchcalc/RecipePrice.h"

int BaseColorantCode(const sProdotto& product, int base)
{
    const int nw = product.NumWhiteBases;
    // With 3 white bases, 0 to 2 are white, 3 is transparent and 4 is the first coloured base.
    if (base >= 0 && base <= nw)
        return product.WhiteBaseColorant[size_t(base)];
    if (base > nw && base - nw - 1 < 10)
        return product.ColouredBaseColorant[size_t(base - nw - 1)];
    return -1;
}

void PriceCandidate(TSImit_Formula* f)
{
    f->ColorantPrice = 0.0;
    double sw = 0.0, sv = 0.0;
    for (int j = 0; j < f->NumColorants; ++j) {
        f->ColorantPrice += f->Weight[j] * f->ColorantUnitPrice[j];
        sw += f->Weight[j];
        sv += f->Volume[j];
    }
    // With 20% filler, a colorant sum of 50, base price 2 and weight 100, this gives 40 + 40 = 80.
    if (f->HasPigmentLoading == 1 && f->FillerPercent > 0)
        f->ColorantPrice = (100.0 - f->FillerPercent) * f->ColorantPrice / 100.0 +
                           f->FillerPercent * f->BasePrice / 100.0 * f->TotalWeight;
    f->PricePerWeight = sw > 0 ? f->ColorantPrice / sw : 0.0;
    f->PricePerVolume = sv > 0 ? f->ColorantPrice / sv : 0.0;
}

void PriceRecipe(TSImit_Formula* f, const sProdotto& product, int base, int can)
{
    const int nw = product.NumWhiteBases;
    const int code = BaseColorantCode(product, base);
    f->ColorantPrice = 0.0;
    for (int i = 0; i < f->NumColorants; ++i)
        if (f->ColorantCode[i] > 0 && f->ColorantCode[i] != code && f->Weight[i] >= 0.001)
            f->ColorantPrice += f->Weight[i] * f->ColorantUnitPrice[i] / 1000.0;
    f->BasePartPrice = 0.0;
    if (const CanRecord* c = product.CanOf(base, can)) {
        const double n = c->Nominal;
        // The transparent base needs no slot of its own; another base costs 0 unless a slot holds
        // its colorant.
        if (base == nw) {
            const double p = product.WhiteBaseCanPrice[size_t(nw)][size_t(can)];
            f->BasePartPrice = p > 0 ? p / 1000.0 * n : f->BasePrice / 1000.0 * n;
        } else {
            const double p = base < nw ? product.WhiteBaseCanPrice[size_t(base)][size_t(can)]
                                       : product.ColouredBaseCanPrice[size_t(base - nw - 1)][size_t(can)];
            for (int i = 0; i < f->NumColorants; ++i)
                if (f->ColorantCode[i] > 0 && f->ColorantCode[i] == code)
                    f->BasePartPrice = p > 0 ? p / 1000.0 * n : f->ColorantUnitPrice[i] / 1000.0 * n;
        }
    }
    f->TotalPrice = f->BasePartPrice + f->ColorantPrice;
}
