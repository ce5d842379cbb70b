// Where a tool finds its settings: PROGRAM.ini beside the program, where
// [Debug] Work may name another work folder; the ini is then read from the
// folder that holds Work (a Work without trailing slash names its parent).
#pragma once

#include <string>

struct ToolFolders {
    std::string settingsFile; // the ini file, found in any case
    std::string workFolder;   // ends in "/"; the program's folder without Work
};

ToolFolders FindToolFolders(const std::string& programPath);
