// Spectral range and illuminant weighting tables.
#include "matchcalc/Math/colmath.h"

#include "matchcalc/Math/EngineGuard.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

int16_t MathInizio = 400;
int16_t MathFine = 700;
int16_t MathPasso = 20;

char DesLuc[kMathMaxIllum][16] = {};

int MathNumWl()
{
    // The division truncates, so an end off the grid is dropped: 400-700 and 400-710 at step 20
    // both give 16. It relies on InitMathLib never storing a zero step.
    return (MathFine - MathInizio) / MathPasso + 1;
}

int16_t InitMathLib(int16_t start, int16_t end, int16_t step)
{
    mc::EngineGuard guard;
    // A zero step would divide by zero and a long range would overrun every
    // spectrum of the engine: refuse both rather than store them.
    if (step <= 0 || end < start)
        return -1;
    // Computed in int, so extreme 16-bit limits cannot wrap. 400-790 at step 10 would give 40
    // wavelengths and is refused.
    if ((end - start) / step + 1 > kMathMaxWl)
        return -1;
    MathInizio = start;
    MathFine = end;
    MathPasso = step;
    return 0;
}

void GetIllumDesc(int16_t index, char out[16])
{
    if (index < 0 || index >= kMathMaxIllum) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, DesLuc[index], 16);
    out[15] = '\0';
}

void FreeIlluminantTables(int16_t count, IlluminantTable* tables[kMathMaxIllum])
{
    const int n = std::clamp<int>(count, 0, kMathMaxIllum);
    for (int i = 0; i < n; ++i) {
        delete tables[i];
        // Deleting a null pointer does nothing, so freeing the same array again has no effect.
        tables[i] = nullptr;
    }
}

namespace {

// Whitespace-separated words, as a C stream reader would see them: a word
// longer than the width asked for leaves its rest as the next word.
class WordReader {
public:
    explicit WordReader(std::string text) : text_(std::move(text)) {}

    bool Word(std::string& out, size_t maxLen = std::string::npos)
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        if (pos_ >= text_.size())
            return false;
        size_t end = pos_;
        while (end < text_.size() && !std::isspace(static_cast<unsigned char>(text_[end])) && end - pos_ < maxLen)
            ++end;
        out.assign(text_, pos_, end - pos_);
        pos_ = end;
        return true;
    }

    bool Skip(int words)
    {
        std::string w;
        for (int i = 0; i < words; ++i)
            if (!Word(w))
                return false;
        return true;
    }

    bool Number(double& v)
    {
        std::string w;
        if (!Word(w))
            return false;
        // Accepts a decimal comma, so "0,25" becomes "0.25" before conversion.
        std::replace(w.begin(), w.end(), ',', '.');
        char* end = nullptr;
        v = std::strtod(w.c_str(), &end);
        // The whole word must be a number: "1.5x" is refused, although v has by then been set to
        // 1.5.
        return end != w.c_str() && *end == '\0';
    }

private:
    std::string text_;
    size_t pos_ = 0;
};

// The file `name` in `folder`, its name matched without regard to case.
std::filesystem::path FindNoCase(const std::string& folder, const std::string& name)
{
    namespace fs = std::filesystem;
    const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
    const fs::path exact = dir / name;
    std::error_code ec;
    // The error_code forms report a missing or unreadable folder without throwing; the search
    // below then simply ends.
    if (fs::exists(exact, ec))
        return exact;
    auto lower = [](std::string s) {
        for (char& ch : s)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    const std::string want = lower(name);
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (lower(it->path().filename().string()) == want)
            return it->path();
    // With no match the exact path is returned, and the caller notices when opening it fails.
    return exact;
}

bool ReadTable(WordReader& in, int nwl, double* dst)
{
    for (int w = 0; w < nwl; ++w) {
        double v = 0.0;
        if (!in.Number(v))
            return false;
        // A null dst still consumes and checks the numbers, which keeps the reader in step with
        // the file.
        if (dst)
            dst[w] = v;
    }
    return true;
}

} // namespace

