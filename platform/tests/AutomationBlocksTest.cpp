// Memory blocks passed to automation objects by handle, and system-wide
// names.
#include "platform/automation.h"
#include "platform/systemname.h"

#include <gtest/gtest.h>

#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace plat::automation;

TEST(AutomationBlocks, HandlesAreIdsIntoOneTable)
{
    const std::size_t before = GlobalBlockCount();
    HGLOBAL32 a = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 304);
    HGLOBAL32 b = GlobalAlloc(GMEM_MOVEABLE, 20);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(GlobalSize(a), 304u);
    auto* p = static_cast<unsigned char*>(GlobalLock(a));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0] | p[303], 0);
    std::memcpy(p, "\x2a\0\0\0", 4);
    EXPECT_TRUE(GlobalUnlock(a));

    // The host functions a loaded library gets reach the same blocks.
    const HostFunctions& host = TheHostFunctions();
    EXPECT_EQ(static_cast<unsigned char*>(host.globalLock(a))[0], 0x2a);
    EXPECT_EQ(host.globalSize(b), 20u);
    HGLOBAL32 c = host.globalAlloc(GMEM_MOVEABLE, 0);
    EXPECT_NE(GlobalLock(c), nullptr);

    EXPECT_EQ(GlobalFree(a), 0u);
    EXPECT_EQ(GlobalFree(b), 0u);
    EXPECT_EQ(host.globalFree(c), 0u);
    // A freed or made-up handle is no block, and freeing it again is refused.
    EXPECT_EQ(GlobalLock(a), nullptr);
    EXPECT_EQ(GlobalSize(a), 0u);
    EXPECT_EQ(GlobalFree(a), a);
    EXPECT_EQ(GlobalLock(7), nullptr);
    EXPECT_EQ(GlobalBlockCount(), before);
    // A new block never takes the id of one just freed.
    HGLOBAL32 d = GlobalAlloc(0, 4);
    EXPECT_NE(d, a);
    GlobalFree(d);
}

class Raiser : public Object {
public:
    HRESULT GetIDOfName(const std::string&, DISPID& id) const override
    {
        id = 1;
        return S_OK;
    }
    HRESULT Invoke(DISPID, CallKind, std::vector<Variant>&, Variant* result) override
    {
        *result = std::int32_t(5);
        return S_OK;
    }
    void Advise(EventSink) override {}
};

TEST(AutomationBlocks, InvokeExFallsBackToInvoke)
{
    Raiser r;
    std::vector<Variant> args;
    Variant out;
    ExcepInfo e;
    EXPECT_EQ(r.InvokeEx(1, CallKind::Method, args, &out, &e), S_OK);
    EXPECT_EQ(std::get<std::int32_t>(out), 5);
    EXPECT_EQ(e.scode, 0);
}

TEST(SystemName, HeldWhileTheHolderLivesAndNotAfter)
{
    const std::string name = "TessoraTest name " + std::to_string(getpid());
    EXPECT_FALSE(plat::IsSystemNameHeld(name));
    {
        plat::SystemNameHold hold;
        ASSERT_TRUE(hold.Acquire(name));
        EXPECT_TRUE(plat::IsSystemNameHeld(name));
        plat::SystemNameHold second;
        EXPECT_FALSE(second.Acquire(name));
    }
    EXPECT_FALSE(plat::IsSystemNameHeld(name));

    // Another process holds it; its end lets it go, without a clean-up.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        plat::SystemNameHold h;
        char c = h.Acquire(name) ? '1' : '0';
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, '1');
    EXPECT_TRUE(plat::IsSystemNameHeld(name));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_FALSE(plat::IsSystemNameHeld(name));
    close(ready[0]);
    close(ready[1]);
    // A name cannot leave its folder.
    const std::string path = plat::SystemNamePath("../x\\y");
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "_._x_y.lock");
}

} // namespace
