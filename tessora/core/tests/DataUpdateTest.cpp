// The data update on real files: Prices.mdb and Measure.mdb created and
// seeded, PRICES.DAT, MEASURE.DAT and SAMPLE.DAT imported without losing
// anything when they fail, damaged databases left alone.
#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/DatabaseFiles.h"
#include "tessora/core/Measure.h"

#include "platform/atomicfile.h"
#include "platform/prompt.h"

#include "tessora/core/tests/DbTestFolder.h"

#include "platform/testing/JetFixture.h"

#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>

#include <cstring>
#include <functional>

namespace fs = std::filesystem;

namespace {

class DataUpdateTest : public DbTestFolder {
protected:
    void SetUp() override
    {
        DbTestFolder::SetUp();
        if (!CopyDemo())
            GTEST_SKIP() << "TESSORA_SOURCE_DIR not set";
    }
    long Prices(const std::string& where = "1=1")
    {
        return app.m_pPriceDb->QueryValue("SELECT count(*) FROM Prices WHERE " + where).m_l;
    }
    double Price(const char* code, const char* base, int size, int list)
    {
        return app.m_pPriceDb
            ->QueryValue(
                "SELECT Price" + std::to_string(list) + " FROM Prices WHERE Code=? AND Base=? AND Size=?",
                {dao::COleVariant::FromText(code), dao::COleVariant::FromText(base), dao::COleVariant::FromLong(size)})
            .m_d;
    }
    plat::ScriptedPrompts prompts;
};

} // namespace

TEST_F(DataUpdateTest, FirstStartCreatesAndSeedsEveryGroupWithColorants)
{
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    ASSERT_TRUE(Exists("DATABASE/Prices.mdb"));
    ASSERT_TRUE(Exists("DATABASE/CUSTOM/Measure.mdb"));
    EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT Version FROM Main").m_l, 1);
    // Each colour group of the demo has its colorants (group 0 has none):
    // they are seeded with the products of their group by base and size.
    EXPECT_EQ(Prices("Code='' AND Size=0 AND \"Group\"=1"), 16);
    EXPECT_EQ(Prices("Code='' AND Size=0 AND \"Group\"=2"), 16);
    EXPECT_EQ(Prices("Code='INTMATT'"), 4 * 5);
    EXPECT_EQ(Prices("Code='EXTACRYL'"), 3 * 4);
    EXPECT_EQ(Prices("Code='ENAMEL'"), 2 * 3);
    EXPECT_EQ(Prices("Price1<>0"), 0);
    EXPECT_EQ(app.m_pMeasureDb->QueryValue("SELECT Version FROM Main").m_l, 1);
    EXPECT_TRUE(prompts.Asked().empty());

    // A second update uses the databases as they are.
    app.m_pPriceDb->Execute("DELETE FROM Prices WHERE Code='INTMATT'");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_EQ(Prices("Code='INTMATT'"), 0);
}

namespace {

// Counts the disk syncs SQLite asks for on files whose name holds `part`:
// the default file system, each file wrapped, made the default while it
// lives.
class SyncCounter {
public:
    // With killAt, the process is killed at that sync, as a power cut or a
    // kill -9 would stop it.
    explicit SyncCounter(std::string part, int killAt = 0) : m_part(std::move(part)), m_killAt(killAt)
    {
        s_self = this;
        m_real = sqlite3_vfs_find(nullptr);
        m_vfs = *m_real;
        m_vfs.zName = "sync-counter";
        m_vfs.szOsFile = int(sizeof(File)) + m_real->szOsFile;
        m_vfs.xOpen = &Open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~SyncCounter()
    {
        sqlite3_vfs_register(m_real, 1);
        sqlite3_vfs_unregister(&m_vfs);
        s_self = nullptr;
    }
    int Syncs() const { return m_syncs; }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real; // follows this struct
        bool counted;
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
    {
        static const sqlite3_io_methods methods = {
            1,
            [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
            [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), b, n, o); },
            [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
                return Real(f)->pMethods->xWrite(Real(f), b, n, o);
            },
            [](sqlite3_file* f, sqlite3_int64 n) { return Real(f)->pMethods->xTruncate(Real(f), n); },
            [](sqlite3_file* f, int flags) {
                if (reinterpret_cast<File*>(f)->counted && s_self && ++s_self->m_syncs == s_self->m_killAt)
                    ::raise(SIGKILL);
                return Real(f)->pMethods->xSync(Real(f), flags);
            },
            [](sqlite3_file* f, sqlite3_int64* n) { return Real(f)->pMethods->xFileSize(Real(f), n); },
            [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); },
            [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); },
            [](sqlite3_file* f, int* r) { return Real(f)->pMethods->xCheckReservedLock(Real(f), r); },
            [](sqlite3_file* f, int op, void* a) { return Real(f)->pMethods->xFileControl(Real(f), op, a); },
            [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
            [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
            nullptr, // version 1: no shared memory, no memory map
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr,
        };
        auto* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        file->counted = name && std::strstr(name, s_self->m_part.c_str()) != nullptr;
        int rc = s_self->m_real->xOpen(s_self->m_real, name, file->real, flags, outFlags);
        file->base.pMethods = file->real->pMethods ? &methods : nullptr;
        return rc;
    }

    static inline SyncCounter* s_self = nullptr;
    std::string m_part;
    sqlite3_vfs* m_real;
    sqlite3_vfs m_vfs;
    int m_syncs = 0;
    int m_killAt = 0;
};

} // namespace

TEST_F(DataUpdateTest, AFirstStartSeedsThePricesWithoutWaitingOnTheDiskForEveryRow)
{
    // The same rows as ever (the test above); what changes is how often the
    // disk is waited for: not once or more for every seeded row.
    SyncCounter syncs("Prices.mdb");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    const long rows = Prices();
    ASSERT_EQ(rows, 16 + 16 + 4 * 5 + 3 * 4 + 2 * 3);
    // Row by row that is a commit, and so a sync or more, for every row.
    EXPECT_LT(syncs.Syncs(), rows / 2);
}

// A new Prices.mdb is compacted when made (empty), not again after its
// seeding: a new file has nothing to compact, and each compaction is a
// whole copy waited on the disk.
TEST_F(DataUpdateTest, AFirstStartCompactsItsNewPriceDatabaseOnce)
{
    int firstStart = 0, one = 0;
    {
        SyncCounter copies(".Prices.mdb."); // a compaction's copy
        ASSERT_TRUE(app.UpdateDatabases(FALSE));
        firstStart = copies.Syncs();
    }
    {
        SyncCounter copies(".Prices.mdb.");
        ASSERT_TRUE(app.m_pPriceDb->Compact());
        one = copies.Syncs();
    }
    ASSERT_GT(one, 0);
    EXPECT_EQ(firstStart, one);
}

