// What the installer's tests share: a home of their own (HOME, XDG_*,
// TMPDIR and the registry stand-in in a temporary folder) and a page that
// records what a worker did to it.
#pragma once

#include "setup/Installer.h"
#include "setup/SetupApp.h"
#include "setup/SetupHelpers.h"

#include "platform/profile.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace setuptest {

// The tests run as root and act as a user without it where they say so.
inline bool NotRootFromEnvironment()
{
    // The variable is read on every call, so a test can switch it while it runs. Only the exact
    // text "1" counts; unset or anything else gives false.
    const char* v = std::getenv("TESSORA_SETUP_NOT_ROOT");
    return v && std::strcmp(v, "1") == 0;
}
// The comma expression stores the hook while globals are being initialised, before main runs a
// test, and the bool exists only to carry that assignment. Being inline, it is one variable
// however many test sources include this header.
inline const bool g_notRootSeam = (g_SetupNotRootSeam = &NotRootFromEnvironment, true);

// A file that can't be opened gives an empty string, the same as an empty file, so check existence
// separately where the difference matters.
inline std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Only status texts and end results are kept, in call order. The vectors have no lock, so join a
// worker thread before reading them.
class RecordingPage : public ISetupPage {
public:
    void SetStatus(const std::string& t) override { status.push_back(t); }
    void ShowStatus(bool) override {}
    void ShowProgress(bool) override {}
    void SetRange(int, int) override {}
    void SetPos(int) override {}
    void OffsetPos(int) override {}
    void SetStepLook(int, bool) override {}
    void* Window() override { return nullptr; }
    void PostDone(bool s) override { done.push_back(s); }
    std::vector<std::string> status;
    std::vector<bool> done;
};

class Home : public ::testing::Test {
protected:
    // Path() is joined to each name without a separator, so it has to end in one. Setting the last
    // variable to "1" makes NotRootFromEnvironment return true for each test built on this
    // fixture, unless the test changes it.
    Home()
        : home_("HOME", dir_.Path() + "home"), data_("XDG_DATA_HOME", dir_.Path() + "home/.local/share"),
          config_("XDG_CONFIG_HOME", dir_.Path() + "home/.config"), dirs_("XDG_DATA_DIRS", dir_.Path() + "usr/share"),
          tmp_("TMPDIR", dir_.Path() + "tmp"), reg_("TESSORA_REGISTRY_DIR", dir_.Path() + "registry"),
          reboot_("TESSORA_REBOOT_REQUIRED_FILE", dir_.Path() + "reboot-required"),
          desktop_("XDG_DESKTOP_DIR", dir_.Path() + "home/Desktop"), trace_("TESSORA_TRACE", dir_.Path() + "trace.log"),
          user_("TESSORA_SETUP_NOT_ROOT", "1")
    {
        // The XDG data and config folders under home are not created here, so code under test
        // meets them missing, as on a fresh account.
        for (const char* d : {"home/Desktop", "tmp", "registry", "usr/share"})
            std::filesystem::create_directories(dir_.Path() + d);
        // The flush follows the variables, so nothing cached under an earlier test's folders is
        // carried over.
        plat::ProfileFlushCache();
    }
    std::string P(const std::string& rel) const { return dir_.Path() + rel; }
    void Write(const std::string& rel, const std::string& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(dir_.Path() + rel).parent_path());
        dir_.Write(rel, bytes);
    }

    // Must stay declared before the variables: members are built in this order, and their
    // initialisers already use its path. It is also destroyed last.
    plat::test::TempDir dir_;
    plat::test::ScopedEnv home_, data_, config_, dirs_, tmp_, reg_, reboot_, desktop_, trace_, user_;
};

} // namespace setuptest
