#include "tessora/machines/FileExchange.h"

#include "tessora/machines/MachineHost.h"

#include "platform/atomicfile.h"
#include "platform/busyfile.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>

namespace exchange {

namespace {

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The program sees the copy whole or not at all.
bool CopyWhole(const std::string& from, const std::string& to)
{
    std::string bytes;
    if (!plat::ReadWholeFile(from, bytes))
        return false;
    return plat::WriteFileAtomic(to, bytes);
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

int Run(const Files& files, const std::function<bool()>& active, const std::function<void()>& handedOver, int pauseMs,
        const std::function<bool()>& replied)
{
    // Idle once the busy file can be deleted.
    while (!plat::DeleteBusyFile(files.busy)) {
        if (!active())
            return kCancelledBefore;
        Pause(pauseMs);
    }
    if (!active())
        return kCancelledBefore;
    std::remove(files.link.c_str());
    std::remove(files.reply.c_str());
    if (files.copy ? !CopyWhole(files.command, files.link)
                   : std::rename(files.command.c_str(), files.link.c_str()) != 0)
        return kFailed;
    if (handedOver)
        handedOver();
    for (;;) {
        if (!active())
            return kCancelledAfter;
        if (!plat::DeleteBusyFile(files.busy)) {
            Pause(100);
            continue;
        }
        // Idle again: done once the reply is there (the program makes its
        // busy file before it takes the command away or answers).
        if (replied ? replied() : Exists(files.reply))
            return kReplied;
        Pause(pauseMs);
    }
}

int RunUnderDialog(const Files& files, const std::string& waitingText, const std::string& workingText,
                   const std::function<bool()>& replied)
{
    return RunCancellable(
        [&](const std::function<bool()>& active, const std::function<void(const std::string&)>& text) {
            text(waitingText);
            return Run(
                files, active, [&] { text(workingText); }, 20, replied);
        });
}

} // namespace exchange
