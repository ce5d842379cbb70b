/*
 * Sets up a small kit installation in a temporary folder and points the global state of modMain at
 * it, so a test can call the kit's functions directly. The constructor writes the files before it
 * resets and fills that state; the destructor takes back the hooks tests install. As the state is
 * shared, only one fixture can be alive at a time.
 */
#include "tessadmin/tests/KitTestSupport.h"

#include "tessadmin/ConfigDisk.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/KitStartup.h"
#include "tessadmin/modMain.h"

#include "platform/profile.h"

#include <filesystem>

void Put(const plat::test::TempDir& dir, const std::string& name, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
    dir.Write(name, bytes);
}

std::string TextTable(int upTo)
{
    std::string t = "NUM\t0410LANG\t0409LANG\r\n";
    // Row 12 becomes "12", "I12", "E12", so a test that expects "E12" expects text 12 in English.
    for (int n = 1; n <= upTo; ++n)
        t += std::to_string(n) + "\tI" + std::to_string(n) + "\tE" + std::to_string(n) + "\r\n";
    return t;
}

KitFixture::KitFixture()
{
    std::filesystem::create_directories(Kit() + "IMAGES");
    Put(dir, "work/TessAdmin/TESSADMIN.DAT", TextTable(230));
    Put(dir, "work/TessAdmin/TessAdmin.ini", "[User]\r\nInfo=TESSORA\r\n");
    WriteWork("TESSORA.CFG", "[Directories]\r\nDatabase=" + Work() + "DATABASE\r\n");
    WriteWork("TESSORA.INI", "[Options]\r\nLanguage=En\r\n");
    WriteWork("DATABASE/En/COLGROUP.INI", "[Colgroup]\r\n0=Interior\r\n2=Exterior\r\n");
    WriteWork("DATABASE/MARCHI.INI", "[Descr]\r\nOLV=Olvaro Paints\r\n");
    plat::ProfileFlushCache();
    modMain::ResetState();
    modMain::KitDir = Kit();
    modMain::WorkDir = Work();
    modMain::EditionFlags = EF_TESSORA;
    SetLanguage(1033);
    SetEndProgramHandler([this] { ++ended; });
}

KitFixture::~KitFixture()
{
    // The handler holds `this`, so it must go before the object does.
    SetEndProgramHandler({});
    SetFolderAnswer({});
    SetMediaSeams({});
    plat::ProfileFlushCache();
    modMain::ResetState();
}
