/*
 * Writes and removes the registry entries under which a control library, its interfaces and its
 * classes are found. Registration runs in two stages, first the type library with its interfaces,
 * then the control and its property page, and the error code tells which stage failed. Within a
 * stage the writes are chained, so the first failure skips the rest. Unregistering follows the
 * same order, and ModulePath finds a library's path from an address inside it.
 */
#include "controls/common/ControlModule.h"

#include "platform/registry.h"

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace ctl {

namespace reg = plat::reg;
using reg::Root;

namespace {

const std::string kClasses = "Software\\Classes\\";

bool Set(const std::string& key, const std::string& name, const std::string& value)
{
    return reg::SetString(Root::LocalMachine, kClasses + key, name, value);
}

// Deleting what is not there is no failure.
bool Remove(const std::string& key)
{
    if (!reg::KeyExists(Root::LocalMachine, kClasses + key))
        return true;
    return reg::DeleteKey(Root::LocalMachine, kClasses + key);
}

// Keeps the trailing slash: "/opt/lib/a.so" gives "/opt/lib/". A path without a slash gives an
// empty string.
std::string Folder(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool RegisterTypeLib(const ControlIdentity& id, const std::string& path)
{
    std::string lib = std::string("TypeLib\\") + id.typeLibGuid + "\\1.0";
    bool ok = Set(lib, "", id.libHelp) && Set(lib + "\\409\\linux64", "", path) && Set(lib + "\\FLAGS", "", "2") &&
              Set(lib + "\\HELPDIR", "", Folder(path)) && Set(lib, "Name", id.typeLibName);
    struct Iface {
        const char* iid;
        const char* name;
        const char* doc;
    } ifaces[] = {{id.dispIid, id.dispName, id.dispDoc}, {id.eventIid, id.eventName, id.eventDoc}};
    // Both interfaces, the dispatch one and the event one, point back to the type library by its
    // GUID and version.
    for (const Iface& i : ifaces) {
        std::string key = std::string("Interface\\") + i.iid;
        ok = ok && Set(key, "", i.name) && Set(key, "Doc", i.doc) && Set(key + "\\TypeLib", "", id.typeLibGuid) &&
             Set(key + "\\TypeLib", "Version", "1.0");
    }
    return ok;
}

bool RegisterClasses(const ControlIdentity& id, const std::string& path)
{
    std::string cls = std::string("CLSID\\") + id.clsid;
    char misc[16];
    // Written as a decimal number: 0x20191 becomes "131473". Sixteen characters are enough for any
    // 32-bit value.
    std::snprintf(misc, sizeof misc, "%u", kMiscStatus);
    bool ok = Set(cls, "", id.typeName) && Set(cls + "\\InprocServer32", "", path) &&
              Set(cls + "\\InprocServer32", "ThreadingModel", "Apartment") && Set(cls + "\\ProgID", "", id.progId) &&
              Set(cls + "\\ToolboxBitmap32", "", path + ", 1") && Set(cls + "\\MiscStatus", "", "0") &&
              Set(cls + "\\MiscStatus\\1", "", misc) && Set(cls + "\\TypeLib", "", id.typeLibGuid) &&
              Set(cls + "\\Version", "", "1.0") && Set(cls + "\\Control", "", "") && Set(cls, "Coclass", id.coclass) &&
              Set(cls, "Doc", id.coclassDoc) && Set(id.progId, "", id.typeName) &&
              Set(std::string(id.progId) + "\\CLSID", "", id.clsid);
    // The value names "0", "1" and "2" carry the order of the pages; the bound must match the size
    // of `pages`.
    for (int i = 0; i < 3 && ok; ++i)
        ok = Set(cls + "\\PropertyPages", std::to_string(i), id.pages[i]);
    std::string page = std::string("CLSID\\") + id.pageClsid;
    ok = ok && Set(page, "", id.pageName) && Set(page + "\\InprocServer32", "", path) &&
         Set(page + "\\InprocServer32", "ThreadingModel", "Apartment");
    return ok;
}

} // namespace

std::string ModulePath(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return {};
    char buf[PATH_MAX];
    // Resolves symbolic links and relative parts. If that fails, the loader's own name for the
    // library is returned, which may be relative; RegisterModule would then refuse it.
    if (!realpath(info.dli_fname, buf))
        return info.dli_fname;
    return buf;
}

HRESULT RegisterModule(const ControlIdentity& id, const std::string& libraryPath)
{
    // A relative path would depend on the current directory of whichever process reads it later,
    // so it is refused before anything is written.
    if (libraryPath.empty() || libraryPath.front() != '/')
        return SELFREG_E_CLASS;
    if (!RegisterTypeLib(id, libraryPath)) {
        // Nothing half-written stays behind.
        Remove(std::string("TypeLib\\") + id.typeLibGuid);
        return SELFREG_E_TYPELIB;
    }
    if (!RegisterClasses(id, libraryPath)) {
        Remove(std::string("CLSID\\") + id.clsid);
        Remove(id.progId);
        Remove(std::string("CLSID\\") + id.pageClsid);
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT UnregisterModule(const ControlIdentity& id)
{
    bool ok = Remove(std::string("TypeLib\\") + id.typeLibGuid + "\\1.0") &&
              Remove(std::string("Interface\\") + id.dispIid) && Remove(std::string("Interface\\") + id.eventIid);
    // The GUID key is shared by all versions of the type library, so it goes only when no other
    // version is left below it.
    if (ok && reg::SubKeys(Root::LocalMachine, kClasses + "TypeLib\\" + id.typeLibGuid).empty())
        ok = Remove(std::string("TypeLib\\") + id.typeLibGuid);
    if (!ok)
        return SELFREG_E_TYPELIB;
    // Remove counts a missing key as success, so unregistering a library that is not registered
    // still returns S_OK.
    if (!Remove(std::string("CLSID\\") + id.clsid) || !Remove(id.progId) ||
        !Remove(std::string("CLSID\\") + id.pageClsid))
        return SELFREG_E_CLASS;
    return S_OK;
}

} // namespace ctl
