// One list of persisted properties, read and written in two forms: a
// little-endian stream (version, then each value in list order) and a
// property bag keyed by the persisted names.
#pragma once

#include "platform/automation.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ctl {

using plat::automation::FontDesc;
using plat::automation::Variant;

constexpr std::uint32_t kPersistVersion = 0x10000; // 1.0

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using PropertyBag = std::map<std::string, Variant, NoCaseLess>;

class PropExchange {
public:
    enum class Type { Long, Short, Double, Bool, Color, String, Font };
    struct Entry {
        std::string name;
        Type type;
        std::function<Variant()> get;
        // false: the value is refused (the default is taken instead).
        std::function<bool(const Variant&)> set;
        Variant def;
    };

    void Add(std::string name, Type type, std::function<Variant()> get, std::function<bool(const Variant&)> set,
             Variant def);
    const std::vector<Entry>& Entries() const { return m_entries; }

    void ResetDefaults() const;
    std::string SaveStream() const;
    // Reads what the stream holds; what is missing or refused takes its
    // default. false when the stream was short or damaged.
    bool LoadStream(const std::string& bytes) const;
    void SaveBag(PropertyBag& bag) const;
    // Missing names and refused values take their defaults.
    void LoadBag(const PropertyBag& bag) const;

private:
    std::vector<Entry> m_entries;
};

} // namespace ctl
