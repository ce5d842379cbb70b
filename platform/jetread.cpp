/*
 * Reads tables of Jet files by starting a separate reader program for a reading and collecting its
 * answer through a pipe. ReadJetTable and JetDatabase look at the file's first bytes, then go
 * through Run, which decodes an answer made in this process or hands over to InReader; Decoded
 * turns the bytes into a table and sorts failures into JetFault values. The settings are globals
 * under one mutex, copied out before use. JetDatabase keeps no more than the path, so each Read is
 * a whole new reading.
 */
#include "platform/jetread.h"

#include "platform/paths.h"
#include "platform/spawnattr.h"

#ifdef TESSORA_HAVE_LIBMDB
#include "platform/jetreading.h"
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace plat {

bool IsJetFile(const std::string& path)
{
    // Four fixed bytes and 15 characters of name make 19. A shorter file fails on the count read,
    // before its bytes are compared.
    char head[19] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return got == sizeof head && head[0] == 0 && head[1] == 1 && head[2] == 0 && head[3] == 0 &&
           (std::memcmp(head + 4, "Standard Jet DB", 15) == 0 || std::memcmp(head + 4, "Standard ACE DB", 15) == 0);
}

int JetTable::Field(const std::string& name) const
{
    // Of two fields that differ only in case, the first wins.
    for (size_t i = 0; i < fields.size(); ++i)
        if (strcasecmp(fields[i].c_str(), name.c_str()) == 0)
            return int(i);
    return -1;
}

namespace {

std::mutex g_mutex;
std::string g_program;
int g_limitMs = 60000;
bool g_inProcess = false;
std::function<void()> g_waitHook;

// A slice of the wait: the hook runs between slices.
constexpr int kWaitSliceMs = 50;

void WhileWaiting()
{
    // The hook is copied and then called with the mutex released, so it may call the setters
    // itself; under the lock that would deadlock, as std::mutex is not recursive.
    std::function<void()> hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_waitHook;
    }
    if (hook)
        hook();
}

// libmdb trusts the pages it reads: a damaged file can make it read out of
// bounds and crash. So each reading runs in the reader program, started
// afresh (a process forked from one with threads may wait for ever on a
// lock another thread held); a reader that dies is a damaged file, one that
// takes too long is killed and the reading can be tried again.
std::string ReaderProgram()
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_program.empty())
            return g_program;
    }
    // Beside the program, or one folder up for the kit.
    const std::string dir = ProgramDir();
    // The names are joined straight onto dir, so it has to end in a slash.
    for (const std::string& p : {dir + "JetRead", dir + "../JetRead"})
        if (::access(p.c_str(), X_OK) == 0)
            return p;
    return {};
}

int TimeLimit()
{
    std::lock_guard lock(g_mutex);
    return g_limitMs;
}

bool ReadInProcess()
{
    std::lock_guard lock(g_mutex);
    return g_inProcess;
}

#ifdef TESSORA_HAVE_LIBMDB
// A failed answer of the reader (or of the reading in this process): a
// table the file does not list, else the file itself.
bool Decoded(const std::string& answer, JetTable& out, std::string& error, JetFault& fault)
{
    if (jetreading::Decode(answer, out, error))
        return true;
    // This rests on the wording: ReadTable's "no table ..." must stay at the very start of the
    // reason, or a missing table is reported as Damaged.
    fault = error.rfind("no table", 0) == 0 ? JetFault::NoTable : JetFault::Damaged;
    return false;
}
#endif

