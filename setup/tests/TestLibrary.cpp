// A library that registers itself, standing in for a control library: its
// DllRegisterServer writes one class into the registry stand-in.
#include "platform/registry.h"

#include "setup/FileVersion.h"

TESSORA_DECLARE_FILE_VERSION("1.0.0.2");

extern "C" __attribute__((visibility("default"))) int DllRegisterServer()
{
    return plat::reg::SetString(plat::reg::Root::LocalMachine,
                                "Software\\Classes\\CLSID\\{5E7A0001-0000-0000-0000-000000000001}\\InprocServer32", "",
                                "setup_testlib")
               ? 0
               : int(0x80004005u);
}
