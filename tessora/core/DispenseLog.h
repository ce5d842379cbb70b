// DISPENSE.LOG: totals of what was dispensed, as fixed 44-byte records
// (little-endian) summed in place, so the file grows with the number of
// distinct keys only. Written through CTessoraApp::LogDispense by every
// dispensing path; read by the statistics through ReadDispenseLog.
//
//   0  date      u32  year*10000 + month*100 + day, 0 when undated
//   4  kind      u32  1 colorant (thousandths of a cc, dated), 2 colour
//                     (base quantity), 3 can "%g %s" (1 per can),
//                     4 "product;base" (base quantity, dated)
//   8  name      32   zero-filled, not terminated at 32 characters
//   40 quantity  u32
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <string>
#include <vector>

struct DISPENSELOG_REC {
    static constexpr size_t kSize = 44;
    static constexpr size_t kNameSize = 32;
    DWORD date = 0;
    DWORD kind = 0;
    std::array<char, kNameSize> name{};
    DWORD quantity = 0;

    void SetName(const std::string& text);
    std::string Name() const; // up to the first NUL
    void ToBytes(BYTE* out) const;
    void FromBytes(const BYTE* in);
};

namespace dispenselog {

enum Kind { kColorant = 1, kColor = 2, kCan = 3, kProduct = 4 };

// Adds the record's quantity to the record of the same date, kind and name
// (created when absent). False when the file cannot be opened or written.
// Whole records only: a partial record left at the end by a broken write is
// never matched and is overwritten by the next new record, so every later
// record stays aligned.
bool Add(const std::string& path, const DISPENSELOG_REC& rec);

// The matching records, one per distinct name with the quantities summed,
// inserted into `out` by quantity from the largest (equal quantities keep
// their order). type 0 colorants, 1 colours, 2 cans, 3 products; for types
// 0 and 3 mode 0 or 2 keeps from <= date <= to, mode 1 the month `from` of
// any year. A partial record at the end is ignored. False when the file
// cannot be opened.
bool Read(const std::string& path, std::vector<DISPENSELOG_REC>& out, int type, int mode, long from, long to);

// Today as year*10000 + month*100 + day (the program's clock).
DWORD Today();

} // namespace dispenselog
