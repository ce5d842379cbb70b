// sim_opener: a stand-in for the desktop's document handler. Appends what it
// was given to the file named by SIM_OPENER_LOG, one record a line:
//   cwd=<working folder>
//   arg=<argument>        (one line per argument, in order)
//   end
// and exits with SIM_OPENER_EXIT (default 0). Tests put it first on PATH as
// "xdg-open", or make it a type's default application for the real
// xdg-open.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* log = std::getenv("SIM_OPENER_LOG");
    if (log && *log) {
        if (FILE* f = std::fopen(log, "a")) {
            char cwd[4096];
            std::fprintf(f, "cwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
            for (int i = 1; i < argc; ++i)
                std::fprintf(f, "arg=%s\n", argv[i]);
            std::fprintf(f, "end\n");
            std::fclose(f);
        }
    }
    const char* code = std::getenv("SIM_OPENER_EXIT");
    return code ? std::atoi(code) : 0;
}
