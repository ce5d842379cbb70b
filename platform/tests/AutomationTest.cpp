/*
 * Checks how automation arguments convert to plain types, and how class identifiers and program
 * names lead to a library through the registry. The second test points the registry at a temporary
 * folder before its first registry call, writes its own entries, and then expects the lookups and
 * loads to fail with particular codes.
 */
#include "platform/automation.h"
#include "platform/registry.h"

#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

namespace {

using namespace plat::automation;

TEST(Automation, ArgumentsCoerceLikeAutomation)
{
    std::int32_t l = 0;
    double d = 0;
    bool b = false;
    // Automation's true has all bits set, hence -1 and not 1.
    EXPECT_TRUE(ToLong(Variant(true), l));
    EXPECT_EQ(l, -1);
    // Rounded to the nearest whole number; cutting off would give 2.
    EXPECT_TRUE(ToLong(Variant(2.6), l));
    EXPECT_EQ(l, 3);
    // A colour above 0x7FFFFFFF given as a number keeps its bits.
    EXPECT_TRUE(ToLong(Variant(double(0x8000000Fu)), l));
    // 0x8000000F is 2147483663, past the signed 32-bit range; with its bits kept it is
    // -2147483633.
    EXPECT_EQ(std::uint32_t(l), 0x8000000Fu);
    EXPECT_FALSE(ToLong(Variant(1e12), l));
    EXPECT_FALSE(ToLong(Variant(std::string("12")), l));
    EXPECT_FALSE(ToDouble(Variant(), d));
    EXPECT_TRUE(ToBool(Variant(std::int32_t(5)), b));
    EXPECT_TRUE(b);
}

TEST(Automation, ClassIdentifiersAndProgIds)
{
    plat::test::TempDir dir;
    // Copied into a string at once, because the setenv below may invalidate the pointer from
    // getenv.
    std::string saved = getenv("TESSORA_REGISTRY_DIR") ? getenv("TESSORA_REGISTRY_DIR") : "";
    setenv("TESSORA_REGISTRY_DIR", (dir.Path() + "reg").c_str(), 1);
    EXPECT_EQ(NormalizeClsid("{5f245328-f3d7-11d2-9e6f-00c06c616284}"), "{5F245328-F3D7-11D2-9E6F-00C06C616284}");
    EXPECT_EQ(NormalizeClsid("5F245328-F3D7-11D2-9E6F-00C06C616284"), "{5F245328-F3D7-11D2-9E6F-00C06C616284}");
    // One digit short in the last group; the next case has a '+' where a '-' belongs.
    EXPECT_EQ(NormalizeClsid("{5F245328-F3D7-11D2-9E6F-00C06C61628}"), "");
    EXPECT_EQ(NormalizeClsid("{5F245328+F3D7-11D2-9E6F-00C06C616284}"), "");

    using plat::reg::Root;
    const std::string id = "{11111111-2222-3333-4444-555555555555}";
    plat::reg::SetString(Root::LocalMachine, "Software\\Classes\\My.Thing.1\\CLSID", "", id);
    plat::reg::SetString(Root::LocalMachine, "Software\\Classes\\CLSID\\" + id + "\\InprocServer32", "",
                         "relative/libthing.so");
    // The entry was written as "My.Thing.1", so the lookup ignores case.
    EXPECT_EQ(ClsidFromProgId("my.thing.1"), id);
    Object* obj = nullptr;
    // Only absolute library paths are loaded.
    EXPECT_EQ(CreateControl("My.Thing.1", nullptr, &obj), CO_E_DLLNOTFOUND);
    std::string error;
    EXPECT_EQ(LoadLibraryAbsolute("libc.so.6", &error), nullptr);
    EXPECT_NE(error.find("absolute"), std::string::npos);
    std::unique_ptr<Object> owned;
    EXPECT_EQ(CreateObject("Nothing.Here", owned), CO_E_CLASSSTRING);
    EXPECT_EQ(RegisterServer("/nonexistent/lib.so", false), CO_E_DLLNOTFOUND);
    setenv("TESSORA_REGISTRY_DIR", saved.c_str(), 1);
}

} // namespace
