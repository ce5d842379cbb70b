/*
 * Turns the typed observation period into dates and the summed dispense records into tab-separated
 * text rows. CheckPeriod validates the fields and yields the from and to dates, packed as
 * yyyymmdd, which BuildRows takes to scale colorant and base quantities to a 31-day month.
 * DaysBetween supplies the divisor for that scaling and never returns less than 1. The functions
 * keep no state between calls.
 */
#include "tessora/core/Statistics.h"

#include "tessora/core/TessoraApp.h"

#include "platform/nocase.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace stats {

long MonthsBack(long today, int months)
{
    long y = today / 10000, m = (today / 100) % 100, d = today % 100;
    long n = months;
    while (n > 0) {
        // Equality must take the other branch, since month 0 does not exist. Five months back from
        // 20240315 first uses up 3 to reach December 2023, then subtracts 2 and gives 20231015.
        if (m > n) {
            m -= n;
            n = 0;
        } else {
            n -= m;
            m = 12;
            --y;
        }
    }
    return y * 10000 + m * 100 + d;
}

namespace {

// The whole text as a number (blanks around allowed); false otherwise.
bool Number(const std::string& s, long* v)
{
    const char* p = s.c_str();
    while (*p == ' ')
        ++p;
    // Without this test an empty field would be accepted as 0, because strtol stops at once on the
    // terminator.
    if (!*p)
        return false;
    char* end = nullptr;
    long r = std::strtol(p, &end, 10);
    while (*end == ' ')
        ++end;
    if (*end)
        return false;
    *v = r;
    return true;
}

bool InRange(const std::string& s, long lo, long hi, long* v)
{
    // Both bounds are included, and *v is overwritten even when the number lies outside them.
    return Number(s, v) && *v >= lo && *v <= hi;
}

} // namespace

int CheckPeriod(int mode, const PeriodFields& f, long today, long* from, long* to)
{
    long v = 0;
    if (mode == 0) {
        if (!InRange(f.months, 1, 1200, &v))
            return 1004;
        *to = today;
        *from = MonthsBack(today, int(v));
        return 0;
    }
    if (mode == 1) {
        // In this mode *from receives a bare month number, not a date, and *to is left untouched.
        if (!InRange(f.month, 1, 12, &v))
            return 1029;
        *from = v;
        return 0;
    }
    long d1, m1, y1, d2, m2, y2;
    // Any other mode is read as two dates. The fields are checked in dialog order and the first
    // bad one is reported; from and to stay unchanged on an error.
    if (!InRange(f.day1, 1, 31, &d1))
        return 1023;
    if (!InRange(f.month1, 1, 12, &m1))
        return 1024;
    if (!InRange(f.year1, 1998, 9999, &y1))
        return 1025;
    if (!InRange(f.day2, 1, 31, &d2))
        return 1026;
    if (!InRange(f.month2, 1, 12, &m2))
        return 1027;
    if (!InRange(f.year2, 1998, 9999, &y2))
        return 1028;
    // Packed with the year first, dates compare in calendar order as plain numbers; equal dates
    // pass.
    long a = y1 * 10000 + m1 * 100 + d1, b = y2 * 10000 + m2 * 100 + d2;
    if (a > b)
        return 1026;
    *from = a;
    *to = b;
    return 0;
}

long DaysBetween(long from, long to)
{
    auto midnight = [](long ymd) {
        std::tm tm{};
        tm.tm_year = int(ymd / 10000) - 1900;
        tm.tm_mon = int((ymd / 100) % 100) - 1;
        tm.tm_mday = int(ymd % 100);
        tm.tm_hour = 12; // whole days whatever the summer time
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    };
    // Rounding absorbs the hour gained or lost at a clock change: 23 hours still count as one day.
    // The first day is not counted, so 20240101 to 20240131 gives 30.
    double days = std::floor(std::difftime(midnight(to), midnight(from)) / 86400.0 + 0.5);
    return days < 1 ? 1 : long(days);
}

long MulDiv(long a, long b, long c)
{
    if (c == 0)
        return -1;
    // The product is formed in 64 bits so that it does not overflow where long has 32.
    long long p = (long long)a * b;
    long long q = p / c, r = p % c;
    // Division truncates toward zero, so a remainder of at least half the divisor moves q one
    // further out: 7 / 2 becomes 4 and -7 / 2 becomes -4.
    if (2 * std::llabs(r) >= std::llabs((long long)c))
        q += ((p < 0) != (c < 0)) ? -1 : 1;
    return long(q);
}

std::vector<std::string> BuildRows(const CTessoraApp& app, int kind, int mode, long from, long to,
                                   const std::vector<DISPENSELOG_REC>& records)
{
    std::vector<std::string> rows;
    long days = 31;
    // With the default of 31 the monthly average equals the total.
    if ((kind == kColorants || kind == kBases) && (mode == 0 || mode == 2))
        days = DaysBetween(from, to);
    // Shares refer to all records passed in, so the sum must be complete before the first row is
    // built.
    double sum = 0;
    for (const auto& r : records)
        sum += double(r.quantity);
    char buf[512];
    for (const auto& r : records) {
        std::string name = r.Name();
        if (kind == kColorants) {
            std::string colorantName;
            // Only the first 32 characters of the colorant's code are compared, and case matters.
            // The first match wins; without one the name column stays empty.
            for (int i = 0; i < app.GetColorantCount(); ++i)
                if (app.GetColorant(i)->m_strCode.substr(0, 32) == name) {
                    colorantName = app.GetColorant(i)->m_strName;
                    break;
                }
            // Thousandths become one decimal, with an exact half going down: 12345 gives 123
            // tenths, shown as 12.3.
            double total = double(long(double(r.quantity) / 100.0 + 0.499999)) / 10.0;
            double average = total * 31.0 / double(days);
            long share = sum > 0 ? long(double(r.quantity) * 100.0 / sum + 0.499999) : 0;
            std::snprintf(buf, sizeof buf, "%s\t%s\t%.1f\t%.1f\t%ld %%", name.c_str(), colorantName.c_str(), total,
                          average, share);
        } else if (kind == kBases) {
            // The record name holds code and base separated by a semicolon; without one the whole
            // name is the code and the base stays empty.
            size_t semi = name.find(';');
            std::string code = name.substr(0, semi);
            std::string base = semi == std::string::npos ? std::string() : name.substr(semi + 1);
            std::string descr;
            for (int i = 0; i < app.GetProductCount(); ++i)
                if (plat::EqualsNoCase(app.GetProduct(i)->m_strCode, code)) {
                    descr = app.GetProduct(i)->m_strDescr;
                    break;
                }
            long q = long(r.quantity);
            // Each share is rounded on its own, so the column need not add up to 100.
            long share = long(sum) > 0 ? MulDiv(q, 100, long(sum)) : 0;
            std::snprintf(buf, sizeof buf, "%s\t%s\t%ld\t%ld\t%ld %%", base.c_str(), descr.c_str(), q,
                          MulDiv(q, 31, days), share);
        } else {
            std::snprintf(buf, sizeof buf, "%s\t%lu", name.c_str(), (unsigned long)r.quantity);
        }
        rows.push_back(buf);
    }
    return rows;
}

} // namespace stats
