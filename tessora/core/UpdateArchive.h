// The pieces of taking in an update package: unpacking, joining parts,
// copying folders and expanding LZ-compressed files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {
class AtomicCopies;
}

// What an update package may unpack to unless the settings say less.
constexpr std::uint64_t kUnpackLimitDefault = std::uint64_t(2048) << 20;
// Free space an unpacking always leaves.
constexpr std::uint64_t kUnpackFreeMargin = std::uint64_t(64) << 20;

// Unpacks the archive into the folder with Info-ZIP's unzip. Refuses an
// archive holding a name that is absolute or leads out of the folder, or a
// link, and one that unpacks to more than `maxBytes` or than the folder's
// free space less a margin; stops unzip when it writes more than the
// archive declares. False (with the reason) also when unzip reports any
// error; what was unpacked is then the caller's to remove.
bool UnzipArchive(const std::string& archive, const std::string& folder, std::string* error = nullptr,
                  std::uint64_t maxBytes = kUnpackLimitDefault);
// An LZ-compressed file (underscore in its extension) is expanded under its
// stored name in the target's folder; any other file is copied, and the
// copy is never read-only. Either takes the target's name only when whole:
// a failure leaves the file there as it was. 1 on success.
// With `batch`, a copy is made there and takes its name at the batch's
// Commit (an LZ file is expanded at once).
int ExpandOrCopyFile(const std::string& source, const std::string& target, plat::AtomicCopies* batch = nullptr);
// The files of `source` (with subfolders when asked) into `target`; with
// onlyNewer only files newer than the installed ones; files whose name
// `skip` answers true for are left out. Each file is replaced whole or not
// at all. The number copied, -1 when the operator aborted; the files the
// operator chose to leave as they were after a failed copy (Ignore) are
// added to `skipped`.
int CopyTree(const std::string& source, const std::string& target, const std::string& pattern, bool subfolders,
             bool onlyNewer, const std::function<bool(const std::string& name)>& skip = {},
             std::vector<std::string>* skipped = nullptr);
// Appends the whole source to the target; 0 for an empty or unreadable
// source or a failed write.
int AppendFile(const std::string& target, const std::string& source);
// The mount points of removable media (USB sticks, CDs, floppies).
std::vector<std::string> ListRemovableMedia(const std::string& mounts = "/proc/mounts");
