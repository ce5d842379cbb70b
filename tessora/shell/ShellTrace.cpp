/*
 * Appends each trace line under a lock, reopening the file every time so that a reader sees
 * finished lines at once.
 */
#include "tessora/shell/ShellTrace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_traceMutex;
const char* TracePath()
{
    // Read once: later changes to the variable have no effect.
    static const char* path = std::getenv("TESSORA_TRACE");
    return path && *path ? path : nullptr;
}
} // namespace

bool ShellTraceOn()
{
    return TracePath() != nullptr;
}

void ShellTrace(const std::string& line)
{
    const char* path = TracePath();
    if (!path)
        return;
    std::lock_guard<std::mutex> lock(g_traceMutex);
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}
