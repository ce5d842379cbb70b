#include "tessora/core/DaoDatabaseEx.h"

#include "tessora/core/DbError.h"
#include "tessora/core/FileUtils.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TextUtils.h"

#include "platform/atomicfile.h"
#include "platform/clock.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

CDaoDatabaseEx::~CDaoDatabaseEx()
{
    Close();
}

BOOL CDaoDatabaseEx::Open(BOOL readOnly)
{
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
    if (replace)
        fs::remove(target, ec);
    BOOL ok = FALSE;
    try {
        Close();
        dao::CDaoDatabase::CompactDatabase(m_strPath, target);
        if (!replace)
            ok = TRUE;
        else if (fs::exists(target, ec)) {
            if (!plat::ReplaceWithFile(target, m_strPath))
                ec = std::make_error_code(std::errc::cross_device_link);
            if (ec) { // another volume: copy, then remove the copy
                ec.clear();
                fs::copy_file(target, m_strPath, fs::copy_options::overwrite_existing, ec);
                if (!ec)
                    fs::remove(target, ec);
            }
            ok = !ec;
        }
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
    return CompactInto(m_strPath + ".tmp", true);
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
