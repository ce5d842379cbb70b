// Shared by the fuzz targets: the input cut into parts, a scratch folder of
// the process, and the check that turns a broken property into a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

// A property that must hold for every input: a failure aborts, which both
// libFuzzer and the replay program report with the input that caused it.
#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                              \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

// The parts of an input separated by lines "==" (files of one case, or the
// operations to run); at most `most` parts, the last one taking the rest.
std::vector<std::string> Parts(const std::uint8_t* data, std::size_t size, std::size_t most);

// A folder of this process under the temporary folder, removed at exit;
// with a trailing slash.
const std::string& ScratchDir();
// Empties the scratch folder.
void ClearScratch();
void WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);
// Sets a file's time a minute back (nothing when it does not exist).
void AgeFile(const std::string& path);
// The source tree, for the demo data some targets start from.
std::string SourceDir();

} // namespace fuzz