int16_t Carica_Tristimolo_Illuminanti(int16_t& count, IlluminantTable* tables[kMathMaxIllum], int16_t observer,
                                      const int16_t selection[kMathMaxIllum], const std::string& folder)
{
    // The range read below must not change during the load. Everything is parsed into temp and
    // names first, and the caller's tables and DesLuc are written only after the last check that
    // can fail.
    mc::EngineGuard guard;
    auto fail = [&]() -> int16_t {
        count = 0;
        return -1;
    };
    if (observer != 0 && observer != 1)
        return fail();

    // The current step picks the file and the current range fixes how many numbers each table
    // takes, so InitMathLib has to run first with a range that fits the file's layout.
    const char* fileName = MathPasso == 20 ? "illum.dat" : "illum10.dat";
    std::ifstream file(FindNoCase(folder, fileName), std::ios::binary);
    if (!file)
        return fail();
    std::ostringstream all;
    all << file.rdbuf();
    WordReader in(all.str());

    double declared = 0.0;
    if (!in.Number(declared) || !in.Skip(1))
        return fail();
    if (declared < 1.0 || declared > 32767.0)
        return fail();
    // Only the first eight illuminants of a file are read, and a selection may
    // name only those: a larger count must not lead past them.
    const int inFile = static_cast<int>(declared);
    const int loaded = std::min(inFile, kMathMaxIllum);

    const int s0 = selection[0];
    const int s1 = selection[1];
    // Two different illuminants are required, so a file that declares only one always fails here.
    if (s0 < 1 || s0 > loaded || s1 < 1 || s1 > loaded || s0 == s1)
        return fail();
    // Entries beyond the number of loaded illuminants are neither checked nor used.
    for (int i = 0; i < loaded; ++i)
        if (selection[i] < 0 || selection[i] > loaded)
            return fail();

    const int nwl = MathNumWl();
    std::unique_ptr<IlluminantTable[]> temp(new IlluminantTable[kMathMaxIllum]);
    char names[kMathMaxIllum][16] = {};
    for (int t = 0; t < loaded; ++t) {
        std::string name;
        // At most 15 characters, so the zero-filled 16-byte slot keeps its terminator.
        if (!in.Word(name, 15))
            return fail();
        std::memcpy(names[t], name.data(), name.size());
        IlluminantTable& tab = temp[t];
        for (int obs = 0; obs < 2; ++obs) {
            // Two words precede the first observer's tables and three the second's; a wrong count
            // would shift every number after it.
            if (!in.Skip(obs == 0 ? 2 : 3))
                return fail();
            const bool keep = obs == observer;
            // Both observers are read in file order, but only the requested one is stored.
            if (!ReadTable(in, nwl, keep ? tab.WX : nullptr) || !ReadTable(in, nwl, keep ? tab.WY : nullptr) ||
                !ReadTable(in, nwl, keep ? tab.WZ : nullptr))
                return fail();
        }
        // The sums cover just the wavelengths of the current range, so a table belongs to the
        // range it was loaded under.
        for (int w = 0; w < nwl; ++w) {
            tab.SumX += tab.WX[w];
            tab.SumY += tab.WY[w];
            tab.SumZ += tab.WZ[w];
        }
    }

    for (int i = 0; i < kMathMaxIllum; ++i)
        tables[i] = nullptr;
    int handed = 0;
    char handedNames[kMathMaxIllum][16] = {};
    // Zero entries are skipped and the rest packed together. With four illuminants in the file,
    // the selection 2, 1, 0, 3 hands out tables 2, 1 and 3 in slots 0 to 2 and count becomes 3.
    // Each is a separate copy, so naming one table twice still gives two blocks to free.
    for (int i = 0; i < loaded; ++i) {
        const int s = selection[i];
        if (s == 0)
            continue;
        tables[handed] = new IlluminantTable(temp[s - 1]);
        std::memcpy(handedNames[handed], names[s - 1], 16);
        ++handed;
    }
    // Replaces all eight names at once, so DesLuc matches the slots in tables and unused slots
    // become empty instead of keeping names from an earlier load.
    std::memcpy(DesLuc, handedNames, sizeof DesLuc);
    count = static_cast<int16_t>(handed);
    return 0;
}
