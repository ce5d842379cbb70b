/*
 * Brings the kit up: KitStart settles the kit folder, the edition flags and the work folder from
 * the command line or the settings files, and SetLanguage loads the message texts and fills the
 * code tables. The results stay in shared variables such as KitDir, WorkDir, EditionFlags and
 * Texts. The order is fixed: the texts are read from KitDir, their column is picked by LanguageId,
 * and the code tables copy some of their wording from the loaded texts. Parsing the command line
 * changes no shared state; KitStart applies its result.
 */
#include "tessadmin/KitStartup.h"

#include "tessadmin/KitHelpers.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/textlines.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <strings.h>

using namespace modMain;

namespace {

const char* const kEditions[] = {"TESSORA", "SORVIK", "CORVANE", "PELVORA"};
// Runs parallel to kEditions: entry i here is the flag for name i there. EditionBit's loop count
// of 4 must change with both arrays.
const uint32_t kEditionBits[] = {EF_TESSORA, EF_SORVIK, EF_CORVANE, EF_PELVORA};

uint32_t EditionBit(const std::string& keyword)
{
    for (int i = 0; i < 4; ++i)
        if (strcasecmp(keyword.c_str(), kEditions[i]) == 0)
            return kEditionBits[i];
    // Any other keyword, an empty one included, gives EF_OTHER, so the result is never an error.
    return EF_OTHER;
}

bool StartsWithNoCase(const std::string& s, size_t at, const char* prefix)
{
    size_t n = std::strlen(prefix);
    return s.size() >= at + n && strncasecmp(s.c_str() + at, prefix, n) == 0;
}

bool StartsSwitch(const std::string& s, size_t at)
{
    // A new switch must be added both here and to the chain in ParseCommandLine; otherwise its
    // text stays part of the field before it.
    for (const char* p : {"INST", "USER=", "DIR=", "LANG="})
        if (StartsWithNoCase(s, at, p))
            return true;
    return false;
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string ParentFolder(const std::string& dir)
{
    // The folder above: cut after the last slash before the final one.
    if (dir.size() < 2)
        return dir;
    // Searching from the second last character skips a closing slash: "/opt/kit/work/" gives
    // "/opt/kit/". A path with no earlier slash comes back unchanged.
    size_t cut = dir.rfind('/', dir.size() - 2);
    if (cut == std::string::npos)
        return dir;
    return dir.substr(0, cut + 1);
}

} // namespace

std::string ProgramIni()
{
    const char* env = std::getenv("TESSADMIN_PROGRAM_INI");
    // A variable that is set but empty counts as not set.
    if (env && *env)
        return env;
    return plat::FindPath(plat::ProgramDir() + "TessAdmin.ini");
}

std::string JoinArguments(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& a : args) {
        if (!line.empty())
            line += ' ';
        // Arguments are joined without quotes. Since the parser splits at switches and not at
        // blanks, "/DIR=/data/my" and "folder" become one folder name again.
        line += a;
    }
    return line;
}

// "/INST /USER=sorvik /DIR=/srv/paint" splits into "INST", "USER=sorvik" and "DIR=/srv/paint",
// because neither "srv" nor "paint" opens a switch. Text before the first switch is dropped. Flags
// of repeated switches add up, while a later DIR= or LANG= replaces the earlier one.
KitCommandLine ParseCommandLine(const std::string& commandLine)
{
    KitCommandLine result;
    const std::string line = Trim(commandLine);
    // Fields start after a "/" that opens a switch; any other "/" belongs
    // to the field (a Linux folder after DIR=).
    std::vector<std::string> fields;
    size_t start = std::string::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '/' || !StartsSwitch(line, i + 1))
            continue;
        if (start != std::string::npos)
            fields.push_back(Trim(line.substr(start, i - start)));
        start = i + 1;
    }
    if (start != std::string::npos)
        fields.push_back(Trim(line.substr(start)));
    // Fields after the eighth are ignored.
    if (fields.size() > 8)
        fields.resize(8);
    for (const std::string& f : fields) {
        if (StartsWithNoCase(f, 0, "INST"))
            result.flags |= EF_INST;
        else if (StartsWithNoCase(f, 0, "USER="))
            result.flags |= EditionBit(f.substr(5));
        else if (StartsWithNoCase(f, 0, "DIR="))
            result.dir = f.substr(4);
        else if (StartsWithNoCase(f, 0, "LANG="))
            result.lang = f.substr(5);
    }
    return result;
}

