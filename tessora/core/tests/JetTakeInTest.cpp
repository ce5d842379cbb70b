// An old program's Jet Custom.mdb whose listed Color table cannot be read
// (its definition page damaged) is refused whole, never taken in as formulas
// without colours.
#include "tessora/core/CustomDbRecordset.h"
#include "tessora/core/DatabaseFiles.h"

#include "platform/dao.h"
#include "platform/testing/JetFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The same file is merged twice, first whole and then with one byte changed. The whole pass shows
// that the merge works on these tables, so the refusal can only come from the damage.
TEST(JetTakeIn, ACustomFileWithATableThatCannotBeReadIsRefusedWhole)
{
    char folder[] = "/tmp/jettakein-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = std::string(folder) + "/";
    // Removes the folder on every way out, also when an ASSERT returns early.
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove_all(path); }
    } remove{dir};
    const std::string jet = dir + "Custom.old";
    ASSERT_TRUE(plat::test::MakeJetFile(
        jet, R"({"tables":[{"name":"Formula","columns":[["IDFormula","long"],["Customer","text",255]],
                            "rows":[[3,"Mr Bianchi"]]},
                           {"name":"Color","columns":[["IDColor","long"],["IDFormula","long"],["Colorname","text",64]],
                            "rows":[[5,3,"Sea blue"]]}]})"));
    std::string bytes;
    {
        std::ifstream in(jet, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The page of the Color table's definition is the one naming its column.
    const std::string column("C\0o\0l\0o\0r\0n\0a\0m\0e\0", 18);
    const size_t at = bytes.find(column);
    ASSERT_NE(at, std::string::npos);
    // Rounds down to the start of the 4096-byte page: offset 13000 would give 12288.
    const size_t page = at / 4096 * 4096;
    // A table definition page starts with byte 2, so this confirms the right page before that byte
    // is overwritten.
    ASSERT_EQ(bytes[page], '\x02');

    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        std::string file = bytes;
        if (damaged)
            file[page] = '\0';
        std::ofstream(jet, std::ios::binary | std::ios::trunc) << file;
        // A new target for each pass keeps rows of the first out of the second's counts.
        const std::string ours = dir + (damaged ? "Damaged.mdb" : "Whole.mdb");
        ASSERT_TRUE(CCustomDbRecordset::CreateDatabase(ours));
        dao::CDaoDatabase db;
        db.Open(ours);
        std::string why;
        EXPECT_EQ(MergeDatabaseFile(DbKind::Custom, jet, db, why), !damaged) << why;
        // Formula itself is still readable in the damaged file, yet none of its rows may arrive.
        EXPECT_EQ(db.QueryValue("SELECT count(*) FROM Formula").m_l, damaged ? 0 : 1);
        EXPECT_EQ(db.QueryValue("SELECT count(*) FROM Color").m_l, damaged ? 0 : 1);
        if (damaged) {
            EXPECT_NE(why.find("Color"), std::string::npos) << why;
        }
        db.Close();
    }
}

} // namespace
