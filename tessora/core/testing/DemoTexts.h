// Test helper: the texts a page uses, looked up in both languages of the
// demo installation's tables (TESSORA_SOURCE_DIR/data/demo/DATABASE).
#pragma once

#include "tessora/core/TessoraApp.h"

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace demotexts {

// "<lang> text <n>" for each number a language lacks, "<lang> no table" for
// a table that does not load; empty when every text is there.
inline std::vector<std::string> Missing(std::initializer_list<int> numbers)
{
    std::vector<std::string> missing;
    const char* src = std::getenv("TESSORA_SOURCE_DIR");
    if (!src)
        return {"TESSORA_SOURCE_DIR is not set"};
    for (const char* lang : {"En/", "I/"}) {
        CTessoraApp app;
        app.m_strDatabaseDir = std::string(src) + "/data/demo/DATABASE/";
        app.m_strLanguage = lang;
        if (!app.LoadTexts()) {
            missing.push_back(std::string(lang) + " no table");
            continue;
        }
        for (int n : numbers)
            if (app.GetText(n).empty())
                missing.push_back(std::string(lang) + " text " + std::to_string(n));
    }
    return missing;
}

} // namespace demotexts
