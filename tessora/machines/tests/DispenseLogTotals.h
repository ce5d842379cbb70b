// What a DISPENSE.LOG holds, for the dispensing tests: the quantities by
// record kind and colorant name, added up.
#pragma once

#include "tessora/core/DispenseLog.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

inline std::map<int, std::map<std::string, long>> DispenseLogTotals(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    const std::string bytes = s.str();
    std::map<int, std::map<std::string, long>> out;
    for (size_t at = 0; at + DISPENSELOG_REC::kSize <= bytes.size(); at += DISPENSELOG_REC::kSize) {
        DISPENSELOG_REC r;
        r.FromBytes(reinterpret_cast<const BYTE*>(bytes.data() + at));
        out[int(r.kind)][r.Name()] += long(r.quantity);
    }
    return out;
}