// Bringing in the old program's Jet Prices.mdb stopped by a kill at any of
// its writes: the next start brings the rows in and says so, whatever the
// moment of the stop, and the shop's old prices are never left only in the
// file set aside.
TEST_F(DataUpdateTest, ABringInStoppedByAKillIsDoneAtTheNextStart)
{
    const char* jet =
        R"({"tables":[{"name":"Main","columns":[["Version","long"],["Desc1","text",64]],"rows":[[1,"Retail"]]},
            {"name":"Prices","columns":[["Code","text",64],["Base","text",64],["Size","long"],["Group","long"],
             ["Price1","double"]],"rows":[["INTMATT","P",1000,1,6.5],["OLDPROD","X",500,1,3]]}]})";
    bool killed = true;
    for (int killAt = 1; killed; ++killAt) {
        SCOPED_TRACE("killed at sync " + std::to_string(killAt));
        app.CloseDatabases();
        for (const auto& e : fs::directory_iterator(work + "DATABASE"))
            if (e.path().filename().string().rfind("Prices.mdb", 0) == 0)
                fs::remove(e.path());
        ASSERT_TRUE(plat::test::MakeJetFile(work + "DATABASE/Prices.mdb", jet));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SyncCounter stop("Prices.mdb", killAt);
            app.UpdateDatabases(FALSE);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        killed = WIFSIGNALED(status);

        const size_t before = prompts.Asked().size();
        ASSERT_TRUE(app.UpdateDatabases(FALSE));
        EXPECT_DOUBLE_EQ(Price("OLDPROD", "X", 500, 1), 3);
        EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 1000, 1), 6.5);
        EXPECT_EQ(Prices("Code='INTMATT'"), 4 * 5);
        EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT Desc1 FROM Main").m_s, "Retail");
        EXPECT_TRUE(Exists("DATABASE/Prices.mdb.old"));
        EXPECT_FALSE(Exists("DATABASE/Prices.mdb.bringin"));
        // Nor a copy of a compaction the kill cut short.
        for (const auto& e : fs::directory_iterator(work + "DATABASE")) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name.rfind(".Prices.mdb.", 0) != 0 && name != "Prices.mdb.tmp") << name;
        }
        if (!killed) // the whole bring-in ran in the child: nothing is left
            continue;
        bool told = false;
        for (size_t i = before; i < prompts.Asked().size(); ++i)
            told = told || prompts.Asked()[i].text.find("of the old program was brought in") != std::string::npos;
        EXPECT_TRUE(told);
    }
}

TEST_F(DataUpdateTest, TheDemoPricesAreALitreOfEveryBaseAndCan)
{
    // The engine reads a price per 1,000 size units: a can's price is its
    // size times the row's price. The demo's rows hold a litre's price, a
    // little lower for larger cans, never the price of the whole can.
    fs::copy_file(std::string(std::getenv("TESSORA_SOURCE_DIR")) + "/data/demo/DATABASE/PRICES.DAT",
                  work + "DATABASE/PRICES.DAT");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_EQ(Prices("Code='INTMATT'"), 4 * 5);
    EXPECT_EQ(Prices("Code='EXTACRYL'"), 3 * 4);
    EXPECT_EQ(Prices("Code='ENAMEL'"), 2 * 3);
    EXPECT_EQ(Prices("Code='' AND Size=0"), 2 * 16);
    EXPECT_EQ(Prices("Price1<=0"), 0);
    for (const char* product : {"INTMATT", "EXTACRYL", "ENAMEL"}) {
        SCOPED_TRACE(product);
        const std::string where = std::string(" FROM Prices WHERE Code='") + product + "'";
        for (const char* base : {"P", "M", "D", "C", "W", "T"}) {
            const std::string rows = where + " AND Base='" + base + "'";
            if (app.m_pPriceDb->QueryValue("SELECT count(*)" + rows).m_l == 0)
                continue;
            const double smallest = app.m_pPriceDb->QueryValue("SELECT Price1" + rows + " ORDER BY Size LIMIT 1").m_d;
            const double largest =
                app.m_pPriceDb->QueryValue("SELECT Price1" + rows + " ORDER BY Size DESC LIMIT 1").m_d;
            EXPECT_GT(smallest, 2.0) << base;
            EXPECT_LT(smallest, 30.0) << base;
            EXPECT_LE(largest, smallest) << base;
            EXPECT_GE(largest, 0.75 * smallest) << base;
        }
    }
}

TEST_F(DataUpdateTest, PricesDatReplacesThePriceTables)
{
    Write("DATABASE/PRICES.DAT", "Retail\tTrade\r\n"
                                 "INTMATT\tP\t1000\t1\t6,50\t5.5\r\n"
                                 "EXTACRYL\tD\t4000\t1\r\n" // four fields: all prices 0
                                 "\tTW\t0\t1\t40\r\n"       // colorant price
                                 "\r\n");
    Write("DATABASE/PRICES.BAK", "old");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_FALSE(Exists("DATABASE/PRICES.DAT"));
    EXPECT_FALSE(Exists("DATABASE/PRICES.BAK"));
    EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT Desc2 FROM Main").m_s, "Trade");
    EXPECT_EQ(Prices(), 3);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 1000, 1), 6.5);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 1000, 2), 5.5);
    EXPECT_DOUBLE_EQ(Price("EXTACRYL", "D", 4000, 12), 0);
    EXPECT_DOUBLE_EQ(Price("", "TW", 0, 1), 40);
}

// A price list without a price, or one that stops in the middle of a line
// (a copy cut short), would empty the shop's prices: it is refused, kept,
// and the operator is told once.
TEST_F(DataUpdateTest, EmptyOrCutShortPricesDatIsRefusedAndKept)
{
    Write("DATABASE/PRICES.DAT", "Retail\r\nINTMATT\tP\t1000\t1\t6,50\r\n\tTW\t0\t1\t40\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    ASSERT_EQ(Prices(), 2);
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"names only", "A\tB\tC\r\n"},
        {"names and blank lines", "A\tB\r\n\r\n\r\n"},
        {"cut in a line", "Retail\r\nINTMATT\tP\t1000\t1\t6,50\r\nEXTAC"},
        {"last line without its end", "Retail\r\nINTMATT\tP\t1000\t1\t6,50"},
    };
    for (const auto& [what, text] : cases) {
        Write("DATABASE/PRICES.DAT", text);
        size_t before = prompts.Asked().size();
        ASSERT_TRUE(app.UpdateDatabases(FALSE)) << what;
        EXPECT_EQ(Prices(), 2) << what;
        EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 1000, 1), 6.5) << what;
        EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT Desc1 FROM Main").m_s, "Retail") << what;
        EXPECT_EQ(Read("DATABASE/PRICES.DAT"), text) << what;
        ASSERT_EQ(prompts.Asked().size(), before + 1) << what;
        EXPECT_NE(prompts.Asked().back().text.find("PRICES.DAT"), std::string::npos) << what;
    }
}

namespace {

// The demo's price list with each line's fields (after the names) changed.
std::string EditPriceLines(const std::string& list, const std::function<std::string(std::vector<std::string>)>& edit)
{
    std::string out;
    size_t start = 0;
    for (int number = 1; start < list.size(); ++number) {
        size_t end = list.find("\r\n", start);
        std::string line = list.substr(start, end - start);
        start = end + 2;
        if (number > 1 && !line.empty()) {
            std::vector<std::string> fld;
            for (size_t p = 0, q;; p = q + 1) {
                q = line.find('\t', p);
                fld.push_back(line.substr(p, q == std::string::npos ? q : q - p));
                if (q == std::string::npos)
                    break;
            }
            line = edit(fld);
        }
        out += line + "\r\n";
    }
    return out;
}

std::string Joined(const std::vector<std::string>& fld, const char* sep = "\t")
{
    std::string line;
    for (size_t i = 0; i < fld.size(); ++i)
        line += (i ? sep : "") + fld[i];
    return line;
}

} // namespace

