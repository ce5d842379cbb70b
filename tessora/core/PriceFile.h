// The supplier's price list (PRICES.DAT) line by line: what a price line
// must be for its prices to be stored as written.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Whether the shop has the line's product (field 1, the code) or, for a
// blank code, its colorant (field 2) in the colour group given.
using PriceLineKnown = std::function<bool(const std::vector<std::string>& fields, int group)>;
// Why the shop's product has no such can (field 2 the base, `size` the can
// size × 1000); empty when it has one, or when its cans are not known.
using PriceLineCans = std::function<std::string(const std::vector<std::string>& fields, int group, long size)>;

// The highest price a line may hold: anything above is a typing slip or a
// number read from the wrong column, never a litre of paint.
constexpr double kHighestPrice = 1e6;

// Why one price line would not be stored as it stands; empty when it would.
// A column missing or another separator shifts every field, so the line
// needs 4 to 16 tab-separated fields, a whole-number size and group, prices
// that are numbers from 0 to kHighestPrice (a blank one counts as 0), no
// NUL byte, and a product or colorant the shop has (with the base and can
// size, when `cans` is given). `priced` is set when the line holds a price.
std::string PriceLineFault(const std::string& line, const PriceLineKnown& known, bool& priced,
                           const PriceLineCans& cans = {});
