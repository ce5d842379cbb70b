/*
 * Converts the server's records to byte blocks and back, and result codes to log lines, error
 * texts and a recovery choice. Each offset appears in both the writing and the reading function of
 * its record, so a layout change has to be made on both sides. Writers size the block first and
 * then store without checks, while integer fields beyond the end of a short block read as 0.
 * Nothing here keeps state between calls.
 */
#include "tessora/machines/NitRecords.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace nit {

namespace {

// Indexed by the Method enum, so both lists must keep the same order. An entry moved in one of
// them alone would make a call reach a different method.
const char* const kNames[kMethods] = {
    "Calibrazione_Ponderale",
    "Calibrazione_Volumetrica",
    "ComandiManuali",
    "Connesso",
    "Errore",
    "HDatiRicircolo",
    "HDosaggio",
    "HImpostaRicircolo",
    "HInizializza",
    "HMAgitatori",
    "HMDiscesaPiatto",
    "HMElettrovalvole",
    "HMMotore",
    "HMSalitaPiatto",
    "HMTara",
    "HRecuperoErrori",
    "HRichiestaDati",
    "Interrompi",
    "Stato",
};

// Unchecked: off + 4 must not exceed the size of `b`. The low byte goes first, so 0x01020304 is
// stored as 04 03 02 01.
void Put(Bytes& b, std::size_t off, std::int32_t v)
{
    const auto u = std::uint32_t(v);
    for (int i = 0; i < 4; ++i)
        b[off + std::size_t(i)] = std::uint8_t(u >> (8 * i));
}

std::int32_t Get(const Bytes& b, std::size_t off)
{
    // A field that is only partly present counts as absent: offset 8 in a block of 10 bytes gives
    // 0.
    if (off + 4 > b.size())
        return 0;
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | b[off + std::size_t(i)];
    return std::int32_t(u);
}

// `format` must consume exactly one unsigned value. The text is cut at 95 characters.
std::string Hex(const char* format, std::int32_t v)
{
    char b[96];
    std::snprintf(b, sizeof b, format, unsigned(v));
    return b;
}

} // namespace

// An index outside the table gives an empty string rather than null, so the log texts can append
// it directly.
const char* MethodName(int method)
{
    return method >= 0 && method < kMethods ? kNames[method] : "";
}

int MethodIndex(std::string_view name)
{
    for (int i = 0; i < kMethods; ++i)
        if (name == kNames[i])
            return i;
    return -1;
}

bool IsYesNo(int method)
{
    return method == Calibrazione_Ponderale || method == Calibrazione_Volumetrica || method == ComandiManuali;
}

// A result of 0 is a failure for ComandiManuali but a success for HDosaggio.
bool IsSuccess(int method, std::int32_t result)
{
    return IsYesNo(method) ? result != 0 : result == 0;
}

// The version takes bytes 0 to 3 and the path 4 to 259; eleven fields from 260 on end at 260 + 44
// = 304. At most 255 path bytes are copied, which leaves byte 259 as the terminating zero.
Bytes ToBytes(const InitRecord& r)
{
    Bytes b(kInitSize, 0);
    Put(b, 0, r.versione);
    std::memcpy(b.data() + 4, r.dataPath.data(), std::min<std::size_t>(r.dataPath.size(), 255));
    const std::int32_t rest[] = {r.porta,        r.bilancia,      r.fotocellula,       r.piatto,
                                 r.salitaPiatto, r.discesaPiatto, r.ricircoloIniziale, r.stabilizzazione,
                                 r.lingua,       r.demo,          r.messaggioLatta};
    for (std::size_t i = 0; i < std::size(rest); ++i)
        Put(b, 260 + 4 * i, rest[i]);
    return b;
}

// The path is read only from a full-sized block, and the limit of 256 stops the scan when no zero
// ends it. The integers are read one by one, so a short block replaces their defaults with 0.
InitRecord InitFromBytes(const Bytes& b)
{
    InitRecord r;
    r.versione = Get(b, 0);
    if (b.size() >= kInitSize)
        r.dataPath.assign(reinterpret_cast<const char*>(b.data()) + 4,
                          strnlen(reinterpret_cast<const char*>(b.data()) + 4, 256));
    // Same order as the list in ToBytes, since the position in the list decides the offset.
    std::int32_t* rest[] = {&r.porta,        &r.bilancia,      &r.fotocellula,       &r.piatto,
                            &r.salitaPiatto, &r.discesaPiatto, &r.ricircoloIniziale, &r.stabilizzazione,
                            &r.lingua,       &r.demo,          &r.messaggioLatta};
    for (std::size_t i = 0; i < std::size(rest); ++i)
        *rest[i] = Get(b, 260 + 4 * i);
    return r;
}

// Only the volumes count; a record with weights alone is still empty.
bool DoseRecord::Empty() const
{
    for (std::int32_t v : volume)
        if (v)
            return false;
    return true;
}

