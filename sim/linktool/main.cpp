// sim_linktool: a stand-in for the serial terminal, for the tests of the
// kit's launcher. Appends one line to the file named by SIM_LINKTOOL_LOG:
//   started argc=<number of arguments> pid=<its process id>
// followed by one "arg=<argument>" line per argument, then exits 0.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* log = std::getenv("SIM_LINKTOOL_LOG");
    if (log && *log)
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "started argc=%d pid=%ld\n", argc - 1, long(getpid()));
            for (int i = 1; i < argc; ++i)
                std::fprintf(f, "arg=%s\n", argv[i]);
            std::fclose(f);
        }
    return 0;
}
