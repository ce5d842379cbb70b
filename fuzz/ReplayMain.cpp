// The replay program of a fuzz target: runs the target once on every file
// named or found under the folders named, so that every test run goes over
// the seeds and the saved inputs without libFuzzer.
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path p = argv[i];
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            for (const auto& e : fs::recursive_directory_iterator(p, ec))
                if (e.is_regular_file())
                    files.push_back(e.path());
        } else if (fs::is_regular_file(p, ec)) {
            files.push_back(p);
        } else {
            std::cerr << "no such input: " << p << "\n";
            return 2;
        }
    }
    if (files.empty()) {
        std::cerr << "no inputs to replay\n";
        return 2;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        const std::string data = fuzz::ReadFile(f.string());
        std::cerr << "replay " << f.string() << " (" << data.size() << " bytes)\n";
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    }
    std::cerr << files.size() << " inputs replayed\n";
    return 0;
}
