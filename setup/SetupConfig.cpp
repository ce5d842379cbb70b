/*
 * Keeps what an installation needs to know about itself and carries it across a restart. The
 * description file supplies the settings; the paths, mode, language and completed steps are packed
 * into a byte string, which a continuation unpacks before it reads the description file again. Log
 * lines are built here and appended to the install log, with files to be registered also listed in
 * a second log. Failures with a message to show are left in m_Error until TakeError collects them.
 * The command line parser at the end stands apart from that state.
 */
#include "setup/SetupConfig.h"

#include "setup/SetupHelpers.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

// Reads the leading numbers of the kernel release: "6.8.0-45-generic" gives 6, 8 and 0. Parsing
// stops at the first mismatch, and parts not reached keep their initial values.
SystemVersion QuerySystemVersion()
{
    SystemVersion v;
    struct utsname u;
    if (::uname(&u) == 0)
        std::sscanf(u.release, "%d.%d.%d", &v.major, &v.minor, &v.build);
    return v;
}

// Replaces %s and %d alike with the next argument as text, and %% with one percent sign: "%s: 5%%"
// with "Disk" gives "Disk: 5%". A placeholder without an argument yields nothing, and any other %
// is copied as it stands. Inserted arguments are not scanned again, so a % in a file name does no
// harm.
std::string FormatText(const std::string& format, const std::vector<std::string>& args)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            char c = format[i + 1];
            if (c == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (c == 's' || c == 'd') {
                if (next < args.size())
                    out += args[next];
                ++next;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

CSetupConfig::CSetupConfig()
{
    // The user's language: its primary part only, as the system gives it.
    const char* lang = std::getenv("LC_ALL");
    // LC_ALL overrides LC_MESSAGES, which overrides LANG; an empty variable counts as unset. Only
    // the start of the value is compared, so "de_DE.UTF-8" selects 7, while "C" or no value leaves
    // English, 9.
    if (!lang || !*lang)
        lang = std::getenv("LC_MESSAGES");
    if (!lang || !*lang)
        lang = std::getenv("LANG");
    std::string l = lang ? lang : "";
    static const struct {
        const char* code;
        std::uint16_t id;
    } primaries[] = {{"en", 9}, {"fr", 12}, {"it", 16}, {"de", 7}, {"es", 10}, {"nl", 19}, {"pt", 22}};
    m_Language = 9;
    for (const auto& p : primaries)
        if (l.rfind(p.code, 0) == 0)
            m_Language = p.id;
    m_System = QuerySystemVersion();
}

// Success means that m_BadKey is still empty at the end; otherwise it names the first entry found
// wrong, and m_BadFile the file it is in. The settings read so far stay in the object even on
// failure.
bool CSetupConfig::ReadConfig()
{
    m_BadFile = m_DescriptionFile;
    m_BadKey.clear();
    if (!PathExists(m_DescriptionFile)) {
        m_BadKey = "[Config]";
        return false;
    }
    m_Application = IniString("Config", "Application", m_DescriptionFile);
    m_Company = IniString("Config", "Company", m_DescriptionFile);
    m_RootPath = IniString("Config", "RootPath", m_DescriptionFile);
    m_SetupDir = IniString("Config", "SetupDir", m_DescriptionFile);
    m_BackupDir = IniString("Config", "BackupDir", m_DescriptionFile);
    m_ProductKey = IniString("Config", "Registry", m_DescriptionFile);
    // Only values that are present are normalised, so that a missing entry is still empty when the
    // checks below look for it. The trailing slash lets other code append names directly.
    if (!m_RootPath.empty())
        m_RootPath = WithSlash(MapSetupPath(m_RootPath));
    if (!m_SetupDir.empty())
        m_SetupDir = WithSlash(plat::ToSlashes(m_SetupDir));
    if (!m_BackupDir.empty())
        m_BackupDir = WithSlash(plat::ToSlashes(m_BackupDir));
    if (m_RootPath.empty())
        m_BadKey = "[Config] - RootPath";
    else if (m_SetupDir.empty())
        m_BadKey = "[Config] - SetupDir";
    else if (m_BackupDir.empty())
        m_BadKey = "[Config] - BackupDir";
    // A setup or backup folder that climbs out of the root is no folder of ours.
    else if (IsUnsafeRelative(m_SetupDir))
        m_BadKey = "[Config] - SetupDir";
    else if (IsUnsafeRelative(m_BackupDir))
        m_BadKey = "[Config] - BackupDir";
    return m_BadKey.empty();
}

// Returns 1 when the folder is there, 0 when it could not be created or opened to everyone. Access
// rights are set only on a folder created here; an existing one keeps its own.
int CSetupConfig::EnsureRootPath()
{
    if (PathExists(m_RootPath))
        return 1;
    if (CreateFolderPath(m_RootPath) != 0)
        return 0;
    return GrantEveryoneFullControl(m_RootPath) ? 1 : 0;
}

// Plain concatenation: m_RootPath must already end in a slash, as ReadConfig leaves it.
std::string CSetupConfig::GetKeptFilesFolder() const
{
    return m_RootPath + m_BackupDir;
}

namespace {

// Lowest byte first, whatever the machine's own byte order. The shifts are done on the unsigned
// value, so negative numbers keep their bit pattern.
void PutInt32(std::string& out, std::int32_t v)
{
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out += char((u >> (8 * i)) & 0xFF);
}

// The length goes first, in the shortest of three forms: one byte below 255, then 0xFF and two
// bytes, then three 0xFF and four bytes. A length of 300 is written FF 2C 01. The values 255 and
// 65535 are kept as markers for the longer form, so a length of 255 itself is written FF FF 00.
void PutString(std::string& out, const std::string& s)
{
    if (s.size() < 255) {
        out += char(s.size());
    } else if (s.size() < 0xFFFF) {
        out += char(0xFF);
        out += char(s.size() & 0xFF);
        out += char((s.size() >> 8) & 0xFF);
    } else {
        out += char(0xFF);
        out += char(0xFF);
        out += char(0xFF);
        PutInt32(out, std::int32_t(s.size()));
    }
    out += s;
}

// Reads back what PutInt32 and PutString wrote, checking the bounds before each read. It holds a
// reference, so the bytes must outlive it. After a failed read the position may lie past a length
// prefix, so callers stop at the first failure.
class Reader {
public:
    explicit Reader(const std::string& b) : m_Bytes(b) {}
    bool Int32(std::int32_t& v)
    {
        if (m_Pos + 4 > m_Bytes.size())
            return false;
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= std::uint32_t(static_cast<unsigned char>(m_Bytes[m_Pos + size_t(i)])) << (8 * i);
        m_Pos += 4;
        v = static_cast<std::int32_t>(u);
        return true;
    }
    bool UInt16(std::uint16_t& v)
    {
        if (m_Pos + 2 > m_Bytes.size())
            return false;
        v = std::uint16_t(static_cast<unsigned char>(m_Bytes[m_Pos]) |
                          (static_cast<unsigned char>(m_Bytes[m_Pos + 1]) << 8));
        m_Pos += 2;
        return true;
    }
    bool String(std::string& s)
    {
        if (m_Pos >= m_Bytes.size())
            return false;
        size_t len = static_cast<unsigned char>(m_Bytes[m_Pos++]);
        if (len == 0xFF) {
            std::uint16_t l16;
            if (!UInt16(l16))
                return false;
            len = l16;
            if (l16 == 0xFFFF) {
                std::int32_t l32;
                if (!Int32(l32) || l32 < 0)
                    return false;
                len = size_t(l32);
            }
        }
        // Compared with the bytes that remain rather than by adding to m_Pos, which a huge length
        // could overflow.
        if (len > m_Bytes.size() - m_Pos)
            return false;
        s = m_Bytes.substr(m_Pos, len);
        m_Pos += len;
        return true;
    }
    bool AtEnd() const { return m_Pos == m_Bytes.size(); }

private:
    const std::string& m_Bytes;
    size_t m_Pos = 0;
};

} // namespace

// The order of the fields is the format: nothing in the bytes names them, so any change here must
// be made in LoadState too.
std::string CSetupConfig::StoreState() const
{
    std::string out;
    PutInt32(out, m_Mode);
    for (const std::string* s :
         {&m_DescriptionFile, &m_ListFile, &m_InstallLog, &m_RegistrationLog, &m_PreviousInstallation,
          &m_LastBackupFolder, &m_InitialSourceFolder, &m_CurrentSourceFolder, &m_InstallationFolder})
        PutString(out, *s);
    PutInt32(out, m_CompletedSteps);
    out += char(m_Language & 0xFF);
    out += char((m_Language >> 8) & 0xFF);
    return out;
}

// Everything is read into locals and checked before the first member is assigned, so refused bytes
// leave the object as it was.
bool CSetupConfig::LoadState(const std::string& bytes)
{
    Reader r(bytes);
    std::int32_t mode, steps;
    std::string s[9];
    std::uint16_t lang;
    if (!r.Int32(mode))
        return false;
    for (auto& v : s)
        if (!r.String(v))
            return false;
    if (!r.Int32(steps) || !r.UInt16(lang))
        return false;
    if (steps < 0 || steps > 4 || (mode != 0 && mode != 1))
        return false;
    m_Mode = mode;
    m_DescriptionFile = s[0];
    m_ListFile = s[1];
    m_InstallLog = s[2];
    m_RegistrationLog = s[3];
    m_PreviousInstallation = s[4];
    m_LastBackupFolder = s[5];
    m_InitialSourceFolder = s[6];
    m_CurrentSourceFolder = s[7];
    m_InstallationFolder = s[8];
    m_CompletedSteps = steps;
    m_Language = lang;
    return true;
}

// Stores the state, or loads it and checks that the installation can go on from it. Of the ways
// loading can fail, only missing folders or logs set m_Error; a bad description file is told by
// m_BadKey, and the rest return false alone.
bool CSetupConfig::SerializeState(const std::string& file, bool store)
{
    if (store) {
        if (!plat::WriteFileAtomic(file, StoreState()))
            return false;
        ::chmod(file.c_str(), 0600);
        return true;
    }
    // Refused like an unreadable file: a link, another user's file, or one
    // that others could have written.
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The checks use the open descriptor, so they hold for the very file that is read, even if the
    // path is replaced meanwhile. The limit of 1 MiB comes before the buffer is allocated.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) ||
        st.st_size > (1 << 20)) {
        ::close(fd);
        return false;
    }
    std::string bytes(size_t(st.st_size), '\0');
    ssize_t n = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (n != st.st_size || !LoadState(bytes))
        return false;
    // This must follow LoadState, which supplies the path of the description file.
    if (!ReadConfig())
        return false;
    if (!PathExists(m_CurrentSourceFolder) || !PathExists(m_InstallationFolder) || !PathExists(m_InstallLog) ||
        !PathExists(m_RegistrationLog)) {
        m_Error = {39, {file, "[Reboot]"}};
        return false;
    }
    return true;
}

// Hands the error over and clears it, so that the same failure is not reported twice.
ConfigError CSetupConfig::TakeError()
{
    ConfigError e = std::move(m_Error);
    m_Error = {};
    return e;
}

// The first match in table order wins when several bits are set. LOG_ERROR has no entry, so an
// error line still shows the kind it belongs to.
static const char* KindText(unsigned kind)
{
    static const struct {
        unsigned bit;
        const char* text;
    } kinds[] = {{LOG_DIR, "DIR"},     {LOG_FILE, "FILE"},    {LOG_SERVER, "SERVER"}, {LOG_SERVICE, "SERVICE"},
                 {LOG_GROUP, "GROUP"}, {LOG_LINK, "LINK"},    {LOG_REGKEY, "REGKEY"}, {LOG_SETTING, "SETTING"},
                 {LOG_SETUP, "SETUP"}, {LOG_UPDATE, "UPDATE"}};
    for (const auto& k : kinds)
        if (kind & k.bit)
            return k.text;
    return "";
}

// The kind decides the tab-separated columns: a file with value1 16 and value2 3 becomes FILE, the
// text, 0x10 and 3. Errors are tested first and drop both values.
bool CSetupConfig::WriteLog(unsigned kind, const std::string& text, long value1, long value2)
{
    char buf[64];
    std::string line;
    const char* k = KindText(kind);
    if (kind & LOG_ERROR)
        line = std::string(k) + "\tERROR\t" + text;
    else if (kind & (LOG_DIR | LOG_SERVICE | LOG_GROUP)) {
        std::snprintf(buf, sizeof buf, "0x%X", unsigned(value1));
        line = std::string(k) + "\t" + text + "\t" + buf;
    } else if (kind & LOG_FILE) {
        std::snprintf(buf, sizeof buf, "0x%X", unsigned(value1));
        line = std::string(k) + "\t" + text + "\t" + buf + "\t" + std::to_string(value2);
    } else if (kind & LOG_SERVER) {
        line = std::string(k) + "\t" + text + "\t" + std::to_string(int(value1)) + "\t" + std::to_string(int(value2));
    } else
        line = std::string(k) + "\t" + text;
    return WriteLogLine(kind, text, line);
}

bool CSetupConfig::WriteLog(unsigned kind, const std::string& text, long value1, const std::string& decision)
{
    // A decision has a column only in ordinary file lines; other kinds take the numeric form,
    // without it.
    if (!(kind & LOG_FILE) || (kind & LOG_ERROR))
        return WriteLog(kind, text, value1, 0L);
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%X", unsigned(value1));
    bool ok = WriteLogLine(kind, text, std::string("FILE\t") + text + "\t" + buf + "\t" + decision);
    // Listed for registration only once the install log has its line. If this second log cannot be
    // opened, the result is false though that line stays written.
    if (ok && (value1 & FLAG_REGISTER)) {
        FILE* f = std::fopen(m_RegistrationLog.c_str(), "a");
        if (!f) {
            m_Error = {41, {m_RegistrationLog, std::strerror(errno)}};
            return false;
        }
        std::fprintf(f, "%s\r\n", text.c_str());
        std::fclose(f);
    }
    return ok;
}

bool CSetupConfig::WriteLogLine(unsigned kind, const std::string& text, const std::string& line)
{
    // The text is tested, not the line, which has a kind and tabs even when the text is blank.
    // This refusal sets no m_Error, unlike a log that cannot be opened.
    if (kind == 0 || IsBlankText(text) || IsBlankText(m_InstallLog))
        return false;
    FILE* f = std::fopen(m_InstallLog.c_str(), "a");
    if (!f) {
        m_Error = {41, {m_InstallLog, std::strerror(errno)}};
        return false;
    }
    // The log is opened and closed for each line, so what is written reaches the system before the
    // next step begins.
    std::fprintf(f, "%s\r\n", line.c_str());
    std::fclose(f);
    return true;
}

// A flag is stored in upper case with its own name as value, until a plain parameter directly
// after it replaces that. Clearing m_LastFlag means that a second plain parameter is ignored, as
// is one before any flag.
void CSetupCommandLine::ParseParam(const std::string& param, bool flag, bool)
{
    if (flag) {
        std::string up = param;
        for (auto& c : up)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        m_Options[up] = up;
        m_LastFlag = up;
    } else if (!m_LastFlag.empty()) {
        m_Options[m_LastFlag] = param;
        m_LastFlag.clear();
    }
}

void CSetupCommandLine::Parse(const std::vector<std::string>& args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A flag is a slash or dash followed by letters alone, so "/mnt/cd", "-5" and a lone "-"
        // are values.
        bool flag = a.size() > 1 && (a[0] == '/' || a[0] == '-');
        for (size_t j = 1; flag && j < a.size(); ++j)
            flag = std::isalpha(static_cast<unsigned char>(a[j]));
        ParseParam(flag ? a.substr(1) : a, flag, i + 1 == args.size());
    }
}

bool CSetupCommandLine::HasOption(const std::string& flag) const
{
    return m_Options.count(flag) > 0;
}

// Names are matched as stored, so the caller passes them in upper case without the slash or dash.
// An absent option leaves the value untouched; one given without a value returns its own name.
bool CSetupCommandLine::GetOption(const std::string& flag, std::string& value) const
{
    auto it = m_Options.find(flag);
    if (it == m_Options.end())
        return false;
    value = it->second;
    return true;
}
