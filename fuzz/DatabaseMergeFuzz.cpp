// A database file from a package or from the old program (ours, Jet, or
// anything under a database's name) brought into a price database of ours:
// any file is taken in or refused without a crash, and a refused file
// changes nothing.
#include "fuzz/FuzzSupport.h"

#include "tessora/core/DatabaseFiles.h"

#include "platform/jetread.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader program's reading itself, here, where a crash is a finding.
    plat::SetJetReadInProcess(true);
    fuzz::ClearScratch();
    const std::string dir = fuzz::ScratchDir();
    fuzz::WriteFile(dir + "In.mdb", std::string(reinterpret_cast<const char*>(data), size));
    CreateDatabaseOfKind(DbKind::Prices, dir + "Prices.mdb");
    dao::CDaoDatabase db;
    db.Open(dir + "Prices.mdb");
    db.Execute("INSERT INTO Prices (Code, Base, Size, \"Group\", Price1) VALUES ('A', 'B', 1000, 1, 2.5)");
    std::string why;
    if (!MergeDatabaseFile(DbKind::Prices, dir + "In.mdb", db, why)) {
        FUZZ_CHECK(!why.empty());
        FUZZ_CHECK(db.QueryValue("SELECT count(*) FROM Prices").m_l == 1);
        FUZZ_CHECK(db.QueryValue("SELECT Price1 FROM Prices").m_d == 2.5);
    }
    FUZZ_CHECK(!db.InTransaction());
    db.Close();
    return 0;
}
