/*
 * Starts child programs, waits for them and ends them, splits Windows command lines, and looks up
 * running processes through /proc. A Process keeps its child's pid and, once the child is reaped,
 * its exit code; waiting, polling and killing all update that one record. A child can be reaped
 * only once, so the record is checked before the kernel is asked again. The class has no lock of
 * its own, so calls on one object must not overlap.
 */
#include "platform/process.h"

#include "platform/paths.h"
#include "platform/spawnattr.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace plat {
namespace {

bool HasFolder(const std::string& s)
{
    return s.find('/') != std::string::npos || s.find('\\') != std::string::npos;
}

bool EndsWithExe(const std::string& s)
{
    if (s.size() < 4)
        return false;
    std::string e = s.substr(s.size() - 4);
    for (char& c : e)
        if (c >= 'A' && c <= 'Z')
            c += 32;
    return e == ".exe";
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c += 32;
    return s;
}

// File name without folder and extension, lower case: how Windows names a
// running program.
std::string BareName(const std::string& path)
{
    // "X:\TESSORA\Tess.EXE" becomes "tess". A dot at the start is not taken as an extension, so
    // ".abc" stays whole.
    size_t k = path.find_last_of("/\\");
    std::string n = k == std::string::npos ? path : path.substr(k + 1);
    size_t dot = n.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        n.resize(dot);
    return Lower(n);
}

bool ReadSmallFile(const std::string& path, std::string& out)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[4096];
    // A single read of at most 4096 bytes; callers look only at the beginning of the file.
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n < 0)
        return false;
    out.assign(buf, size_t(n));
    return true;
}

bool IsZombie(long pid)
{
    std::string stat;
    if (!ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", stat))
        return false;
    // The program name sits in parentheses and may itself hold blanks or ')', so the last ')' is
    // the one to search for. In "12 (a) b) Z 1" the state letter is two characters after it.
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

} // namespace

struct Process::Impl {
    pid_t pid = -1;
    // Once set, the pid must not be waited for or signalled again, since the kernel may give the
    // number to another process.
    bool ended = false;
    int exitCode = -1;
    std::string error;

    void Reaped(int status)
    {
        ended = true;
        if (WIFEXITED(status))
            exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            exitCode = 128 + WTERMSIG(status);
        else
            exitCode = -1;
    }
    // True when the child has ended (and was reaped now or before).
    bool Poll()
    {
        // A process that was never started also counts as ended, so callers that need to tell the
        // two apart test pid first.
        if (pid <= 0 || ended)
            return true;
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            Reaped(status);
            return true;
        }
        if (r < 0 && errno == ECHILD) { // reaped elsewhere: it has ended, code unknown
            ended = true;
            return true;
        }
        return false;
    }
};

Process::Process() : d(std::make_unique<Impl>()) {}

