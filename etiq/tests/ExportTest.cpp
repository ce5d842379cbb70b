// The library as the main program loads it: by name, three functions.
#include "platform/prompt.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

TEST(SharedLibrary, ExportsTheThreeFunctions)
{
    plat::test::TempDir dir;
    // Set before the library is loaded, so that its settings and printed pages stay in the
    // temporary folder.
    setenv("OVETIQ_INI", (dir / "own.ini").c_str(), 1);
    setenv("TESSORA_PRINT_PDF", (dir / "pdf").c_str(), 1);
    const char* bin = std::getenv("TESSORA_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    // RTLD_NOW makes unresolved functions fail here rather than at their first call, and
    // RTLD_LOCAL keeps the library's symbols out of other libraries' lookups.
    void* lib = dlopen((std::string(bin) + "/libovEtiq.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto initialize = reinterpret_cast<int (*)(int, const char*, const char*)>(dlsym(lib, "ovInitialize"));
    auto show = reinterpret_cast<int (*)(void*)>(dlsym(lib, "ovShowDialog"));
    auto terminate = reinterpret_cast<int (*)()>(dlsym(lib, "ovTerminate"));
    ASSERT_TRUE(initialize && show && terminate);
    // Nothing else leaves the library.
    for (const char* name : {"_ZN4etiq3AppEv", "_ZN4etiq13GetLangStringEi", "_Z24GetPrivateProfileIntPKcS0_iS0_"})
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;

    // Ending before any start is allowed and leaves no fields.
    EXPECT_EQ(terminate(), 0);
    EXPECT_EQ(initialize(0x410, "", nullptr), 8);
    // A path of blanks and one that names no file both still load all eight fields.
    EXPECT_EQ(initialize(0x40C, "   ", (dir / "missing.ini").c_str()), 8);
    {
        // The dialog goes through the prompt seam; closed unprinted it gives 2.
        plat::ScriptedPrompts prompts({IDOK});
        // The scripted answer is IDOK, yet the result is 2, because it depends on a printed page
        // and not on how the dialog was closed.
        EXPECT_EQ(show(nullptr), 2);
        ASSERT_EQ(prompts.Asked().size(), 1u);
        EXPECT_EQ(prompts.Asked()[0].dialog, "CLabelPrintDlg");
    }
    EXPECT_EQ(terminate(), 0);
    dlclose(lib);
}

} // namespace
