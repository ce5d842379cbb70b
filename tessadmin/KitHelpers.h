// Small routines every window of the kit uses: settings values, splitting,
// numbers in the kit's text form, numbered backups, emptying a folder, the
// folder chooser, combo helpers, messages by text number, the trace.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

// A value of a settings file, whole (no 127-character cut); the default
// when the file, section or key is missing.
std::string GetIniString(const std::string& section, const std::string& key, const std::string& def,
                         const std::string& file);

// Fields of `line` between `delimiter`s, trimmed, into fields[0 ..
// maximum - 1]. A line without the delimiter gives 0 fields; more than
// `maximum` gives maximum + 1.
int SplitDelimited(const std::string& line, std::vector<std::string>& fields, int maximum, char delimiter);

// Reads the number at the start of a text, the first comma counting as the
// point; 0 when there is none.
double TextToDouble(const std::string& text);
// The reciprocal of the number in `text`, with a point; "1" when there is none.
std::string DoubleToText(const std::string& text);

bool GetRegistryValue(bool localMachine, const std::string& keyPath, const std::string& name, std::string& value);

// Copies folder + name to the first free numbered name (Machines.000 ..
// .999). True when there was nothing to back up (made stays empty) or the
// copy was made; false when every name is taken or the copy failed.
bool BackupFile(const std::string& folder, const std::string& name, std::string* made = nullptr);
// Puts a backup back: `backup` when given (the one a save made), else the
// highest-numbered one.
bool RestoreBackup(const std::string& folder, const std::string& name, const std::string& backup = {});

// Replaces a file whole (crash-safe), noting it in the trace.
bool KitWriteWhole(const std::string& path, const std::string& data);

// Empties a folder: files and subfolders go, the folder stays. Links are
// removed, never followed. What cannot go stays.
void DeleteFolderTree(const std::string& folder);

// The folder chooser, through the prompt seam: "" when cancelled. Tests and
// the end-to-end variant answer it through SetFolderAnswer.
std::string BrowseForFolder(void* owner);
void SetFolderAnswer(std::function<std::string()> answer);

void SelectAllText(QLineEdit* edit);
// Selects the item equal to `value` (any case); adds it when the box has
// no selection and no item matches.
void SelectComboItem(QComboBox* combo, const std::string& value);
void FillUnitCombos(QComboBox* unit, QComboBox* fraction, QComboBox* precision);

// A message box with text n (and what follows it), titled with text 1.
int KitMessage(int textNumber, UINT style, const std::string& extra = {}, void* owner = nullptr);

// A line to the trace file named by TESSADMIN_TRACE, when set.
void KitTrace(const std::string& line);
