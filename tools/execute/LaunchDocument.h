// Opening what a start page links to: a program starts in its own folder
// with no argument; any other file goes to the desktop's handler of its
// type (xdg-mime, xdg-open), always as one element of an argument list.
#pragma once

#include <string>

// No program is associated with the file's type.
constexpr int kNoAssociation = 1155;

// 0, or an error code: an errno value, or kNoAssociation.
int LaunchDocument(void* owner, const std::string& path);

// The text for a code of LaunchDocument.
std::string FormatErrorText(int code);

// True for an empty text and for one without any character from 32 to 127.
bool IsEmptyText(const char* text);
bool DocumentExists(const std::string& path);

// A file we start as a program: executable, and an ELF image or a script
// ("#!"). Media often mark every file executable, so the bit alone is not
// enough.
bool IsProgramFile(const std::string& path);

// The desktop's default application for a file, by its MIME type; empty
// when there is none.
std::string DesktopHandlerFor(const std::string& path);
