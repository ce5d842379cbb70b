// DISPENSE.LOG as found on disk (cut short, grown by hand, written by
// another program): every filter of the reading gives at most one record
// per name in order of quantity, and a record logged afterwards leaves the
// file in whole records with that record readable.
#include "fuzz/FuzzSupport.h"

#include "tessora/core/DispenseLog.h"

#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::ScratchDir() + "DISPENSE.LOG";
    fuzz::WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
    for (int type = 0; type < 5; ++type)
        for (int mode = 0; mode < 3; ++mode) {
            std::vector<DISPENSELOG_REC> out;
            FUZZ_CHECK(dispenselog::Read(path, out, type, mode, 3, 99999999));
            std::set<std::string> names;
            for (size_t i = 0; i < out.size(); ++i) {
                FUZZ_CHECK(names.insert(std::string(out[i].name.data(), 32)).second);
                FUZZ_CHECK(i == 0 || !(out[i - 1].quantity < out[i].quantity));
            }
        }
    DISPENSELOG_REC rec;
    rec.kind = 2;
    rec.SetName("FUZZ COLOUR");
    rec.quantity = 7;
    FUZZ_CHECK(dispenselog::Add(path, rec));
    const std::string after = fuzz::ReadFile(path);
    FUZZ_CHECK(after.size() % DISPENSELOG_REC::kSize == 0);
    std::vector<DISPENSELOG_REC> out;
    FUZZ_CHECK(dispenselog::Read(path, out, 1, 0, 0, 0));
    bool found = false;
    for (const auto& r : out)
        found |= r.Name() == "FUZZ COLOUR" && r.quantity >= 7;
    FUZZ_CHECK(found);
    return 0;
}
