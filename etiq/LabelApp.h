// The library's application object: language, files and the eight fields.
#pragma once

#include "etiq/LabelField.h"

#include <memory>
#include <string>
#include <vector>

namespace etiq {

constexpr int FIELD_COUNT = 8;

class CLabelApp {
public:
    // Sets the language, drops the old fields, picks the layout and text
    // files (the library's own settings file for a path that is blank or
    // names no file) and loads the eight fields. Returns the number loaded.
    int Initialize(int languageId, const char* layoutPath, const char* textPath);

    // The field at `index`, or null outside the list.
    CLabelField* GetField(int index);
    int FieldCount() const { return int(fields_.size()); }

    void RemoveFields();

    const CLabelField::Files& Files() const { return files_; }

private:
    CLabelField::Files files_;
    std::vector<std::unique_ptr<CLabelField>> fields_;
};

// The one application object of the process.
CLabelApp& App();

// The library's own settings file: $OVETIQ_INI when set, else "ovEtiq.ini"
// in $XDG_CONFIG_HOME/tessora (~/.config/tessora), the folder made when
// missing.
std::string SettingsFile();

// True when the path is not blank and names an existing file (not a folder).
bool IsUsablePath(const char* path);
// True for no text and for text of control characters only.
bool IsBlankPath(const char* text);

} // namespace etiq