bool KitStart(const std::vector<std::string>& args, const std::string& programIni)
{
    EditionFlags = 0;
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the folder is empty and the
    // program's own folder is used.
    std::string programDir = programIni.substr(0, programIni.rfind('/') + 1);
    if (programDir.empty())
        programDir = plat::ProgramDir();
    KitDir = plat::WithTrailingSlash(programDir);
    std::string work = GetIniString("Directories", "Work", "", programIni);
    if (!work.empty()) {
        std::string mapped = plat::MapWindowsPath(work);
        // A relative work entry is taken from the program's folder, which KitDir still holds at
        // this point.
        if (mapped[0] != '/')
            mapped = KitDir + mapped;
        KitDir = plat::WithTrailingSlash(plat::FindPath(mapped));
    }
    KitTrace("KITDIR " + KitDir);

    const std::string commandLine = Trim(JoinArguments(args));
    KitCommandLine cmd;
    // Any argument, even a lone /LANG=, keeps the developer and edition entries of the settings
    // file from being read.
    if (!commandLine.empty()) {
        cmd = ParseCommandLine(commandLine);
        EditionFlags |= cmd.flags;
    } else {
        const std::string ini = KitIni();
        if (GetIniString("User", "Developer", "", ini) == "1")
            EditionFlags |= EF_DEVELOPER;
        EditionFlags |= EditionBit(GetIniString("User", "Info", "TESSORA", ini));
    }

    // A blank DIR= counts as not given. The default is the folder above the kit's:
    // "/opt/tessora/kit/" gives "/opt/tessora/".
    if (cmd.dir && !Trim(*cmd.dir).empty())
        WorkDir = plat::WithTrailingSlash(plat::FindPath(plat::MapWindowsPath(Trim(*cmd.dir))));
    else
        WorkDir = ParentFolder(KitDir);
    KitTrace("WORKDIR " + WorkDir);

    // The number is read as decimal, so LANG=1033 selects the language that LoadLanguageTexts
    // looks up as "0409LANG". Without the switch nothing is loaded here and the result is still
    // true.
    if (cmd.lang)
        return SetLanguage(int(std::lround(TextToDouble(*cmd.lang))));
    return true;
}

