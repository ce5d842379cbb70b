#include "tessora/core/DaoDatabaseEx.h"

#include "tessora/core/DbError.h"
#include "tessora/core/FileUtils.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TextUtils.h"

#include "platform/atomicfile.h"
#include "platform/clock.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

CDaoDatabaseEx::~CDaoDatabaseEx()
{
    Close();
}

namespace {

// A compaction killed before its copy took the database's place leaves
// that copy (a whole database's size) beside it: each opening sweeps what
// no live compaction holds, and the name older versions used.
void SweepCompactionLeftovers(const std::string& path)
{
    if (path.empty())
        return;
    plat::SweepStaleTemporaries(path);
    std::error_code ec;
    if (fs::is_regular_file(path + ".tmp", ec))
        fs::remove(path + ".tmp", ec);
}

} // namespace

BOOL CDaoDatabaseEx::Open(BOOL readOnly)
{
    SweepCompactionLeftovers(m_strPath);
    try {
        if (IsOpen())
            dao::CDaoDatabase::Close();
        std::string connect = m_strPassword.empty() ? std::string() : ";PWD=" + m_strPassword;
        dao::CDaoDatabase::Open(m_strPath, false, readOnly != 0, connect);
        return TRUE;
    } catch (const dao::CDaoException& e) {
        LogError("CDaoDatabaseEx::Open", "Open", &e);
    }
    try {
        dao::CDaoDatabase::Close();
    } catch (const dao::CDaoException&) {
    }
    return FALSE;
}

void CDaoDatabaseEx::Close()
{
    try {
        dao::CDaoDatabase::Close();
    } catch (const dao::CDaoException& e) {
        LogError("CDaoDatabaseEx::Close", m_strPath.c_str(), &e);
    }
}

BOOL CDaoDatabaseEx::CompactInto(const std::string& target, bool replace)
{
    if (m_strPath.empty() || !FileExists(m_strPath))
        return FALSE;
    bool wasOpen = IsOpen();
    bool readOnly = wasOpen && !CanUpdate();
    std::error_code ec;
    BOOL ok = FALSE;
    try {
        Close();
        dao::CDaoDatabase::CompactDatabase(m_strPath, target);
        // Beside the database, so the rename cannot cross a volume: the
        // database is never copied over in place.
        ok = !replace || plat::ReplaceWithFile(target, m_strPath);
        if (!ok)
            fs::remove(target, ec);
    } catch (const dao::CDaoException& e) {
        LogError("CDaoDatabaseEx::Backup", m_strPath.c_str(), &e);
        if (replace)
            fs::remove(target, ec);
    }
    if (wasOpen)
        Open(readOnly);
    return ok;
}

BOOL CDaoDatabaseEx::Compact()
{
    if (m_strPath.empty() || !FileExists(m_strPath))
        return FALSE;
    // The copy is made in a temporary of ours, held locked while the
    // compaction runs: one a kill leaves is swept by the next start.
    SweepCompactionLeftovers(m_strPath);
    std::string temporary;
    const int held = plat::CreateTemporaryBeside(m_strPath, temporary);
    if (held < 0)
        return FALSE;
    const BOOL ok = CompactInto(temporary, true);
    ::close(held);
    return ok;
}

BOOL CDaoDatabaseEx::Backup()
{
    fs::path p(m_strPath);
    std::string stamp = plat::FormatNow("%y%m%d%H%M%S");
    std::string target = (p.parent_path() / (p.stem().string() + "." + stamp + p.extension().string())).string();
    return CompactInto(target, false);
}

void CDaoDatabaseEx::LogError(const char* where, const char* name, const dao::CDaoException* e) const
{
    if (m_strErrorLog.empty())
        return;
    std::string text;
    if (e) {
        DbErrorInfo info;
        info.hasRecord = true;
        info.code = e->m_nCode;
        info.description = e->m_strDescription;
        text = DbErrorText(&info);
    }
    if (IsBlankOrControl(text))
        text = "Unknown error";
    char line[1024];
    std::snprintf(line, sizeof line, "%s\t%s\t%s\t%s\t%s\n", plat::FormatNow("%m/%d/%y").c_str(),
                  plat::FormatNow("%H:%M:%S").c_str(), where ? where : "", name ? name : "", text.c_str());
    std::FILE* f = std::fopen(m_strErrorLog.c_str(), "a");
    if (!f)
        return;
    std::fputs(line, f);
    std::fclose(f);
}
