// Jobs on the demo calculator folder for the quality tool, the benchmark
// and the tests: the demo colour cards as standards, the job files of a
// first match and of a correction, formula.dat read back, and the colour of
// a can computed from its contents independently of the matching code (the
// Kubelka-Munk mixture of the colour file's K and S by volume, as the demo
// cards were made).
#pragma once

#include "matchcalc/Math/colmath.h"
#include "matchcalc/Math/Delta.h"
#include "matchcalc/Math_Tinvar/paintfx.h"
#include "matchcalc/DirectForms.h"
#include "matchcalc/JobDriver.h"
#include "matchcalc/JobFiles.h"
#include "matchcalc/PaintColorFile.h"
#include "matchcalc/PaintProdotti.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace demojobs {

namespace fs = std::filesystem;

struct CardColor {
    std::string Code;
    std::vector<double> Refl; // 31 values, 400-700 nm by 10
};

inline std::uint32_t U32(const std::string& b, size_t off)
{
    return std::uint32_t(std::uint8_t(b[off])) | std::uint32_t(std::uint8_t(b[off + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[off + 2])) << 16 | std::uint32_t(std::uint8_t(b[off + 3])) << 24;
}

// The colours of a demo colour card archive (BIN/COLORS/<card>.BIN).
inline std::vector<CardColor> ReadCard(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), {});
    std::vector<CardColor> out;
    if (b.size() < 80)
        return out;
    size_t off = U32(b, 0);
    const std::uint32_t n = U32(b, 4);
    for (std::uint32_t i = 0; i < n && off + 384 <= b.size(); ++i) {
        CardColor c;
        c.Code = std::string(b.c_str() + off + 56);
        const std::uint32_t has = U32(b, off + 384 - 8), len = U32(b, off + 384 - 4);
        if (has && off + 384 + 16 <= b.size()) {
            const size_t e = off + 384;
            const int start = int(U32(b, e + 4)), end = int(U32(b, e + 8)), step = int(U32(b, e + 12));
            for (int w = 0; step > 0 && w <= (end - start) / step; ++w) {
                double v;
                std::memcpy(&v, b.data() + e + 16 + 8 * size_t(w), 8);
                c.Refl.push_back(v);
            }
        }
        if (c.Refl.size() == 31)
            out.push_back(c);
        off += 384 + len;
    }
    return out;
}

// One smooth single-humped curve as the demo instrument (the main program's
// simulated spectrophotometer) draws it: rising as a sine quarter from
// `offset` to `offset` + `amplitude` up to the break (0-31, in 10 nm steps from
// 400 nm), then falling as one; `noise` (0-2 each) is added to each value.
// 31 values, 400-700 nm by 10, percent.
inline std::vector<double> SingleHumpCurve(int brk, int offset, int amplitude, const std::vector<int>& noise)
{
    const double h = 1.570796327;
    std::vector<double> v;
    for (int i = 0; i < 31; ++i) {
        const double s = i < brk ? std::sin(i * h / brk) : std::sin((i - brk) * h / (32 - brk) + h);
        v.push_back(double(noise[size_t(i) % noise.size()] + offset + int(amplitude * s)));
    }
    return v;
}

// A reading of the demo instrument: its break, offset and amplitude drawn
// at its start from the C library's generator started at `seed`, the noise
// per reading.
inline std::vector<double> DemoInstrumentCurve(unsigned seed)
{
    std::uint32_t state = seed;
    auto rnd = [&state] {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    };
    auto mulDiv = [](int a, int b, int c) { return int(std::llround(double(std::int64_t(a) * b) / c)); };
    int brk = mulDiv(rnd(), 32, 32767);
    if (brk == 32)
        brk = 31;
    const int offset = mulDiv(rnd(), 20, 32767) + 5, amplitude = mulDiv(rnd(), 40, 32767) + 30;
    std::vector<int> noise;
    for (int i = 0; i < 31; ++i)
        noise.push_back(mulDiv(rnd(), 2, 32767));
    return SingleHumpCurve(brk, offset, amplitude, noise);
}

