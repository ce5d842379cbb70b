// The program's database files as files: what a file under a database's
// name holds (one of ours, the old program's Jet file, or nothing usable),
// setting a file aside without losing it, and bringing the rows of another
// database file (ours or Jet) into an open database of ours.
#pragma once

#include "platform/dao.h"

#include <functional>
#include <string>
#include <vector>

enum class DbFileState { Missing, Ours, Jet, Unusable };

// Unusable: an empty file, or one that is neither ours nor a Jet database.
DbFileState ClassifyDatabaseFile(const std::string& path);

// Renames the file to path + suffix, or path + suffix + "2", "3"... when
// taken; the new path, or empty when it could not be renamed.
std::string SetAsideFile(const std::string& path, const std::string& suffix);

// Bringing the old program's file in is one step that completes or is done
// again: the file is set aside (".old") under a note beside the database
// ("<name>.bringin") that stays until its rows are in, so a start cut short
// (a kill, a power cut) or a failed bring-in is taken up at the next start.
// The old file's new path, or empty when it could not be set aside.
std::string SetAsideForBringIn(const std::string& path);
// The old file still to be brought into the database at `path`; empty when
// none is (no note, or the file it names is gone).
std::string PendingBringIn(const std::string& path);
// The rows are in: the note goes.
void BringInDone(const std::string& path);

enum class DbKind { Prices, Measure, Custom };

// Which of the program's databases a file name is (Prices.mdb, Measure.mdb,
// Custom.mdb, without regard to case).
bool DatabaseKindOf(const std::string& fileName, DbKind& kind);

// The tables of a new database of that kind.
std::vector<dao::CDaoTableDefInfo> PriceTables();

// Creates a database of that kind at a free path (with its version row).
void CreateDatabaseOfKind(DbKind kind, const std::string& path);

// Adds the rows of `source` (ours or Jet) to the open database `into` in one
// transaction: price rows by their key (code, base, size, group) updated or
// added and price-list names filled where ours are blank; measurements
// added; custom formulas added with their colours and colorants linked to
// the new keys. Fields are taken by name; fields ours lacks are left out.
// False with the reason, and nothing changed; `sourceDamaged` says whether
// the source itself can never be read whole (a damaged or short Jet file).
// `step` hears now and then how many of the source's rows are done.
bool MergeDatabaseFile(DbKind kind, const std::string& source, dao::CDaoDatabase& into, std::string& why,
                       const std::function<void(long done, long total)>& step = {}, bool* sourceDamaged = nullptr);

class CTessoraApp;

// One message to the operator from the text table, with the English wording
// where the table lacks the text.
void TellOperator(const CTessoraApp& app, int number, const char* fallback, const std::vector<std::string>& args);

// Tells the operator how bringing `old` into the database at `path` went;
// when done, the bring-in's note goes. A `damaged` file is set aside
// ("<old>.damaged") and its note goes too: it is said once, not at every
// start.
void TellBringIn(const CTessoraApp& app, const std::string& path, const std::string& old, bool done,
                 const std::string& why, bool damaged = false);

// Makes sure a custom-formula database can be opened at `path`: a missing
// one is made; an empty or foreign file is kept aside (".unusable") and a
// new one made; the old program's Jet file is kept aside (".old") and its
// rows brought into a new one. The operator is told once of either. False
// when no database could be made.
bool EnsureCustomDatabase(const CTessoraApp& app, const std::string& path);

class CDaoDatabaseEx;

// Imports the price list waiting in the database folder (PRICES.DAT) into
// the open price database: the whole list replaces the price tables, or
// nothing changes and the operator is told why; the file goes only once
// its rows are in.
void ImportPriceList(CTessoraApp& app, CDaoDatabaseEx& db);
