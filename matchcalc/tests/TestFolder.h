// A fresh working folder for each test: the calculator works in its current
// directory, so the fixture moves into a temporary one and back.
#pragma once

#include "matchcalc/PaintColorFile.h"
#include "matchcalc/PaintProdotti.h"
#include "matchcalc/PaintStatus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

class WorkFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (old_.empty()) // a test may set the folder up afresh
            old_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("matchcalc_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        PaintStatus::ClearRunFolders();
    }
    void TearDown() override
    {
        PaintStatus::ClearRunFolders();
        fs::current_path(old_);
        fs::remove_all(dir_);
    }

    static void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(name, std::ios::binary) << text;
    }
    static std::string Read(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static mc::Bytes ReadBytes(const std::string& name)
    {
        std::string s = Read(name);
        return mc::Bytes(s.begin(), s.end());
    }
    // The status record with both folders set to the working folder.
    static void UseHereAsFolders()
    {
        PaintStatus ps;
        PaintGlobalStatus st;
        ps.GetPaintStatus(&st);
        st.FileDir = ".";
        st.KsDir = ".";
        ps.PutPaintStatus(&st);
    }

    fs::path dir_;
    fs::path old_;
};

// A colorant record with flat spectra, ready to be written to a slot.
inline TSKes MakeColorant(int number, const std::string& name, double k = 1.0, double s = 2.0)
{
    TSKes c;
    c.ColorantNumber = std::int16_t(number);
    c.ColorantName = name;
    c.NumLevels = 1;
    c.LevelConc[0] = 1.0;
    c.LevelConc[1] = 0.05;
    for (int r = 0; r < 3; ++r)
        for (int w = 0; w < 31; ++w) {
            c.K[size_t(r)][size_t(w)] = k;
            c.S[size_t(r)][size_t(w)] = s;
            c.Reflectance[size_t(r)][size_t(w)] = 40.0;
        }
    c.Density = 1.5;
    c.Price = 10.0;
    return c;
}

// Writes a colour file: the base record and slots 1..n in order (a slot
// whose record is numbered 0 is left unused).
inline void WriteColorFile(const std::string& path, const TSPigbase& base, const std::vector<TSKes>& slots)
{
    std::ofstream out(path, std::ios::binary);
    mc::Bytes b = base.Encode();
    b.resize(ColorFileSlotSize, 0);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    for (const TSKes& k : slots) {
        mc::Bytes s = k.Encode();
        out.write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size()));
    }
}

inline TSPigbase MakeBase(const std::string& name = "CLEAR")
{
    TSPigbase b;
    b.SpectrumStart = 400;
    b.SpectrumEnd = 700;
    b.SpectrumStep = 10;
    b.BaseName = name;
    return b;
}

// Rewrites a 10 nm colour file as the same data at 20 nm: every other value
// of each row, 16 values from 400 nm. False when the file cannot be read.
inline bool ResampleColorFileTo20nm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    if (all.size() < ColorFileSlotSize)
        return false;
    auto halve = [](Spectrum39& row) {
        Spectrum39 out{};
        for (size_t i = 0; i < 16; ++i)
            out[i] = row[2 * i];
        row = out;
    };
    TSPigbase base;
    base.Decode(mc::Bytes(all.begin(), all.begin() + TSPigbaseSize));
    if (base.SpectrumStep != 10)
        return false;
    base.SpectrumStep = 20;
    for (Spectrum39* row : {&base.BackgroundSpectrum1, &base.BackgroundSpectrum2, &base.FilmBaseK, &base.FilmBaseS})
        halve(*row);
    std::vector<TSKes> slots;
    for (size_t off = ColorFileSlotSize; off + TSKesSize <= all.size(); off += ColorFileSlotSize) {
        TSKes k;
        k.Decode(mc::Bytes(all.begin() + long(off), all.begin() + long(off + TSKesSize)));
        if (k.ColorantNumber > 0) {
            for (size_t r = 0; r < 8; ++r) {
                halve(k.Reflectance[r]);
                halve(k.K[r]);
                halve(k.S[r]);
            }
            halve(k.FilmK);
            halve(k.FilmS);
        }
        slots.push_back(k);
    }
    in.close();
    WriteColorFile(path, base, slots);
    return true;
}
