// A work folder for one test with an application object pointing into it.
#pragma once

#include "tessora/core/TessoraApp.h"

#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Googletest builds a new fixture object for each test, so tests share neither the folder nor app.
// work ends in a slash, and the helpers put it straight in front of a relative path.
class DbTestFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = (std::filesystem::temp_directory_path() / "tessora-db-XXXXXX").string();
        // mkdtemp replaces the X characters inside t itself, so t holds the real name only after
        // this call. On failure SetUp ends here and work stays empty.
        ASSERT_TRUE(mkdtemp(t.data()));
        work = t + "/";
        for (const char* d : {"DATABASE/En", "BIN", "UPDATE/COLORS", "UPDATE/IMPORT", "UPDATE/FORMULAS", "BACKS"})
            std::filesystem::create_directories(work + d);
        app.SetWorkDir(work);
        app.m_strDatabaseDir = work + "DATABASE/";
        app.m_strBinDir = work + "BIN/";
        app.m_strUpdateDir = work + "UPDATE/";
        app.m_strBacksDir = work + "BACKS/";
        app.m_strBasesFile = work + "BIN/BASES.DAT";
        app.m_strLanguage = "En/";
    }
    void TearDown() override
    {
        // Databases are closed before their folder goes; the error_code overload keeps a failed
        // removal from throwing.
        app.CloseDatabases();
        std::error_code ec;
        std::filesystem::remove_all(work, ec);
        plat::ProfileFlushCache();
    }
    // An existing file is replaced whole. The parent folder must exist, because ofstream creates
    // no folders.
    void Write(const std::string& path, const std::string& text)
    {
        std::ofstream(work + path, std::ios::binary | std::ios::trunc) << text;
    }
    // A file that cannot be opened also gives an empty string; Exists tells the two apart.
    std::string Read(const std::string& path)
    {
        std::ifstream in(work + path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& path) { return std::filesystem::exists(work + path); }
    // The demo installation's products, colorants, texts and archives.
    bool CopyDemo()
    {
        const char* src = std::getenv("TESSORA_SOURCE_DIR");
        if (!src)
            return false;
        namespace fs = std::filesystem;
        std::string demo = std::string(src) + "/data/demo/";
        auto opts = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
        // SetUp has already made these folders, so the copy merges into them. A failed copy
        // throws.
        fs::copy(demo + "DATABASE", work + "DATABASE", opts);
        fs::copy(demo + "BIN", work + "BIN", opts);
        fs::copy(demo + "TESSORA.INI", work + "TESSORA.INI", opts);
        fs::remove(work + "DATABASE/PRICES.DAT");
        // The demo's custom formula files wait for the custom formula list.
        fs::remove_all(work + "DATABASE/CUSTOM");
        return app.LoadTexts() != FALSE;
    }
    std::string work;
    CTessoraApp app;
};
