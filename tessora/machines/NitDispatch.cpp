/*
 * Drives one automation object. InitDispatch creates it and looks up the method ids, and the calls
 * then share one private path that turns failed calls, server exceptions and method results alike
 * into m_lastResult. ShowError reads that same field, so it has to run before another call
 * replaces the value. Failures are appended to NIT.LOG as they happen.
 */
#include "tessora/machines/NitDispatch.h"

#include "tessora/machines/MachineText.h"

#include "tessora/core/TessoraApp.h"

#include "platform/atomicfile.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/prompt.h"

#include <cstdio>
#include <fstream>

using namespace plat::automation;

namespace {

std::string Hex8(std::int32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", unsigned(v));
    return b;
}

// With no application object or an empty work folder the bare name is returned, so the file lands
// in the current directory.
std::string WorkFile(const std::string& name)
{
    CTessoraApp* app = TheApp();
    std::string dir = app ? plat::ToSlashes(app->m_strWorkDir) : std::string();
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + name;
}

} // namespace

// Invoke takes this value as "not resolved", so a method whose name was never found is refused
// instead of being called with a random id.
CNitDispatch::CNitDispatch()
{
    for (DISPID& id : m_ids)
        id = DISP_E_UNKNOWNNAME;
}

CNitDispatch::~CNitDispatch()
{
    Release();
}

// The ids stay in m_ids. Invoke tests the object as well, and the next InitDispatch looks every
// name up again.
void CNitDispatch::Release()
{
    m_obj.reset();
}

void CNitDispatch::Log(const std::string& message)
{
    // Opened and closed for each line, so no handle is held between calls; binary mode keeps the
    // line end exactly as LogLine built it.
    std::ofstream f(WorkFile("NIT.LOG"), std::ios::app | std::ios::binary);
    f << nit::LogLine(plat::FormatNow("%m/%d/%y"), plat::FormatNow("%H:%M:%S"), message);
}

bool CNitDispatch::InitDispatch()
{
    if (m_obj)
        return true;
    const std::string clsid = ClsidFromProgId(kProgId);
    if (clsid.empty()) {
        m_lastResult = CO_E_CLASSSTRING;
        Log("InitDispatch failed: CLSIDFromProgID returned " + Hex8(m_lastResult));
        return false;
    }
    std::unique_ptr<Object> obj;
    HRESULT hr = CreateObject(clsid, obj);
    if (FAILED(hr) || !obj) {
        // A success code without an object is recorded as E_FAIL, so that m_lastResult does not
        // show success for a failed creation.
        m_lastResult = FAILED(hr) ? hr : E_FAIL;
        std::string why = m_lastResult == CO_E_DLLNOTFOUND      ? "the library cannot be loaded"
                          : m_lastResult == REGDB_E_CLASSNOTREG ? "class not registered"
                                                                : "the object cannot be created";
        Log("InitDispatch failed: CreateDispatch returned " + Hex8(m_lastResult) + " (" + why + ")");
        return false;
    }
    m_obj = std::move(obj);
    // A missing name does not fail the setup: its slot is marked unknown and Invoke refuses that
    // method alone. Afterwards m_lastResult holds the outcome of the last name looked up.
    for (int i = 0; i < nit::kMethods; ++i) {
        DISPID id = DISP_E_UNKNOWNNAME;
        HRESULT r = m_obj->GetIDOfName(nit::MethodName(i), id);
        m_lastResult = r;
        if (FAILED(r)) {
            m_ids[i] = DISP_E_UNKNOWNNAME;
            Log("InitDispatch failed: GetIDsOfNames returned " + Hex8(r) + " for " + std::to_string(i));
        } else {
            m_ids[i] = id;
        }
    }
    return true;
}

