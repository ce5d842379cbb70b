// The main program's settings as the kit reads and writes them. Every key
// is a descriptor of the main program's own key table
// (tessora/core/Settings.h), so the kit can only write a key into the file
// the main program reads it from. The kit keeps values as text: it reads
// them whole and writes them as the technician typed them.
#pragma once

#include "tessora/core/Settings.h"

#include <optional>
#include <string>

namespace kitsettings {

// The work folder's file of a descriptor: the profile is TESSORA.CFG, or
// TESSORA.INI in the SORVIK edition; Ini is TESSORA.INI. Found in any case.
std::string FilePath(settings::File file);

std::string Read(settings::File file, const char* section, const char* name, const std::string& def);
// Writes the value, or deletes the key when there is none; a file that
// already holds that value (or lacks the key to delete) is not written.
// False when the file could not be written (read-only, folder missing).
bool Write(settings::File file, const char* section, const char* name, const std::optional<std::string>& value);

template <class Key> std::string Read(const Key& k, const std::string& def = {})
{
    return Read(k.file, k.section, k.name, def);
}
// True when writing `b` (nullopt: deleting the key) over the stored `a`
// (nullopt: missing) leaves the main program the same setting: numbers by
// value ("0409" and "409" for a hex key, "31.2" and "31.20"), a deleted or
// missing key as its default (a missing key set to its default stays
// missing).
bool SameSetting(const settings::IntKey& k, const std::optional<std::string>& a, const std::optional<std::string>& b);
bool SameSetting(const settings::HexKey& k, const std::optional<std::string>& a, const std::optional<std::string>& b);
bool SameSetting(const settings::DoubleKey& k, const std::optional<std::string>& a,
                 const std::optional<std::string>& b);
bool SameSetting(const settings::StringKey& k, const std::optional<std::string>& a,
                 const std::optional<std::string>& b);
bool SameSetting(const settings::FolderKey& k, const std::optional<std::string>& a,
                 const std::optional<std::string>& b);
// The stored value, nullopt when the key is missing.
std::optional<std::string> Stored(settings::File file, const char* section, const char* name);

// Writes the value, or deletes the key when there is none; a value that
// gives the setting the file already holds leaves its line as written.
template <class Key> bool Write(const Key& k, const std::optional<std::string>& value)
{
    if (k.name && SameSetting(k, Stored(k.file, k.section, k.name), value))
        return true;
    return Write(k.file, k.section, k.name, value);
}
// Writes the text, or deletes the key when the text is empty.
template <class Key> bool WriteOrDelete(const Key& k, const std::string& text)
{
    return Write(k, text.empty() ? std::nullopt : std::optional<std::string>(text));
}

// 1 / the number in `text`, with a point and up to 15 digits; "1" when the
// text holds no number or 0 (weighing precision to fraction and back).
std::string ReciprocalText(const std::string& text);

// The whole number the main program reads from a text (as its profile
// reader does: leading blanks, sign, digits); nullopt for no number or one
// beyond 32 bits.
std::optional<long long> WholeNumber(const std::string& text);

} // namespace kitsettings
