// The installer's system helpers over the Linux file system, the registry
// stand-in and the desktop (XDG). Paths are UTF-8 with "/" separators; a
// folder ends in "/" where a caller needs it. None of them shows a message,
// and none follows a symbolic link: a link is copied, counted or removed as
// the link it is.
#pragma once

#include "platform/registry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Texts and paths.
bool IsBlankText(std::string_view text);
bool IsBlankText(const char* text);
bool PathExists(const std::string& path); // the entry itself (a dangling link exists)
std::string JoinPath(const std::string& folder, const std::string& relative);
std::optional<std::string> TrimText(std::string_view text);
std::string CompactPathText(const std::string& path, int width);
std::string WithSlash(const std::string& folder);    // "" stays ""
std::string WithoutSlash(const std::string& folder); // "/" stays "/"
std::string FolderPart(const std::string& path);     // up to and with the last "/"
std::string NamePart(const std::string& path);       // after the last "/"
// A path from a settings file: "~/x" from home, "X:\x" through the drive
// table, backslashes become slashes.
std::string MapSetupPath(const std::string& value);
// A pattern or file name that would leave its folder.
bool IsUnsafeRelative(const std::string& name);

// Folders and files. Codes are errno values (0: success).
// The names in a folder, sorted, "." and ".." left out; none when it
// cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);
int CreateFolderPath(const std::string& path);
bool DeleteTree(const std::string& folder);
bool CopyTree(const std::string& source, const std::string& target);
long CountFiles(const std::string& folder);
// A file copy that keeps mode (less group and other write) and modification
// time; written under a temporary name beside the target and renamed over
// it, so a program running from the old file never blocks it. `mode`, when
// given, is the copy's mode from its first byte on. 0 or errno.
int CopyFileKeep(const std::string& source, const std::string& target, bool overwrite = true, int mode = -1);
// Positive when b is newer, negative when a is newer, 0 when equal.
int CompareFileVersions(const std::string& a, const std::string& b);
// The version a file carries after TESSORA_FILE_VERSION_MARKER; false when
// it carries none.
bool ReadFileVersion(const std::string& path, unsigned (&version)[4]);
constexpr unsigned FILE_ATTRIBUTE_READONLY = 0x1, FILE_ATTRIBUTE_DIRECTORY = 0x10, FILE_ATTRIBUTE_ARCHIVE = 0x20;
bool SetFileAttributeBits(const std::string& path, unsigned add, unsigned remove);
bool MoveFolderReplacing(const std::string& existing, const std::string& newName);
long long GetFreeSpaceMB(const std::string& path);
// Targets in folders the package manager owns (/usr, /bin, /lib*, /etc,
// /sbin, /boot; not /usr/local), or those of TESSORA_PROTECTED_DIRS
// (":"-separated) when it is set.
bool IsProtectedSystemFile(const std::string& path);
// Registers a file: a library through its DllRegisterServer (loaded by
// absolute path), a desktop entry (installed, default for its MIME types),
// a MIME description (xdg-mime install). A type library is not supported.
bool RegisterServerFile(const std::string& path, int& code);

// What an installed file needs to run. A program, a library or a script is
// installed executable and any other file not, whatever the medium's modes
// (a copy onto a FAT stick has every bit set, or none); `mask` (the umask)
// takes away the rest, and nothing is ever writable by group or others. A
// file holding a password hash (the kit's settings) is its owner's alone.
enum class FileKind { Data, Elf, Script, Private };
FileKind KindOfFile(const std::string& path);
unsigned InstalledFileMode(FileKind kind, unsigned mask);
// The libraries an ELF file needs that the loader cannot find here (ldd's
// "not found" lines); empty when ldd cannot say.
std::vector<std::string> MissingLibraries(const std::string& path);

// Desktop.
constexpr int CSIDL_PROGRAMS = 2, CSIDL_DESKTOPDIRECTORY = 16, CSIDL_COMMON_PROGRAMS = 23,
              CSIDL_COMMON_DESKTOPDIRECTORY = 25;
std::string GetSpecialFolder(int csidl);
// A desktop entry at `link` (its name ends in ".desktop") starting the
// target, or opening it with xdg-open when it is no program; only when the
// target exists.
bool CreateShortcut(const std::string& link, const std::string& target);

// Registry stand-in.
std::string RegReadString(plat::reg::Root root, const std::string& key, const std::string& name);
bool RegWriteString(plat::reg::Root root, const std::string& key, const std::string& name, const std::string& value);
bool RegWriteDword(plat::reg::Root root, const std::string& key, const std::string& name, unsigned value);
bool RegRemoveValue(plat::reg::Root root, const std::string& key, const std::string& name);

// INI files: the lines of a section, whole, into a double-NUL list.
unsigned ReadIniSectionLines(const std::string& section, char* buffer, unsigned size, const std::string& file);
std::vector<std::string> IniSectionLines(const std::string& section, unsigned size, const std::string& file);
std::string IniString(const std::string& section, const std::string& key, const std::string& file);
int IniInt(const std::string& section, const std::string& key, int def, const std::string& file);

// Security and system.
bool IsAdminByMembership(); // root, unless the test seam below says to act as a user
// Set only by the end-to-end variant and the tests (TESSORA_SETUP_NOT_ROOT=1
// there): true makes a run as root act as a user without root. The shipped
// setup has no such switch.
extern bool (*g_SetupNotRootSeam)();
bool MayWriteTo(const std::string& path); // the nearest existing folder is writable for us
// Administrator enough for these folders: we may write every one of them.
bool IsAdminByAccessCheck(const std::vector<std::string>& folders);
bool GrantEveryoneFullControl(const std::string& folder);
bool RestartWindows(unsigned flags);
// A line to TESSORA_TRACE, when set.
void SetupTrace(const std::string& line);