// A price list is checked whole before the tables are emptied: one from
// which any line would not be stored as written (a column missing, another
// separator, no prices, a product or colorant the shop does not have) is
// refused and kept, and the operator is told the first such line.
TEST_F(DataUpdateTest, APriceListIsRefusedWholeWhenALineWouldNotBeStored)
{
    std::ifstream in(std::string(std::getenv("TESSORA_SOURCE_DIR")) + "/data/demo/DATABASE/PRICES.DAT",
                     std::ios::binary);
    const std::string list{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(list.size(), 1000u);
    auto without = [](size_t column) {
        return [column](std::vector<std::string> f) {
            f.erase(f.begin() + long(column));
            return Joined(f);
        };
    };
    const std::string replaces = "Retail\tTrade\r\nINTMATT\tP\t1000\t1\t6,50\t5.5\r\nEXTACRYL\tD\t4000\t1\r\n"
                                 "\tTW\t0\t1\t40\r\n\r\n";
    const std::string sizes = "Retail\r\nINTMATT\tP\t1000\t1\t1\t2\r\nINTMATT\tP\t2500\t1\t7\t8\r\n"
                              "INTMATT\tP\t0\t1\t9\r\n\tTW\t0\t1\t40\r\n";
    struct Case {
        const char* what;
        std::string text;
        long rows; // stored when taken; -1 when refused
        int line;  // the first line named when refused
    } cases[] = {
        {"the demo's list", list, 70, 0},
        {"a list of three lines", replaces, 3, 0},
        {"a list by size", sizes, 4, 0},
        {"size column missing", EditPriceLines(list, without(2)), -1, 2},
        {"group column missing", EditPriceLines(list, without(3)), -1, 2},
        {"semicolons for tabs", EditPriceLines(list, [](std::vector<std::string> f) { return Joined(f, ";"); }), -1, 2},
        {"no prices",
         EditPriceLines(list,
                        [](std::vector<std::string> f) {
                            f.resize(4);
                            return Joined(f);
                        }),
         -1, 0},
        {"an unknown product", list + "NOSUCH\tP\t1000\t1\t9\r\n", -1, 72},
        {"a product in another group", list + "INTMATT\tP\t1000\t2\t9\r\n", -1, 72},
        {"an unknown colorant", list + "\tXX\t0\t1\t9\r\n", -1, 72},
        {"a price that is no number", list + "INTMATT\tP\t1000\t1\t9 EUR\r\n", -1, 72},
        {"a column too many", list + "INTMATT\tP\t1000\t1" + std::string(13, '\t') + "1\r\n", -1, 72},
        {"a negative price", list + "INTMATT\tP\t1000\t1\t-6.50\r\n", -1, 72},
        {"an absurd price", list + "INTMATT\tP\t1000\t1\t1e300\r\n", -1, 72},
        {"a base the product does not have", list + "INTMATT\tW\t1000\t1\t9\r\n", -1, 72},
        {"a can size the product does not have", list + "INTMATT\tP\t100\t1\t9\r\n", -1, 72},
        {"a NUL byte in a line", list + std::string("INTMATT\tP\t1000\t1\t9\0\t5\r\n", 23), -1, 72},
        {"no names line", list.substr(list.find("\r\n") + 2), -1, 1},
        // 1,024 bytes with its line end: the import would read it as two.
        {"a line too long", list + "INTMATT\tP\t1000\t1\t" + std::string(1004, '0') + "9\r\n", -1, 72},
        {"UTF-16 text",
         [&list] {
             std::string wide = "\xFF\xFE";
             for (char c : list)
                 wide += std::string{c, '\0'};
             return wide;
         }(),
         -1, 0},
        {"a UTF-8 byte order mark", "\xEF\xBB\xBF" + list, 70, 0},
        {"a price for every base and a size of its own", "Retail\r\nINTMATT\t\t1000\t1\t9\r\nINTMATT\tp\t0\t1\t9\r\n",
         2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The shop's prices before: the demo's list.
        Write("DATABASE/PRICES.DAT", list);
        ASSERT_TRUE(app.UpdateDatabases(FALSE));
        ASSERT_EQ(Prices("Price1<>0"), 70);
        const double before = Price("INTMATT", "P", 1000, 1);

        Write("DATABASE/PRICES.DAT", c.text);
        const size_t told = prompts.Asked().size();
        ASSERT_TRUE(app.UpdateDatabases(FALSE));
        if (c.rows >= 0) {
            EXPECT_EQ(Prices(), c.rows);
            EXPECT_FALSE(Exists("DATABASE/PRICES.DAT"));
            EXPECT_EQ(prompts.Asked().size(), told);
            if (c.rows == 70) { // the names line, without a byte order mark
                EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT Desc1 FROM Main").m_s, "Retail");
            }
            continue;
        }
        EXPECT_EQ(Prices(), 70);
        EXPECT_EQ(Prices("Price1<>0"), 70);
        EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 1000, 1), before);
        EXPECT_TRUE(Read("DATABASE/PRICES.DAT") == c.text); // kept as it was
        ASSERT_EQ(prompts.Asked().size(), told + 1);
        const std::string& said = prompts.Asked().back().text;
        EXPECT_NE(said.find("PRICES.DAT"), std::string::npos) << said;
        if (c.line > 0) {
            EXPECT_NE(said.find("Line " + std::to_string(c.line) + ":"), std::string::npos) << said;
        }
        if (std::string(c.what) == "UTF-16 text") {
            EXPECT_NE(said.find("UTF-16"), std::string::npos) << said;
        }
    }
}

