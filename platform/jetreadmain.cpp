// JetRead: reads one Jet file for the program that starts it, so that
// libmdb runs in a process of its own (a damaged file can crash it):
//   JetRead FILE          whether the file and its table list can be read
//   JetRead FILE TABLE    the whole table
// The answer goes to standard output as plat::jetreading::Answer gives it.
#include "platform/jetreading.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: JetRead FILE [TABLE]\n");
        return 64;
    }
    // The answer keeps standard output to itself: whatever the library
    // prints goes to standard error.
    const int out = ::dup(1);
    if (out < 0 || ::dup2(2, 1) < 0)
        return 2;
    const std::string table = argc == 3 ? argv[2] : "";
    const std::string answer = plat::jetreading::Answer(argv[1], argc == 3 ? &table : nullptr);
    for (size_t at = 0; at < answer.size();) {
        const ssize_t n = ::write(out, answer.data() + at, answer.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            _exit(2);
        at += size_t(n);
    }
    // Straight out: what libmdb keeps is the system's to free, and a leak
    // report of a sanitizer build would read as a failed reading.
    _exit(0);
}
