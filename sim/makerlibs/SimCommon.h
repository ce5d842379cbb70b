// What the maker-library simulators share: settings from a small INI file
// named by an environment variable (read at each call, so a person can
// change them while the program runs), and the record of what they
// received, kept in memory and appended to a file named by another.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace simlib {

// "key=value" lines of the file (sections ignored), keys upper-cased.
inline std::map<std::string, std::string> ReadSettings(const char* envName)
{
    std::map<std::string, std::string> out;
    const char* path = std::getenv(envName);
    if (!path || !*path)
        return out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t eq = line.find('=');
        if (eq == std::string::npos || line[0] == ';' || line[0] == '[')
            continue;
        std::string key = line.substr(0, eq);
        for (char& c : key)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        out[key] = line.substr(eq + 1);
    }
    return out;
}

inline int SettingInt(const std::map<std::string, std::string>& s, const std::string& key, int def)
{
    auto it = s.find(key);
    return it == s.end() || it->second.empty() ? def : std::atoi(it->second.c_str());
}

struct Record {
    std::mutex mutex;
    std::vector<std::string> lines;
    void Add(const char* envName, const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
        if (const char* path = std::getenv(envName); path && *path)
            if (FILE* f = std::fopen(path, "a")) {
                std::fprintf(f, "%s\n", line.c_str());
                std::fclose(f);
            }
    }
    int Copy(char* buf, int size)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::string all;
        for (auto& l : lines)
            all += l + "\n";
        if (buf && size > 0) {
            size_t n = std::min(all.size(), size_t(size - 1));
            std::memcpy(buf, all.data(), n);
            buf[n] = 0;
        }
        return int(all.size());
    }
};

} // namespace simlib

#define SIMLIB_EXPORT extern "C" __attribute__((visibility("default")))
