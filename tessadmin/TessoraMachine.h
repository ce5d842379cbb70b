// One configured tinting machine or balance: one "Machine n" section of
// MACHINES.INI. Every value is a text; "???" marks one that is not set and
// is never written. Canister entries and the keys the kit does not manage
// (Special, DispID, driver keys) ride along unchanged, so a load and a save
// keep what the main program and its drivers wrote.
#pragma once

#include <string>
#include <utility>
#include <vector>

class TessoraMachine {
public:
    std::string cod, Descr, ColGroup, Unit, Fraction, Flags, Weight, Canisters, Port, Baud, Bits, Parity, StopBit,
        Protocol, Precision, CutL, CutH;

    TessoraMachine() { SetEmpty(); }

    void SetEmpty();
    bool IsEmpty() const;
    void Copy(const TessoraMachine& source) { *this = source; }
    // Position 1..19 of the type in Dispensers, 0 for none.
    int GetDespenserIndex() const;

    // Reads the section from the work folder's MACHINES.INI (whole values).
    void LoadMachine(const std::string& section);
    void LoadFrom(const std::string& file, const std::string& section);
    // The section's keys and values in file order: the set fields, the
    // canister entries, then the other keys; none for an empty machine.
    std::vector<std::pair<std::string, std::string>> KeyValues() const;
    // Writes the section into the work folder's MACHINES.INI in place.
    bool Save(const std::string& section) const;

    int GetCanConfigSize() const { return int(m_cans.size()); }
    std::string GetCanConfig(int index) const; // 1..size; 0 gives ""

    const std::vector<std::pair<std::string, std::string>>& OtherKeys() const { return m_other; }

    // The seventeen fields with their keys, in file order.
    static const std::vector<std::pair<const char*, std::string TessoraMachine::*>>& Fields();

private:
    std::vector<std::string> m_cans;
    std::vector<std::pair<std::string, std::string>> m_other;
};

// The canister count of a Canisters text: read as a number, rounded half to
// even; not a number or negative gives 0; at most 999.
int CanisterCount(const std::string& text);
