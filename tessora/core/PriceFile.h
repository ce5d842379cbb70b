// The supplier's price list (PRICES.DAT) line by line: what a price line
// must be for its prices to be stored as written.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Whether the shop has the line's product (field 1, the code) or, for a
// blank code, its colorant (field 2) in the colour group given.
using PriceLineKnown = std::function<bool(const std::vector<std::string>& fields, int group)>;

// Why one price line would not be stored as it stands; empty when it would.
// A column missing or another separator shifts every field, so the line
// needs 4 to 16 tab-separated fields, a whole-number size and group, prices
// that are numbers (a blank one counts as 0), and a product or colorant the
// shop has. `priced` is set when the line holds a price.
std::string PriceLineFault(const std::string& line, const PriceLineKnown& known, bool& priced);
