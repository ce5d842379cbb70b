// Prices of a first-match recipe: a candidate's paste price while ranking,
// and a fitted recipe's colorant, base and total price for its base and can.
// Unit prices are per 1000 quantity units.
#pragma once

#include "matchcalc/ImitFormula.h"
#include "matchcalc/PaintProdotti.h"

// The colorant number of the product's base `base` (white bases, then the
// transparent base at NumWhiteBases, then the coloured bases); -1 for none.
int BaseColorantCode(const sProdotto& product, int base);

// A candidate's colorant price by weight, the filler share priced as base
// when the pigment loading gave one, and the price per weight and per volume.
void PriceCandidate(TSImit_Formula* f);

// A fitted recipe's ColorantPrice, BasePartPrice and TotalPrice for the
// product's base `base` and can size `can`.
void PriceRecipe(TSImit_Formula* f, const sProdotto& product, int base, int can);
