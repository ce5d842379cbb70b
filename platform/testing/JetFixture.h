// Small Jet 4 database files for tests, written by data/tools/make_partner_mdb.py
// from a JSON description of their tables (see that script).
#pragma once

#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace plat::test {

// Runs the generator with `args` (its command line after the script's name).
// True when it wrote its file.
// The source folder comes from TESSORA_SOURCE_DIR (set for every test).
inline bool RunJetGenerator(const std::vector<std::string>& args)
{
    const char* source = std::getenv("TESSORA_SOURCE_DIR");
#ifdef TESSORA_SOURCE_DIR
    if (!source)
        source = TESSORA_SOURCE_DIR;
#endif
    if (!source)
        return false;
    std::vector<std::string> all = {std::string(source) + "/data/tools/make_partner_mdb.py"};
    all.insert(all.end(), args.begin(), args.end());
    plat::Process p;
    return p.Start("/usr/bin/python3", all) && p.Wait(120000) && p.ExitCode() == 0;
}

// Writes `path` from a table description such as
// {"tables":[{"name":"T","columns":[["A","text",20],["B","double"]],"rows":[["x",1.5]]}]}.
inline bool MakeJetFile(const std::string& path, const std::string& json)
{
    const std::string tables = path + ".json";
    std::ofstream(tables, std::ios::binary | std::ios::trunc) << json;
    const bool ok = RunJetGenerator({"--json", tables, path});
    std::remove(tables.c_str());
    return ok;
}

} // namespace plat::test
