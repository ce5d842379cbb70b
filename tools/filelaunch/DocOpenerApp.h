// FileLaunch: finds the documents whose names contain a key below the
// document root and opens one in the desktop's viewer.
#pragma once

#include "tools/filelaunch/DocItem.h"

#include <QString>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CDocOpenerApp {
public:
    static constexpr const char* kTitle = "FileLaunch";

    // Settings file and document root for the program at `programPath`.
    void Configure(const std::string& programPath);
    // Or set directly (tests).
    void SetRoot(const std::string& root, const std::string& settingsFile);

    // The program: returns the exit code. `args` are the words after the
    // program name; the key is them joined by one blank.
    int InitInstance(const std::vector<std::string>& args);

    // Searches the root; returns the count found.
    int FindDocuments(const std::string& key);
    // Adds the documents of root + folder (subfolders first when
    // recursive) that match `pattern`; returns the count added.
    int SearchFolder(const std::string& root, const std::string& folder, const std::string& pattern, bool recursive);

    // Text n in the user's language (1033, 1036 or 1040).
    static QString LoadLangString(int n);
    static QString LoadLangString(int n, int language);

    // Opens the document in the desktop's viewer; the viewer's exit code.
    int Open(const CDocItem& item);

    const std::vector<std::unique_ptr<CDocItem>>& Documents() const { return m_docs; }
    const std::string& Root() const { return m_root; }
    const std::string& SettingsFile() const { return m_settings; }

    // Windows' "*key*.*": the name holds the key (with its ? and *
    // wildcards), without regard to case.
    static bool MatchesPattern(const std::string& pattern, const std::string& name);
    // A key holding a folder separator or ".." finds nothing.
    static bool IsAcceptableKey(const std::string& key);

private:
    std::string m_root;
    std::string m_settings;
    std::vector<std::unique_ptr<CDocItem>> m_docs;
    std::set<std::pair<unsigned long, unsigned long>> m_visited; // device, inode
};
