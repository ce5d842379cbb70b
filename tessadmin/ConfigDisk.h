// Configuration disks: a folder TESSADMIN holding the empty marker
// CONFIG.TESSADMIN and CONFIG/ with copies of TESSORA.INI and MACHINES.INI,
// on a removable medium or in any chosen folder. Removable media are the
// mount points of removable devices; their list and free space are seams
// for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct MediaSeams {
    std::function<std::vector<std::string>()> mountPoints;                // removable media
    std::function<std::optional<uint64_t>(const std::string&)> freeSpace; // bytes; none: not readable
};
// Installs test seams (empty members: the system's); returns the previous.
MediaSeams SetMediaSeams(MediaSeams seams);

std::vector<std::string> RemovableMountPoints();
bool IsRemovableMedium(const std::string& folder);
std::optional<uint64_t> FreeSpace(const std::string& folder);

// The two flows of the installation window and the configuration hub,
// with their questions and messages. True on success.
bool LoadConfigFromDisk(void* owner);
bool SaveConfigToDisk(void* owner);