// A price list the database cannot take whole (the disk fills up: here a
// file size limit, the same failed write on any machine) stops at the
// first row that fails: the transaction is undone, the old prices and list
// names stay, the file stays byte for byte, and the operator is told so.
// With room again, the next update takes the whole list.
TEST_F(DataUpdateTest, APriceImportThatMeetsAFullDiskChangesNothing)
{
    // Products like INTMATT (group 1, cans of 1 to 14 L), without bases.
    std::string prod = Read("DATABASE/PROD.DAT");
    const size_t like = prod.find("\r\nINTMATT\t") + 2;
    const std::string rest = prod.substr(prod.find('\t', like), prod.find("\r\n", like) - prod.find('\t', like));
    std::string list = "Big\tList\r\n";
    for (int p = 0; p < 3000; ++p) {
        const std::string code = "BIG" + std::to_string(p);
        prod += code + rest + "\r\n";
        for (const char* base : {"A", "B", "C", "D"})
            for (const char* size : {"1000", "2500", "5000", "10000", "14000"})
                list += code + "\t" + base + "\t" + size + "\t1\t12.25\t11.5\t10.75\r\n";
    }
    Write("DATABASE/PROD.DAT", prod);
    Write("DATABASE/PRICES.DAT", "Retail\r\nINTMATT\tP\t1000\t1\t6,50\r\n\tTW\t0\t1\t40\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    ASSERT_EQ(Prices(), 2);
    Write("DATABASE/PRICES.DAT", list);

    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    auto* signalWas = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = was;
    limit.rlim_cur = fs::file_size(work + "DATABASE/Prices.mdb") + (1 << 20);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const size_t told = prompts.Asked().size();
    const BOOL updated = app.UpdateDatabases(FALSE);
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, signalWas);
    ASSERT_TRUE(updated);

    EXPECT_EQ(Prices(), 2);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 1000, 1), 6.5);
    EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT Desc1 FROM Main").m_s, "Retail");
    EXPECT_TRUE(Read("DATABASE/PRICES.DAT") == list);
    ASSERT_EQ(prompts.Asked().size(), told + 1);
    EXPECT_NE(prompts.Asked().back().text.find("could not be imported"), std::string::npos)
        << prompts.Asked().back().text.substr(0, 500);
    // One row failed, and nothing was tried after it.
    const std::string log = Read("dbExErrors.log");
    size_t failed = 0;
    for (size_t at = 0; (at = log.find("SetPrice", at)) != std::string::npos; ++at)
        ++failed;
    EXPECT_LE(failed, 1u) << log.substr(0, 2000);

    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_EQ(Prices(), 3000 * 4 * 5);
    EXPECT_FALSE(Exists("DATABASE/PRICES.DAT"));
}

TEST_F(DataUpdateTest, EachPricesDatLineIsOneRowMatchedOnItsSize)
{
    Write("DATABASE/PRICES.DAT", "Retail\r\n"
                                 "INTMATT\tP\t1000\t1\t1\t2\r\n"
                                 "INTMATT\tP\t2500\t1\t7\t8\r\n"
                                 "INTMATT\tP\t1000\t1\t3\r\n" // again: all twelve prices replaced
                                 "INTMATT\tP\t0\t1\t9\r\n"    // size 0 is a size of its own
                                 "\tTW\t0\t1\t40\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_EQ(Prices(), 4);
    EXPECT_DOUBLE_EQ(Price("", "TW", 0, 1), 40);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 1000, 1), 3);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 1000, 2), 0);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 2500, 1), 7);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 2500, 2), 8);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 0, 1), 9);
    EXPECT_EQ(Prices("Product IS NULL AND System IS NULL AND \"Group\"=1"), 4);
}

TEST_F(DataUpdateTest, UnreadablePricesDatLosesNothing)
{
    Write("DATABASE/PRICES.DAT", "Retail\r\nINTMATT\tP\t1000\t1\t6,50\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    ASSERT_EQ(Prices(), 1);
    // A PRICES.DAT that opens but cannot be read (here a folder): the rows
    // stay and so does the "file".
    fs::create_directory(work + "DATABASE/PRICES.DAT");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_EQ(Prices(), 1);
    EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT count(*) FROM Main").m_l, 1);
    EXPECT_TRUE(Exists("DATABASE/PRICES.DAT"));
}

namespace {

// A row's values: `count` of them from `first`, one more each.
std::string Curve(int count, double first = 0)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? ";" : "") + std::to_string(int(first) + i);
    return text;
}

} // namespace

TEST_F(DataUpdateTest, MeasurementsAndSamplesImported)
{
    Write("MEASURE.DAT",
          "1\t0\t2026-03-01 10:20:30\tWall\t50\t1\t2\t400\t700\t10\t" + Curve(31, 5) +
              "\r\n"
              "\r\n"
              "2\t0\tnot a date\tDoor\t0\t0\t0\t400\t700\t20\t50;50;50;50;50;50;50;50;50;50;50;50;50;50;50;50\r\n");
    Write("SAMPLE.DAT", "9\t1\t01/02/2026 08:00\tSample\t60\t0\t0\t400\t700\t10\t" + Curve(31) + ";\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    CDaoDatabaseEx& m = *app.m_pMeasureDb;
    EXPECT_EQ(m.QueryValue("SELECT count(*) FROM Measures WHERE Type=0").m_l, 2);
    EXPECT_EQ(m.QueryValue("SELECT count(*) FROM Measures WHERE Type=1").m_l, 1);
    EXPECT_EQ(m.QueryValue("SELECT Date FROM Measures WHERE \"Desc\"='Wall'").m_date.minute, 20);
    EXPECT_EQ(m.QueryValue("SELECT nm420 FROM Measures WHERE \"Desc\"='Wall'").m_d, 7.0);
    // L*, a*, b* all 0: computed from the flat 50 % spectre.
    double l = m.QueryValue("SELECT LabL FROM Measures WHERE \"Desc\"='Door'").m_d;
    EXPECT_GT(l, 70);
    EXPECT_LT(l, 80);
    EXPECT_FALSE(Exists("MEASURE.DAT"));
    EXPECT_FALSE(Exists("SAMPLE.DAT"));
    EXPECT_TRUE(prompts.Asked().empty());
}

// A measurement row is stored as it was written or not at all: values that
// do not fit the row's range, or are not numbers, refuse the row, which is
// logged with its reason; a wider curve keeps its 400-700 nm part and a
// 5 nm curve its 10 nm values. The rest of the file is stored, and the
// operator hears once how many rows were left out and where they are
// listed.
TEST_F(DataUpdateTest, MeasurementRowsThatDoNotFitTheirRangeAreRefusedAndListed)
{
    struct Case {
        const char* desc;
        std::string rangeAndValues; // first, last, step, values
        double nm410;               // the stored value at 410 nm; -1: refused
        const char* reason;         // in the log when refused
    } cases[] = {
        {"Whole", "400\t700\t10\t" + Curve(31), 1, nullptr},
        {"Wide", "380\t730\t10\t" + Curve(36), 3, nullptr},
        {"Five", "400\t700\t5\t" + Curve(61), 2, nullptr},
        {"Short", "400\t700\t10\t" + Curve(20), -1, "20 values for the 31 wavelengths"},
        {"Long", "400\t700\t10\t" + Curve(41), -1, "41 values for the 31 wavelengths"},
        {"Words", "400\t700\t10\tabc;" + Curve(30), -1, "value 1 \"abc\" is not a number"},
        {"One", "400\t400\t10\t5", -1, "range of at least two wavelengths"},
        {"Odd grid", "405\t505\t10\t" + Curve(11), -1, "has a column"},
    };
    std::string file;
    for (const auto& c : cases)
        file += std::string("1\t0\t\t") + c.desc + "\t50\t1\t2\t" + c.rangeAndValues + "\r\n\r\n";
    Write("MEASURE.DAT", file);
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_FALSE(Exists("MEASURE.DAT"));
    CDaoDatabaseEx& m = *app.m_pMeasureDb;
    const std::string log = Read("dbExErrors.log");
    int refused = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        const auto desc = dao::COleVariant::FromText(c.desc);
        const long rows = m.QueryValue("SELECT count(*) FROM Measures WHERE \"Desc\"=?", {desc}).m_l;
        const size_t logged = log.find(std::string(": ") + c.desc + "\t");
        if (c.nm410 < 0) {
            ++refused;
            EXPECT_EQ(rows, 0);
            ASSERT_NE(logged, std::string::npos) << log;
            const std::string line = log.substr(logged, log.find('\n', logged) - logged);
            EXPECT_NE(line.find(c.reason), std::string::npos) << line;
            continue;
        }
        ASSERT_EQ(rows, 1);
        EXPECT_EQ(logged, std::string::npos);
        EXPECT_DOUBLE_EQ(m.QueryValue("SELECT nm410 FROM Measures WHERE \"Desc\"=?", {desc}).m_d, c.nm410);
        EXPECT_EQ(
            m.QueryValue("SELECT nmFrom || '-' || nmTo || '/' || nmStep FROM Measures WHERE \"Desc\"=?", {desc}).m_s,
            "400-700/10");
    }
    ASSERT_EQ(prompts.Asked().size(), 1u);
    const std::string& said = prompts.Asked()[0].text;
    EXPECT_EQ(said.rfind(std::to_string(refused) + " measurement rows", 0), 0u) << said;
    EXPECT_NE(said.find("dbExErrors.log"), std::string::npos) << said;
}

