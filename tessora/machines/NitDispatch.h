// The NIT automation server's dispatch wrapper: creates the object by its
// ProgID, resolves the nineteen method names once, calls them with one
// 32-bit integer (a record goes as the handle of a memory block), keeps the
// last result, logs failures to NIT.LOG and shows the server's errors with
// their NIT.DAT texts, asking the server to recover where it can.
#pragma once

#include "tessora/machines/MachineOwner.h"
#include "tessora/machines/NitRecords.h"

#include "platform/automation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CNitDispatch {
public:
    static constexpr const char* kProgId = "NIT_ProtocolloSeriale.NIT_CInterface";

    CNitDispatch();
    ~CNitDispatch();

    // Creates the object and looks up the names (once); TRUE when it exists.
    bool InitDispatch();
    bool HasObject() const { return m_obj != nullptr; }
    void Release();

    // One method with a plain argument or none; the last result.
    std::int32_t Call(int method, std::optional<std::int32_t> arg = std::nullopt);
    // One method with a record in a memory block; read back into `record`
    // when `readBack`.
    std::int32_t CallRecord(int method, nit::Bytes& record, bool readBack);

    // The error of the last result, with its NIT.DAT text and the step's
    // name; then the recovery the code asks for.
    void ShowError(MachineOwner owner, const std::string& where);
    // One NIT.LOG line.
    static void Log(const std::string& message);

    std::int32_t m_lastResult = 0;
    DISPID m_ids[nit::kMethods];

private:
    std::int32_t Invoke(int method, std::optional<std::int32_t> arg);
    std::unique_ptr<plat::automation::Object> m_obj;
};
