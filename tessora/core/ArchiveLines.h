// Reading the archive tools' text files line by line: the builders and the
// exporters read the same files the same way. Internal to the core.
#pragma once

#include <cstdio>
#include <string>

// One line with its line end, at most 1,023 characters (a longer line comes
// in pieces). False at end of file.
inline bool ReadLine1023(std::FILE* f, std::string& line)
{
    char buf[1024];
    if (!std::fgets(buf, sizeof buf, f))
        return false;
    line = buf;
    return true;
}
