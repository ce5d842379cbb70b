// The calculator's job files and a whole calculator job: the demo
// calculator folder with any getinfo.dat, prod.dat, spettro.dat, pez.dat,
// tipocalc.dat, batch.dat, actbase.dat, actcol.dat and actquant.dat (in that
// order, separated by "==" lines). The job always ends with user event 1 and
// an error.dat or a result, and the file readers give what the file holds.
// The forms answer without calculating: the engine is not a parser.
#include "fuzz/FuzzSupport.h"

#include "matchcalc/JobDriver.h"
#include "matchcalc/JobFiles.h"
#include "matchcalc/PaintStatus.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct QuietForms : CalcForms {
    int posted = 0;
    int RunFirstImitCalculation(TSCalRic*, sProdotto*, std::int16_t) override { return 0; }
    void RunCorrezioneCalculation(TSCalRic*, std::int32_t, double) override {}
    void PostUserEvent(int n) override { posted += n == 1; }
    void Message(const std::string&, const std::string&) override {}
    void Note(const std::string&) override {}
};

// The demo's calculator folder, read once: copying it from the disk at
// every run was slow, and a copy cut short by libFuzzer's timer signal threw.
std::vector<std::pair<std::string, std::string>> DemoFiles()
{
    const fs::path demo = fs::path(fuzz::SourceDir()) / "data/demo/MCALC";
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& e : fs::recursive_directory_iterator(demo))
        if (e.is_regular_file())
            files.emplace_back(fs::relative(e.path(), demo).string(), fuzz::ReadFile(e.path().string()));
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char* const kFiles[] = {"getinfo.dat", "prod.dat",    "spettro.dat", "pez.dat",     "tipocalc.dat",
                                         "batch.dat",   "actbase.dat", "actcol.dat",  "actquant.dat"};
    static const std::vector<std::pair<std::string, std::string>> demo = DemoFiles();
    const std::vector<std::string> parts = fuzz::Parts(data, size, 9);
    fuzz::ClearScratch();
    const fs::path dir = fuzz::ScratchDir();
    // A fresh copy each time: a job may write into the product files.
    for (const auto& [name, bytes] : demo)
        fuzz::WriteFile((dir / name).string(), bytes);
    fs::current_path(dir);
    for (std::size_t i = 0; i < parts.size(); ++i)
        fuzz::WriteFile((dir / kFiles[i]).string(), parts[i]);

    // The readers on the first file.
    std::vector<std::string> values;
    mc::ReadListFile(kFiles[0], values);
    for (int line = 1; line < 4; ++line)
        mc::ReadPositional(kFiles[0], line);
    char buffer[131];
    if (mc::ReadParameter(kFiles[0], "GETINFO", buffer))
        FUZZ_CHECK(std::char_traits<char>::length(buffer) <= 130);
    mc::ParseDouble(parts[0]);
    mc::ParseLong(parts[0]);

    PaintStatus::ClearRunFolders();
    QuietForms forms;
    MatchJob job(forms);
    if (job.StartUp()) {
        job.CalcoloPrimaImitazione();
        FUZZ_CHECK(forms.posted == 1);
    }
    PaintStatus::ClearRunFolders();
    return 0;
}
