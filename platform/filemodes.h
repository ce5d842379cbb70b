// Permissions of the files the programs make: nothing the shop's programs
// write is ever writable by other users, and a file that holds a password
// (or may, by its name) is readable by its owner alone.
#pragma once

#include <string>

namespace plat {

// Adds group and other write to the process's umask (whatever it was, the
// files made afterwards are at most 0644, folders 0755). Programs call it
// first thing.
void KeepFilesFromOthers();

// Takes every group and other permission from an existing file (0600 for a
// plain file); creates it empty with 0600 when missing. False when neither
// could be done.
bool MakeFilePrivate(const std::string& path);

// Whether the file is one that may hold a password, by its name alone (the
// administration kit's settings, the conversion settings, the main settings
// file with the configuration password), compared without regard to case:
// such a file is private whatever it holds now, a legacy clear password
// included.
bool MayHoldPassword(const std::string& path);

} // namespace plat
