// From the program's start to its start dialog: the kit's folder and the
// main program's, edition and start mode from the command line or
// TessAdmin.ini, the text table of a language and the code tables.
#pragma once

#include "tessadmin/modMain.h"

#include <optional>
#include <string>
#include <vector>

// What a command line asks for.
struct KitCommandLine {
    uint32_t flags = 0;
    std::optional<std::string> dir;  // DIR=
    std::optional<std::string> lang; // LANG=
};

// The settings file beside the program: $TESSADMIN_PROGRAM_INI, else the
// program folder's TessAdmin.ini.
std::string ProgramIni();

// The arguments as one command line; each argument is split before every
// "/" that starts INST, USER=, DIR= or LANG=, so a folder after DIR= keeps
// its slashes.
std::string JoinArguments(const std::vector<std::string>& args);
KitCommandLine ParseCommandLine(const std::string& commandLine);

// Steps of the start procedure up to the start dialog: folders, flags and,
// with LANG=, the language. False when the language could not be set (the
// caller ends the kit).
bool KitStart(const std::vector<std::string>& args, const std::string& programIni);

bool SetLanguage(int languageId);
bool LoadLanguageTexts();
namespace modMain {
// Every "|" of a text becomes a carriage return (the length stays).
std::string DecodeLineBreaks(const std::string& text);
} // namespace modMain
bool InitCodeTables();
int AddCodeEntry(std::vector<CodeEntry>& table, const std::string& code);

// The colour library's ovReadRegister, bound by name at run time; without
// the library the outputs get the default calibration and the result is 0.
int ReadMonitorCalibration(double monitor[8], double gamma[3]);