// An L*, a*, b* that is not a finite number is computed from the curve; a
// row over 1,023 characters is one refused row; refused rows are kept whole
// beside the log to be mended and put back; and the same file taken in
// twice stores its rows once, those without a date of their own too.
TEST_F(DataUpdateTest, MeasurementRowsHaveANumberForAColourAndAreStoredOnce)
{
    std::string curve50;
    for (int i = 0; i < 31; ++i)
        curve50 += (i ? ";" : "") + std::string("50");
    const struct {
        const char* desc;
        const char* lab;
        bool stored;
    } cases[] = {
        {"Given", "61.5\t2\t3", true}, {"Zeros", "0\t0\t0", true},  {"Nan", "nan\t1\t2", true},
        {"Inf", "50\tinf\t2", true},     {"Words", "50\t1\tabc", true}, {"Huge", "1e400\t1\t2", true},
    };
    std::string file;
    for (const auto& c : cases)
        file += std::string("1\t0\tnot a date\t") + c.desc + "\t" + c.lab + "\t400\t700\t10\t" + curve50 + "\r\n";
    std::string longValues;
    for (int i = 0; i < 31; ++i)
        longValues += (i ? ";" : "") + std::string("50.0000000000000000000000000000000");
    const std::string longRow = "1\t0\t2026-03-01 10:20:30\tLongrow\t50\t1\t2\t400\t700\t10\t" + longValues;
    ASSERT_GT(longRow.size(), 1023u);
    const std::string shortRow = "1\t0\t\tShortrow\t50\t1\t2\t400\t700\t10\t" + Curve(20);
    file += longRow + "\r\n" + shortRow + "\r\n";

    std::shared_ptr<CDaoDatabaseEx> m;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "taken in again" : "taken in");
        Write("MEASURE.DAT", file);
        ASSERT_TRUE(app.UpdateDatabases(FALSE));
        EXPECT_FALSE(Exists("MEASURE.DAT"));
        m = app.m_pMeasureDb;
        EXPECT_EQ(m->QueryValue("SELECT count(*) FROM Measures").m_l, 6);
        // The refused rows, whole, once each.
        EXPECT_EQ(Read("MEASURE.REFUSED.DAT"), longRow + "\r\n" + shortRow + "\r\n");
        const std::string log = Read("dbExErrors.log");
        EXPECT_EQ(log.find("Longrow", log.find("Longrow") + 1), std::string::npos) << "logged twice";
        EXPECT_NE(log.find("longer than 1023 characters"), std::string::npos) << log;
        app.CloseDatabases();
    }
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    m = app.m_pMeasureDb;
    const double zeros = m->QueryValue("SELECT LabL FROM Measures WHERE \"Desc\"='Zeros'").m_d;
    EXPECT_GT(zeros, 70);
    EXPECT_DOUBLE_EQ(m->QueryValue("SELECT LabL FROM Measures WHERE \"Desc\"='Given'").m_d, 61.5);
    for (const char* desc : {"Nan", "Inf", "Words", "Huge"}) {
        SCOPED_TRACE(desc);
        const auto d = dao::COleVariant::FromText(desc);
        for (const char* column : {"LabL", "Laba", "Labb"}) {
            const double v =
                m->QueryValue(std::string("SELECT ") + column + " FROM Measures WHERE \"Desc\"=?", {d}).m_d;
            EXPECT_TRUE(std::isfinite(v)) << column;
            EXPECT_DOUBLE_EQ(v, m->QueryValue(std::string("SELECT ") + column +
                                                  " FROM Measures WHERE \"Desc\"='Zeros'")
                                    .m_d)
                << column;
        }
    }
    // A row with neither a colour nor a curve that gives one is refused.
    CMeasure alone;
    EXPECT_FALSE(alone.ParseText("1\t0\t\tNo colour\tnan\t0\t0", FALSE));
    EXPECT_TRUE(alone.ParseText("1\t0\t\tColour\t50\t0\t0", FALSE));
}

