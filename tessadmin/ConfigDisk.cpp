/*
 * Carries the kit's two settings files to and from a folder the operator picks. Loading checks the
 * marker, reads both files into memory and then replaces the working copies one after the other,
 * undoing the first if the second fails. Saving takes one of two paths: a removable medium is
 * measured for space, while the TESSADMIN folder in any other place is emptied after a question.
 * Both flows leave quietly when no folder is chosen and otherwise end with a message of success or
 * failure, except where saving is refused or declined before anything is deleted.
 */
#include "tessadmin/ConfigDisk.h"

#include "tessadmin/KitHelpers.h"
#include "tessadmin/modMain.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <filesystem>
#include <fstream>
#include <sys/statvfs.h>

namespace fs = std::filesystem;
using namespace modMain;

namespace {

// Holds the one set of seams for the process. Empty members make the functions below ask the
// system instead.
MediaSeams& Seams()
{
    static MediaSeams seams;
    return seams;
}

// Resolves links and dots so that two spellings of one folder compare equal. The weak form also
// accepts a path whose last parts do not exist yet; on an error the path is used as given.
// Trailing slashes go, but "/" itself keeps its one.
std::string Canonical(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(path), ec);
    std::string s = ec ? path : p.string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// An unreadable file gives nothing, which callers can tell from a file that is there but empty.
std::optional<std::string> ReadWhole(const std::string& path)
{
    std::string data;
    if (!plat::ReadWholeFile(path, data))
        return std::nullopt;
    return data;
}

// A missing or unreadable file counts as 0 bytes, so it adds nothing to the space that saving asks
// for.
uint64_t FileSize(const std::string& path)
{
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? 0 : uint64_t(n);
}

std::string Unescape(const std::string& s)
{
    // /proc/mounts writes blanks and tabs as octal escapes.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Three characters must follow the backslash: "\040" is read in base 8 as 32, a blank, so
        // "MY\040DISK" becomes "MY DISK". A shorter tail is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size()) {
            out += char(std::stoi(s.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool DeviceIsRemovable(const std::string& device)
{
    // /dev/sdb1 -> /sys/class/block/sdb1; a partition's disk is its parent.
    std::error_code ec;
    // Follows links first, because /sys/class/block knows the device by its kernel name and not by
    // an alias.
    fs::path dev = fs::canonical(device, ec);
    if (ec)
        return false;
    fs::path sys = fs::canonical(fs::path("/sys/class/block") / dev.filename(), ec);
    if (ec)
        return false;
    // Climbs from the device towards the root until a "removable" file can be read, and that first
    // one decides. For sdb1 the partition's folder has none, so the answer comes from sdb above
    // it.
    for (fs::path p = sys; !p.empty() && p != p.root_path(); p = p.parent_path()) {
        std::ifstream in(p / "removable");
        int flag = 0;
        if (in >> flag)
            return flag == 1;
    }
    return false;
}

// Whether F is a place the kit must never empty: a root, the home, the
// work or kit folder, or a folder holding one of them.
bool IsProtected(const std::string& folder)
{
    const std::string f = Canonical(folder);
    if (f == "/" || f.empty())
        return true;
    const char* home = std::getenv("HOME");
    for (const std::string& keep : {home ? std::string(home) : std::string(), WorkDir, KitDir}) {
        if (keep.empty())
            continue;
        const std::string k = Canonical(keep);
        // The added slash keeps the match to whole folder names: /home/a holds /home/a/kit and is
        // protected, while /home/a does not count as holding /home/ab.
        if (k == f || k.rfind(f + "/", 0) == 0)
            return true;
    }
    return false;
}

// The source is read completely before the target is written, so an unreadable source leaves the
// target untouched.
bool CopyInto(const std::string& source, const std::string& target)
{
    auto data = ReadWhole(source);
    return data && KitWriteWhole(target, *data);
}

} // namespace

// The previous seams are handed back so that a test can restore them when it ends.
MediaSeams SetMediaSeams(MediaSeams seams)
{
    MediaSeams old = Seams();
    Seams() = std::move(seams);
    return old;
}

std::vector<std::string> RemovableMountPoints()
{
    if (Seams().mountPoints)
        return Seams().mountPoints();
    std::vector<std::string> points;
    std::ifstream in("/proc/mounts");
    std::string device, mount, rest;
    // Takes the first two fields of each mount line and drops the rest. The /dev/ prefix leaves
    // out file systems without a device, such as proc and tmpfs.
    while (in >> device >> mount && std::getline(in, rest))
        if (device.rfind("/dev/", 0) == 0 && DeviceIsRemovable(device))
            points.push_back(Unescape(mount));
    return points;
}

// True only for the mount point itself. A folder further down on a stick is not a medium here, so
// saving into it takes the path that empties TESSADMIN.
bool IsRemovableMedium(const std::string& folder)
{
    const std::string f = Canonical(folder);
    for (const std::string& p : RemovableMountPoints())
        if (Canonical(p) == f)
            return true;
    return false;
}

std::optional<uint64_t> FreeSpace(const std::string& folder)
{
    if (Seams().freeSpace)
        return Seams().freeSpace(folder);
    struct statvfs st {};
    if (statvfs(folder.c_str(), &st) != 0)
        return std::nullopt;
    // Counts the blocks open to ordinary users, not those reserved for root: 1000 blocks of 4096
    // bytes give 4096000. Both factors are widened first so that the product does not overflow on
    // 32-bit types.
    return uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
}

bool LoadConfigFromDisk(void* owner)
{
    std::string f = BrowseForFolder(owner);
    if (f.empty())
        return false;
    f = plat::WithTrailingSlash(f);
    bool ok = false;
    // Each Retry looks for the marker in the same folder again, which gives the operator time to
    // insert the disk. Once the marker is found the loop ends, whatever becomes of the copying.
    while (true) {
        std::error_code ec;
        const std::string marker = plat::FindPath(f + "TESSADMIN/CONFIG.TESSADMIN");
        if (fs::is_regular_file(marker, ec)) {
            // Both files are read before either is replaced: both or
            // neither.
            auto ini = ReadWhole(plat::FindPath(f + "TESSADMIN/CONFIG/TESSORA.INI"));
            auto machines = ReadWhole(plat::FindPath(f + "TESSADMIN/CONFIG/MACHINES.INI"));
            if (ini && machines) {
                const std::string iniTarget = WorkFile("TESSORA.INI");
                const std::string machinesTarget = WorkFile("MACHINES.INI");
                // Kept in memory so that TESSORA.INI can be put back if MACHINES.INI cannot be
                // written; the two must come from the same disk.
                auto oldIni = ReadWhole(iniTarget);
                if (KitWriteWhole(iniTarget, *ini)) {
                    if (KitWriteWhole(machinesTarget, *machines)) {
                        ok = true;
                    } else if (oldIni) {
                        KitWriteWhole(iniTarget, *oldIni);
                    } else {
                        // There was no TESSORA.INI before, so going back means removing the new
                        // one.
                        fs::remove(iniTarget, ec);
                    }
                }
            }
            break;
        }
        if (KitMessage(9, MB_RETRYCANCEL | MB_ICONEXCLAMATION, " (" + f + ")", owner) != IDRETRY)
            break;
    }
    // Runs after a failure as well, since TESSORA.INI may have been replaced and put back by then.
    plat::ProfileFlushCache();
    if (ok)
        KitMessage(10, MB_OK | MB_ICONINFORMATION, {}, owner);
    else
        KitMessage(11, MB_OK | MB_ICONSTOP, {}, owner);
    return ok;
}

bool SaveConfigToDisk(void* owner)
{
    std::string f = BrowseForFolder(owner);
    if (f.empty())
        return false;
    f = plat::WithTrailingSlash(f);
    bool ready = false;
    if (!IsRemovableMedium(f)) {
        // Only our own folder on it is emptied, never F itself; a folder the
        // kit or the program lives in is refused before anything is asked.
        const std::string ours = plat::FindPath(f + "TESSADMIN");
        std::error_code ec;
        // A TESSADMIN that is a link may lead to a folder elsewhere, so it is refused along with
        // the protected ones. This test has to come before DeleteFolderTree.
        if (fs::is_symlink(ours, ec) || IsProtected(ours)) {
            KitMessage(270, MB_OK | MB_ICONSTOP, {}, owner);
            return false;
        }
        if (KitMessage(182, MB_YESNO | MB_ICONQUESTION, {}, owner) != IDYES)
            return false;
        DeleteFolderTree(ours);
        ready = true;
    } else {
        while (!ready) {
            auto free = FreeSpace(f);
            if (free) {
                // Asks for twice the size of both files: 3000 and 2000 bytes need 10000 free.
                const uint64_t needed = 2 * (FileSize(WorkFile("TESSORA.INI")) + FileSize(WorkFile("MACHINES.INI")));
                if (*free >= needed) {
                    ready = true;
                } else if (KitMessage(17, MB_OKCANCEL | MB_ICONINFORMATION, {}, owner) != IDOK) {
                    break; // Linux has no format dialog: OK measures again
                }
            } else if (KitMessage(18, MB_RETRYCANCEL | MB_ICONEXCLAMATION, " (" + f + ")", owner) != IDRETRY) {
                // Giving up leaves `ready` false, so nothing is written and the failure message
                // below is shown.
                break;
            }
        }
    }
    bool ok = false;
    if (ready) {
        std::error_code ec;
        const std::string dir = plat::FindPath(f + "TESSADMIN");
        fs::create_directories(dir + "/CONFIG", ec);
        // Marker and copies are each attempted even if an earlier one failed; success needs all
        // three.
        const bool marker = KitWriteWhole(plat::FindPath(dir + "/CONFIG.TESSADMIN"), {});
        bool ini = CopyInto(WorkFile("TESSORA.INI"), plat::FindPath(dir + "/CONFIG/TESSORA.INI"));
        bool machines = CopyInto(WorkFile("MACHINES.INI"), plat::FindPath(dir + "/CONFIG/MACHINES.INI"));
        ok = marker && ini && machines;
    }
    if (ok)
        KitMessage(19, MB_OK | MB_ICONINFORMATION, {}, owner);
    else
        KitMessage(20, MB_OK | MB_ICONSTOP, {}, owner);
    return ok;
}
