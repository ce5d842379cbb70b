/*
 * Moves one machine between a section of an INI file and memory, as named fields, numbered
 * canister entries and leftover keys. The field table drives clearing, the emptiness test,
 * loading, listing and saving, so a key added there takes part in all five. On loading, the
 * canister count is settled first, because it decides which numbered keys are canister entries and
 * which join the leftovers.
 */
#include "tessadmin/TessoraMachine.h"

#include "tessadmin/KitBase.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/TessoraDispenser.h"

#include "platform/profile.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

using M = TessoraMachine;

const std::vector<std::pair<const char*, std::string TessoraMachine::*>>& TessoraMachine::Fields()
{
    // The key is the name in the file and can differ from the member, as with Stop and StopBit.
    static const std::vector<std::pair<const char*, std::string M::*>> fields = {
        {"Cod", &M::cod},       {"Descr", &M::Descr},         {"ColGroup", &M::ColGroup},
        {"Unit", &M::Unit},     {"Fraction", &M::Fraction},   {"Flags", &M::Flags},
        {"Weight", &M::Weight}, {"Canisters", &M::Canisters}, {"Port", &M::Port},
        {"Baud", &M::Baud},     {"Bits", &M::Bits},           {"Parity", &M::Parity},
        {"Stop", &M::StopBit},  {"Protocol", &M::Protocol},   {"Precision", &M::Precision},
        {"CutL", &M::CutL},     {"CutH", &M::CutH},
    };
    return fields;
}

int CanisterCount(const std::string& text)
{
    double v = TextToDouble(text);
    // Written as a negation so that a NaN also ends here, as it fails every comparison.
    if (!(v > 0))
        return 0;
    // 2.5 gives 2 and 3.5 gives 4. The cap is applied before the cast, so a huge number can't
    // overflow the int.
    double r = std::nearbyint(v); // halves to the even neighbour
    return int(std::min(r, 999.0));
}

void TessoraMachine::SetEmpty()
{
    for (const auto& f : Fields())
        this->*f.second = kUnset;
    m_cans.clear();
    m_other.clear();
}

bool TessoraMachine::IsEmpty() const
{
    // Only the named fields count. A section holding nothing but canister entries or leftover keys
    // is empty, and KeyValues and Save then pass over those too.
    for (const auto& f : Fields())
        if (this->*f.second != kUnset)
            return false;
    return true;
}

int TessoraMachine::GetDespenserIndex() const
{
    const char* const* codes = TessoraDispenser::Codes();
    for (int i = 0; i < TessoraDispenser::kCount; ++i)
        if (strcasecmp(cod.c_str(), codes[i]) == 0)
            return i + 1;
    return 0;
}

void TessoraMachine::LoadMachine(const std::string& section)
{
    LoadFrom(modMain::WorkFile("MACHINES.INI"), section);
}

void TessoraMachine::LoadFrom(const std::string& file, const std::string& section)
{
    SetEmpty();
    for (const auto& f : Fields())
        this->*f.second = plat::ProfileGet(section, f.first, kUnset, file);
    const int n = CanisterCount(Canisters);
    // A missing entry is stored as unset rather than skipped, so that position i - 1 stays
    // canister i.
    for (int i = 1; i <= n; ++i)
        m_cans.push_back(plat::ProfileGet(section, std::to_string(i), kUnset, file));
    // Everything else of the section, in file order.
    for (const std::string& key : plat::ProfileKeys(section, file)) {
        bool known = std::any_of(Fields().begin(), Fields().end(),
                                 [&](const auto& f) { return strcasecmp(f.first, key.c_str()) == 0; });
        // A leading zero makes a different key: "01" is not the "1" read above, so it stays a
        // leftover.
        if (!known && !key.empty() && key.find_first_not_of("0123456789") == std::string::npos && key[0] != '0') {
            // The length test keeps stoi from throwing on long digit strings; 100000 lies above
            // the cap of 999. With 16 canisters, "12" is known while "17" is kept as a leftover.
            int number = key.size() <= 4 ? std::stoi(key) : 100000;
            known = number >= 1 && number <= n;
        }
        if (!known)
            m_other.emplace_back(key, plat::ProfileGet(section, key, "", file));
    }
}

std::vector<std::pair<std::string, std::string>> TessoraMachine::KeyValues() const
{
    std::vector<std::pair<std::string, std::string>> out;
    if (IsEmpty())
        return out;
    for (const auto& f : Fields())
        if (this->*f.second != kUnset)
            out.emplace_back(f.first, this->*f.second);
    for (size_t i = 0; i < m_cans.size(); ++i)
        if (m_cans[i] != kUnset)
            out.emplace_back(std::to_string(i + 1), m_cans[i]);
    out.insert(out.end(), m_other.begin(), m_other.end());
    return out;
}

bool TessoraMachine::Save(const std::string& section) const
{
    if (IsEmpty())
        return true;
    const std::string file = modMain::WorkFile("MACHINES.INI");
    const auto put = [&](const std::string& key, const std::string& value) {
        // A null value deletes the key, so a field that was unset since loading also disappears
        // from the file.
        return WritePrivateProfileString(section.c_str(), key.c_str(), value == kUnset ? nullptr : value.c_str(),
                                         file.c_str()) != 0;
    };
    for (const auto& f : Fields())
        if (!put(f.first, this->*f.second))
            return false;
    for (size_t i = 0; i < m_cans.size(); ++i)
        if (!put(std::to_string(i + 1), m_cans[i]))
            return false;
    for (const auto& [key, value] : m_other)
        if (!put(key, value))
            return false;
    return true;
}

std::string TessoraMachine::GetCanConfig(int index) const
{
    if (index == 0)
        return {};
    // An index beyond the size throws, and so does a negative one, which becomes a huge size_t.
    return m_cans.at(size_t(index - 1));
}
