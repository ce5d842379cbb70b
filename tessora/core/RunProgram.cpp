/*
 * Starts a program and either returns at once or waits for its end while the application goes on
 * handling events. A process still running on return moves to g_detached under its lock, and later
 * starts without waiting clear out those that have ended. The result tells whether the program
 * started, not how it ended.
 */
#include "tessora/core/RunProgram.h"

#include "tessora/core/TextUtils.h"

#include "platform/paths.h"
#include "platform/process.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QThread>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Escape pressed in the application while a wait runs.
class EscapeWatch : public QObject {
public:
    bool pressed = false;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The key is only noted, not swallowed: the event still reaches the window it was meant
        // for.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
            pressed = true;
        return QObject::eventFilter(o, e);
    }
};

// Programs started without waiting: kept until they end so that they are
// reaped.
std::mutex g_detachedLock;
std::vector<std::unique_ptr<plat::Process>> g_detached;

} // namespace

long RunProgram(const std::string& commandLine, const std::string& dirPath, unsigned waitFlags, unsigned)
{
    std::vector<std::string> args = plat::SplitCommandLine(commandLine);
    if (args.empty())
        return 0;
    std::string program = args.front();
    args.erase(args.begin());
    std::string workdir;
    if (!IsBlank(dirPath)) {
        std::string mapped = plat::MapWindowsPath(dirPath);
        // Only the part up to the last slash counts: "/a/b/c.exe" gives "/a/b/". A folder must
        // therefore end in a slash, or its last part is taken for a file name.
        auto pos = mapped.rfind('/');
        if (pos != std::string::npos)
            workdir = plat::FindPath(mapped.substr(0, pos + 1));
    }
    auto proc = std::make_unique<plat::Process>();
    if (!proc->Start(program, args, workdir))
        return 0;
    long pid = proc->Pid();
    // 0 means failure to the callers, so a started program without an id is reported as 1.
    if (pid == 0)
        pid = 1;
    if (!(waitFlags & RUN_WAITEND)) {
        std::lock_guard<std::mutex> lock(g_detachedLock);
        // Wait(0) asks without waiting; programs that have ended are dropped before the new one is
        // added.
        std::erase_if(g_detached, [](const auto& p) { return p->Wait(0); });
        g_detached.push_back(std::move(proc));
        return pid;
    }
    QCoreApplication* app = QCoreApplication::instance();
    std::unique_ptr<EscapeWatch> watch;
    // Events can only be watched on the application's own thread.
    if (app && (waitFlags & RUN_ESCAPE) && QThread::currentThread() == app->thread()) {
        watch = std::make_unique<EscapeWatch>();
        app->installEventFilter(watch.get());
    }
    // Each round waits up to 100 ms for the program and then handles events, which is when the
    // watch can see Escape.
    while (!proc->Wait(100)) {
        if (app)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (watch && watch->pressed)
            break;
    }
    if (watch)
        app->removeEventFilter(watch.get());
    if (proc->IsRunning()) {
        // Left running after Escape: keep it so it is reaped when it ends.
        std::lock_guard<std::mutex> lock(g_detachedLock);
        g_detached.push_back(std::move(proc));
    }
    return pid;
}

bool IsProcessRunning(const std::string& nameOrPath)
{
    return !IsBlank(nameOrPath) && plat::IsProcessRunning(nameOrPath);
}