TEST_F(DataUpdateTest, DamagedDatabaseIsLeftAloneAndUpdateGoesOn)
{
    // One of ours by its header, damaged past it: it may still be mended, so
    // it stays where it is.
    const std::string damaged = std::string("SQLite format 3\0", 16) + std::string(2000, 'x');
    Write("DATABASE/Prices.mdb", damaged);
    Write("DATABASE/PRICES.DAT", "Retail\r\nINTMATT\tP\t1000\t1\t6,50\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_EQ(Read("DATABASE/Prices.mdb"), damaged);
    EXPECT_TRUE(Exists("DATABASE/PRICES.DAT"));
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_NE(prompts.Asked()[0].text.find("Prices.mdb exists but cannot be opened"), std::string::npos);
    EXPECT_NE(prompts.Asked()[0].text.find("tried again at the next update"), std::string::npos);
    std::string log = Read("dbExErrors.log");
    size_t opens = 0;
    for (size_t p = 0; (p = log.find("\tCDaoDatabaseEx::Open\tOpen\t", p)) != std::string::npos; ++p)
        opens += log.substr(p, log.find('\n', p) - p).find("Prices.mdb") != std::string::npos ? 1 : 0;
    EXPECT_EQ(opens, 3u);                               // tried three times
    EXPECT_TRUE(Exists("DATABASE/CUSTOM/Measure.mdb")); // the next database still made
}

// A database damaged inside past its table list opens as any other; its
// rows read wrong or not at all. Each is checked when opened: a damaged one
// is said (and left as it is), never used as if it were sound.
TEST_F(DataUpdateTest, DatabaseDamagedInsideIsSaidNotUsed)
{
    fs::copy_file(std::string(std::getenv("TESSORA_SOURCE_DIR")) + "/data/demo/DATABASE/PRICES.DAT",
                  work + "DATABASE/PRICES.DAT");
    Write("MEASURE.DAT", "1\t0\t\tWall\t50\t1\t2\t400\t700\t10\t" + Curve(31) + "\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    ASSERT_EQ(Prices("Price1<>0"), 70);
    app.CloseDatabases();
    for (const char* file : {"DATABASE/Prices.mdb", "DATABASE/CUSTOM/Measure.mdb"}) {
        SCOPED_TRACE(file);
        // The last page (table rows) overwritten; the first (the table list)
        // is whole.
        std::string bytes = Read(file);
        ASSERT_GT(bytes.size(), 8192u);
        std::fill(bytes.end() - 4096, bytes.end(), '\x5a');
        Write(file, bytes);
    }
    const size_t before = prompts.Asked().size();
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_FALSE(app.m_pPriceDb->IsOpen());
    EXPECT_FALSE(app.m_pMeasureDb->IsOpen());
    ASSERT_EQ(prompts.Asked().size(), before + 2);
    EXPECT_NE(prompts.Asked()[before].text.find("Prices.mdb exists but cannot be opened"), std::string::npos);
    EXPECT_NE(prompts.Asked()[before + 1].text.find("Measure.mdb exists but cannot be opened"), std::string::npos);
    EXPECT_NE(Read("dbExErrors.log").find("the database is damaged"), std::string::npos) << Read("dbExErrors.log");
}

// An empty file, or one that is no database at all, cannot hold anything of
// the shop's: it is kept aside under another name and a new database is made
// in its place, with the operator told once.
TEST_F(DataUpdateTest, EmptyOrForeignDatabaseFileIsSetAsideAndMadeAgain)
{
    Write("DATABASE/Prices.mdb", "");
    fs::create_directories(work + "DATABASE/CUSTOM");
    Write("DATABASE/CUSTOM/Measure.mdb", "a text file under a database's name");
    Write("DATABASE/PRICES.DAT", "Retail\r\nINTMATT\tP\t1000\t1\t6,50\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_TRUE(Exists("DATABASE/Prices.mdb.unusable"));
    EXPECT_EQ(Read("DATABASE/CUSTOM/Measure.mdb.unusable"), "a text file under a database's name");
    ASSERT_TRUE(app.m_pPriceDb->IsOpen());
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 1000, 1), 6.5);
    ASSERT_TRUE(app.m_pMeasureDb->IsOpen());
    EXPECT_EQ(app.m_pMeasureDb->QueryValue("SELECT Version FROM Main").m_l, 1);
    ASSERT_EQ(prompts.Asked().size(), 2u);
    EXPECT_NE(prompts.Asked()[0].text.find("Prices.mdb"), std::string::npos);
    EXPECT_NE(prompts.Asked()[1].text.find("Measure.mdb"), std::string::npos);
    // Told once: the next update finds good databases.
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_EQ(prompts.Asked().size(), 2u);
    // A second bad file does not overwrite the first one kept.
    app.CloseDatabases();
    Write("DATABASE/Prices.mdb", "");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_TRUE(Exists("DATABASE/Prices.mdb.unusable2"));
}

// The old program's Jet databases where ours belong (a shop moving over):
// their rows are brought into new databases of ours, the files kept aside.
TEST_F(DataUpdateTest, JetDatabasesFoundInPlaceAreBroughtIn)
{
    ASSERT_TRUE(plat::test::MakeJetFile(
        work + "DATABASE/Prices.mdb",
        R"({"tables":[{"name":"Main","columns":[["Version","long"],["Desc1","text",64],["Desc2","text",64]],
             "rows":[[1,"Retail","Trade"]]},
            {"name":"Prices","columns":[["Code","text",64],["Product","text",64],["Base","text",64],["Size","long"],
             ["Group","long"],["System","text",64],["Price1","double"],["Price2","double"]],
             "rows":[["INTMATT","Matt","P",1000,1,"Sys",6.5,5.5],["","Colorant","TW",0,1,"Sys",40,41],
                     ["OLDPROD","Gone","X",500,1,"Sys",3,0],[null,"Nothing",null,1000,1,"Sys",9,9]]}]})"));
    fs::create_directories(work + "DATABASE/CUSTOM");
    ASSERT_TRUE(plat::test::MakeJetFile(work + "DATABASE/CUSTOM/Measure.mdb",
                                        R"({"tables":[{"name":"Main","columns":[["Version","long"]],"rows":[[1]]},
            {"name":"Measures","columns":[["IdMeas","long"],["Type","long"],["Desc","text",128],["LabL","double"],
             ["Laba","double"],["Labb","double"],["nmFrom","long"],["nmTo","long"],["nmStep","long"],
             ["nm400","double"],["nm700","double"]],
             "rows":[[7,0,"Kitchen",61.5,2,3,400,700,10,0.25,0.75],[9,1,"Sample",50,0,0,0,0,0,null,null]]}]})"));
    // The wait dialog follows the rows as they come in.
    std::vector<std::pair<int, int>> shown;
    app.m_Hooks.updateProgress = [&shown](int what, int value) { shown.push_back({what, value}); };
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_TRUE(Exists("DATABASE/Prices.mdb.old"));
    EXPECT_TRUE(Exists("DATABASE/CUSTOM/Measure.mdb.old"));
    ASSERT_TRUE(app.m_pPriceDb->IsOpen());
    EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT Desc2 FROM Main").m_s, "Trade");
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 1000, 1), 6.5);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 1000, 2), 5.5);
    EXPECT_DOUBLE_EQ(Price("", "TW", 0, 2), 41);
    EXPECT_DOUBLE_EQ(Price("OLDPROD", "X", 500, 1), 3); // rows of the old list stay
    EXPECT_EQ(Prices("Product='Nothing'"), 0);          // a price of no product and no colorant
    // The seeded rows are there too, one per key.
    EXPECT_EQ(Prices("Code='' AND Base='TW' AND \"Group\"=1"), 1);
    EXPECT_EQ(Prices("Code='INTMATT'"), 4 * 5);
    CDaoDatabaseEx& m = *app.m_pMeasureDb;
    ASSERT_TRUE(m.IsOpen());
    EXPECT_EQ(m.QueryValue("SELECT count(*) FROM Measures").m_l, 2);
    EXPECT_DOUBLE_EQ(m.QueryValue("SELECT nm700 FROM Measures WHERE \"Desc\"='Kitchen'").m_d, 0.75);
    EXPECT_EQ(m.QueryValue("SELECT Type FROM Measures WHERE \"Desc\"='Sample'").m_l, 1);
    const auto at = std::find(shown.begin(), shown.end(), std::pair<int, int>{1, 4}); // four price rows
    ASSERT_NE(at, shown.end());
    EXPECT_NE(std::find(at, shown.end(), std::pair<int, int>{2, 4}), shown.end());
    ASSERT_EQ(prompts.Asked().size(), 2u);
    EXPECT_NE(prompts.Asked()[0].text.find("Prices.mdb"), std::string::npos);
}

