/*
 * Turns a class name into a live object: the name is resolved to a class identifier, that to a
 * library path in the registry, the library is loaded and asked for a factory, and the factory
 * makes the object. Each step's failure ends the chain with its own HRESULT, except that a failed
 * load and a missing entry point share one. The by-name calls on an object look the DISPID up
 * first and then go through Invoke. Two tables live as long as the process, the loaded libraries
 * and the memory blocks, each under its own mutex, so a library may allocate blocks while it is
 * being loaded.
 */
#include "platform/automation.h"

#include "platform/registry.h"

#include <dlfcn.h>

#include <cctype>
#include <cmath>
#include <map>
#include <mutex>

namespace plat::automation {

namespace {

const char* const kClasses = "Software\\Classes\\";

// Held through dlopen and DllSetHost as well, so two threads asking for one path load it once. It
// is not recursive: code a library runs while loading must not come back into LoadLibraryAbsolute.
std::mutex g_libMutex;
std::map<std::string, void*>& Libraries()
{
    static std::map<std::string, void*> libs;
    return libs;
}

HRESULT FactoryFor(const std::string& progIdOrClsid, ClassFactory** factory)
{
    *factory = nullptr;
    std::string clsid = ClsidFromProgId(progIdOrClsid);
    // An empty identifier has two causes, told apart by the text's form: a well-formed but
    // unregistered "{...}" gives REGDB_E_CLASSNOTREG, while an unknown ProgID gives
    // CO_E_CLASSSTRING.
    if (clsid.empty())
        return NormalizeClsid(progIdOrClsid).empty() ? CO_E_CLASSSTRING : REGDB_E_CLASSNOTREG;
    std::string path = InprocServerPath(clsid);
    if (path.empty())
        return REGDB_E_CLASSNOTREG;
    void* lib = LoadLibraryAbsolute(path);
    if (!lib)
        return CO_E_DLLNOTFOUND;
    auto get = reinterpret_cast<DllGetClassObjectFn>(dlsym(lib, "DllGetClassObject"));
    if (!get)
        return CO_E_DLLNOTFOUND;
    HRESULT hr = get(clsid.c_str(), factory);
    // A success code without a factory becomes a failure here, because CreateControl dereferences
    // the factory after checking only the HRESULT.
    if (SUCCEEDED(hr) && !*factory)
        return CLASS_E_CLASSNOTAVAILABLE;
    return hr;
}

} // namespace

bool IsEmpty(const Variant& v)
{
    return std::holds_alternative<std::monostate>(v);
}

// As in the other conversions, `out` is written only when the result is true.
bool ToLong(const Variant& v, std::int32_t& out)
{
    if (auto p = std::get_if<std::int32_t>(&v)) {
        out = *p;
        return true;
    }
    if (auto p = std::get_if<bool>(&v)) {
        // Automation's true has all bits set, hence -1 and not 1.
        out = *p ? -1 : 0;
        return true;
    }
    if (auto p = std::get_if<double>(&v)) {
        // The range spans signed and unsigned 32 bits together. 4294967295.0 passes, goes through
        // uint32 and comes out as -1; 4294967296.0, infinities and NaN are refused. Fractions
        // round half away from zero, so 2.5 gives 3.
        if (!std::isfinite(*p) || *p > 4294967295.0 || *p < -2147483648.0)
            return false;
        // Colours above 0x7FFFFFFF arrive as doubles from some callers.
        out = *p > 2147483647.0 ? std::int32_t(std::uint32_t(std::llround(*p))) : std::int32_t(std::lround(*p));
        return true;
    }
    return false;
}

bool ToDouble(const Variant& v, double& out)
{
    if (auto p = std::get_if<double>(&v)) {
        out = *p;
        return true;
    }
    if (auto p = std::get_if<std::int32_t>(&v)) {
        out = *p;
        return true;
    }
    if (auto p = std::get_if<bool>(&v)) {
        out = *p ? -1.0 : 0.0;
        return true;
    }
    return false;
}

bool ToBool(const Variant& v, bool& out)
{
    if (auto p = std::get_if<bool>(&v)) {
        out = *p;
        return true;
    }
    if (auto p = std::get_if<std::int32_t>(&v)) {
        out = *p != 0;
        return true;
    }
    if (auto p = std::get_if<double>(&v)) {
        out = *p != 0.0;
        return true;
    }
    return false;
}

bool ToString(const Variant& v, std::string& out)
{
    if (auto p = std::get_if<std::string>(&v)) {
        out = *p;
        return true;
    }
    return false;
}

HRESULT Object::GetProperty(DISPID id, Variant& out, std::vector<Variant> indexes)
{
    // Cleared first, so a failed Invoke does not leave an earlier value that looks like a result.
    // The overload by name returns before this when the name is unknown, and `out` then keeps its
    // value.
    out = std::monostate{};
    return Invoke(id, CallKind::PropertyGet, indexes, &out);
}

HRESULT Object::GetProperty(const std::string& name, Variant& out, std::vector<Variant> indexes)
{
    DISPID id = 0;
    HRESULT hr = GetIDOfName(name, id);
    if (FAILED(hr))
        return hr;
    return GetProperty(id, out, std::move(indexes));
}

HRESULT Object::PutProperty(DISPID id, const Variant& value, std::vector<Variant> indexes)
{
    // The value goes behind the indexes: index 2 and value 5 reach Invoke as {2, 5}. `indexes` is
    // this call's own copy, so the caller's list does not grow.
    indexes.push_back(value);
    return Invoke(id, CallKind::PropertyPut, indexes, nullptr);
}

HRESULT Object::PutProperty(const std::string& name, const Variant& value, std::vector<Variant> indexes)
{
    DISPID id = 0;
    HRESULT hr = GetIDOfName(name, id);
    if (FAILED(hr))
        return hr;
    return PutProperty(id, value, std::move(indexes));
}

HRESULT Object::Call(DISPID id, std::vector<Variant>& args, Variant* result)
{
    return Invoke(id, CallKind::Method, args, result);
}

HRESULT Object::Call(const std::string& name, std::vector<Variant>& args, Variant* result)
{
    DISPID id = 0;
    HRESULT hr = GetIDOfName(name, id);
    if (FAILED(hr))
        return hr;
    return Call(id, args, result);
}

std::string NormalizeClsid(const std::string& text)
{
    std::string s = text;
    // 36 characters is the form without braces; adding them lets one set of positions serve both
    // forms.
    if (s.size() == 36)
        s = "{" + s + "}";
    if (s.size() != 38 || s.front() != '{' || s.back() != '}')
        return {};
    for (size_t i = 1; i < 37; ++i) {
        char c = s[i];
        // With the brace at 0, the groups of 8-4-4-4-12 digits put the dashes at 9, 14, 19 and 24.
        bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c)))
            return {};
        s[i] = char(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

std::string ClsidFromProgId(const std::string& progIdOrClsid)
{
    std::string clsid = NormalizeClsid(progIdOrClsid);
    if (!clsid.empty())
        return reg::KeyExists(reg::Root::LocalMachine, std::string(kClasses) + "CLSID\\" + clsid) ? clsid
                                                                                                  : std::string();
    // A backslash would make the text a path to a deeper key instead of one ProgID.
    if (progIdOrClsid.empty() || progIdOrClsid.find('\\') != std::string::npos)
        return {};
    // Only the form of the stored identifier is checked here; if its class has no library entry,
    // InprocServerPath finds that out.
    auto v = reg::GetString(reg::Root::LocalMachine, std::string(kClasses) + progIdOrClsid + "\\CLSID", "");
    return v ? NormalizeClsid(*v) : std::string();
}

std::string InprocServerPath(const std::string& clsid)
{
    std::string id = NormalizeClsid(clsid);
    if (id.empty())
        return {};
    auto v = reg::GetString(reg::Root::LocalMachine, std::string(kClasses) + "CLSID\\" + id + "\\InprocServer32", "");
    return v ? *v : std::string();
}

void* LoadLibraryAbsolute(const std::string& path, std::string* error)
{
    // Only an absolute path: a bare name would go through the search path.
    if (path.empty() || path.front() != '/') {
        if (error)
            *error = "not an absolute path: " + path;
        return nullptr;
    }
    std::lock_guard lock(g_libMutex);
    auto it = Libraries().find(path);
    if (it != Libraries().end())
        return it->second;
    // RTLD_NOW makes unresolved symbols fail here and not in a later call; RTLD_LOCAL keeps the
    // entry points, which have the same names in each library, from binding to one another.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        if (error) {
            // Reading dlerror clears it, so its one result is kept for both the test and the text.
            const char* e = dlerror();
            *error = e ? e : "cannot load " + path;
        }
        return nullptr;
    }
    // Only a successful load is recorded, so a failed path is tried again next time. Handles are
    // never closed, which keeps factories and objects from the library usable.
    Libraries()[path] = h;
    // The library's own copy of this layer (linked privately) would keep a
    // block table of its own: it gets ours.
    if (auto setHost = reinterpret_cast<DllSetHostFn>(dlsym(h, "DllSetHost")))
        setHost(&TheHostFunctions());
    return h;
}

