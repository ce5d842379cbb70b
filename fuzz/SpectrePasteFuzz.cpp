// What the manual reflectance entry makes of a clipboard text: at most 31
// finite numbers; a paste fills the 20 nm or the 10 nm fields or empties
// them all, never more than a number's text per field.
#include "fuzz/FuzzSupport.h"

#include "tessora/measure/ui/SpectrePaste.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<double> numbers = manualspectre::ParseNumbers(text);
    FUZZ_CHECK(numbers.size() <= 31);
    for (double v : numbers)
        FUZZ_CHECK(std::isfinite(v));
    for (int given : {0, 10, 20}) {
        const manualspectre::PasteResult r = manualspectre::PasteFields(text, given);
        FUZZ_CHECK(r.step == 0 || r.step == 10 || r.step == 20);
        FUZZ_CHECK(r.step == 0 || given == 0 || r.step == given);
        for (size_t i = 0; i < r.fields.size(); ++i) {
            FUZZ_CHECK(r.fields[i].size() < 64);
            if (r.step == 20 && i % 2 == 1)
                FUZZ_CHECK(r.fields[i].empty());
            if (r.step == 0)
                FUZZ_CHECK(r.fields[i].empty());
        }
    }
    FUZZ_CHECK(std::isfinite(manualspectre::FieldValue(std::string(text.substr(0, 200)))));
    return 0;
}
