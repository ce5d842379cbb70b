// File names and paths. Data files and settings speak Windows paths
// ("X:\\TESSORA\\DATABASE\\", "COLBASE.DAT", "TESSADMIN.EXE"); everything
// goes through here before it reaches the file system.
#pragma once

#include <string>

namespace plat {

// Backslashes become slashes; nothing else changes.
std::string ToSlashes(const std::string& path);

// A folder with exactly one trailing separator ("/"), empty stays empty.
std::string WithTrailingSlash(const std::string& folder);

// Maps a drive path ("C:\\X\\Y", "c:/x") through the drive-root table kept in
// the registry stand-in (HKLM "Software\\Olvaro\\Tessora\\Drives", value name
// the drive letter, data the root folder); an unmapped drive maps to
// $HOME/.local/share/tessora/drive_<letter>. Other paths only get slashes.
std::string MapWindowsPath(const std::string& path);
// Empty when `path` names no drive or a known one: mapped in the table, C
// (the system drive, whose default folder stands in for it), or one whose
// default folder exists. Otherwise the message for the operator, naming the
// path and the drives the table maps: a typing error in a drive letter must
// not send files to a folder nobody looks at.
std::string DriveError(const std::string& path);
// The drive letters a path may use, in order ("C, D"): C (always known),
// those the table maps and those whose default folder exists.
std::string MappedDrives();
// MapWindowsPath with the drive check, for every path a setting or another
// program's file gives: when the path's drive is unknown and `error` is still
// empty, `error` gets DriveError's message. The mapped path comes back either
// way; a caller whose `error` is set uses none of its paths and shows it.
std::string MapCheckedPath(const std::string& path, std::string& error);

// Resolves a path whose components may differ in case from what is on disk
// (TESSORA.INI vs Tessora.ini). Returns the existing path when every
// component is found, otherwise the mapped path with the unresolved tail as
// given (so that a new file is created under the name asked for, inside the
// folders that do exist).
std::string FindPath(const std::string& path);

// True when FindPath(path) exists.
bool PathExists(const std::string& path);

// "NAME.EXE" (any case, with or without folder) resolves to our executable
// NAME: first beside the running program, then in the given folder, then
// (unless `onPath` is false) on PATH. Empty when no such program is found.
std::string ResolveExecutable(const std::string& name, const std::string& folder = {}, bool onPath = true);

// The folder of the running program, with a trailing slash.
std::string ProgramDir();

// True when `path` (after mapping) lies inside `folder`, with no ".." escape
// and no symbolic link leading out. Both need not exist.
bool IsInsideFolder(const std::string& path, const std::string& folder);

// True when a name taken from a data file is a plain file name: no separator,
// no drive, not "." or "..", not empty.
bool IsPlainFileName(const std::string& name);

} // namespace plat
