// What the weighing, manual tinting and gravimetric dispensing pages decide,
// without widgets: the weighing lines and their order, the tolerance, the
// rebuild after an overshoot, the slider's values, the colorant load, the
// manual dispense's log entries and the gravimetric dose arithmetic.
#pragma once

#include "tessora/core/ColorRec.h"

#include <functional>
#include <string>
#include <vector>

class CColorantRec;

// One line of the weighing list.
struct WEIGH_LINE {
    int slot = 0;                           // the colour record's slot (0 to 4)
    const CColorantRec* colorant = nullptr; // found by code
    int topUp = 0;                          // added by a rebuild to top up an earlier line
    int toppedUp = 0;                       // a top-up line has been added for this line
    double target = 0;                      // grams to weigh
    double weighed = 0;                     // grams accepted (0 until then)
};

namespace weigh {

using FindColorantFn = std::function<const CColorantRec*(const char* code)>;

// Whether a colour record slot holds a colorant code (not blank).
bool SlotUsed(const COLORREC& rec, int slot);

// The lines of a colour record: every non-blank slot whose colorant is
// known and whose target (quantity x unit / fraction) is not below the
// precision, by ascending target (equal targets keep the slot order).
// Codes not in the colorant list go to `unknown`; known ones with a
// quantity whose target is below the precision (the balance cannot weigh
// them) to `tooSmall`.
std::vector<WEIGH_LINE> BuildLines(const COLORREC& rec, double unit, double fraction, double precision,
                                   const FindColorantFn& find, std::vector<std::string>* unknown = nullptr,
                                   std::vector<std::string>* tooSmall = nullptr);

// A numbered text naming colorants: its "%s" filled with `names`; a text
// without one (or none at all) still shows the names after it.
std::string WithNames(const std::string& text, const std::string& names);

// Decimals shown for a balance of that precision (grams).
int Decimals(double precision);

// 0 within the precision, 1 overshoot, 2 shortfall.
int Judge(double weighed, double target, double precision);

// The slider's values for a line (milligrams).
struct Slider {
    long wmin = 0, wmax = 0, winterval = 0, wwarn = 0;
};
Slider SliderFor(double target);

// PERC: the weighed weight in percent of the target, truncated.
int Percent(double weighed, double target);

// After an overshoot of line `current`: k = weighed / target; later lines
// scaled, top-up lines appended for earlier ones, pending top-ups rescaled.
// Nothing when the target is 0.
void Rebuild(std::vector<WEIGH_LINE>& lines, int current);

// The colorant load: the weighed weights over their densities (density 0
// skipped), divided by the base quantity (0: no load).
double ColorantLoad(const std::vector<WEIGH_LINE>& lines, double baseQuantity);

// The list row of a weighing line or of the manual page's slot, and the
// first row ("1\t\t<text 230>\t$(COL)<colour>").
constexpr unsigned kDone = 0x00FF00, kPending = 0x7F0000;
std::string FirstRow(const std::string& text230, bool done);
std::string WeighRow(int index, int decimals, const WEIGH_LINE& line, bool done);

// ---- The manual tinting page -------------------------------------------------

// The non-blank slots of a record, in slot order.
std::vector<int> ManualSlots(const COLORREC& rec);

struct LogEntry {
    int kind = 0;
    std::string name;
    long quantity = 0;
    bool dated = false;
    bool operator==(const LogEntry&) const = default;
};
// What a manual dispense writes to the dispense log: kind 1 per used slot
// with a quantity, kind 2, kind 4 with a product, kind 3.
std::vector<LogEntry> ManualLog(const COLORREC& rec, double unit, double fraction, const std::string& productCode,
                                const std::string& unitText);

// ---- Gravimetric dispensing -----------------------------------------------------

struct DoseSettings {
    double step1 = 4.0, step2 = 2.5;
    double perc1 = 90.0, perc2 = 80.0, perc3 = 100.0;
};
// The share (percent, 0 to 100) of the remainder dosed next.
double DoseShare(double remainder, const DoseSettings& s);
// The dose in grams for the remainder.
double DoseGrams(double remainder, const DoseSettings& s);
// Machine units for a weight, and the weight of units, at density d.
int UnitsFor(double grams, double density, double unit, double fraction);
double GramsOf(int units, double density, double unit, double fraction);

} // namespace weigh
