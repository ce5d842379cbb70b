/*
 * Turns the command line's words into a search key, walks the folders below the root for matching
 * names and opens one result with xdg-open. A single match opens at once, several go through the
 * chooser, and none ends the program quietly. The root and settings file must be set before a
 * search, since the walk starts at the one and reads each folder's type and language from the
 * other. Found items are owned by m_docs, and the chooser and Open only borrow them.
 */
#include "tools/filelaunch/DocOpenerApp.h"

#include "tools/filelaunch/DocChooserDlg.h"
#include "tools/filelaunch/LanguageText.h"

#include "tools/common/ToolFolders.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace {

constexpr int kViewerWaitMs = 10000;

struct Text {
    const char* en;
    const char* fr;
    const char* it;
};

// The position in this table is the text number used by callers, so new texts belong at the end.
// Entry 0 is a blank that makes the numbers start at 1.
const Text kTexts[] = {
    {"", "", ""},
    {"Open file", "Ouvre un fichier", "Apri file"},
    {"Cancel", "Annuler", "Annulla"},
    {"Ok", "Ok", "Ok"},
    {"Error", "Erreur", "Errore"},
    {"File", "Fichier", "File"},
    {"Type", "Type", "Tipo"},
    {"Language", "Langue", "Lingua"},
    {"<not specified>", "<non spécifié>", "<non specificato>"},
    {"Technical data sheet", "Fiche technique", "Scheda tecnica"},
    {"Safety data sheet", "Fiche de sécurité", "Scheda di sicurezza"},
    {"Generic", "Générique", "Generico"},
};

QString Folded(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes)).toCaseFolded();
}

// Windows wildcard matching: * any run, ? one character.
bool Wild(const QString& p, int i, const QString& s, int j)
{
    while (i < p.size()) {
        if (p[i] == '*') {
            while (i < p.size() && p[i] == '*')
                ++i;
            if (i == p.size())
                return true;
            // The rest of the pattern is tried at each later position, the end of the name
            // included. For "*ab*" and "xaab", positions 0 and 1 fail and position 2 matches "ab".
            for (int k = j; k <= s.size(); ++k)
                if (Wild(p, i, s, k))
                    return true;
            return false;
        }
        if (j == s.size() || (p[i] != '?' && p[i] != s[j]))
            return false;
        ++i;
        ++j;
    }
    // The pattern is used up, so the name must be too: "ab" does not match "abc".
    return j == s.size();
}

QString TypeText(int type)
{
    // A folder without a Type entry has type 0 and, like an unlisted number, shows as "<not
    // specified>".
    switch (type) {
    case 1:
        return CDocOpenerApp::LoadLangString(9);
    case 2:
        return CDocOpenerApp::LoadLangString(10);
    case 3:
        return CDocOpenerApp::LoadLangString(11);
    default:
        return CDocOpenerApp::LoadLangString(8);
    }
}

} // namespace

void CDocOpenerApp::Configure(const std::string& programPath)
{
    const ToolFolders folders = FindToolFolders(programPath);
    SetRoot(folders.workFolder, folders.settingsFile);
}

void CDocOpenerApp::SetRoot(const std::string& root, const std::string& settingsFile)
{
    m_root = plat::WithTrailingSlash(root);
    m_settings = settingsFile;
}

bool CDocOpenerApp::IsAcceptableKey(const std::string& key)
{
    // An empty key is refused as well: its pattern "**.*" would match every file below the root.
    return !key.empty() && key.find('/') == std::string::npos && key.find('\\') == std::string::npos &&
           key.find("..") == std::string::npos;
}

bool CDocOpenerApp::MatchesPattern(const std::string& pattern, const std::string& name)
{
    // Both sides are case-folded before comparing. The pattern "*pump*.*" becomes "*pump*" and so
    // matches "PUMP" as well as "Old Pump.pdf".
    QString p = Folded(pattern);
    // "*.*" at the end matches a name with or without an extension.
    if (p.endsWith("*.*"))
        p.chop(2);
    return Wild(p, 0, Folded(name), 0);
}

int CDocOpenerApp::FindDocuments(const std::string& key)
{
    if (!IsAcceptableKey(key))
        return 0;
    // Folders remembered from an earlier search would otherwise be skipped in this one.
    m_visited.clear();
    return SearchFolder(m_root, {}, "*" + key + "*.*", true);
}