// Strong colours of every hue family, as smooth curves: a rise or a hump
// between a low and a high reflectance (percent), at 400-700 nm by 10.
inline std::vector<CardColor> StrongColors()
{
    auto edge = [](double at, double width, double low, double high) {
        std::vector<double> v;
        for (int w = 400; w <= 700; w += 10)
            v.push_back(low + (high - low) / (1.0 + std::exp(-(w - at) / width)));
        return v;
    };
    auto hump = [](double at, double width, double low, double high, double redTail) {
        std::vector<double> v;
        for (int w = 400; w <= 700; w += 10) {
            const double d = (w - at) / width;
            const double tail = redTail / (1.0 + std::exp(-(w - 660.0) / 12.0));
            v.push_back(low + (high - low) * std::exp(-0.5 * d * d) + tail);
        }
        return v;
    };
    return {
        {"red", edge(600, 10, 5, 70)},       {"scarlet", edge(590, 12, 6, 75)},
        {"orange", edge(565, 12, 7, 72)},    {"yellow", edge(505, 12, 8, 85)},
        {"green", hump(520, 35, 6, 45, 0)},
        {"teal", hump(490, 40, 6, 40, 0)},   {"blue", hump(460, 40, 5, 45, 0)},
        {"violet", hump(420, 35, 6, 40, 30)}, {"magenta", hump(410, 40, 10, 45, 55)},
    };
}

// `count` instrument readings, each from its own instrument; the seeds are
// spread over the generator's range as a clock's would be.
inline std::vector<CardColor> DemoInstrumentCurves(int count, int first = 1)
{
    std::vector<CardColor> out;
    for (int i = first; i < first + count; ++i) {
        const unsigned seed = unsigned(std::uint64_t(i) * 2654435761u);
        out.push_back({"M" + std::to_string(i), DemoInstrumentCurve(seed)});
    }
    return out;
}

