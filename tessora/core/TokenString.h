// A text split into trimmed parts at any of a set of separator characters.
// Consecutive separators give empty parts between them, a leading one an
// empty first part, a trailing one no empty last part.
#pragma once

#include <string>
#include <vector>

class CTokenString {
public:
    explicit CTokenString(std::string text) : m_strText(std::move(text)) {}

    // Splits the text anew; the number of parts.
    int Split(const std::string& separators);
    int GetCount() const { return int(m_parts.size()); }
    // The part, or an empty text for an index out of range.
    std::string GetToken(int index) const;

private:
    std::string m_strText;
    std::vector<std::string> m_parts;
};
