// A database that knows its file, its password and its error log; it opens,
// closes, compacts and backs itself up, and turns every database error into
// one log line and a FALSE answer. The caller decides what to tell.
#pragma once

#include "platform/dao.h"
#include "platform/wintypes.h"

#include <string>

class CDaoDatabaseEx : public dao::CDaoDatabase {
public:
    CDaoDatabaseEx() = default;
    ~CDaoDatabaseEx() override;

    // Closes first when open; TRUE when opened. Sweeps first what a killed
    // compaction left beside the file.
    BOOL Open(BOOL readOnly = FALSE);
    // Closes when open; an error is logged, never passed on.
    void Close() override;
    // Compacts the file through a locked temporary beside it (".NAME.XXXXXX",
    // swept by the next opening when a kill left it); TRUE when the
    // compacted copy replaced the file. A database that was open is open
    // again after (read-only when it was); a closed one stays closed.
    BOOL Compact();
    // Writes a compacted copy named title.YYMMDDhhmmss.ext beside the file.
    BOOL Backup();
    // One line "date\ttime\twhere\tname\terror\n" in m_strErrorLog.
    void LogError(const char* where, const char* name, const dao::CDaoException* e) const;

    std::string m_strPath;
    // Kept for the connect text; the SQLite files carry no password.
    std::string m_strPassword;
    std::string m_strErrorLog;

    // The base's Open, still reachable for those who pass a path.
    using dao::CDaoDatabase::Open;

private:
    BOOL CompactInto(const std::string& target, bool replace);
};
