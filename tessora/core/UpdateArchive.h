// The pieces of taking in an update package: unpacking, joining parts,
// copying folders and expanding LZ-compressed files.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Unpacks the archive into the folder with Info-ZIP's unzip. Refuses an
// archive holding a name that is absolute or leads out of the folder, or a
// link; false (with the reason) also when unzip reports any error.
bool UnzipArchive(const std::string& archive, const std::string& folder, std::string* error = nullptr);
// An LZ-compressed file (underscore in its extension) is expanded under its
// stored name in the target's folder; any other file is copied, and the
// copy is never read-only. 1 on success.
int ExpandOrCopyFile(const std::string& source, const std::string& target);
// The files of `source` (with subfolders when asked) into `target`; with
// onlyNewer only files newer than the installed ones; files whose name
// `skip` answers true for are left out. The number copied, -1 when the
// operator aborted.
int CopyTree(const std::string& source, const std::string& target, const std::string& pattern, bool subfolders,
             bool onlyNewer, const std::function<bool(const std::string& name)>& skip = {});
// Appends the whole source to the target; 0 for an empty or unreadable
// source or a failed write.
int AppendFile(const std::string& target, const std::string& source);
// The mount points of removable media (USB sticks, CDs, floppies).
std::vector<std::string> ListRemovableMedia(const std::string& mounts = "/proc/mounts");
