/*
 * Fills a sparse map from number to text out of a tab-separated file and answers lookups from it.
 * Load merges into what is already there, so a second file overrides equal numbers unless
 * RemoveAll is called first. Lookups hand out references into the map or to one shared empty text.
 */
#include "tessora/core/TextTable.h"

#include "tessora/core/TextUtils.h"

#include "platform/paths.h"

#include <climits>
#include <cstdio>
#include <memory>

const std::string& CTextTable::GetText(int n) const
{
    static const std::string empty;
    auto it = m_texts.find(n);
    return it == m_texts.end() ? empty : it->second;
}

int CTextTable::GetSize() const
{
    if (m_texts.empty())
        return 0;
    int last = m_texts.rbegin()->first;
    // The size is the last number plus one, which would overflow for INT_MAX.
    return last == INT_MAX ? last : last + 1;
}

void CTextTable::SetText(int n, const std::string& text)
{
    if (n > 0)
        m_texts[n] = text;
}

bool CTextTable::Load(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(plat::FindPath(path).c_str(), "rb"), &std::fclose);
    if (!f)
        return false;
    std::string line;
    std::vector<std::string> fields;
    while (ReadLine(f.get(), line)) {
        // Number and text are split at the first tab; a blank text is empty.
        SplitFields(line, fields, 2, '\t', false);
        if (fields[0].empty())
            continue;
        int n = StrToInt(fields[0]);
        if (n <= 0)
            continue;
        std::string text = fields[1];
        for (char& c : text)
            if (c == '|')
                c = '\n';
        m_texts[n] = std::move(text);
    }
    return true;
}
