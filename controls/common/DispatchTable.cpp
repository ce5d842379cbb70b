/*
 * Keeps the members by id, and a second map from upper-cased names to ids, so lookup by name
 * ignores case. Property, Method and Alias fill both maps. Invoke selects the callback by id and
 * kind of call, and checks the argument count first, so a callback can rely on the number it was
 * registered with.
 */
#include "controls/common/DispatchTable.h"

#include <algorithm>
#include <cctype>

namespace ctl {

namespace {
std::string Upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

void DispatchTable::Property(DISPID id, const std::string& name, int indexes, Getter get, Putter put)
{
    m_members[id] = Member{name, false, indexes, std::move(get), std::move(put)};
    m_names[Upper(name)] = id;
}

void DispatchTable::Method(DISPID id, const std::string& name, int argCount, Getter call)
{
    m_members[id] = Member{name, true, argCount, std::move(call), {}};
    m_names[Upper(name)] = id;
}

// Copies the target as it is now, so the target must be registered first; with an unknown target
// nothing is added.
void DispatchTable::Alias(DISPID id, const std::string& name, DISPID target)
{
    auto it = m_members.find(target);
    if (it == m_members.end())
        return;
    Member m = it->second;
    m.name = name;
    m_members[id] = m;
    m_names[Upper(name)] = id;
}

HRESULT DispatchTable::IdOfName(const std::string& name, DISPID& id) const
{
    auto it = m_names.find(Upper(name));
    if (it == m_names.end())
        return DISP_E_UNKNOWNNAME;
    id = it->second;
    return S_OK;
}

std::vector<std::string> DispatchTable::Names() const
{
    std::vector<std::string> out;
    for (const auto& [id, m] : m_members)
        out.push_back(m.name);
    return out;
}

HRESULT DispatchTable::Invoke(DISPID id, CallKind kind, std::vector<Variant>& args, Variant* result) const
{
    auto it = m_members.find(id);
    if (it == m_members.end())
        return DISP_E_MEMBERNOTFOUND;
    const Member& m = it->second;
    Variant scratch;
    Variant& out = result ? *result : scratch;
    // Cleared before the checks below, so a failed call does not leave an old value in the
    // caller's result.
    out = std::monostate{};
    if (m.method) {
        // A property-get of an argument-less method is how some callers ask.
        if (kind == CallKind::PropertyPut)
            return DISP_E_MEMBERNOTFOUND;
        if (int(args.size()) != m.argCount)
            return DISP_E_BADPARAMCOUNT;
        return m.get(args, out);
    }
    if (kind == CallKind::PropertyPut) {
        if (!m.put)
            return DISP_E_MEMBERNOTFOUND;
        // The new value comes last, after the indexes. A property with one index, called with {3,
        // v}, runs the putter with indexes {3} and value v.
        if (int(args.size()) != m.argCount + 1)
            return DISP_E_BADPARAMCOUNT;
        std::vector<Variant> indexes(args.begin(), args.end() - 1);
        return m.put(indexes, args.back());
    }
    if (int(args.size()) != m.argCount)
        return DISP_E_BADPARAMCOUNT;
    return m.get(args, out);
}

} // namespace ctl
