// The NIT automation link: NIT.DAT looked up for codes, and the records the
// driver builds read back. Input: NIT.DAT, "==", a record's bytes. Checks:
// a text found is one line of the table without tabs; records read from
// any bytes write back to their fixed sizes.
#include "fuzz/FuzzSupport.h"

#include "tessora/machines/NitRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> parts = fuzz::Parts(data, size, 2);
    if (parts.empty())
        return 0;
    const std::string& table = parts[0];
    for (std::int32_t code : {0, 1, 0x10, 0x8000, -1, std::int32_t(0x80020006u), 0x7fffffff}) {
        bool found = false;
        const std::string text = nit::LookUpError(table, code, &found);
        FUZZ_CHECK(text.size() <= 1023);
        FUZZ_CHECK(text.find('\n') == std::string::npos && text.find('\t') == std::string::npos);
        FUZZ_CHECK(found || text.empty());
    }
    const std::string bytes = parts.size() > 1 ? parts[1] : parts[0];
    const nit::Bytes b(bytes.begin(), bytes.end());
    FUZZ_CHECK(nit::ToBytes(nit::InitFromBytes(b)).size() == nit::kInitSize);
    FUZZ_CHECK(nit::ToBytes(nit::DoseFromBytes(b)).size() == nit::kDoseSize);
    FUZZ_CHECK(nit::ToBytes(nit::RecircFromBytes(b)).size() == nit::kRecircSize);
    FUZZ_CHECK(nit::InfoToBytes(nit::InfoFromBytes(b)).size() == nit::kInfoSize);
    const nit::DoseRecord d = nit::DoseFromBytes(nit::ToBytes(nit::DoseFromBytes(b)));
    FUZZ_CHECK(d.volume == nit::DoseFromBytes(b).volume);
    return 0;
}
