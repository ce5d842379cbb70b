/*
 * Small services shared by the kit's windows: text and number parsing, numbered backups, folder
 * choice, combo boxes, messages and a trace. Whole-file writes go through KitWriteWhole, which
 * also drops the cached INI contents, so a later GetIniString does not answer from the old file.
 * BackupFile and RestoreBackup agree on file names through BackupName.
 */
#include "tessadmin/KitHelpers.h"

#include "tessadmin/KitBase.h"

#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/registry.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::function<std::string()>& FolderAnswer()
{
    static std::function<std::string()> answer;
    return answer;
}

// Replaces the last three characters by the number, so "MACHINES.INI" with 7 becomes
// "MACHINES.007". A name of three characters or fewer gets the digits appended.
std::string BackupName(const std::string& folder, const std::string& name, int n)
{
    std::string base = name.size() > 3 ? name.substr(0, name.size() - 3) : name;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", n);
    return folder + base + digits;
}

} // namespace

std::string GetIniString(const std::string& section, const std::string& key, const std::string& def,
                         const std::string& file)
{
    return plat::ProfileGet(section, key, def, file);
}

// Cuts a line into trimmed fields; fields always ends up with maximum entries, the unused ones
// empty. A line without the delimiter gives 0 and no field, even when it holds text.
int SplitDelimited(const std::string& line, std::vector<std::string>& fields, int maximum, char delimiter)
{
    fields.assign(size_t(std::max(maximum, 0)), std::string());
    if (line.empty() || delimiter == '\0' || line.find(delimiter) == std::string::npos)
        return 0;
    int count = 0;
    size_t start = 0;
    while (true) {
        size_t next = line.find(delimiter, start);
        std::string field = Trim(line.substr(start, next == std::string::npos ? std::string::npos : next - start));
        if (count < maximum)
            fields[size_t(count)] = field;
        ++count;
        if (next == std::string::npos)
            break;
        start = next + 1;
    }
    // Surplus fields are counted but not stored: "A;B;C;D" cut at ";" with a maximum of 2 stores A
    // and B and returns 3, which tells the caller that there were too many.
    return count > maximum ? maximum + 1 : count;
}

// Reads the number at the start of a text, with comma or point as decimal sign: "1,5 kg" gives
// 1.5. Text without a number gives 0, so a caller cannot tell it from a real zero.
double TextToDouble(const std::string& text)
{
    std::string s = text;
    if (size_t comma = s.find(','); comma != std::string::npos)
        s[comma] = '.';
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos)
        return 0;
    // Only what can continue a number is read, whatever the locale.
    std::istringstream in(s.substr(i));
    in.imbue(std::locale::classic());
    double v = 0;
    if (!(in >> v) || !std::isfinite(v))
        return 0;
    return v;
}

// Gives the reciprocal of the number, not the number itself: "4" becomes "0.25". Zero and
// unreadable text give "1", as there is nothing to divide by.
std::string DoubleToText(const std::string& text)
{
    double n = TextToDouble(text);
    if (n == 0)
        return "1";
    double r = 1.0 / n;
    // The reciprocal of an extremely small number overflows to infinity.
    if (!std::isfinite(r))
        return "1";
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(15);
    out << r;
    return out.str();
}

// Tries the value as a string first, then as a number, which is returned in decimal. On false,
// value is empty.
bool GetRegistryValue(bool localMachine, const std::string& keyPath, const std::string& name, std::string& value)
{
    value.clear();
    auto root = localMachine ? plat::reg::Root::LocalMachine : plat::reg::Root::CurrentUser;
    if (!plat::reg::KeyExists(root, keyPath))
        return false;
    if (auto s = plat::reg::GetString(root, keyPath, name)) {
        value = *s;
        return true;
    }
    if (auto d = plat::reg::GetDword(root, keyPath, name)) {
        value = std::to_string(*d);
        return true;
    }
    return false;
}

// Copies the file to the first free number from 000 to 999. A missing file counts as success with
// made left empty, because there is nothing to lose; false means the copy failed or all numbers
// are taken.
bool BackupFile(const std::string& folder, const std::string& name, std::string* made)
{
    if (made)
        made->clear();
    std::error_code ec;
    const std::string file = folder + name;
    if (!fs::exists(file, ec))
        return true;
    for (int n = 0; n <= 999; ++n) {
        std::string target = BackupName(folder, name, n);
        // Looks at the entry itself, so even a link that points nowhere counts as taken and is not
        // written through.
        if (fs::exists(fs::symlink_status(target, ec)))
            continue;
        // A copy, not a rename: the file stays in place until the new one
        // replaces it whole.
        if (!fs::copy_file(file, target, fs::copy_options::none, ec))
            return false;
        if (made)
            *made = target;
        KitTrace("WRITE " + target);
        return true;
    }
    return false;
}

