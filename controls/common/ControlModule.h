// A control library's identities and its self-registration in the
// registry stand-in (HKLM "Software\Classes").
#pragma once

#include "platform/automation.h"

#include <string>

class QWidget;

namespace ctl {

struct ControlIdentity {
    const char* controlClass;
    const char* progId;
    const char* clsid;
    const char* coclass;
    const char* dispName;
    const char* dispIid;
    const char* eventName;
    const char* eventIid;
    const char* typeLibName;
    const char* typeLibGuid;
    const char* pageClass;
    const char* pageProgId;
    const char* pageClsid;
    const char* typeName; // string 1
    const char* pageName; // string 2
    const char* dispDoc;
    const char* eventDoc;
    const char* coclassDoc;
    const char* libHelp;
    const char* pages[3]; // property page CLSIDs in the order offered
};

constexpr const char* kStockFontPage = "{0BE35200-8F91-11CE-9DE3-00AA004BB851}";
constexpr const char* kStockColorPage = "{0BE35201-8F91-11CE-9DE3-00AA004BB851}";
constexpr unsigned kMiscStatus = 0x20191;

// The absolute path of the library that holds `address`.
std::string ModulePath(const void* address);

HRESULT RegisterModule(const ControlIdentity& id, const std::string& libraryPath);
HRESULT UnregisterModule(const ControlIdentity& id);

// The class factory of a control class T (constructed with a parent).
template <class T> class ControlFactory : public plat::automation::ClassFactory {
public:
    HRESULT CreateInstance(void* parent, plat::automation::Object** out) override
    {
        if (!out)
            return E_INVALIDARG;
        auto* c = new T(static_cast<QWidget*>(parent));
        c->ResetProperties();
        *out = c;
        return S_OK;
    }
};

// The property page class: registered, but pages open only through the
// control's "properties" verb.
class PageFactory : public plat::automation::ClassFactory {
public:
    HRESULT CreateInstance(void*, plat::automation::Object** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
};

} // namespace ctl

// The four entry points every control library exports.
#define CTL_EXPORT extern "C" __attribute__((visibility("default")))
