// The dispense statistics: the observation period, and the rows the
// results page shows for the summed records of DISPENSE.LOG. No widgets.
#pragma once

#include "tessora/core/DispenseLog.h"

#include <string>
#include <vector>

class CTessoraApp;

namespace stats {

// Kinds of table: 0 colorants, 1 formulas, 2 cans, 3 bases.
enum Kind { kColorants = 0, kFormulas = 1, kCans = 2, kBases = 3 };

// The first date of a monthly basis of n months ending today (yyyymmdd);
// the day stays today's.
long MonthsBack(long today, int months);

// The period dialog's fields as typed. Mode 0: months; 1: month; 2: the
// two dates. Answers 0 and sets from and to when valid, otherwise the id
// of the field to correct (1004, 1029, 1023 ... 1028, or 1026 when the
// range runs backwards).
struct PeriodFields {
    std::string months, month, day1, month1, year1, day2, month2, year2;
};
int CheckPeriod(int mode, const PeriodFields& f, long today, long* from, long* to);

// Whole days from the first date to the last (midnight to midnight), at
// least 1 so a one-day range still gives averages.
long DaysBetween(long from, long to);

// Windows' MulDiv: a * b / c rounded half away from zero; -1 for c 0.
long MulDiv(long a, long b, long c);

// One row per record in the result list's format for the kind: code,
// name, total, monthly average and share for colorants and bases; name and
// total for formulas and cans. Days: see DaysBetween, 31 otherwise.
std::vector<std::string> BuildRows(const CTessoraApp& app, int kind, int mode, long from, long to,
                                   const std::vector<DISPENSELOG_REC>& records);

} // namespace stats