// `method` indexes m_ids directly and must lie between 0 and kMethods - 1. The returned value may
// be a COM error, the server's exception code or the method's own result, so nit::IsSuccess is
// needed to judge a plain result.
std::int32_t CNitDispatch::Invoke(int method, std::optional<std::int32_t> arg)
{
    m_lastResult = 0;
    if (!m_obj || m_ids[method] == DISP_E_UNKNOWNNAME) {
        Log(nit::UnknownNameText(method));
        m_lastResult = DISP_E_UNKNOWNNAME;
        return m_lastResult;
    }
    std::vector<Variant> args;
    if (arg)
        args.emplace_back(*arg);
    Variant result;
    ExcepInfo excep;
    HRESULT hr = m_obj->InvokeEx(m_ids[method], CallKind::Method, args, &result, &excep);
    if (hr == DISP_E_EXCEPTION) {
        // The server's own code is preferred. When it gave none, DISP_E_EXCEPTION stands in, so an
        // exception is not reported as 0.
        m_lastResult = excep.scode ? excep.scode : hr;
        Log(nit::ExceptionText(method, m_lastResult, excep.description));
        return m_lastResult;
    }
    if (FAILED(hr)) {
        m_lastResult = hr;
        Log(nit::ExceptionText(method, hr, "call failed"));
        return m_lastResult;
    }
    // The result of this method is not converted; the 0 set at the top stands for a call that went
    // through.
    if (method == nit::Interrompi)
        return m_lastResult;
    std::int32_t r = 0;
    if (!ToLong(result, r)) {
        m_lastResult = DISP_E_TYPEMISMATCH;
        Log(nit::ExceptionText(method, m_lastResult, "result is no integer"));
        return m_lastResult;
    }
    m_lastResult = r;
    if (!nit::IsSuccess(method, r))
        Log(nit::ErrorText(method, r));
    return m_lastResult;
}

std::int32_t CNitDispatch::Call(int method, std::optional<std::int32_t> arg)
{
    return Invoke(method, arg);
}

// The block belongs to this method and is freed before it returns, so its handle is good only
// during the call. `record` fixes the block's size and, with `readBack`, is overwritten in place
// even when the call failed.
std::int32_t CNitDispatch::CallRecord(int method, nit::Bytes& record, bool readBack)
{
    HGLOBAL32 block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, record.size());
    if (!block) {
        m_lastResult = E_OUTOFMEMORY;
        Log(std::string(nit::MethodName(method)) + " failed: no memory for its record");
        return m_lastResult;
    }
    if (void* p = GlobalLock(block)) {
        std::copy(record.begin(), record.end(), static_cast<std::uint8_t*>(p));
        GlobalUnlock(block);
    }
    Invoke(method, std::int32_t(block));
    // GlobalSize may report more than was asked for, because allocations can be rounded up. Taking
    // the smaller size keeps the copy inside `record`.
    if (readBack) {
        if (const void* p = GlobalLock(block)) {
            const auto* b = static_cast<const std::uint8_t*>(p);
            // The server cannot have grown the block: read what we gave.
            std::copy(b, b + std::min(record.size(), GlobalSize(block)), record.begin());
            GlobalUnlock(block);
        }
    }
    GlobalFree(block);
    return m_lastResult;
}

void CNitDispatch::ShowError(MachineOwner owner, const std::string& where)
{
    if (m_lastResult == 0)
        return;
    std::string text;
    CTessoraApp* app = TheApp();
    // Folder, language and file name are joined as they stand, with no separator added between
    // them.
    std::string path =
        app ? plat::FindPath(plat::ToSlashes(app->m_strDatabaseDir + app->m_strLanguage) + "NIT.DAT") : std::string();
    std::string all;
    if (!plat::ReadWholeFile(path, all))
        text = "NIT error";
    else
        text = nit::LookUpError(all, m_lastResult);
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", unsigned(m_lastResult));
    const std::string message = MachineText(67) + " NIT " + code + "\n" + text + " (" + where + ")";
    const UINT modal = owner ? 0 : MB_TASKMODAL;
    plat::MessageBox(message, "Tessora", MB_OK | MB_ICONEXCLAMATION | modal, owner.PromptParent());
    // Taken before the recovery call, which goes through Invoke and overwrites m_lastResult. After
    // a recovery the field holds the outcome of that call, no longer the error that was shown.
    const std::int32_t failed = m_lastResult;
    switch (nit::RecoveryFor(failed)) {
    case nit::Recovery::Told: {
        std::int32_t r = Call(nit::HRecuperoErrori);
        if (r == 0)
            plat::MessageBox(MachineText(432), "Tessora", MB_OK | MB_ICONINFORMATION | modal, owner.PromptParent());
        else
            plat::MessageBox(MachineText(433), "Tessora", MB_OK | MB_ICONEXCLAMATION | modal, owner.PromptParent());
        break;
    }
    case nit::Recovery::Silent:
        Call(nit::HRecuperoErrori);
        break;
    case nit::Recovery::None:
        break;
    }
}
