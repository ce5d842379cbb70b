// Reading the tables of a Jet database file (.mdb written by another
// program) through libmdb, read-only, in the reader program JetRead started
// for each reading (a damaged file can crash libmdb; it is then an error like
// any other). A reading that takes longer than the time limit is killed and
// fails with a reason that says it will be tried again. Values come back as
// text: numbers in their plain form with a point, dates as
// "YYYY-MM-DD HH:MM:SS", texts in Windows-1252 as the program holds them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// True when the file starts as a Jet (or ACE) database does.
bool IsJetFile(const std::string& path);

struct JetTable {
    std::vector<std::string> fields;
    // Per field: true for a number column (its values are plain numbers).
    std::vector<bool> numeric;
    // One value per field; nullopt for a null.
    std::vector<std::vector<std::optional<std::string>>> rows;
    // The index of a field by name without regard to case, or -1.
    int Field(const std::string& name) const;
};

// One Jet file opened once for reading several tables.
class JetDatabase {
public:
    JetDatabase() = default;
    ~JetDatabase();
    JetDatabase(const JetDatabase&) = delete;
    JetDatabase& operator=(const JetDatabase&) = delete;

    // False with the reason: not a Jet file, unreadable, no table list, or a
    // build without libmdb.
    bool Open(const std::string& path, std::string& error);
    // A whole table, or false with the reason.
    bool Read(const std::string& table, JetTable& out, std::string& error);

private:
    std::string path_;
};

// Why a reading failed: the file itself (not a Jet file, damaged, a table
// shorter than its definition says: reading it again gives the same), a
// table the file does not list, or the moment (the reader missing or not
// started, a reading that took too long, a build without libmdb).
enum class JetFault { None, Damaged, NoTable, Later };

// A whole table (every row its definition counts), or false with the
// reason: a missing table ("no table ..."), a listed table or a file that
// cannot be read, a reading that took too long, or a build without libmdb.
bool ReadJetTable(const std::string& path, const std::string& table, JetTable& out, std::string& error,
                  JetFault* fault = nullptr);

// The reader program; empty (the default): JetRead beside the running
// program, or one folder up (the kit's folder is below the programs').
void SetJetReaderProgram(const std::string& path);
// How long one reading may take, in milliseconds (60 s by default).
void SetJetReadTimeLimit(int ms);
// Called on the waiting thread every 50 ms or so while a reading waits on
// the reader (up to the time limit), so that a program that reads on its
// window's thread keeps its windows answering. Empty (the default): none.
void SetJetReadWaitHook(std::function<void()> hook);
// Reads in this process instead of the reader (the fuzz targets, where a
// crash of the library is a finding).
void SetJetReadInProcess(bool inProcess);

} // namespace plat
