// The NIT automation server's link, bytes in and out: the records passed to
// its methods (little-endian 32-bit fields at fixed offsets), the method
// table with what counts as success, the NIT.LOG texts, the NIT.DAT error
// table and which errors the server recovers from. No automation here; the
// driver (CDispNit) and the plugin stand-in (sim/nit) use it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nit {

using Bytes = std::vector<std::uint8_t>;

constexpr int kMethods = 19;
enum Method {
    Calibrazione_Ponderale,
    Calibrazione_Volumetrica,
    ComandiManuali,
    Connesso,
    Errore,
    HDatiRicircolo,
    HDosaggio,
    HImpostaRicircolo,
    HInizializza,
    HMAgitatori,
    HMDiscesaPiatto,
    HMElettrovalvole,
    HMMotore,
    HMSalitaPiatto,
    HMTara,
    HRecuperoErrori,
    HRichiestaDati,
    Interrompi,
    Stato,
};
const char* MethodName(int method);
// -1 when the name is none of the nineteen.
int MethodIndex(std::string_view name);
// The yes/no methods succeed with a non-zero result, the others with 0.
bool IsYesNo(int method);
bool IsSuccess(int method, std::int32_t result);

// NIT_INIT_REC, 304 bytes.
struct InitRecord {
    std::int32_t versione = 1;
    std::string dataPath; // at most 255 characters
    std::int32_t porta = 1, bilancia = 0, fotocellula = 1, piatto = 0, salitaPiatto = 20, discesaPiatto = 20,
                 ricircoloIniziale = 5, stabilizzazione = 5, lingua = 0, demo = 0, messaggioLatta = 1;
};
constexpr std::size_t kInitSize = 304;
Bytes ToBytes(const InitRecord& r);
InitRecord InitFromBytes(const Bytes& b);

// NIT_DOSE_REC, 196 bytes: volumes (thousandths of a cc) and weights
// (thousandths of a gram) of canister positions 1 to 24.
constexpr int kPositions = 24;
struct DoseRecord {
    std::int32_t tipoDosaggio = 0;
    std::array<std::int32_t, kPositions> volume{};
    std::array<std::int32_t, kPositions> weight{};
    bool Empty() const;
};
constexpr std::size_t kDoseSize = 196;
Bytes ToBytes(const DoseRecord& r);
DoseRecord DoseFromBytes(const Bytes& b);

// NIT_RECIRC_REC, 20 bytes.
struct RecircRecord {
    std::int32_t abilitazione = 0, nAgitatori = 0, duration = 0, interval = 0, velocita = 0;
};
constexpr std::size_t kRecircSize = 20;
Bytes ToBytes(const RecircRecord& r);
RecircRecord RecircFromBytes(const Bytes& b);

// NIT_INFO_REC, 16 bytes: four fields; the second asks for a calibration
// by weight.
constexpr std::size_t kInfoSize = 16;
std::array<std::int32_t, 4> InfoFromBytes(const Bytes& b);
Bytes InfoToBytes(const std::array<std::int32_t, 4>& f);

// NIT.LOG texts.
std::string UnknownNameText(int method);                // "... failed: unknown intarface function"
std::string ErrorText(int method, std::int32_t result); // "nitHDosaggio error 0x0010"
std::string ExceptionText(int method, std::int32_t code, const std::string& message);
// One NIT.LOG line: "mm/dd/yy\thh:mm:ss\tmessage\n", the message cut to
// 1023 characters and kept on one line.
std::string LogLine(const std::string& date, const std::string& time, std::string message);

// NIT.DAT: "code in hexadecimal<TAB>text" a line. The text of the first
// line whose code matches; `found` false (and "") when none does.
std::string LookUpError(std::string_view table, std::int32_t code, bool* found = nullptr);

// What follows an error: the server is asked to recover (and the operator
// told how that went), asked silently, or nothing.
enum class Recovery { None, Told, Silent };
Recovery RecoveryFor(std::int32_t code);

} // namespace nit
