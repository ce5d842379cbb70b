/*
 * Works out a tool's ini file and work folder from the program's own path, and lets a [Debug] Work
 * entry in that ini redirect both.
 */
#include "tools/common/ToolFolders.h"

#include "platform/paths.h"
#include "platform/profile.h"

namespace {

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path)
{
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    std::string name = path.substr(path.rfind('/') + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

ToolFolders FindToolFolders(const std::string& programPath)
{
    ToolFolders f;
    const std::string programDir = FolderOf(programPath);
    const std::string ini = BaseName(programPath) + ".ini";
    f.settingsFile = programDir + ini;
    f.workFolder = programDir;
    std::string work = plat::ProfileGet("Debug", "Work", "", f.settingsFile);
    if (work.empty())
        return f;
    work = plat::ToSlashes(work);
    if (work.size() >= 2 && work[1] == ':')
        work = plat::MapWindowsPath(work);
    else if (work.front() != '/')
        work = programDir + work;
    // "/opt/demo/Work" looks in "/opt/demo/", "/opt/demo/Work/" in itself.
    f.settingsFile = plat::FindPath(FolderOf(work) + ini);
    f.workFolder = plat::WithTrailingSlash(plat::FindPath(work));
    return f;
}
