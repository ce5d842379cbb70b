/*
 * Turns the slots of a colour record into weighing lines, compares weights with their targets, and
 * does the sums behind manual logging and gravimetric doses. BuildLines makes the vector, the
 * caller keeps it and stores each accepted weight in its line, and Rebuild and ColorantLoad work
 * from those stored weights. A line's weight must therefore be in place before Rebuild is called
 * for it. Nothing is remembered here between calls; all state is in the arguments.
 */
#include "tessora/machines/WeighModel.h"

#include "tessora/core/ColorantRec.h"
#include "tessora/core/FormatText.h"
#include "tessora/core/TextUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace weigh {

namespace {

std::string Code(const char* field, size_t size)
{
    // A code may fill its field to the last byte with no terminating zero, so the length is
    // bounded by the field's size.
    return std::string(field, strnlen(field, size));
}

} // namespace

bool SlotUsed(const COLORREC& rec, int slot)
{
    return slot >= 0 && slot < 5 && !IsBlank(Code(rec.Dye[slot], sizeof rec.Dye[slot]));
}

std::vector<WEIGH_LINE> BuildLines(const COLORREC& rec, double unit, double fraction, double precision,
                                   const FindColorantFn& find, std::vector<std::string>* unknown,
                                   std::vector<std::string>* tooSmall)
{
    std::vector<WEIGH_LINE> lines;
    for (int slot = 0; slot < 5; ++slot) {
        // A blank slot is skipped, not the end: the log takes later slots too.
        if (!SlotUsed(rec, slot))
            continue;
        const std::string code = Code(rec.Dye[slot], sizeof rec.Dye[slot]);
        const CColorantRec* c = find ? find(code.c_str()) : nullptr;
        if (!c) {
            if (unknown)
                unknown->push_back(code);
            continue;
        }
        // A fraction of 0 gives target 0 instead of a division by zero; any positive precision
        // then drops the line below.
        const double target = fraction != 0 ? rec.Quantity[slot] * unit / fraction : 0;
        if (target < precision) {
            if (tooSmall && rec.Quantity[slot] > 0)
                tooSmall->push_back(code);
            continue;
        }
        WEIGH_LINE line;
        line.slot = slot;
        line.colorant = c;
        line.target = target;
        auto it = lines.begin();
        // Stepping past equal targets puts a new line behind them: targets 5, 2, 5 in slots 0, 1,
        // 2 end up in slot order 1, 0, 2.
        while (it != lines.end() && it->target <= target)
            ++it;
        lines.insert(it, line);
    }
    return lines;
}

std::string WithNames(const std::string& text, const std::string& names)
{
    if (text.find("%s") != std::string::npos)
        return FormatText(text, {names});
    return text.empty() ? names : text + " " + names;
}

int Decimals(double p)
{
    // The bounds are exclusive, so a precision of exactly 0.01 shows 2 decimals and 0.1 shows 1.
    if (p < 0.001)
        return 4;
    if (p < 0.01)
        return 3;
    if (p < 0.1)
        return 2;
    if (p < 1.0)
        return 1;
    return 0;
}

int Judge(double weighed, double target, double precision)
{
    // A hair of rounding must not turn 10.10 g against 10.00 g into an
    // overshoot at 0.1 g.
    const double eps = 1e-9;
    if (weighed - target > precision + eps)
        return 1;
    if (weighed - target < -precision - eps)
        return 2;
    return 0;
}

Slider SliderFor(double t)
{
    Slider s;
    s.wmin = 0;
    // The scale ends at one and a half times the target, rounded up to whole grams: 3 g gives 4.5,
    // then 5, so 5000 mg. The small subtraction keeps a product a hair above a whole gram from
    // adding another one.
    s.wmax = long(std::ceil(t * 1.5 - 1e-9)) * 1000;
    if (t <= 1)
        s.winterval = 100;
    else if (t <= 5)
        s.winterval = 500;
    else if (t <= 10)
        s.winterval = 1000;
    else if (t <= 50)
        s.winterval = 5000;
    else if (t <= 100)
        s.winterval = 10000;
    else if (t <= 500)
        s.winterval = 50000;
    else if (t <= 1000)
        s.winterval = 100000;
    else
        s.winterval = 1000000;
    // The cast truncates, so the small addition saves a product that lands just under a whole
    // milligram.
    s.wwarn = long(t * 1000 + 1e-6);
    return s;
}

int Percent(double weighed, double target)
{
    if (target == 0)
        return 0;
    // Truncation keeps 9.99 g of 10 g at 99 percent; 100 appears only once the target is reached.
    return int(std::trunc(weighed * 100 / target + 1e-9));
}

