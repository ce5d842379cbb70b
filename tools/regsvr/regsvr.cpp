// regsvr [-u] <library>: registers (or with -u unregisters) a control
// library through its own registration entry point.
#include "platform/automation.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    bool unregister = false;
    const char* lib = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0 || std::strcmp(argv[i], "/u") == 0)
            unregister = true;
        else if (!lib)
            lib = argv[i];
        else
            lib = nullptr, i = argc;
    }
    if (!lib) {
        std::fprintf(stderr, "usage: regsvr [-u] <library>\n");
        return 2;
    }
    // The library is loaded by its absolute path only.
    char full[PATH_MAX];
    if (!realpath(lib, full)) {
        std::fprintf(stderr, "regsvr: %s: no such file\n", lib);
        return 3;
    }
    std::string error;
    HRESULT hr = plat::automation::RegisterServer(full, unregister, &error);
    if (FAILED(hr)) {
        std::fprintf(stderr, "regsvr: %s %s failed: 0x%08X%s%s\n",
                     unregister ? "DllUnregisterServer" : "DllRegisterServer", full, unsigned(hr),
                     error.empty() ? "" : ": ", error.c_str());
        return 1;
    }
    return 0;
}
