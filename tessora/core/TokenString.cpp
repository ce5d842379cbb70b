/*
 * Cuts a text at any byte of a separator set and keeps the parts, stripped of blanks and tabs, for
 * lookup by index. Until Split has run there are no parts, and each call discards the earlier
 * ones.
 */
#include "tessora/core/TokenString.h"

namespace {

std::string Trimmed(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

} // namespace

int CTokenString::Split(const std::string& separators)
{
    m_parts.clear();
    // The text ends at its first NUL, as the stored C strings did.
    std::string text = m_strText.substr(0, m_strText.find('\0'));
    size_t pos = 0;
    // For "a,,b," the parts are a, empty and b; pos then equals the size and the loop ends.
    while (pos < text.size()) {
        size_t sep = text.find_first_of(separators, pos);
        if (sep == std::string::npos || separators.empty()) {
            m_parts.push_back(Trimmed(text.substr(pos)));
            break;
        }
        m_parts.push_back(Trimmed(text.substr(pos, sep - pos)));
        pos = sep + 1;
    }
    return int(m_parts.size());
}

std::string CTokenString::GetToken(int index) const
{
    if (index < 0 || index >= GetCount())
        return {};
    return m_parts[size_t(index)];
}