// An old Prices.mdb with one data page zeroed: libmdb reads the rows before
// it as the whole table. The file is refused, not brought in short, and set
// aside as damaged, said once: the next start says nothing of it.
TEST_F(DataUpdateTest, AJetFileWithADamagedDataPageIsRefusedAndSaidDamagedOnce)
{
    std::string rows;
    for (int i = 0; i < 300; ++i)
        rows += std::string(i ? "," : "") + "[\"OLD" + std::to_string(1000 + i) + "\",\"P\",1000,1,2.5]";
    const std::string jet = work + "DATABASE/Prices.mdb";
    ASSERT_TRUE(plat::test::MakeJetFile(
        jet, R"({"tables":[{"name":"Main","columns":[["Version","long"],["Desc1","text",64]],"rows":[[1,"Shop"]]},
            {"name":"Prices","columns":[["Code","text",64],["Base","text",64],["Size","long"],["Group","long"],
             ["Price1","double"]],"rows":[)" + rows + "]}]}"));
    std::string bytes;
    ASSERT_TRUE(plat::ReadWholeFile(jet, bytes));
    const std::string marker("O\0L\0D\0" "1\0" "1\0" "5\0" "0\0", 14);
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    const size_t page = at / 4096 * 4096;
    ASSERT_EQ(bytes[page], '\x01');
    std::fill(bytes.begin() + long(page), bytes.begin() + long(page + 4096), '\0');
    Write("DATABASE/Prices.mdb", bytes);

    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_EQ(Prices("Code LIKE 'OLD%'"), 0);
    EXPECT_TRUE(Exists("DATABASE/Prices.mdb.old.damaged"));
    EXPECT_FALSE(Exists("DATABASE/Prices.mdb.old"));
    EXPECT_FALSE(Exists("DATABASE/Prices.mdb.bringin"));
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_NE(prompts.Asked()[0].text.find("is damaged"), std::string::npos) << prompts.Asked()[0].text;
    EXPECT_NE(prompts.Asked()[0].text.find("Prices.mdb.old.damaged"), std::string::npos);

    app.CloseDatabases();
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_EQ(prompts.Asked().size(), 1u);
    EXPECT_TRUE(Exists("DATABASE/Prices.mdb.old.damaged"));
}

// A first start with the old program's Prices.mdb and the supplier's price
// list: the list is imported first and the old rows added after it, so what
// the operator is told was brought in is what the shop has.
TEST_F(DataUpdateTest, OldPricesAreBroughtInAfterTheSuppliersList)
{
    ASSERT_TRUE(plat::test::MakeJetFile(
        work + "DATABASE/Prices.mdb",
        R"({"tables":[{"name":"Main","columns":[["Version","long"],["Desc1","text",64]],"rows":[[1,"Shop list"]]},
            {"name":"Prices","columns":[["Code","text",64],["Base","text",64],["Size","long"],["Group","long"],
             ["Price1","double"]],"rows":[["INTMATT","P",1000,1,7.75],["OLDPROD","X",500,1,2.5]]}]})"));
    Write("DATABASE/PRICES.DAT", "Retail\r\nINTMATT\tP\t1000\t1\t6,50\r\nINTMATT\tP\t2500\t1\t9\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_FALSE(Exists("DATABASE/PRICES.DAT"));
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 2500, 1), 9);    // the supplier's
    EXPECT_DOUBLE_EQ(Price("OLDPROD", "X", 500, 1), 2.5);   // the shop's own
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 1000, 1), 7.75); // the shop's, over the list
    EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT Desc1 FROM Main").m_s, "Retail");
    ASSERT_FALSE(prompts.Asked().empty());
    EXPECT_NE(prompts.Asked().back().text.find("was brought in"), std::string::npos);
}

// The custom-formula database where the program opens it: made when
// missing, made anew beside an empty or foreign file, and the old program's
// Jet file brought in; the operator told once of a file set aside.
TEST_F(DataUpdateTest, CustomDatabaseIsMadeUsableWhereItIsOpened)
{
    fs::create_directories(work + "DATABASE/CUSTOM");
    const std::string path = work + "DATABASE/CUSTOM/Custom.mdb";
    struct Case {
        const char* what;
        std::string text; // "-" for none, "jet" for a Jet file
        const char* aside;
        long formulas;
        size_t told;
    } cases[] = {
        {"missing", "-", nullptr, 0, 0},
        {"empty", "", "Custom.mdb.unusable", 0, 1},
        {"foreign", "a text under a database's name", "Custom.mdb.unusable2", 0, 1},
        {"jet", "jet", "Custom.mdb.old", 1, 1},
    };
    for (const auto& c : cases) {
        fs::remove(path);
        if (c.text == "jet")
            ASSERT_TRUE(plat::test::MakeJetFile(
                path, R"({"tables":[{"name":"Formula","columns":[["IDFormula","long"],["Customer","text",255]],
                         "rows":[[3,"Mr Bianchi"]]}]})"));
        else if (c.text != "-")
            Write("DATABASE/CUSTOM/Custom.mdb", c.text);
        size_t before = prompts.Asked().size();
        ASSERT_TRUE(EnsureCustomDatabase(app, path)) << c.what;
        EXPECT_EQ(ClassifyDatabaseFile(path), DbFileState::Ours) << c.what;
        if (c.aside) {
            EXPECT_TRUE(Exists(std::string("DATABASE/CUSTOM/") + c.aside)) << c.what;
        }
        EXPECT_EQ(prompts.Asked().size(), before + c.told) << c.what;
        CDaoDatabaseEx db;
        db.m_strPath = path;
        ASSERT_TRUE(db.Open()) << c.what;
        EXPECT_EQ(db.QueryValue("SELECT Version FROM Main").m_l, 1) << c.what;
        EXPECT_EQ(db.QueryValue("SELECT count(*) FROM Formula").m_l, c.formulas) << c.what;
        // Once made, it is used as it is.
        ASSERT_TRUE(EnsureCustomDatabase(app, path));
        EXPECT_EQ(prompts.Asked().size(), before + c.told) << c.what;
    }
}