Process::~Process()
{
    // Not killed, but not left as a zombie either.
    if (d->pid > 0 && !d->Poll()) {
        // The thread outlives this object, so it takes a copy of the pid and never touches `d`.
        pid_t pid = d->pid;
        std::thread([pid] {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
}

bool Process::Start(const std::string& program, const std::vector<std::string>& args, const std::string& workdir)
{
    if (d->pid > 0 && !d->Poll()) {
        d->error = "already running";
        return false;
    }
    *d = Impl{};
    std::string path;
    // Bare names and ".exe" names go through the executable search, which drops the extension.
    // Anything else with a folder, or an ".exe" name the search did not find, is looked up as a
    // plain path.
    if (!HasFolder(program) || EndsWithExe(program))
        path = ResolveExecutable(program);
    if (path.empty() && HasFolder(program))
        path = FindPath(program);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        d->error = "Can't run " + program;
        return false;
    }
    std::string dir;
    if (!workdir.empty()) {
        dir = FindPath(workdir);
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            d->error = "No such folder: " + workdir;
            return false;
        }
    }

    std::vector<std::string> argvStore;
    argvStore.push_back(path);
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    // argvStore must be complete before pointers into it are taken; a later push_back could move
    // the strings and leave them dangling.
    std::vector<char*> argv;
    for (std::string& a : argvStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The folder change happens in the child only; the current folder of this program stays as it
    // is.
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    SetCleanChildSignals(attr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself, so strerror gets rc and not errno.
    if (rc != 0) {
        d->error = "Can't run " + program + ": " + std::strerror(rc);
        return false;
    }
    d->pid = pid;
    return true;
}

bool Process::Wait(int ms)
{
    if (d->pid <= 0)
        return true;
    if (ms < 0) {
        while (!d->ended) {
            int status = 0;
            pid_t r = waitpid(d->pid, &status, 0);
            if (r == d->pid)
                d->Reaped(status);
            else if (r < 0 && errno != EINTR)
                d->ended = true;
        }
        return true;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The pause doubles from 200 microseconds while it is below 10 ms: 200, 400 and so on to 6400,
    // then 12800, where it stays. Short programs are noticed quickly and long ones cost few
    // wake-ups. With ms at 0 the child is polled once.
    auto step = std::chrono::microseconds(200);
    while (!d->Poll()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        std::this_thread::sleep_for(step < left ? step : left);
        if (step < std::chrono::milliseconds(10))
            step *= 2;
    }
    return true;
}

bool Process::IsRunning()
{
    return d->pid > 0 && !d->Poll();
}

int Process::ExitCode() const
{
    // -1 means still running, never started, or ended with an unknown code.
    return d->ended ? d->exitCode : -1;
}

long Process::Pid() const
{
    return d->pid;
}

void Process::Kill()
{
    // Poll() reaps a child that has already ended, so the signal cannot reach a stranger that was
    // given the same pid.
    if (d->pid <= 0 || d->Poll())
        return;
    kill(d->pid, SIGKILL);
    // SIGKILL cannot be caught, so the wait ends, and it leaves no zombie behind.
    Wait(-1);
}

const std::string& Process::Error() const
{
    return d->error;
}

std::vector<std::string> SplitCommandLine(const std::string& line)
{
    // Windows rules: blanks separate words, double quotes group, a quote
    // after backslashes is literal when their count is odd; other
    // backslashes are kept (they are path separators there).
    std::vector<std::string> out;
    std::string word;
    bool inWord = false, quoted = false;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == '\\') {
            size_t n = 0;
            while (i < line.size() && line[i] == '\\') {
                ++n;
                ++i;
            }
            inWord = true;
            if (i < line.size() && line[i] == '"') {
                // Three backslashes and a quote give one backslash and a literal quote. Two and a
                // quote give one backslash, and the quote is left for the next pass, where it
                // opens or closes a group.
                word.append(n / 2, '\\');
                if (n % 2) {
                    word += '"';
                    ++i;
                }
            } else {
                word.append(n, '\\');
            }
            continue;
        }
        if (c == '"') {
            // Set even when nothing follows, so "" yields an empty argument instead of vanishing.
            inWord = true;
            // Inside a group a doubled quote stands for one literal quote, and the group stays
            // open.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                word += '"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                out.push_back(word);
            word.clear();
            inWord = false;
            ++i;
            continue;
        }
        word += c;
        inWord = true;
        ++i;
    }
    // The last word has no blank after it to push it; an unclosed quote simply runs to the end of
    // the line.
    if (inWord)
        out.push_back(word);
    return out;
}

bool IsPidRunning(long pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 sends nothing and only checks the pid. EPERM means the process exists but belongs
    // to another user.
    if (kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    return !IsZombie(pid);
}

bool IsProcessRunning(const std::string& nameOrPath)
{
    std::string want = BareName(nameOrPath);
    if (want.empty())
        return false;
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (!found) {
        dirent* e = readdir(proc);
        if (!e)
            break;
        const char* n = e->d_name;
        // Only entries of /proc that start with a digit are processes.
        if (*n < '0' || *n > '9')
            continue;
        std::string base = std::string("/proc/") + n;
        std::string cmdline, comm;
        // argv[0] names the program as started; comm is the kernel's name,
        // cut to 15 bytes, used alone only when there are no arguments to
        // read (so two long names that share 15 bytes are told apart).
        bool haveArgs = ReadSmallFile(base + "/cmdline", cmdline) && !cmdline.empty();
        if (haveArgs && BareName(cmdline.substr(0, cmdline.find('\0'))) == want)
            found = true;
        if (!found && ReadSmallFile(base + "/comm", comm)) {
            while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0'))
                comm.pop_back();
            std::string c = Lower(comm);
            // With no arguments to read, a 15-byte comm may be a cut name, so it is matched as a
            // prefix: "tessoraadminist" matches "tessoraadministrator".
            if (c == want || BareName(comm) == want || (!haveArgs && c.size() == 15 && want.compare(0, 15, c) == 0))
                found = true;
        }
        // A zombie still has its entry but no longer runs; the search goes on, as another process
        // may bear the same name.
        if (found && IsZombie(std::atol(n)))
            found = false;
    }
    closedir(proc);
    return found;
}

void SetCleanChildSignals(posix_spawnattr_t& attr)
{
    // A child inherits blocked and ignored signals across exec, so without this it could start
    // deaf to signals this program blocks or ignores. The two flags are what make posix_spawn
    // apply the sets.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

} // namespace plat
