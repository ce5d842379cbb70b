/*
 * Decides how a path is opened and starts the process without waiting for it to end.
 * LaunchDocument first asks whether the path exists, then tests for a folder, a program file and a
 * desktop handler, in that order. A path that does not exist may still name one of our own
 * programs through an .exe name. Start keeps the handles of running processes in one static list.
 * Failures travel as errno values or kNoAssociation, which FormatErrorText turns into text for the
 * operator.
 */
#include "tools/execute/LaunchDocument.h"

#include "platform/paths.h"
#include "platform/process.h"

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Started programs are not waited for; their handles stay until the end.
std::vector<std::unique_ptr<plat::Process>>& Started()
{
    static std::vector<std::unique_ptr<plat::Process>> started;
    return started;
}

QString RunQuery(const QStringList& args)
{
    QProcess p;
    p.start("xdg-mime", args);
    // A timeout, a crash and a non-zero exit all give the same empty text as an empty answer, so
    // callers test only for that.
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    // "docs/a.pdf" gives "docs/", slash included; a bare "a.pdf" gives ".".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

int Start(const std::string& program, const std::vector<std::string>& args, const std::string& folder)
{
    // Those that have ended are reaped here.
    auto& started = Started();
    started.erase(std::remove_if(started.begin(), started.end(), [](const auto& s) { return !s->IsRunning(); }),
                  started.end());
    auto p = std::make_unique<plat::Process>();
    errno = 0;
    // errno was cleared above, so a value found here comes from this attempt; a failure that sets
    // none is reported as ENOEXEC, because 0 would mean success.
    if (!p->Start(program, args, folder))
        return errno ? errno : ENOEXEC;
    Started().push_back(std::move(p));
    return 0;
}

} // namespace

bool IsEmptyText(const char* text)
{
    if (!text)
        return true;
    // Bytes are read unsigned, so those from 128 up do not count: a name made only of accented
    // letters is taken as empty.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p >= 32 && *p <= 127)
            return false;
    return true;
}

bool DocumentExists(const std::string& path)
{
    return !IsEmptyText(path.c_str()) && access(plat::FindPath(path).c_str(), F_OK) == 0;
}

bool IsProgramFile(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0)
        return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char head[4] = {};
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // The literal is split because 'E' is a hex digit and would be read as part of the \x7f
    // escape.
    return (n >= 4 && std::memcmp(head,
                                  "\x7f"
                                  "ELF",
                                  4) == 0) ||
           (n >= 2 && head[0] == '#' && head[1] == '!');
}

std::string DesktopHandlerFor(const std::string& path)
{
    QString type = RunQuery({"query", "filetype", QString::fromLocal8Bit(path.c_str())});
    if (type.isEmpty())
        return {};
    return RunQuery({"query", "default", type}).toStdString();
}

int LaunchDocument(void*, const std::string& given)
{
    if (!DocumentExists(given)) {
        // "NAME.EXE" names our program NAME beside us (the installation) or
        // in its folder of the medium; a page never reaches out to whatever
        // PATH holds.
        size_t n = given.size();
        // The name needs something before the extension: ".exe" alone, with n = 4, is not tried.
        if (n > 4 && strcasecmp(given.c_str() + n - 4, ".exe") == 0) {
            std::string program = plat::ResolveExecutable(given, FolderOf(given), false);
            if (!program.empty())
                return Start(program, {}, FolderOf(given));
        }
        return ENOENT;
    }
    std::string path = plat::FindPath(given);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return errno ? errno : ENOENT;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (IsProgramFile(path))
        return Start(path, {}, FolderOf(path));
    // Asked before xdg-open starts, since Start reports only whether the process started and its
    // later exit code is not read.
    if (DesktopHandlerFor(path).empty())
        return kNoAssociation;
    return Start("xdg-open", {path}, FolderOf(path));
}

std::string FormatErrorText(int code)
{
    if (code == kNoAssociation)
        return "No application is associated with this type of file.";
    // Codes of zero or below have no errno text, so -5 gives "Error -5".
    const char* text = code > 0 ? std::strerror(code) : nullptr;
    if (!text || !*text) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "Error %d", code);
        return buf;
    }
    return text;
}