// An import the database refuses half-way (here a trigger stands in for a
// lock or a damaged page) is rolled back: the operator hears once which file
// stays for the next update, and the rows are as they were.
TEST_F(DataUpdateTest, RolledBackImportIsSaidOnceAndItsFileKept)
{
    Write("DATABASE/PRICES.DAT", "Retail\r\nINTMATT\tP\t1000\t1\t6,50\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    ASSERT_EQ(Prices(), 1);
    app.m_pPriceDb->Execute("CREATE TRIGGER Refuse BEFORE DELETE ON Main BEGIN SELECT RAISE(ABORT, 'refused'); END");
    app.m_pMeasureDb->Execute("CREATE TRIGGER Refuse BEFORE INSERT ON Measures WHEN NEW.\"Desc\"='Bad' BEGIN SELECT "
                              "RAISE(ABORT, 'refused'); END");
    Write("DATABASE/PRICES.DAT", "Trade\r\nINTMATT\tP\t2500\t1\t9\r\n");
    Write("MEASURE.DAT", "1\t0\t\tGood\t50\t1\t2\t400\t700\t10\t" + Curve(31) +
                             "\r\n2\t0\t\tBad\t50\t1\t2\t400\t700\t10\t" + Curve(31) + "\r\n");
    size_t before = prompts.Asked().size();
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    ASSERT_EQ(prompts.Asked().size(), before + 2);
    for (const char* file : {"PRICES.DAT", "MEASURE.DAT"}) {
        bool told = false;
        for (size_t i = before; i < prompts.Asked().size(); ++i)
            told = told || (prompts.Asked()[i].text.find(file) != std::string::npos &&
                            prompts.Asked()[i].text.find("imported again at the next update") != std::string::npos);
        EXPECT_TRUE(told) << file;
    }
    EXPECT_TRUE(Exists("DATABASE/PRICES.DAT"));
    EXPECT_TRUE(Exists("MEASURE.DAT"));
    EXPECT_EQ(Prices(), 1);
    EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT Desc1 FROM Main").m_s, "Retail");
    EXPECT_EQ(app.m_pMeasureDb->QueryValue("SELECT count(*) FROM Measures").m_l, 0);
}

// A price table that cannot take the rows at all (a column missing) stops
// the import before anything is replaced: the old rows and the file stay,
// and the operator is told, instead of every line failing alone and the
// emptied table being committed.
TEST_F(DataUpdateTest, PriceTableThatTakesNoRowKeepsRowsAndFile)
{
    Write("DATABASE/PRICES.DAT", "Retail\r\nINTMATT\tP\t1000\t1\t6,50\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    ASSERT_EQ(Prices(), 1);
    app.m_pPriceDb->Execute("ALTER TABLE Prices DROP COLUMN Price12");
    Write("DATABASE/PRICES.DAT", "Trade\r\nINTMATT\tP\t2500\t1\t9\r\n");
    size_t before = prompts.Asked().size();
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    ASSERT_EQ(prompts.Asked().size(), before + 1);
    EXPECT_NE(prompts.Asked().back().text.find("imported again at the next update"), std::string::npos);
    EXPECT_TRUE(Exists("DATABASE/PRICES.DAT"));
    EXPECT_EQ(Prices(), 1);
    EXPECT_DOUBLE_EQ(Price("INTMATT", "P", 1000, 1), 6.5);
    EXPECT_EQ(app.m_pPriceDb->QueryValue("SELECT Desc1 FROM Main").m_s, "Retail");
}

// A rebuild builds anew every archive the update folder has the source of;
// one a package brought already built has no source there and would be
// lost for good: it is kept, as are the installation's archives whose
// sources never came.
TEST_F(DataUpdateTest, ARebuildKeepsArchivesThatHaveNoSource)
{
    fs::create_directories(work + "pkg/BIN/COLORS");
    fs::create_directories(work + "pkg/COLORS");
    fs::copy_file(work + "BIN/COLORS/CLASSIC.BIN", work + "pkg/BIN/COLORS/PACKED.BIN");
    fs::copy_file(work + "BIN/COLORS/CLASSIC.idx", work + "pkg/BIN/COLORS/PACKED.idx");
    Write("pkg/COLORS/NEW.TXT", "VERSION=1\r\nDATA=CIELAB1976\r\nSTART\r\nN1\tNew\t5000\t0\t0\r\nEND\r\n");
    Write("pkg/TESSORA.1", "");
    ASSERT_EQ(app.UpdateFromArchive(FALSE, work + "pkg", FALSE), 1);
    ASSERT_TRUE(Exists("BIN/COLORS/PACKED.BIN"));
    ASSERT_TRUE(Exists("BIN/COLORS/NEW.BIN"));
    const std::string packed = Read("BIN/COLORS/PACKED.BIN"), product = Read("BIN/INTMATT.BIN");
    Write("BIN/COLORS/NEW.BIN", "stale"); // newer than its source: only a rebuild mends it

    ASSERT_TRUE(app.UpdateDatabases(TRUE));
    EXPECT_TRUE(Read("BIN/COLORS/PACKED.BIN") == packed);
    EXPECT_TRUE(Exists("BIN/COLORS/PACKED.idx"));
    EXPECT_TRUE(Exists("BIN/COLORS/CLASSIC.BIN"));
    EXPECT_TRUE(Read("BIN/INTMATT.BIN") == product);
    EXPECT_TRUE(Exists("BIN/INTMATT.idx"));
    EXPECT_NE(Read("BIN/COLORS/NEW.BIN"), "stale");
    EXPECT_TRUE(Exists("BIN/BASES.DAT"));
}

TEST_F(DataUpdateTest, NoColorantsAnswersFalseBeforeAnyDatabase)
{
    Write("DATABASE/En/COLBASE.DAT", "COD\tDESCR\tL\tA\tB\tFLAGS\tDENS\tGRUPPO\tTESTO\r\n");
    EXPECT_FALSE(app.UpdateDatabases(FALSE));
    EXPECT_FALSE(Exists("DATABASE/Prices.mdb"));
}

TEST_F(DataUpdateTest, ColorTablesBuiltAndLoggedProblemsShown)
{
    Write("UPDATE/COLORS/SEASON.TXT", "VERSION=1\r\nDATA=CIELAB1976\r\nSTART\r\nS1\tOne\t5000\t100\t-200\r\nEND\r\n");
    Write("UPDATE/IMPORT/BROKEN.TXT", "no heading and no list\r\n");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_TRUE(Exists("BIN/COLORS/SEASON.BIN"));
    EXPECT_FALSE(Exists("BIN/IMPORT/BROKEN.BIN"));
    EXPECT_NE(Read("MAKEDB.LOG").find("not valid (VERSION or DATA)"), std::string::npos);
    ASSERT_FALSE(prompts.Asked().empty());
    EXPECT_EQ(prompts.Asked().back().dialog, "CErrorsDlg");
}

TEST_F(DataUpdateTest, CompactDatabaseKeepsTheFileWhenCompactionFails)
{
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    app.CloseDatabases();
    std::string path = work + "DATABASE/Prices.mdb";
    EXPECT_TRUE(app.CompactDatabase(path));
    EXPECT_TRUE(Exists("DATABASE/Prices.mdb.bak"));
    Write("DATABASE/Broken.mdb", "junk that is no database at all");
    EXPECT_FALSE(app.CompactDatabase(work + "DATABASE/Broken.mdb"));
    EXPECT_EQ(Read("DATABASE/Broken.mdb"), "junk that is no database at all");
    EXPECT_NE(Read("dbErrors.log").find("CTessoraApp::CompactDatabase"), std::string::npos);
}

TEST_F(DataUpdateTest, ExportSwitchesOnTheCommandLine)
{
    // Table export of one product, to the database folder.
    app.m_args = {"Tessora", "/EXPORT", "/PROD:EXTACRYL"};
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_TRUE(Exists("DATABASE/EXTACRYL.TXT"));
    EXPECT_FALSE(Exists("DATABASE/INTMATT.TXT"));

    // Custom formula files of that product, one per colour; an unknown type
    // exports nothing.
    app.CloseDatabases();
    app.m_args = {"Tessora", "/EXPORT", "/TYPE:1", "/PROD:EXTACRYL"};
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(work + "DATABASE/CUSTOM"))
        if (e.path().extension() == ".TXT") {
            EXPECT_EQ(e.path().filename().string().rfind("EXTACRYL_", 0), 0u) << e.path();
            ++files;
        }
    EXPECT_GT(files, 0u);

    app.CloseDatabases();
    app.m_args = {"Tessora", "/EXPORT", "/TYPE:7"};
    fs::remove(work + "DATABASE/EXTACRYL.TXT");
    ASSERT_TRUE(app.UpdateDatabases(FALSE));
    EXPECT_FALSE(Exists("DATABASE/EXTACRYL.TXT"));
}