int ReadMonitorCalibration(double monitor[8], double gamma[3])
{
    static const double kDefault[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    // The defaults go in first, so the caller has usable values even when the library or its
    // function is not found; the result is then 0.
    for (int i = 0; i < 8; ++i)
        monitor[i] = kDefault[i];
    gamma[0] = gamma[1] = gamma[2] = 1.0;
    using ReadRegister = int (*)(double*, double*);
    // The lookup runs once per process and a failed one is not repeated. The library is never
    // closed, because `fn` points into it.
    static ReadRegister fn = [] {
        // An absolute path beside the program, never a search path.
        void* lib = dlopen((plat::ProgramDir() + "libovChroma.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        return lib ? reinterpret_cast<ReadRegister>(dlsym(lib, "ovReadRegister")) : nullptr;
    }();
    return fn ? fn(monitor, gamma) : 0;
}

bool SetLanguage(int languageId)
{
    ReadMonitorCalibration(CmsMonitor, CmsGamma);
    // Must be set before LoadLanguageTexts, which builds its column heading from it.
    LanguageId = languageId;
    if (LoadLanguageTexts()) {
        InitCodeTables();
        KitTrace("LANG " + std::to_string(languageId));
        return true;
    }
    KitTrace("MSG Invalid text format");
    // The wording is fixed in the code because the numbered texts are what failed to load.
    plat::MessageBox("Invalid text format", "Tessora Administration Kit", MB_OK | MB_ICONSTOP);
    return false;
}

std::string modMain::DecodeLineBreaks(const std::string& text)
{
    std::string s = text;
    // Each text takes one line of the file, so a bar marks a break inside it: "A|B" becomes "A", a
    // carriage return and "B".
    for (char& c : s)
        if (c == '|')
            c = '\r';
    return s;
}

// Reads a tab-separated table: the first line names the columns, and each later line holds a text
// number and that text per language. Texts is replaced only at the very end, so a failed load
// leaves the previous texts in place.
bool LoadLanguageTexts()
{
    std::string data;
    if (!plat::ReadWholeFile(plat::FindPath(KitDir + "TESSADMIN.DAT"), data))
        return false;
    const std::vector<std::string> lines = plat::SplitLines(data);
    if (lines.empty())
        return false;
    std::vector<std::string> header;
    if (SplitDelimited(lines[0], header, 5, '\t') <= 0)
        return false;
    char heading[32];
    // The mask keeps the heading to four hex digits: 1033 gives "0409LANG".
    std::snprintf(heading, sizeof heading, "%04XLANG", unsigned(LanguageId) & 0xFFFFu);
    int column = -1;
    for (int i = 0; i < 5 && column < 0; ++i)
        if (strcasecmp(header[size_t(i)].c_str(), heading) == 0)
            column = i;
    if (column < 0)
        return false;
    std::vector<std::string> texts(64);
    long last = 0;
    std::vector<std::string> fields;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (SplitDelimited(lines[i], fields, 5, '\t') <= 0)
            continue;
        double v = TextToDouble(fields[0]);
        long n = std::lround(v);
        // The last line with fields decides the size of the table, so the numbers must ascend:
        // anything above the final number is cut off. It is recorded before the range test, so a
        // final number outside 1 to 100000 makes the whole load fail.
        last = n;
        if (n < 1 || n > 100000) // a number no table of ours reaches
            continue;
        // Text n sits at index n - 1. The table grows with 64 spare places, so n = 65 resizes it
        // to 129; numbers the file skips stay empty.
        if (size_t(n) > texts.size())
            texts.resize(size_t(n) + 64);
        texts[size_t(n - 1)] = DecodeLineBreaks(fields[size_t(column)]);
    }
    if (last < 1 || last > 100000)
        return false;
    texts.resize(size_t(last));
    Texts = std::move(texts);
    return true;
}

// Rebuilds the tables from nothing and stops at the first code SetType refuses, leaving the later
// tables as they were. It must run again after each language change, since the entries made with
// Text() hold the wording of the language loaded at that time.
bool InitCodeTables()
{
    Dispensers.assign(TessoraDispenser::kCount, TessoraDispenser());
    for (int i = 0; i < TessoraDispenser::kCount; ++i)
        if (!Dispensers[size_t(i)].SetType(TessoraDispenser::Codes()[i]))
            return false;
    Spectros.assign(TessoraSpectro::kCount, TessoraSpectro());
    for (int i = 0; i < TessoraSpectro::kCount; ++i)
        if (!Spectros[size_t(i)].SetType(TessoraSpectro::Codes()[i]))
            return false;
    // The French name is split into two literals because a hex escape takes every hex digit that
    // follows; joined, the "a" of "ais" would become part of \xE7.
    Languages = {{"I", "I - Italiano"},
                 {"En", "En - English"},
                 {"F", "F - Fran\xE7"
                       "ais"},
                 {"D", "D - Deutsch"}};
    MatchPrograms = {
        {"NONE", Text(25)}, {"DEMO", Text(75)}, {"DARVEST", "Kalvium Ravelle"}, {"MERIN", "Merin Brenholt Tintavo"}};
    Protocols = {{"", Text(25)}, {"X", "Xon / Xoff"}, {"H", "Handshake"}, {"R", "Rts / Cts"}};
    return true;
}

// The code doubles as its own description. Duplicates are not looked for, and the result is the
// index of the new last entry.
int AddCodeEntry(std::vector<CodeEntry>& table, const std::string& code)
{
    table.push_back({code, code});
    return int(table.size()) - 1;
}
