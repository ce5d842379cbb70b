/*
 * Holds the process's label fields and decides which files they come from. Initialize sets the
 * language, chooses layout and text file separately, each falling back to the settings file, and
 * loads the fields from them.
 */
#include "etiq/LabelApp.h"

#include "etiq/LangStrings.h"
#include "platform/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace etiq {

CLabelApp& App()
{
    static CLabelApp app;
    return app;
}

std::string SettingsFile()
{
    // A variable that is set but empty counts as unset, here and below.
    if (const char* over = std::getenv("OVETIQ_INI"); over && *over)
        return over;
    std::string folder;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        folder = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::string(home) + "/.config";
    else
        folder = ".";
    folder += "/tessora";
    std::error_code ec;
    // A failure is ignored and the path returned all the same; it shows up later, when the file is
    // used.
    std::filesystem::create_directories(folder, ec);
    return folder + "/ovEtiq.ini";
}

bool IsBlankPath(const char* text)
{
    if (!text)
        return true;
    // Bytes are read as unsigned, so accented letters from 128 up count as text. A tab alone is
    // blank, but a space, being 32, is not.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p >= 32)
            return false;
    return true;
}

bool IsUsablePath(const char* path)
{
    if (IsBlankPath(path))
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(plat::FindPath(path), ec);
}

int CLabelApp::Initialize(int languageId, const char* layoutPath, const char* textPath)
{
    SetCurrentLanguage(ChooseLanguage(languageId));
    // Without this a second call would append to the old list and give 16 fields. It also ends the
    // life of pointers handed out by GetField.
    RemoveFields();
    const std::string own = SettingsFile();
    files_.layout = IsUsablePath(layoutPath) ? plat::FindPath(layoutPath) : own;
    files_.text = IsUsablePath(textPath) ? plat::FindPath(textPath) : own;
    for (int n = 0; n < FIELD_COUNT; ++n) {
        auto field = std::make_unique<CLabelField>();
        field->Load(n, files_);
        fields_.push_back(std::move(field));
    }
    return int(fields_.size());
}

CLabelField* CLabelApp::GetField(int index)
{
    if (index < 0 || index >= int(fields_.size()))
        return nullptr;
    return fields_[size_t(index)].get();
}

void CLabelApp::RemoveFields()
{
    fields_.clear();
}

} // namespace etiq