void Rebuild(std::vector<WEIGH_LINE>& lines, int current)
{
    if (current < 0 || current >= int(lines.size()) || lines[size_t(current)].target == 0)
        return;
    WEIGH_LINE& cur = lines[size_t(current)];
    // With 12 g weighed against 10 g, k is 1.2. The line's target then becomes 12, so it counts as
    // exactly met.
    const double k = cur.weighed / cur.target;
    cur.target = cur.weighed;
    // What each slot has had so far, before the lines are changed.
    auto weighedOf = [&](int slot) {
        double sum = 0;
        for (const WEIGH_LINE& l : lines)
            if (l.slot == slot)
                sum += l.weighed;
        return sum;
    };
    const size_t count = lines.size();
    // Runs before new top-ups are appended, because those are already computed with k and must not
    // be scaled twice.
    for (size_t i = size_t(current) + 1; i < count; ++i) {
        WEIGH_LINE& l = lines[i];
        if (!l.topUp) {
            l.target *= k;
        } else {
            // A pending top-up: its colorant again reaches k times the total
            // it was to reach, less what was weighed of it.
            const double had = weighedOf(l.slot);
            // With 5 g weighed, 1 g pending and k 1.1, the total goes from 6 to 6.6 g and 1.6 g
            // stays pending. It cannot go below 0.
            l.target = std::max(0.0, k * (had + l.target) - had);
        }
    }
    for (size_t i = 0; i < size_t(current); ++i) {
        WEIGH_LINE& l = lines[i];
        if (l.toppedUp)
            continue;
        l.toppedUp = 1;
        WEIGH_LINE top;
        top.slot = l.slot;
        top.colorant = l.colorant;
        top.topUp = 1;
        // At k 1.2 an earlier line of 5 g, weighed exactly, needs 1 g more. All reads through `l`
        // come before push_back, which may move the vector and leave the reference dangling.
        top.target = k * l.target - l.weighed;
        lines.push_back(top);
    }
}

double ColorantLoad(const std::vector<WEIGH_LINE>& lines, double baseQuantity)
{
    if (baseQuantity == 0)
        return 0;
    double sum = 0;
    // Top-up lines count as well, since their weights are stored separately from the first line's:
    // 10 g at density 2 and 3 g at 1.5 sum to 7.
    for (const WEIGH_LINE& l : lines)
        if (l.colorant && l.colorant->m_dDensity != 0)
            sum += l.weighed / l.colorant->m_dDensity;
    return sum / baseQuantity;
}

std::string FirstRow(const std::string& text230, bool done)
{
    return "1\t\t" + text230 + "\t$(COL)" + std::to_string(done ? kDone : kPending);
}

std::string WeighRow(int index, int decimals, const WEIGH_LINE& line, bool done)
{
    char grams[64];
    std::snprintf(grams, sizeof grams, "%.*f g", decimals, line.target);
    std::string name = line.colorant ? line.colorant->m_strCode + " " + line.colorant->m_strName : std::string();
    // Row 1 belongs to FirstRow, so index 0 becomes row 2.
    return std::to_string(index + 2) + "\t" + grams + "\t" + name + "\t$(COL)" +
           std::to_string(done ? kDone : kPending);
}

std::vector<int> ManualSlots(const COLORREC& rec)
{
    std::vector<int> slots;
    for (int i = 0; i < 5; ++i)
        if (SlotUsed(rec, i))
            slots.push_back(i);
    return slots;
}

std::vector<LogEntry> ManualLog(const COLORREC& rec, double unit, double fraction, const std::string& productCode,
                                const std::string& unitText)
{
    std::vector<LogEntry> out;
    for (int i : ManualSlots(rec)) {
        if (rec.Quantity[i] == 0)
            continue;
        double q = rec.Quantity[i];
        if (rec.Flags & 2)
            q /= 100.0;
        // The log takes thousandths: quantity 100 with unit 1 and fraction 10 is logged as 10000.
        // With flag bit 2 set, 1250 stands for 12.5.
        const double amount = fraction != 0 ? 1000.0 * q * unit / fraction : 0;
        out.push_back({1, Code(rec.Dye[i], sizeof rec.Dye[i]), long(std::trunc(amount + 1e-9)), true});
    }
    out.push_back({2, Code(rec.Code, sizeof rec.Code), long(rec.BaseQuantity), false});
    if (!productCode.empty())
        out.push_back({4, productCode + ";" + Code(rec.Base, sizeof rec.Base), long(rec.BaseQuantity), true});
    out.push_back({3, FormatDoubleC("%g", rec.BaseQuantity / 1000.0) + " " + unitText, 1, false});
    return out;
}

double DoseShare(double r, const DoseSettings& s)
{
    // Both steps are exclusive. With the defaults, 30 g left doses 27, the remaining 3 doses 2.4,
    // and the last 0.6 goes out whole.
    double p = r > s.step1 ? s.perc1 : r > s.step2 ? s.perc2 : s.perc3;
    if (p < 0)
        p = 0;
    if (p >= 100)
        p = 100;
    return p;
}

double DoseGrams(double r, const DoseSettings& s)
{
    const double p = DoseShare(r, s);
    return p == 100 ? r : p / 100.0 * r;
}

int UnitsFor(double grams, double density, double unit, double fraction)
{
    if (density == 0 || unit == 0)
        return 0;
    // Rounds to the nearest unit, but an exact half goes down: 2.5 becomes 2.999999 and is cut to
    // 2. The cap keeps the cast within int.
    const double v = grams / density * fraction / unit + 0.499999;
    return v > 2e9 ? 2000000000 : int(std::trunc(v));
}

double GramsOf(int units, double density, double unit, double fraction)
{
    return fraction != 0 ? units * density / fraction * unit : 0;
}

} // namespace weigh