// Puts a backup back in place of the file. With no backup named, it takes the one with the highest
// number.
bool RestoreBackup(const std::string& folder, const std::string& name, const std::string& backup)
{
    std::error_code ec;
    std::string source = backup;
    if (source.empty()) {
        for (int n = 999; n >= 0 && source.empty(); --n)
            if (fs::exists(BackupName(folder, name, n), ec))
                source = BackupName(folder, name, n);
    }
    if (source.empty() || !fs::exists(source, ec))
        return false;
    std::string data;
    // The backup is read completely before the file is touched, so a failed read leaves the file
    // as it is.
    if (!plat::ReadWholeFile(source, data))
        return false;
    return KitWriteWhole(folder + name, data);
}

// Empties the folder but leaves the folder itself; each subfolder is emptied by the recursive call
// and then removed.
void DeleteFolderTree(const std::string& folder)
{
    std::error_code ec;
    fs::path dir(folder);
    // Without following links: a link to a folder is not entered, so what it points to keeps its
    // contents.
    if (!fs::is_directory(fs::symlink_status(dir, ec)))
        return;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        fs::file_status st = it->symlink_status(ec);
        // Kept apart from ec, which ends the loop: an entry that cannot be removed does not stop
        // the others.
        std::error_code rmEc;
        if (fs::is_directory(st)) {
            DeleteFolderTree(it->path().string());
            fs::remove(it->path(), rmEc);
        } else {
            fs::remove(it->path(), rmEc); // a link goes, never its target
        }
    }
}

std::string BrowseForFolder(void* owner)
{
    if (FolderAnswer()) {
        KitTrace("ASK folder");
        return FolderAnswer()();
    }
    std::string chosen;
    int r = plat::DoModal(
        "BrowseForFolder",
        [&]() {
            QString dir = QFileDialog::getExistingDirectory(static_cast<QWidget*>(owner));
            if (dir.isEmpty())
                return IDCANCEL;
            chosen = plat::FromQ(dir);
            return IDOK;
        },
        owner);
    return r == IDOK ? chosen : std::string();
}

void SetFolderAnswer(std::function<std::string()> answer)
{
    FolderAnswer() = std::move(answer);
}

bool KitWriteWhole(const std::string& path, const std::string& data)
{
    std::string written;
    if (!plat::WriteFileAtomic(path, data, &written))
        return false;
    // Only after a successful write, since otherwise the cached contents still match the file.
    plat::ProfileFlushCache();
    KitTrace("WRITE " + written);
    return true;
}

void SelectAllText(QLineEdit* edit)
{
    if (edit)
        edit->selectAll();
}

// Selects the entry equal to the value, ignoring case. An empty value changes nothing.
void SelectComboItem(QComboBox* combo, const std::string& value)
{
    if (!combo || value.empty())
        return;
    QString v = plat::ToQ(value);
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).compare(v, Qt::CaseInsensitive) == 0) {
            combo->setCurrentIndex(i);
            return;
        }
    // A value not in the list is added when nothing is selected or the box is editable; otherwise
    // the current selection stays.
    if (combo->currentIndex() < 0 || combo->isEditable()) {
        combo->addItem(v);
        combo->setCurrentIndex(combo->count() - 1);
    }
}

// Appends to what the boxes hold, so a second call would double the entries.
void FillUnitCombos(QComboBox* unit, QComboBox* fraction, QComboBox* precision)
{
    for (const char* s : {"31.24", "28.41", "29.57", "28.35", "31.10"})
        unit->addItem(s);
    for (const char* s : {"48", "96", "192", "384"})
        fraction->addItem(s);
    for (const char* s : {"1", "0.1", "0.01", "0.001"})
        precision->addItem(s);
}

// Traces the text number rather than the words, so the trace does not depend on the language. Text
// 1 is the title.
int KitMessage(int textNumber, UINT style, const std::string& extra, void* owner)
{
    KitTrace("MSG " + std::to_string(textNumber));
    return plat::MessageBox(modMain::Text(textNumber) + extra, modMain::Text(1), style, owner);
}

// Does nothing unless TESSADMIN_TRACE names a file. The file is opened and closed for each line,
// so earlier lines are already written if the program ends abruptly.
void KitTrace(const std::string& line)
{
    const char* file = std::getenv("TESSADMIN_TRACE");
    if (!file || !*file)
        return;
    std::ofstream out(file, std::ios::app);
    out << line << '\n';
}
