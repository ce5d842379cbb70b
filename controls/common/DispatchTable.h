// The members a control answers: properties (with index arguments) and
// methods, found by name without regard to case and by DISPID.
#pragma once

#include "platform/automation.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ctl {

using plat::automation::CallKind;
using plat::automation::Variant;

class DispatchTable {
public:
    // args: the index arguments (get) or the method's arguments.
    using Getter = std::function<HRESULT(std::vector<Variant>& args, Variant& result)>;
    // args: the index arguments; value: the new value.
    using Putter = std::function<HRESULT(std::vector<Variant>& args, const Variant& value)>;

    // A property; `indexes` is the number of index arguments. A null putter
    // makes it read only.
    void Property(DISPID id, const std::string& name, int indexes, Getter get, Putter put = {});
    // A method with exactly `argCount` arguments.
    void Method(DISPID id, const std::string& name, int argCount, Getter call);
    // A second name for a member already added (the default value).
    void Alias(DISPID id, const std::string& name, DISPID target);

    HRESULT IdOfName(const std::string& name, DISPID& id) const;
    HRESULT Invoke(DISPID id, CallKind kind, std::vector<Variant>& args, Variant* result) const;
    std::vector<std::string> Names() const;

private:
    struct Member {
        std::string name;
        bool method = false;
        int argCount = 0;
        Getter get;
        Putter put;
    };
    std::map<DISPID, Member> m_members;
    std::map<std::string, DISPID> m_names; // upper-case names
};

} // namespace ctl