bool InReader(const std::string& path, const std::string* table, JetTable& out, std::string& error, JetFault& fault)
{
    // Preset for the failures of the moment: no program, no pipe, no start, too late. Only a bad
    // exit or Decoded changes it, so it still says Later after a success; ReadJetTable puts None
    // in its place.
    fault = JetFault::Later;
    const std::string program = ReaderProgram();
    if (program.empty()) {
        error = "the Jet reader (JetRead) is missing beside the program; " + path + " cannot be read";
        return false;
    }
    int fds[2];
    // Close-on-exec keeps other children from inheriting the write end; one that held it would
    // delay the end of file the loop below waits for. The copy made on descriptor 1 does not carry
    // the flag, so the reader keeps it. This process closes its own write end after the start for
    // the same reason.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("the database cannot be read: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    SetCleanChildSignals(attr);
    // These point into program, path and table, which have to live until posix_spawn returns.
    // Without a third argument the reader checks only the file and its table list.
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str())};
    if (table)
        argv.push_back(const_cast<char*>(table->c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        // posix_spawn returns its error number and need not set errno.
        error = "the Jet reader " + program + " cannot be started: " + std::strerror(spawned);
        return false;
    }

    using Clock = std::chrono::steady_clock;
    // One deadline covers both reading the answer and waiting for the reader to end.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(TimeLimit());
    const auto left = [&] {
        // Never below 0: poll would take a negative time as waiting without end.
        return int(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    };
    std::string answer;
    bool late = false;
    char buf[65536];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        // With 120 ms left and a silent reader, the waits are about 50, 50 and 20 ms, with the
        // hook called between them.
        const int ready = ::poll(&p, 1, std::min(left(), kWaitSliceMs));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && left() > 0) {
            WhileWaiting();
            continue;
        }
        if (ready == 0) {
            late = true;
            break;
        }
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the answer. An error ends the loop as well, and Decode refuses an
        // answer that is not whole.
        if (n <= 0)
            break;
        answer.append(buf, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    for (;;) {
        // The end of the answer does not prove that the process has ended, so it is asked without
        // blocking until the deadline. If waitpid fails for good, status stays 0 and the answer
        // itself decides.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (done == 0 && (late || left() == 0)) {
            late = true;
            ::kill(pid, SIGKILL);
            // After the kill a blocking wait is short, and it keeps the dead reader from staying
            // behind as a zombie.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        if (done == 0) // the answer is complete: the reader is ending
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (late) {
        error = "reading " + path + " took too long, will be tried again";
        return false;
    }
    // JetRead exits with 0 even when the reading failed with a reason, since the reason is in the
    // answer. A signal or another code means that no whole answer was delivered.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "the database is damaged and cannot be read: " + path;
        fault = JetFault::Damaged;
        return false;
    }
#ifdef TESSORA_HAVE_LIBMDB
    return Decoded(answer, out, error, fault);
#else
    (void)out;
    error = "Jet databases cannot be read in this build: " + path;
    return false;
#endif
}

bool Run(const std::string& path, const std::string* table, JetTable& out, std::string& error, JetFault& fault)
{
    fault = JetFault::None;
#ifdef TESSORA_HAVE_LIBMDB
    if (ReadInProcess())
        return Decoded(jetreading::Answer(path, table), out, error, fault);
    return InReader(path, table, out, error, fault);
#else
    (void)table;
    (void)out;
    error = "Jet databases cannot be read in this build: " + path;
    fault = JetFault::Later;
    return false;
#endif
}

} // namespace

void SetJetReadWaitHook(std::function<void()> hook)
{
    std::lock_guard lock(g_mutex);
    g_waitHook = std::move(hook);
}

void SetJetReaderProgram(const std::string& path)
{
    std::lock_guard lock(g_mutex);
    g_program = path;
}

void SetJetReadTimeLimit(int ms)
{
    // A reading already waiting keeps its old limit, as InReader takes it once for its deadline.
    std::lock_guard lock(g_mutex);
    g_limitMs = ms;
}

void SetJetReadInProcess(bool inProcess)
{
    std::lock_guard lock(g_mutex);
    g_inProcess = inProcess;
}

JetDatabase::~JetDatabase() = default;

bool JetDatabase::Open(const std::string& path, std::string& error)
{
    if (!IsJetFile(path)) {
        error = "not a Jet database: " + path;
        return false;
    }
    JetTable none;
    JetFault fault;
    if (!Run(path, nullptr, none, error, fault))
        return false;
    // Set only after a success: a failed Open leaves an earlier path in force.
    path_ = path;
    return true;
}

bool JetDatabase::Read(const std::string& table, JetTable& out, std::string& error)
{
    // Decode appends to the table it is given, so it has to start empty.
    out = {};
    if (path_.empty()) {
        error = "no database is open";
        return false;
    }
    JetFault fault;
    return Run(path_, &table, out, error, fault);
}

bool ReadJetTable(const std::string& path, const std::string& table, JetTable& out, std::string& error,
                  JetFault* fault)
{
    out = {};
    JetFault why = JetFault::None;
    bool ok = false;
    if (!IsJetFile(path)) {
        error = "not a Jet database: " + path;
        why = JetFault::Damaged;
    } else // opened and read in one go
        ok = Run(path, &table, out, error, why);
    if (fault)
        *fault = ok ? JetFault::None : why;
    return ok;
}

} // namespace plat
