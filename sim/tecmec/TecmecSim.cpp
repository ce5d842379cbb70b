/*
 * Plays a dispensing program that talks to its driver through files. The constructor settles the
 * paths and makes a demo database if there is none; after that each Step looks for a formula file,
 * takes it away, logs it and, unless it is a command, answers with the file Supply builds.
 * ReadFile checks the format for both Step and Supply. The busy file marks the time from taking
 * the formula to the finished answer, so the order of the steps in Step matters.
 */
#include "sim/tecmec/TecmecSim.h"

#include "tessora/core/TextUtils.h"

#include "platform/atomicfile.h"
#include "platform/busyfile.h"
#include "platform/dao.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

bool Exists(const std::string& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

// Takes off one pair of quotes after trimming. The length check keeps a lone quote from counting
// as both ends.
std::string Unquote(std::string s)
{
    s = TrimString(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

// What the program reads, from the format alone: a command is one line
// without a line end ("X,SML", "X,XXX"); a formula is lines each ended CR LF,
// in the order P, I (product), I (colour), I (base), T, L, R, then C per
// colorant, U, D, N and V last. Empty when the file is neither.
std::vector<std::string> ReadFile(const std::string& bytes, std::string& why)
{
    if (bytes == "X,SML" || bytes == "X,XXX")
        return {bytes};
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find("\r\n", at);
        // The last line needs its CR LF too; without it the whole formula is rejected, as one cut
        // short would be.
        if (end == std::string::npos) {
            why = "a line not ended CR LF";
            return {};
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    // One letter a line, or '?' where the second character is no comma, so the order can be
    // checked as a single string. Two colorants give PIIITLRCCUDNV.
    std::string letters;
    for (const std::string& l : lines)
        letters += l.size() >= 2 && l[1] == ',' ? l[0] : '?';
    // P I I I T L R C... U D N V
    size_t c = 7;
    while (c < letters.size() && letters[c] == 'C')
        ++c;
    // The first comparison must stay first: it fails for fewer than seven lines, and the rest is
    // then skipped. Otherwise substr would throw for a start beyond the end, and back() would be
    // called on an empty list.
    if (letters.compare(0, 7, "PIIITLR") != 0 || letters.substr(c) != "UDNV" ||
        (lines.back() != "V,0" && lines.back() != "V,1")) {
        why = "lines out of order: " + letters;
        return {};
    }
    // The quote must stand right after "I,". The least length of 4 keeps one quote from serving as
    // both the opening and the closing one.
    for (size_t i = 1; i <= 3; ++i)
        if (lines[i].size() < 4 || lines[i][2] != '"' || lines[i].back() != '"') {
            why = "an I line without its quotes";
            return {};
        }
    return lines;
}

// Text that is no number gives 0, which later means no amount rather than an error.
double Number(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

} // namespace

void TecmecSim::MakeDemoDatabase(const std::string& path)
{
    using dao::CDaoFieldInfo;
    using dao::FieldType;
    dao::CDaoTableDefInfo t;
    t.m_strName = "SERBATOI";
    auto field = [](const char* name, FieldType type, long size = 0) {
        CDaoFieldInfo f;
        f.m_strName = name;
        f.m_nType = type;
        f.m_lSize = size;
        return f;
    };
    // TNKQNT holds thousands of cc: Supply divides by 1000 before it subtracts, so the 1.5 set
    // below lasts for 1500 cc.
    t.m_Fields = {field("COL", FieldType::Text, 20), field("CAP", FieldType::Double), field("ALL", FieldType::Double),
                  field("TNKQNT", FieldType::Double), field("TNKCOD", FieldType::Short)};
    dao::CDaoDatabase::Create(path, {t});
    dao::CDaoDatabase db;
    db.Open(path);
    const char* codes[] = {"TW", "BK", "YO", "RO"};
    // ALL is a keyword of SQL, so the column name has to be quoted.
    for (int i = 0; i < 4; ++i)
        db.Execute("INSERT INTO SERBATOI (COL, CAP, \"ALL\", TNKQNT, TNKCOD) VALUES (?, ?, ?, ?, ?)",
                   {dao::COleVariant::FromText(codes[i]), dao::COleVariant::FromDouble(2.0),
                    dao::COleVariant::FromDouble(0.2), dao::COleVariant::FromDouble(1.5),
                    dao::COleVariant::FromShort(short(i + 1))});
}

// The folder is joined to the file names as it is, so it must end in a slash.
TecmecSim::TecmecSim(const std::string& folder) : folder_(folder), ini_(folder + "SIM.INI")
{
    const std::string macc = folder + "MACC.INI";
    // MACC.INI gives the three exchange files as Windows paths, which are mapped to local ones.
    // The driver has to use the same entries, or the two sides would wait on different files.
    busy_ = plat::MapWindowsPath(plat::ProfileGet("Driver", "BusyFile", "C:\\COLORTECMECDRIVERBUSY.TXT", macc));
    formula_ = plat::MapWindowsPath(plat::ProfileGet("Driver", "NomeFile", "C:\\FORMULA.TXT", macc));
    supplied_ = plat::MapWindowsPath(plat::ProfileGet("Driver", "SuppliedFormula", "C:\\SUPPLIEDFORMULA.TXT", macc));
    database_ = folder + "Macchina.mdb";
    exitAtOnce = plat::ProfileGet("Sim", "Exit", "0", ini_) == "1";
    if (!Exists(database_)) {
        // Made under another name and renamed when whole, so that whoever
        // waits for the database never reads or replaces a half-made one.
        const std::string part = folder + "Macchina." + std::to_string(::getpid()) + ".mdb";
        // The process id in the name keeps two programs starting together from writing the same
        // part file. If making it fails, the part is removed and the simulator runs without a
        // database, which Supply allows for.
        try {
            MakeDemoDatabase(part);
            std::rename(part.c_str(), database_.c_str());
        } catch (const dao::CDaoException&) {
            std::remove(part.c_str());
        }
    }
}

// Handles one formula at most. False comes only from "X,XXX", the command to end; a formula that
// is rejected does not stop the program.
bool TecmecSim::Step()
{
    if (!Exists(formula_)) {
        // A short pause, so that a caller repeating Step does not keep the processor busy.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return true;
    }
    // Taken before the formula is read and deleted, so a driver that sees the formula disappear
    // finds the program already marked as busy.
    plat::BusyFileHold busy(busy_);
    std::string formula; // empty when the file went meanwhile
    plat::ReadWholeFile(formula_, formula);
    std::remove(formula_.c_str());
    std::string why;
    const std::vector<std::string> lines = ReadFile(formula, why);
    // A rejected formula is logged as "BAD" and the reason, an accepted one as its lines joined by
    // " | ", so each file taken leaves one record.
    std::string record = lines.empty() ? "BAD " + why : std::string();
    for (const std::string& l : lines)
        record += (record.empty() ? "" : " | ") + l;
    if (FILE* f = std::fopen((folder_ + "RECEIVED.LOG").c_str(), "a")) {
        std::fprintf(f, "%s\n", record.c_str());
        std::fclose(f);
    }
    // Lets changes made to SIM.INI while the program runs count for this formula.
    plat::ProfileFlushCache();
    if (lines.size() == 1 && lines[0] == "X,XXX")
        return false;
    if (lines.size() == 1 && lines[0] == "X,SML")
        return true;
    // Stays here for good with the formula gone, the busy file held and no answer written, which
    // is how a driver's timeout can be tested.
    if (plat::ProfileGet("Sim", "Hang", "0", ini_) == "1")
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    if (int slow = std::atoi(plat::ProfileGet("Sim", "Slow", "0", ini_).c_str()); slow > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    // The answer is in place before the busy file goes, since a driver waiting for that moment
    // would otherwise find no answer or the previous one.
    plat::WriteFileAtomic(supplied_, Supply(formula));
    busy.Release();
    std::remove(busy_.c_str());
    return true;
}

std::string TecmecSim::Supply(const std::string& formula)
{
    double can = 0;
    std::vector<std::pair<std::string, double>> comps;
    std::string why;
    // The formula is parsed again here. One that was rejected yields no lines, so the answer then
    // has no &COMP line.
    for (const std::string& l : ReadFile(formula, why)) {
        // Takes the text between the first and second comma. Without a second one the length is
        // still huge after subtracting 2, so substr runs to the end of the line.
        if (l.rfind("L,", 0) == 0)
            can = Number(l.substr(2, l.find(',', 2) - 2));
        if (l.rfind("C,", 0) == 0) {
            size_t a = l.find(',', 2), b = l.find(',', a + 1);
            // Both the code and the quantity need a comma behind them; a C line without these is
            // passed over.
            if (a != std::string::npos && b != std::string::npos)
                comps.push_back({Unquote(l.substr(2, a - 2)), Number(l.substr(a + 1, b - a - 1))});
        }
    }
    std::string out = "&MODE,\"D\"\r\n";
    dao::CDaoDatabase db;
    bool open = true;
    try {
        db.Open(database_);
    } catch (const dao::CDaoException&) {
        // Without a database the answer is still complete; only the levels are not lowered.
        open = false;
    }
    for (const auto& [code, perUnit] : comps) {
        // A quantity of 0.5 in a formula whose L line says 4 gives 2 cc, reported as 2.000 in both
        // number fields and taken off the tank as 0.002.
        const double cc = perUnit * can;
        out += "&COMP,\"" + code + "\"," + FormatDoubleC("%.3f", cc) + "," + FormatDoubleC("%.3f", cc) + "\r\n";
        if (open && cc > 0) {
            try {
                // MAX stops the level at 0, so a tank that runs dry is still reported as fully
                // supplied. A code without a tank changes no row, and a failed update does not
                // spoil the answer.
                db.Execute("UPDATE SERBATOI SET TNKQNT = MAX(TNKQNT - ?, 0) WHERE COL = ?",
                           {dao::COleVariant::FromDouble(cc / 1000.0), dao::COleVariant::FromText(code)});
            } catch (const dao::CDaoException&) {
            }
        }
    }
    // The closing word can be set in SIM.INI, so a test can make the driver see an ending other
    // than OK.
    out += "&TERM,\"" + plat::ProfileGet("Sim", "Term", "OK", ini_) + "\"\r\n";
    return out;
}

} // namespace sim
