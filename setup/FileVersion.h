// The version a deliverable carries: the marker followed by "a.b.c.d" and a
// NUL, somewhere in the file. The installer compares it before it replaces
// a file; files without it are compared by their modification times.
#pragma once

#define TESSORA_FILE_VERSION_MARKER "\x01TessoraFileVersion="

// Puts the version into the program or library that uses it.
#define TESSORA_DECLARE_FILE_VERSION(text)                                                                             \
    extern "C" __attribute__((used, visibility("default"))) const char tessora_file_version[] =                        \
        TESSORA_FILE_VERSION_MARKER text