int CDocOpenerApp::SearchFolder(const std::string& root, const std::string& folder, const std::string& pattern,
                                bool recursive)
{
    // The root is passed down unchanged while the relative part grows, because the containment
    // check needs the first and the settings section is built from the second.
    std::string r = plat::WithTrailingSlash(root);
    std::string f = folder.empty() ? std::string() : plat::WithTrailingSlash(folder);
    std::string here = r + f;
    struct stat st {};
    if (stat(here.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    // A folder seen before (a link back up) is not searched again; a link
    // out of the root is not followed.
    if (!m_visited.insert({st.st_dev, st.st_ino}).second || !plat::IsInsideFolder(here, r))
        return 0;

    // Names are collected and the directory closed before the recursion, so a deep tree does not
    // hold one open handle per level.
    std::vector<std::string> folders, files;
    if (DIR* d = opendir(here.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat es {};
            // This stat follows links, so a linked folder counts as a folder, and a link whose
            // target is gone is left out.
            if (stat((here + name).c_str(), &es) != 0)
                continue;
            (S_ISDIR(es.st_mode) ? folders : files).push_back(name);
        }
        closedir(d);
    }
    auto byName = [](const std::string& a, const std::string& b) {
        int c = QString::compare(QFile::decodeName(QByteArray::fromStdString(a)),
                                 QFile::decodeName(QByteArray::fromStdString(b)), Qt::CaseInsensitive);
        // Names that differ only in case are ordered by their bytes, which keeps the order
        // independent of how the directory lists them.
        return c != 0 ? c < 0 : a < b;
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);

    int count = 0;
    if (recursive)
        for (const std::string& sub : folders)
            count += SearchFolder(r, f + sub, pattern, true);

    // Sections keep the Windows form: "Safety\Old\"; the root's is empty.
    std::string section = f;
    std::replace(section.begin(), section.end(), '/', '\\');
    // Type and Lang hold for the files directly in this folder; a subfolder reads its own section
    // and inherits nothing.
    int type = int(GetPrivateProfileInt(section.c_str(), "Type", 0, m_settings.c_str()));
    int lang = int(GetPrivateProfileInt(section.c_str(), "Lang", 0, m_settings.c_str()));
    for (const std::string& name : files) {
        if (!MatchesPattern(pattern, name))
            continue;
        auto item = std::make_unique<CDocItem>();
        item->folder = here;
        item->fileName = name;
        item->type = type;
        item->typeText = TypeText(type);
        item->language = std::uint16_t(lang);
        item->languageText = GetLanguageText(item->language);
        // Without a Lang entry the identifier is 0, which has no language text, so "<not
        // specified>" is shown.
        if (item->languageText.isEmpty())
            item->languageText = LoadLangString(8);
        m_docs.push_back(std::move(item));
        ++count;
    }
    return count;
}

QString CDocOpenerApp::LoadLangString(int n)
{
    QLocale::Language l = QLocale().language();
    // Any language other than Italian or French falls back to English.
    return LoadLangString(n, l == QLocale::Italian ? 1040 : l == QLocale::French ? 1036 : 1033);
}

QString CDocOpenerApp::LoadLangString(int n, int language)
{
    if (n <= 0 || n >= int(std::size(kTexts)))
        return {};
    const Text& t = kTexts[n];
    return QString::fromUtf8(language == 1040 ? t.it : language == 1036 ? t.fr : t.en);
}

int CDocOpenerApp::Open(const CDocItem& item)
{
    plat::Process p;
    // The viewer starts in the document's own folder. 127, the shell's code for a command not
    // found, reports that xdg-open could not be started.
    if (!p.Start("xdg-open", {item.Path()}, item.folder))
        return 127;
    // Without a desktop session xdg-open runs the viewer itself and returns
    // only when it closes: a viewer still open after a while has opened the
    // document, and is left running.
    if (!p.Wait(kViewerWaitMs))
        return 0;
    return p.ExitCode();
}

int CDocOpenerApp::InitInstance(const std::vector<std::string>& args)
{
    // The words "pump" and "A" give the key "pump A". No words give an empty key, which finds
    // nothing.
    std::string key;
    for (const std::string& a : args)
        key += (key.empty() ? "" : " ") + a;
    int count = FindDocuments(key);
    const CDocItem* chosen = nullptr;
    if (count == 1) {
        chosen = m_docs.front().get();
    } else if (count > 1) {
        CDocChooserDlg dlg(m_docs);
        if (plat::DoModal("CDocChooserDlg", [&dlg] { return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL; }) ==
            IDOK)
            chosen = dlg.Chosen();
    }
    if (!chosen)
        return 0;
    int code = Open(*chosen);
    if (code != 0) {
        // The name is inserted last, so a "%1" inside a file name is shown as it is and not taken
        // for a placeholder.
        QString text = QString("%1: %2\n%3").arg(LoadLangString(4)).arg(code).arg(chosen->DisplayName());
        plat::MessageBox(plat::FromQ(text), kTitle, MB_OK | MB_ICONEXCLAMATION);
    }
    // A failed opening is reported in the message box only; the exit code stays 0.
    return 0;
}