HRESULT CreateControl(const std::string& progIdOrClsid, void* parent, Object** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    ClassFactory* factory = nullptr;
    HRESULT hr = FactoryFor(progIdOrClsid, &factory);
    if (FAILED(hr))
        return hr;
    return factory->CreateInstance(parent, out);
}

HRESULT CreateObject(const std::string& progIdOrClsid, std::unique_ptr<Object>& out)
{
    out.reset();
    Object* obj = nullptr;
    HRESULT hr = CreateControl(progIdOrClsid, nullptr, &obj);
    if (SUCCEEDED(hr))
        out.reset(obj);
    return hr;
}

HRESULT RegisterServer(const std::string& libraryPath, bool unregister, std::string* error)
{
    void* lib = LoadLibraryAbsolute(libraryPath, error);
    if (!lib)
        return CO_E_DLLNOTFOUND;
    const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto fn = reinterpret_cast<DllRegisterServerFn>(dlsym(lib, name));
    if (!fn) {
        // `error` covers a failed load or a missing entry point; when the entry point itself
        // fails, only its HRESULT tells.
        if (error)
            *error = std::string("no entry point ") + name + " in " + libraryPath;
        return E_FAIL;
    }
    return fn();
}

namespace {

struct Blocks {
    std::mutex mutex;
    std::map<HGLOBAL32, std::vector<unsigned char>> table;
    HGLOBAL32 next = 0x1000;
};

Blocks& TheBlocks()
{
    static Blocks b;
    return b;
}

} // namespace

