// What a page is opened with, by name: a few named values (a colour group,
// a mode). The page reads them in Create; the page stack keeps them, so a
// page made again on the way back gets the same ones.
#pragma once

#include <map>
#include <string>

class PageArgs {
public:
    PageArgs& Set(const std::string& key, const std::string& value)
    {
        m_values[key] = value;
        return *this;
    }
    PageArgs& Set(const std::string& key, int value) { return Set(key, std::to_string(value)); }
    bool Has(const std::string& key) const { return m_values.count(key) != 0; }
    std::string Get(const std::string& key, const std::string& def = {}) const
    {
        auto it = m_values.find(key);
        return it == m_values.end() ? def : it->second;
    }
    // The value as a whole decimal number; `def` when missing or not one.
    int GetInt(const std::string& key, int def = 0) const
    {
        auto it = m_values.find(key);
        if (it == m_values.end())
            return def;
        try {
            size_t used = 0;
            int v = std::stoi(it->second, &used);
            return used == it->second.size() ? v : def;
        } catch (...) {
            return def;
        }
    }
    bool Empty() const { return m_values.empty(); }

private:
    std::map<std::string, std::string> m_values;
};