// Volumes fill 4 to 99 and weights 100 to 195, 24 x 4 bytes each. Position 3 has index 2, so its
// volume is at 12 and its weight at 108.
Bytes ToBytes(const DoseRecord& r)
{
    Bytes b(kDoseSize, 0);
    Put(b, 0, r.tipoDosaggio);
    for (int i = 0; i < kPositions; ++i) {
        Put(b, 4 + 4 * std::size_t(i), r.volume[std::size_t(i)]);
        Put(b, 100 + 4 * std::size_t(i), r.weight[std::size_t(i)]);
    }
    return b;
}

DoseRecord DoseFromBytes(const Bytes& b)
{
    DoseRecord r;
    r.tipoDosaggio = Get(b, 0);
    for (int i = 0; i < kPositions; ++i) {
        r.volume[std::size_t(i)] = Get(b, 4 + 4 * std::size_t(i));
        r.weight[std::size_t(i)] = Get(b, 100 + 4 * std::size_t(i));
    }
    return r;
}

Bytes ToBytes(const RecircRecord& r)
{
    Bytes b(kRecircSize, 0);
    Put(b, 0, r.abilitazione);
    Put(b, 4, r.nAgitatori);
    Put(b, 8, r.duration);
    Put(b, 12, r.interval);
    Put(b, 16, r.velocita);
    return b;
}

// The values are assigned by position, so reordering the members of RecircRecord would silently
// mix up the fields.
RecircRecord RecircFromBytes(const Bytes& b)
{
    return {Get(b, 0), Get(b, 4), Get(b, 8), Get(b, 12), Get(b, 16)};
}

std::array<std::int32_t, 4> InfoFromBytes(const Bytes& b)
{
    return {Get(b, 0), Get(b, 4), Get(b, 8), Get(b, 12)};
}

Bytes InfoToBytes(const std::array<std::int32_t, 4>& f)
{
    Bytes b(kInfoSize, 0);
    for (std::size_t i = 0; i < 4; ++i)
        Put(b, 4 * i, f[i]);
    return b;
}

std::string UnknownNameText(int method)
{
    return std::string(method == HInizializza ? "nit" : "") + MethodName(method) +
           " failed: unknown intarface function";
}

// Four digits are a minimum: 0x10 prints as 0x0010, but -1 prints as 0xFFFFFFFF.
std::string ErrorText(int method, std::int32_t result)
{
    return std::string(method == ComandiManuali ? "" : "nit") + MethodName(method) + Hex(" error 0x%04X", result);
}

std::string ExceptionText(int method, std::int32_t code, const std::string& message)
{
    return std::string(method == HDosaggio || method == HInizializza ? "nit" : "") + MethodName(method) +
           Hex(" failed: InvokeHelper exception 0x%08X ", code) + message;
}

// Line breaks become blanks one for one, so "\r\n" leaves two of them and does not change the
// length before the cut.
std::string LogLine(const std::string& date, const std::string& time, std::string message)
{
    for (char& c : message)
        if (c == '\r' || c == '\n')
            c = ' ';
    if (message.size() > 1023)
        message.resize(1023);
    return date + "\t" + time + "\t" + message + "\n";
}

// For code 16 the line "10<TAB>Motor<TAB>x" gives "Motor": the code is read in base 16 and the
// text ends at the next tab.
std::string LookUpError(std::string_view table, std::int32_t code, bool* found)
{
    if (found)
        *found = false;
    std::size_t pos = 0;
    while (pos < table.size()) {
        std::size_t end = table.find('\n', pos);
        std::string_view line = table.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? table.size() : end + 1;
        if (line.size() > 1023)
            line = line.substr(0, 1023);
        while (!line.empty() && (line.back() == '\r'))
            line.remove_suffix(1);
        std::size_t tab = line.find('\t');
        std::string field(line.substr(0, tab));
        // The code in hexadecimal; a blank or unreadable code reads as 0.
        std::uint32_t value = std::uint32_t(std::strtoul(field.c_str(), nullptr, 16));
        // Compared as a signed value, so 80020009 in the table matches the negative HRESULT with
        // those bits.
        if (std::int32_t(value) != code)
            continue;
        if (found)
            *found = true;
        // A matching line without a tab ends the search with an empty text, yet `found` is true.
        if (tab == std::string_view::npos)
            return {};
        std::string_view text = line.substr(tab + 1);
        return std::string(text.substr(0, text.find('\t')));
    }
    return {};
}

// Codes are matched whole, not bit by bit: 0x1 and 0x2 are listed, but 0x3 leads to no recovery.
Recovery RecoveryFor(std::int32_t code)
{
    switch (code) {
    case 0x1:
    case 0x2:
    case 0x4:
    case 0x8:
    case 0x10:
    case 0x80:
    case 0x800:
    case 0x1000:
    case 0x2000:
    case 0x4000:
        return Recovery::Told;
    case 0x8000:
        return Recovery::Silent;
    default:
        return Recovery::None;
    }
}

} // namespace nit