HGLOBAL32 GlobalAlloc(unsigned flags, std::size_t bytes)
{
    (void)flags;
    Blocks& b = TheBlocks();
    std::lock_guard lock(b.mutex);
    // Exactly 1 GiB (1073741824 bytes) is still granted; one byte more gives 0.
    if (bytes > (std::size_t(1) << 30))
        return 0;
    // Ids are not reused soon, so a stale handle finds no block.
    HGLOBAL32 id = 0;
    // After 0xFFFFFFFF the counter wraps to 0 and restarts at 0x1000; ids still in the table are
    // then skipped.
    do {
        id = b.next++;
        if (b.next == 0)
            b.next = 0x1000;
    } while (id == 0 || b.table.count(id));
    b.table[id].assign(bytes ? bytes : 1, 0);
    b.table[id].resize(bytes);
    return id;
}

// The mutex covers the lookup only, not later use of the bytes. The pointer holds until
// GlobalFree, since map nodes stay put and a block is not resized after its allocation.
void* GlobalLock(HGLOBAL32 block)
{
    Blocks& b = TheBlocks();
    std::lock_guard lock(b.mutex);
    auto it = b.table.find(block);
    if (it == b.table.end())
        return nullptr;
    // A block of 0 bytes still has an address.
    return it->second.empty() ? static_cast<void*>(&it->second) : it->second.data();
}

// No lock count is kept: the result only says whether the handle is a block.
bool GlobalUnlock(HGLOBAL32 block)
{
    Blocks& b = TheBlocks();
    std::lock_guard lock(b.mutex);
    return b.table.count(block) != 0;
}

HGLOBAL32 GlobalFree(HGLOBAL32 block)
{
    Blocks& b = TheBlocks();
    std::lock_guard lock(b.mutex);
    // Freeing 0x1000 gives 0; freeing it a second time finds nothing and gives 0x1000 back.
    return b.table.erase(block) ? 0 : block;
}

std::size_t GlobalSize(HGLOBAL32 block)
{
    Blocks& b = TheBlocks();
    std::lock_guard lock(b.mutex);
    auto it = b.table.find(block);
    return it == b.table.end() ? 0 : it->second.size();
}

std::size_t GlobalBlockCount()
{
    Blocks& b = TheBlocks();
    std::lock_guard lock(b.mutex);
    return b.table.size();
}

const HostFunctions& TheHostFunctions()
{
    // The order follows the fields of HostFunctions. The lambda turns GlobalUnlock's bool into the
    // int the table declares. Being static, the table stays valid for libraries that keep the
    // pointer.
    static const HostFunctions host{1,           &GlobalAlloc,
                                    &GlobalLock, [](HGLOBAL32 h) -> int { return GlobalUnlock(h) ? 1 : 0; },
                                    &GlobalFree, &GlobalSize};
    return host;
}

} // namespace plat::automation
