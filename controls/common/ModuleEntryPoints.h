// The four exported entry points of a control library, written once:
// CTL_MODULE(control class, identity) in the library's module file.
#pragma once

#include "controls/common/ControlBase.h"
#include "controls/common/ControlModule.h"

// Expands, once per library at global scope, into two static factories and the four exported
// functions that a host calls. DllGetClassObject clears the output pointer, normalizes the
// requested class ID (a null one is treated as empty text) and compares it with the control's and
// then the page's ID; a match returns a pointer to a static factory, which the module keeps
// owning. DllCanUnloadNow answers S_OK only while the live count of ControlBase is zero.
// Registration passes ModulePath the address of DllRegisterServer itself. Identity is pasted into
// several functions, so it must be an expression that is valid in each.
#define CTL_MODULE(CtrlClass, Identity)                                                                                \
    namespace {                                                                                                        \
    ctl::ControlFactory<CtrlClass> g_controlFactory;                                                                   \
    ctl::PageFactory g_pageFactory;                                                                                    \
    }                                                                                                                  \
    CTL_EXPORT HRESULT DllGetClassObject(const char* clsid, plat::automation::ClassFactory** factory)                  \
    {                                                                                                                  \
        if (!factory)                                                                                                  \
            return E_INVALIDARG;                                                                                       \
        *factory = nullptr;                                                                                            \
        std::string id = plat::automation::NormalizeClsid(clsid ? clsid : "");                                         \
        if (id == (Identity).clsid)                                                                                    \
            *factory = &g_controlFactory;                                                                              \
        else if (id == (Identity).pageClsid)                                                                           \
            *factory = &g_pageFactory;                                                                                 \
        return *factory ? S_OK : CLASS_E_CLASSNOTAVAILABLE;                                                            \
    }                                                                                                                  \
    CTL_EXPORT HRESULT DllCanUnloadNow()                                                                               \
    {                                                                                                                  \
        return ctl::ControlBase::LiveCount() == 0 ? S_OK : S_FALSE;                                                    \
    }                                                                                                                  \
    CTL_EXPORT HRESULT DllRegisterServer()                                                                             \
    {                                                                                                                  \
        return ctl::RegisterModule((Identity), ctl::ModulePath(reinterpret_cast<const void*>(&DllRegisterServer)));    \
    }                                                                                                                  \
    CTL_EXPORT HRESULT DllUnregisterServer()                                                                           \
    {                                                                                                                  \
        return ctl::UnregisterModule(Identity);                                                                        \
    }
