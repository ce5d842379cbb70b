// Automation stand-in: objects created by class identifier or ProgID from
// libraries registered in the registry stand-in, answering calls by name
// and by DISPID with variant arguments, and sending events to a sink.
//
// A class is found under HKLM "Software\Classes": "<ProgID>\CLSID" gives
// the class identifier, "CLSID\{...}\InprocServer32" the absolute path of
// its library. The library is loaded with dlopen from that path only and
// asked through its exported DllGetClassObject for a class factory.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

using HRESULT = std::int32_t;
using DISPID = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006u);
constexpr HRESULT DISP_E_BADINDEX = HRESULT(0x8002000Bu);
constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000Eu);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = HRESULT(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = HRESULT(0x8004015Eu);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111u);
constexpr HRESULT SELFREG_E_TYPELIB = HRESULT(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = HRESULT(0x80040201u);
constexpr HRESULT DISP_E_EXCEPTION = HRESULT(0x80020009u);
// The control error of a refused property value (error 380).
constexpr HRESULT CTL_E_INVALIDPROPERTYVALUE = HRESULT(0x800A017Cu);

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

// Stock DISPIDs.
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_BACKCOLOR = -501;
constexpr DISPID DISPID_BORDERSTYLE = -504;
constexpr DISPID DISPID_FONT = -512;
constexpr DISPID DISPID_FORECOLOR = -513;
constexpr DISPID DISPID_ENABLED = -514;
constexpr DISPID DISPID_HWND = -515;
constexpr DISPID DISPID_APPEARANCE = -520;
constexpr DISPID DISPID_REFRESH = -550;
constexpr DISPID DISPID_ABOUTBOX = -552;
constexpr DISPID DISPID_KEYDOWN = -602;
constexpr DISPID DISPID_KEYPRESS = -603;
constexpr DISPID DISPID_KEYUP = -604;
constexpr DISPID DISPID_MOUSEDOWN = -605;
constexpr DISPID DISPID_MOUSEMOVE = -606;
constexpr DISPID DISPID_MOUSEUP = -607;
constexpr DISPID DISPID_ERROREVENT = -608;

constexpr int OLEIVERB_PROPERTIES = -7;

namespace plat::automation {

// A font object as the controls hold one: face, size in points and style.
struct FontDesc {
    std::string face = "MS Sans Serif";
    double size = 8.0;
    int weight = 400;
    int charset = 0;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    bool operator==(const FontDesc&) const = default;
};

class Object;

// An exception an object raised in a call (the call returns
// DISP_E_EXCEPTION): its status and its text.
struct ExcepInfo {
    HRESULT scode = 0;
    std::string source;
    std::string description;
};

// A call argument or result. Colours travel as longs (OLE_COLOR bits).
using Variant = std::variant<std::monostate, bool, std::int32_t, double, std::string, FontDesc, Object*>;

// Conversions of an argument the way automation coerces them: numbers and
// booleans into one another; a string is no number. false: wrong type.
bool ToLong(const Variant& v, std::int32_t& out);
bool ToDouble(const Variant& v, double& out);
bool ToBool(const Variant& v, bool& out);
bool ToString(const Variant& v, std::string& out);
bool IsEmpty(const Variant& v);

enum class CallKind { Method, PropertyGet, PropertyPut };

// Events: DISPID, name and arguments.
using EventSink = std::function<void(DISPID, const std::string&, const std::vector<Variant>&)>;

// What every created object answers. Arguments are in order (first
// argument first); a method with out parameters writes them back into
// `args`. For a put, the value is the last argument after the indexes.
class Object {
public:
    virtual ~Object() = default;
    virtual HRESULT GetIDOfName(const std::string& name, DISPID& id) const = 0;
    virtual HRESULT Invoke(DISPID id, CallKind kind, std::vector<Variant>& args, Variant* result) = 0;
    virtual void Advise(EventSink sink) = 0;
    // The control's window (a QWidget*), null for an object without one.
    virtual void* Window() { return nullptr; }
    // A verb of the object; a control knows OLEIVERB_PROPERTIES, which
    // opens its property sheet.
    virtual HRESULT DoVerb(int verb)
    {
        (void)verb;
        return E_NOTIMPL;
    }
    // The view-object drawing: paints into a QPainter* within the bounds
    // (screen, image or printer alike).
    virtual HRESULT DrawTo(void* painter, int x, int y, int width, int height)
    {
        (void)painter, (void)x, (void)y, (void)width, (void)height;
        return E_NOTIMPL;
    }
    // Invoke that reports an exception the object raised: DISP_E_EXCEPTION
    // with `excep` filled. Objects that raise none need not override it.
    virtual HRESULT InvokeEx(DISPID id, CallKind kind, std::vector<Variant>& args, Variant* result, ExcepInfo* excep)
    {
        (void)excep;
        return Invoke(id, kind, args, result);
    }

    HRESULT GetProperty(DISPID id, Variant& out, std::vector<Variant> indexes = {});
    HRESULT GetProperty(const std::string& name, Variant& out, std::vector<Variant> indexes = {});
    HRESULT PutProperty(DISPID id, const Variant& value, std::vector<Variant> indexes = {});
    HRESULT PutProperty(const std::string& name, const Variant& value, std::vector<Variant> indexes = {});
    HRESULT Call(DISPID id, std::vector<Variant>& args, Variant* result = nullptr);
    HRESULT Call(const std::string& name, std::vector<Variant>& args, Variant* result = nullptr);
};

// What a library's DllGetClassObject hands out.
class ClassFactory {
public:
    virtual ~ClassFactory() = default;
    // parent: the QWidget* a control becomes a child of (null: top level).
    virtual HRESULT CreateInstance(void* parent, Object** out) = 0;
};

// The entry points of a control library, C linkage.
using DllGetClassObjectFn = HRESULT (*)(const char* clsid, ClassFactory** factory);
using DllRegisterServerFn = HRESULT (*)();
using DllCanUnloadNowFn = HRESULT (*)();

// "{XXXXXXXX-...}" in upper case, or "" when the text is no class identifier.
std::string NormalizeClsid(const std::string& text);
// The class identifier of a ProgID, or of a class identifier given as
// text; "" when it is not registered.
std::string ClsidFromProgId(const std::string& progIdOrClsid);
// The registered library of a class identifier, "" when none.
std::string InprocServerPath(const std::string& clsid);

// Loads a library by absolute path (once per process; kept loaded) and
// returns its handle, or null with `error` set.
void* LoadLibraryAbsolute(const std::string& path, std::string* error = nullptr);

// Creates a control as a child of `parent` (a QWidget*). The control
// belongs to its parent's window tree (delete it or its parent to end it).
HRESULT CreateControl(const std::string& progIdOrClsid, void* parent, Object** out);
// Creates an object without a parent; the caller owns it.
HRESULT CreateObject(const std::string& progIdOrClsid, std::unique_ptr<Object>& out);

// Calls DllRegisterServer or DllUnregisterServer of a library.
HRESULT RegisterServer(const std::string& libraryPath, bool unregister, std::string* error = nullptr);

// ---- Memory blocks passed to objects by handle ---------------------------
// A handle is a 32-bit id (never 0) into one table of the process, so it
// fits the one integer argument of a call. A library loaded here reaches
// the same table through the host functions it is given: when it exports
// DllSetHost, that is called once with the table below, before anything
// else of the library.
using HGLOBAL32 = std::uint32_t;
constexpr unsigned GMEM_FIXED = 0x0000;
constexpr unsigned GMEM_MOVEABLE = 0x0002;
constexpr unsigned GMEM_ZEROINIT = 0x0040;

// A new block of `bytes` (zero-filled: every block is); 0 when it cannot be had.
HGLOBAL32 GlobalAlloc(unsigned flags, std::size_t bytes);
// The block's bytes, null for a handle that is no block. Blocks never move.
void* GlobalLock(HGLOBAL32 block);
bool GlobalUnlock(HGLOBAL32 block);
// 0 when freed; the handle back when it was no block.
HGLOBAL32 GlobalFree(HGLOBAL32 block);
// The size asked for, 0 for a handle that is no block.
std::size_t GlobalSize(HGLOBAL32 block);
// How many blocks are allocated now (tests see leaks).
std::size_t GlobalBlockCount();

struct HostFunctions {
    std::uint32_t version = 1;
    HGLOBAL32 (*globalAlloc)(unsigned flags, std::size_t bytes);
    void* (*globalLock)(HGLOBAL32 block);
    int (*globalUnlock)(HGLOBAL32 block);
    HGLOBAL32 (*globalFree)(HGLOBAL32 block);
    std::size_t (*globalSize)(HGLOBAL32 block);
};
const HostFunctions& TheHostFunctions();
using DllSetHostFn = void (*)(const HostFunctions* host);

} // namespace plat::automation