inline void WriteText(const std::string& name, const std::string& text)
{
    std::ofstream(name, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& name)
{
    std::ifstream in(mc::WorkPath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string ListLine(const char* key, const std::vector<double>& v, const char* fmt = "%.2f,")
{
    std::string s = std::string(key) + "=";
    char buf[32];
    for (double x : v) {
        std::snprintf(buf, sizeof buf, fmt, x);
        s += buf;
    }
    return s + "-1,\r\n";
}

// A fresh copy of the demo calculator folder at `dir`, made the current
// folder.
inline void UseDemoFolder(const fs::path& source, const fs::path& dir)
{
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(source, dir, fs::copy_options::recursive);
    fs::current_path(dir);
}

// Runs the job the files describe, in process; the code in ERROR.DAT.
inline int RunJob(DirectForms& forms)
{
    MatchJob job(forms);
    if (!job.StartUp())
        return -1;
    job.CalcoloPrimaImitazione();
    std::string e = ReadText("ERROR.DAT");
    auto eq = e.find('=');
    return eq == std::string::npos ? -1 : int(mc::ParseLong(e.substr(eq + 1)));
}

inline void WriteFirstMatchJob(const std::vector<double>& standard, int group, int product, int can)
{
    WriteText("GETINFO.DAT", "GETINFO=0\r\n");
    char buf[64];
    std::snprintf(buf, sizeof buf, "GRUPPO=%02d\r\nPRODOTTO=%02d\r\n", group, product);
    WriteText("PROD.DAT", buf);
    WriteText("SPETTRO.DAT", ListLine("SPETTRO", standard));
    WriteText("PEZ.DAT", "PEZZATURA=" + std::to_string(can) + ",\r\n");
    WriteText("TIPOCALC.DAT", "TIPOCALCOLO=0\r\n");
}

struct FormulaFile {
    bool Ok = false;
    int Base = -1;
    double DeltaE = -1;
    // Colorant name and the one or two values of its line.
    std::vector<std::pair<std::string, std::vector<double>>> Lines;
};

inline FormulaFile ReadFormula()
{
    FormulaFile f;
    std::string text = ReadText("FORMULA.DAT");
    if (text.empty())
        return f;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "MAX_SIZE" || key == "ACT_SIZE" || key == "QUALITA" || key == "NUMERO PIGMENTI" || key == "MET")
            continue;
        if (key == "BASE USATA") {
            f.Base = int(mc::ParseLong(value));
        } else if (key == "DELTAE") {
            f.DeltaE = mc::ParseDouble(value);
        } else {
            std::vector<double> v{mc::ParseDouble(value)};
            auto comma = value.find(',');
            if (comma != std::string::npos)
                v.push_back(mc::ParseDouble(value.substr(comma + 1)));
            f.Lines.push_back({key, v});
        }
    }
    f.Ok = f.Base >= 0;
    return f;
}

// The colour file and product of a job folder, for the independent colour.
struct Kit {
    sProdotto Product;
    std::map<std::string, TSKes> ByName;
    std::map<int, TSKes> ByNumber;
    TSPigbase Base;
    IlluminantTable* Tables[kMathMaxIllum] = {};
    std::int16_t NumTables = 0;
    double OunceSize = 31.24;
    int UnitSteps = 192;

    bool Load(int group, int product)
    {
        PaintStatus ps;
        PaintGlobalStatus st;
        if (!ps.GetPaintStatus(&st))
            return false;
        OunceSize = st.OunceSize;
        UnitSteps = 96 << std::clamp<int>(st.UnitIndex, 0, 2);
        PaintProdotti db;
        if (!db.OpenGruppi() || !db.GetGruppi(&Product, std::int16_t(group), std::int16_t(product)))
            return false;
        db.CloseGruppi();
        PaintColorFile cf;
        if (!cf.OpenColorFile(Product.ColorFile) || !cf.GetRecordBase(&Base))
            return false;
        std::vector<std::int32_t> list(size_t(cf.NumberOfColorant()));
        cf.GetListOfColorant(list.data());
        for (std::int32_t n : list) {
            TSKes k;
            if (cf.GetColorant(&k, n)) {
                ByName[k.ColorantName] = k;
                ByNumber[n] = k;
            }
        }
        InitMathLib(400, 700, 10);
        return Carica_Tristimolo_Illuminanti(NumTables, Tables, st.Observer, st.IlluminantOrder.data()) == 0;
    }
    ~Kit() { FreeIlluminantTables(NumTables, Tables); }

    // Reflectance of a can: `baseVolume` of the base colorant and the
    // colorants' volumes, K and S of the full-strength rows mixed by volume.
    std::vector<double> Mix(int baseNumber, double baseVolume, const std::map<std::string, double>& volumes) const
    {
        std::vector<double> r(31, 0.0);
        auto base = ByNumber.find(baseNumber);
        if (base == ByNumber.end())
            return r;
        double rho[39] = {}, refl[39] = {};
        for (int w = 0; w < 31; ++w) {
            double K = baseVolume * base->second.K[0][size_t(w)], S = baseVolume * base->second.S[0][size_t(w)];
            for (const auto& [name, v] : volumes) {
                auto it = ByName.find(name);
                if (it == ByName.end())
                    continue;
                K += v * it->second.K[0][size_t(w)];
                S += v * it->second.S[0][size_t(w)];
            }
            const double a = K / S;
            rho[w] = 1.0 + a - std::sqrt(a * a + 2.0 * a);
        }
        desaunder(rho, refl, Base.Saunder1, Base.Saunder2);
        for (int w = 0; w < 31; ++w)
            r[size_t(w)] = refl[w];
        return r;
    }

    // Reflectance of a can of base `base` (a white base, or the transparent
    // base after them, whose paste is the entry after the white bases) and
    // the colorants' volumes.
    std::vector<double> MixInCan(int base, int can, const std::map<std::string, double>& volumes) const
    {
        if (base < 0 || base > Product.NumWhiteBases || base >= 10 || can < 0 || can > 5)
            return std::vector<double>(31, 0.0);
        const int number = Product.WhiteBaseColorant[size_t(base)];
        double nominal = Product.WhiteBaseCan[size_t(base)][size_t(can)].Nominal;
        // A product by weight has its cans in grams; the colorants' units
        // are volumes either way.
        auto paste = ByNumber.find(number);
        if (Product.VolumeProduct == 0 && paste != ByNumber.end() && paste->second.Density > 0)
            nominal /= paste->second.Density;
        return Mix(number, nominal, volumes);
    }

    double DeltaE(const std::vector<double>& standard, const std::vector<double>& trial) const
    {
        double d[6];
        DeltaCielab(standard.data(), trial.data(), *Tables[0], d, 0);
        return d[0];
    }

    // The product's colorant index of actcol.dat (0 the completion
    // colorant) for a colorant name; -1 when the product lacks it.
    int ActColIndex(const std::string& name) const
    {
        auto it = ByName.find(name);
        if (it == ByName.end())
            return -1;
        if (it->second.ColorantNumber == Product.CompletionColorant)
            return 0;
        for (int k = 0; k < Product.NumColorants; ++k)
            if (Product.Colorant[size_t(k)] == it->second.ColorantNumber)
                return k + 1;
        return -1;
    }
};

} // namespace demojobs
