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

struct CardColour {
    std::string Code;
    std::vector<double> Refl; // 31 values, 400-700 nm by 10
};

inline std::uint32_t U32(const std::string& b, size_t off)
{
    return std::uint32_t(std::uint8_t(b[off])) | std::uint32_t(std::uint8_t(b[off + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[off + 2])) << 16 | std::uint32_t(std::uint8_t(b[off + 3])) << 24;
}

// The colours of a demo colour card archive (BIN/COLORS/<card>.BIN).
inline std::vector<CardColour> ReadCard(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), {});
    std::vector<CardColour> out;
    if (b.size() < 80)
        return out;
    size_t off = U32(b, 0);
    const std::uint32_t n = U32(b, 4);
    for (std::uint32_t i = 0; i < n && off + 384 <= b.size(); ++i) {
        CardColour c;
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
