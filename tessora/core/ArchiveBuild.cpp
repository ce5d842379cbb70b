/*
 * Turns text colour tables and formula files into binary colour archives. Both builders can first
 * compare time stamps, then write through ArchiveWriter: a header with a provisional count, the
 * records, each followed by its spectral data if it has any, the header again with the final
 * count, and the commit that puts the new file in place. A return before the commit leaves the
 * existing archive as it was. The formula import takes its starting records from colour archives
 * already on disk, so those have to be built before it.
 */
#include "tessora/core/ArchiveBuild.h"

#include "tessora/core/ArchiveLines.h"
#include "tessora/core/ColorArchive.h"
#include "tessora/core/DbfFormulas.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A quantity as its 32-bit field holds it: truncated, nothing below 0, and
// a figure too big for the field (a damaged or foreign file) at its top
// rather than wrapped round to a small number.
DWORD QuantityField(double v)
{
    // Written as a negation so that a NaN, for which every comparison is false, also gives 0.
    if (!(v > 0))
        return 0;
    // Tested before the cast because converting a double beyond the target's range is undefined in
    // C++. Below the limit the cast drops the fraction, so 1.9 gives 1.
    if (v >= 4294967295.0)
        return 0xFFFFFFFFu;
    return DWORD(v);
}

// A null log is accepted and turns logging off. A format with a single %s leaves b unused. Each
// message is flushed, so it is on file even if the build dies later.
void Log(std::FILE* log, const char* format, const std::string& a = {}, const std::string& b = {})
{
    if (!log)
        return;
    std::fprintf(log, format, a.c_str(), b.c_str());
    std::fflush(log);
}

std::string Upper(std::string s)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // accented bytes have where char is signed.
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Strips every byte up to the space, tabs and line ends included; a blank text comes back empty.
// The unsigned comparison keeps bytes above 127 from counting as control characters.
std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

// Columns [from, to] of a fixed-column line, trimmed.
std::string Col(const std::string& line, size_t from, size_t to)
{
    // A short line gives an empty field here, whereas substr would throw for a start beyond the
    // end. Both bounds are included, so columns 0 to 5 are six characters.
    if (from >= line.size())
        return {};
    return Trim(line.substr(from, to - from + 1));
}

std::string StripEnd(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// The archive is written into a copy beside it and renamed over it only when
// the build succeeded: a failed build never leaves a partial archive that a
// later check would take for up to date.
class ArchiveWriter {
public:
    // The temporary name is built from archive_, not from the parameter, which has been moved from
    // by then. This relies on archive_ being declared before temp_.
    explicit ArchiveWriter(std::string archive) : archive_(std::move(archive)), temp_(archive_ + ".new") {}
    // Closes the stream while buffer_, which it writes through, still exists, and removes the
    // temporary file unless Commit has renamed it.
    ~ArchiveWriter()
    {
        if (f_)
            std::fclose(f_);
        if (!committed_)
            ::unlink(temp_.c_str());
    }
    bool Create()
    {
        // The file is opened for reading too because CopyExisting reads the header back from it.
        // The buffer below has to be set before the first read or write on the stream.
        f_ = std::fopen(temp_.c_str(), "w+b");
        indexed_ = true;
        // Records go out in large blocks rather than a system call every
        // few records.
        if (f_)
            std::setvbuf(f_, buffer_.data(), _IOFBF, buffer_.size());
        return f_ != nullptr;
    }
    // Starts from the existing archive's bytes (for appending).
    bool CopyExisting(BYTE* head)
    {
        // Copies the old archive whole, fills head from the copy and leaves the position at the
        // end, ready for new records. It fails when the first field is not the header size, which
        // marks a file of another kind.
        std::FILE* in = std::fopen(archive_.c_str(), "rb");
        if (!in)
            return false;
        std::vector<char> buf(65536);
        size_t n;
        bool ok = true;
        while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
            ok = ok && std::fwrite(buf.data(), 1, n, f_) == n;
        std::fclose(in);
        indexed_ = false; // the copied records are not in entries_
        // C requires a seek between writing and reading on the same stream; the seek to the end
        // two lines down serves the way back as well.
        if (!ok || std::fseek(f_, 0, SEEK_SET) != 0 || std::fread(head, 1, ARCHIVE_HEADER_SIZE, f_) != ARCHIVE_HEADER_SIZE)
            return false;
        return le::GetU32(head) == ARCHIVE_HEADER_SIZE && std::fseek(f_, 0, SEEK_END) == 0;
    }
    bool Write(const void* p, size_t n)
    {
        // Counts everything written, extra data included, so that WriteRecord knows where each
        // record starts. The header's second writing is counted too, so no record may be written
        // after WriteHeader.
        end_ += n;
        return std::fwrite(p, 1, n, f_) == n;
    }
    // The index entry is kept as the record is written, so that the index
    // needs no second reading of the archive.
    bool WriteRecord(const COLORREC& rec)
    {
        BYTE buf[COLORREC_SIZE];
        ColorRecToBytes(rec, buf);
        // The code as the index keeps it: up to its end, at most a key's length.
        if (indexed_)
            entries_.push_back({DWORD(end_), std::string(rec.Code, strnlen(rec.Code, ARCHIVE_INDEX_KEY - 1))});
        return Write(buf, sizeof buf);
    }
    bool WriteHeader(const BYTE* head)
    {
        long end = std::ftell(f_);
        bool ok = std::fseek(f_, 0, SEEK_SET) == 0 && Write(head, ARCHIVE_HEADER_SIZE) && std::fseek(f_, end, SEEK_SET) == 0;
        return ok;
    }
    bool Commit()
    {
        // The replacement syncs the file before it takes the archive's name.
        bool ok = std::fflush(f_) == 0;
        // The file is closed even when the flush failed, and f_ is cleared before any return so
        // that the destructor does not close it a second time.
        ok = std::fclose(f_) == 0 && ok;
        f_ = nullptr;
        if (!ok)
            return false;
        if (!plat::ReplaceWithFile(temp_, archive_))
            return false;
        // From here the destructor must leave the temporary name alone. The old index describes
        // the replaced file, so it is removed before a new one is made. After CopyExisting the
        // entries cover only the new records, and the index is rebuilt from the archive instead.
        committed_ = true;
        ::unlink(ArchiveIndexPath(archive_).c_str());
        if (indexed_)
            ArchiveWriteIndex(archive_, std::move(entries_));
        else
            ArchiveRebuildIndex(archive_);
        return true;
    }

private:
    std::string archive_, temp_;
    std::FILE* f_ = nullptr;
    bool committed_ = false;
    bool indexed_ = false;
    std::uint64_t end_ = 0; // bytes written since Create
    std::vector<ARCHIVEINDEXENTRY> entries_;
    std::vector<char> buffer_ = std::vector<char>(size_t(1) << 20);
};

void PutHeader(BYTE* head, DWORD count, FILETIME64 stamp, const std::string& name)
{
    // The layout is the header size at 0, the record count at 4, the source's time at 8 and the
    // name at 16, in 64 bytes of which 63 at most are text. Clearing first leaves no stray memory
    // in the file.
    std::memset(head, 0, ARCHIVE_HEADER_SIZE);
    le::PutU32(head, ARCHIVE_HEADER_SIZE);
    le::PutU32(head + 4, count);
    le::PutU64(head + 8, stamp);
    SetRecText(reinterpret_cast<char*>(head + 16), 64, name.substr(0, 63));
}

// 1 when a build is due, 0 when the archive is up to date.
int OutOfDate(const std::string& archive, const std::string& source)
{
    std::string a = plat::FindPath(archive);
    // A missing source also counts as due, so the caller goes on to the build, which then reports
    // that it cannot open the file.
    if (!fs::exists(a) || !fs::exists(plat::FindPath(source)))
        return 1;
    ARCHIVE* ar = ArchiveOpen(a);
    if (!ar)
        return 1;
    // Copied out before ArchiveClose, after which ar may not be used.
    FILETIME64 stamp = ar->stamp;
    ArchiveClose(ar);
    // An equal time means up to date. That is the usual case, since a build stores the source's
    // own write time as the stamp.
    return CompareArchiveStamp(a, stamp, GetFileWriteTime(source)) >= 0 ? 0 : 1;
}

std::string DescrSep()
{
    CTessoraApp* app = TheApp();
    if (!app)
        return {};
    return ColorListSeparator(app->m_strIniFile);
}

// With the separator " - ", the field "A12 - Sand" gives code A12 and name Sand. When the
// separator is empty or not in the field, the whole text serves as both, cut to 31 and 63
// characters.
void SplitCodeName(const std::string& field, const std::string& sep, COLORREC& rec)
{
    size_t p = sep.empty() ? std::string::npos : field.find(sep);
    if (p == std::string::npos) {
        SetRecText(rec.Code, field.substr(0, 31));
        SetRecText(rec.Name, field.substr(0, 63));
    } else {
        SetRecText(rec.Code, field.substr(0, std::min<size_t>(p, 31)));
        SetRecText(rec.Name, field.substr(p + sep.size(), 63));
    }
}

// The result reuses LabValue, so its a and b members carry chroma and hue here.
void LabToLCH(COLORREC& rec)
{
    LabValue lab{rec.Lab[0], rec.Lab[1], rec.Lab[2]}, lch{};
    ovLabToLCH(&lch, &lab);
    rec.LCH[0] = lch.L;
    rec.LCH[1] = lch.a;
    rec.LCH[2] = lch.b;
}

// Returns false and leaves rec.Lab untouched when the spectrum cannot be converted.
bool LabFromSpectre(COLORREC& rec, const std::vector<BYTE>& block)
{
    LabValue xyz{}, lab{};
    if (!ovSpectreToXYZ(&xyz, reinterpret_cast<const SPECTRE*>(block.data())))
        return false;
    ovXYZToLab(&lab, &xyz);
    rec.Lab[0] = lab.L;
    rec.Lab[1] = lab.a;
    rec.Lab[2] = lab.b;
    return true;
}

// The first four kinds are named by a DATA= line in a table with a heading. The two lists have no
// heading and are recognised by the fields of their first line.
enum class Kind { None, Lab, Rgb, Spectre16, Spectre31, LabList, SpectreList };

} // namespace

// Returns 1 after a successful build and 0 on failure, but also 0 when BUILD_IF_OLDER finds the
// archive up to date. Only the log tells these two apart.
int BuildColorArchive(int flags, const std::string& archive, const std::string& table, std::FILE* log,
                      const MonitorProfile* monitor)
{
    if ((flags & BUILD_IF_OLDER) && !OutOfDate(archive, table))
        return 0;
    // Without BUILD_ARCHIVE nothing is written, so BUILD_IF_OLDER alone just asks whether a build
    // is due.
    if (!(flags & BUILD_ARCHIVE))
        return 1;
    std::string archivePath = plat::FindPath(archive);
    ArchiveWriter out(archivePath);
    if (!out.Create()) {
        Log(log, "Can't create BIN file %s\n", archive);
        return 0;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(plat::FindPath(table).c_str(), "rb"), std::fclose);
    if (!in) {
        Log(log, "Can't open table file %s\n", table);
        return 0;
    }
    std::string name = fs::path(table).stem().string().substr(0, 63);
    FILETIME64 stamp = GetFileWriteTime(table);
    BYTE head[ARCHIVE_HEADER_SIZE];
    // This header holds the place with a count of 0; the real count is known only after the last
    // row. The name is the table's file name unless a NAME= line replaces it.
    PutHeader(head, 0, stamp, name);
    if (!out.Write(head, sizeof head)) {
        Log(log, "Can't write header to %s\n", archive);
        return 0;
    }
    // Heading.
    int version = 0;
    Kind kind = Kind::None;
    DWORD quality = COLORREC_QUALITY_NORMAL;
    std::string line;
    // Reading stops as soon as both VERSION and DATA are known, so QUALITY and NAME take effect
    // only if they come before the later of those two.
    while (ReadLine1023(in.get(), line)) {
        size_t p;
        if ((p = line.find("VERSION=")) != std::string::npos)
            version = StrToInt(line.substr(p + 8));
        else if ((p = line.find("DATA=")) != std::string::npos) {
            std::string rest = line.substr(p + 5);
            if (rest.find("CIELAB1976") != std::string::npos)
                kind = Kind::Lab;
            else if (rest.find("RGB255") != std::string::npos)
                kind = Kind::Rgb;
            else if (rest.find("SPECTRE16") != std::string::npos)
                kind = Kind::Spectre16;
            else if (rest.find("SPECTRE31") != std::string::npos)
                kind = Kind::Spectre31;
        } else if ((p = line.find("QUALITY=")) != std::string::npos) {
            std::string rest = line.substr(p + 8);
            quality = rest.find("MANUAL") != std::string::npos ? COLORREC_QUALITY_MANUAL
                      : rest.find("NONE") != std::string::npos ? COLORREC_QUALITY_NONE
                                                                : COLORREC_QUALITY_NORMAL;
        } else if ((p = line.find("NAME=")) != std::string::npos) {
            std::string n = line.substr(p + 5);
            size_t cut = 0;
            // The name ends at the first control character, which drops the line end and anything
            // after a tab.
            while (cut < n.size() && static_cast<unsigned char>(n[cut]) >= 32)
                ++cut;
            name = n.substr(0, std::min<size_t>(cut, 63));
        }
        if (version != 0 && kind != Kind::None)
            break;
    }
    std::string sep = DescrSep();
    bool headed = version == 1 && kind != Kind::None;
    // The search for a heading has used up the file, so it is rewound. A quality picked up on the
    // way is dropped, since without a valid heading that line was not a setting.
    if (!headed) {
        std::rewind(in.get());
        quality = COLORREC_QUALITY_NORMAL;
        std::vector<std::string> f;
        int nf = 0;
        if (ReadLine1023(in.get(), line))
            nf = SplitFields(StripEnd(line), f, 64, ';', false);
        // A code and 31 values make 32 fields, which marks a spectral list. With fewer, the three
        // figures after the code must all differ from 0 for the line to pass as a Lab list;
        // otherwise the file is refused.
        if (nf >= 32)
            kind = Kind::SpectreList;
        else if (nf > 3 && ParseDecimal(f[1]) != 0 && ParseDecimal(f[2]) != 0 && ParseDecimal(f[3]) != 0)
            kind = Kind::LabList;
        else {
            Log(log, "File %s not valid (VERSION or DATA)\n", table);
            return 0;
        }
        // The line just examined is already the first colour, so reading starts over from it.
        std::rewind(in.get());
    } else {
        bool started = false;
        while (!started && ReadLine1023(in.get(), line))
            started = line.rfind("START", 0) == 0;
        if (!started) {
            Log(log, "File %s not valid (no START section)\n", table);
            return 0;
        }
    }
    PutHeader(head, 0, stamp, name);
    int points = kind == Kind::Spectre16 ? 16 : 31;
    // Both forms cover the same range from 400 to 700: 15 steps of 20 or 30 steps of 10.
    int step = kind == Kind::Spectre16 ? 20 : 10;
    DWORD count = 0;
    DWORD offset = ARCHIVE_HEADER_SIZE;
    std::vector<std::string> f; // reused for every line
    while (ReadLine1023(in.get(), line)) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // Only a table with a heading has an END line. In a list, a code starting with these
        // letters is an ordinary row.
        if (headed && line.size() >= 3 && std::toupper((unsigned char)line[0]) == 'E' &&
            std::toupper((unsigned char)line[1]) == 'N' && std::toupper((unsigned char)line[2]) == 'D')
            break;
        bool list = kind == Kind::LabList || kind == Kind::SpectreList;
        if (SplitFields(line, f, list ? 64 : 48, list ? ';' : '\t', false) <= 0 || IsBlank(f[0]))
            continue;
        if (f.size() < 40) // never fewer than asked for; the fields read below stop at 33
            f.resize(40);
        COLORREC rec{};
        rec.Size = COLORREC_SIZE;
        rec.Quality = quality;
        std::vector<BYTE> block;
        if (list)
            SplitCodeName(f[0], sep, rec);
        else {
            SetRecText(rec.Code, f[0].substr(0, 31));
            SetRecText(rec.Name, IsBlank(f[1]) ? std::string() : f[1].substr(0, 63));
        }
        switch (kind) {
        case Kind::Lab:
            // Headed tables hold Lab as whole hundredths, so 5325 means 53.25. The lists read
            // further down use plain decimals.
            for (int i = 0; i < 3; ++i)
                rec.Lab[i] = StrToInt(f[2 + size_t(i)]) / 100.0;
            break;
        case Kind::Rgb: {
            LabValue lab{};
            // Red goes into the lowest byte, so 255, 128, 0 becomes 0x0080FF. The mask keeps a
            // figure above 255 from spilling into the next colour.
            COLORREF rgb = DWORD(StrToInt(f[2]) & 255) | DWORD(StrToInt(f[3]) & 255) << 8 |
                           DWORD(StrToInt(f[4]) & 255) << 16;
            ovRGBToLab(&lab, rgb, monitor, nullptr);
            rec.Lab[0] = lab.L;
            rec.Lab[1] = lab.a;
            rec.Lab[2] = lab.b;
            break;
        }
        case Kind::LabList:
            for (int i = 0; i < 3; ++i)
                rec.Lab[i] = ParseDecimal(f[1 + size_t(i)]);
            break;
        case Kind::Spectre16:
        case Kind::Spectre31:
        case Kind::SpectreList: {
            // A list has code and name in one field, so its values start at 1; a headed table has
            // a name column and starts at 2.
            size_t first = kind == Kind::SpectreList ? 1 : 2;
            int n = kind == Kind::SpectreList ? 31 : points;
            std::vector<double> values;
            for (int i = 0; i < n; ++i)
                values.push_back(ParseDecimal(f[first + size_t(i)]));
            block = MakeSpectreBlock(400, kind == Kind::SpectreList ? 10 : step, values);
            LabFromSpectre(rec, block);
            // The flag and the length tell a reader how many bytes follow this record before the
            // next one, so they must match the block written below.
            rec.Flags |= COLORREC_FLAG_EXTRA;
            rec.ExtraData = DWORD(block.size());
            break;
        }
        default: break;
        }
        LabToLCH(rec);
        if (!out.WriteRecord(rec)) {
            Log(log, "Can't write to %s\n", archive);
            return 0;
        }
        if (!block.empty() && !out.Write(block.data(), block.size())) {
            Log(log, "Can't write spectre to %s\n", archive);
            return 0;
        }
        offset += COLORREC_SIZE + DWORD(block.size());
        ++count;
    }
    (void)offset;
    PutHeader(head, count, stamp, name);
    if (!out.WriteHeader(head) || !out.Commit()) {
        Log(log, "Can't write to %s\n", archive);
        return 0;
    }
    return 1;
}

namespace {

struct FormulaSource {
    enum Layout { Keyword, Fix, Tab, Frm } layout = Keyword;
};

double WeightQuantity(const std::string& text, const CProductRec* p)
{
    // Amounts are counted in steps of unit / fraction, with a missing or zero factor taken as 1.
    // With unit 1 and fraction 10, "2.38" gives 23.8 and is stored as 24. Adding a little less
    // than one half sends an exact half down: 1.25 gives 12.5 and then 12.
    double um = p && p->m_dUnit != 0 ? p->m_dUnit : 1.0;
    double fr = p && p->m_dFraction != 0 ? p->m_dFraction : 1.0;
    return std::floor(ParseDecimal(text) * fr / um + 0.499999);
}

} // namespace

// Of colorArchives only the folder matters. dyes is a list ended by a null pointer, or null to
// accept every colorant. The product may be null only when no build is asked for. The return
// values are those of BuildColorArchive.
int ImportFormulaFile(int flags, const std::string& archive, const std::string& source, std::FILE* log,
                      const char* colorArchives, const CProductRec* product, const char* const* dyes)
{
    if ((flags & BUILD_IF_OLDER) && !OutOfDate(archive, source))
        return 0;
    if (!(flags & BUILD_ARCHIVE))
        return 1;
    if (!product)
        return 0;
    std::string path = plat::FindPath(source);
    std::string temp;
    // Removes the converted text on every way out and does nothing while temp is empty. It is
    // declared before the input file, so the file is closed before its name is removed.
    struct TempGuard {
        std::string* p;
        ~TempGuard()
        {
            if (!p->empty())
                ::unlink(p->c_str());
        }
    } guard{&temp};
    if (Upper(source).find(".DBF") != std::string::npos) {
        std::string tmpl = (fs::temp_directory_path() / "TXTXXXXXX").string();
        // mkstemp creates the file and writes its final name into tmpl. The descriptor is not
        // needed, as the conversion gets the file by name.
        int fd = mkstemp(tmpl.data());
        if (fd < 0)
            return 0;
        ::close(fd);
        temp = tmpl;
        if (!ConvertDbfFormulas(path, temp, product->m_strColorantPos, log))
            return 0;
        path = temp;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in)
        return 0;
    std::string archivePath = plat::FindPath(archive);
    ArchiveWriter out(archivePath);
    if (!out.Create()) {
        Log(log, "Can't create BIN file %s\n", archive);
        return 0;
    }
    BYTE head[ARCHIVE_HEADER_SIZE];
    // For a DBF the time comes from the original file. The converted text is new on each run, and
    // its time would say nothing about the source.
    FILETIME64 sourceTime = GetFileWriteTime(path == temp ? source : path);
    bool appended = (flags & BUILD_APPEND) && fs::exists(archivePath) && fs::file_size(archivePath) > 0;
    if (appended) {
        if (!out.CopyExisting(head)) {
            Log(log, "Can't read/write header to %s\n", archive);
            return 0;
        }
        // An archive fed by several sources keeps the newest of their times, so appending an older
        // file does not set the stamp back.
        if (le::GetU64(head + 8) < sourceTime)
            le::PutU64(head + 8, sourceTime);
    } else {
        PutHeader(head, 0, sourceTime, fs::path(archive).stem().string());
        if (!out.Write(head, sizeof head)) {
            Log(log, "Can't read/write header to %s\n", archive);
            return 0;
        }
    }
    DWORD count = le::GetU32(head + 4);

    // The colour archives the codes are looked up in.
    std::vector<ARCHIVE*> colors;
    // Closes the opened archives on every return; it is declared after colors and so runs while
    // the vector still exists.
    struct CloseAll {
        std::vector<ARCHIVE*>& v;
        ~CloseAll()
        {
            for (ARCHIVE* a : v)
                ArchiveClose(a);
        }
    } closeAll{colors};
    // Each .BIN file in the folder is tried, in upper or lower case, and those that do not open
    // are left out. With the error code a missing folder gives an empty list instead of an
    // exception.
    if (colorArchives && *colorArchives) {
        fs::path pat = plat::ToSlashes(colorArchives);
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(plat::FindPath(pat.parent_path().string()), ec))
            if (Upper(e.path().extension().string()) == ".BIN")
                names.push_back(e.path().string());
        // Directory order is not defined, and the first archive holding a code supplies its
        // colour, so sorting makes the choice the same on every run.
        std::sort(names.begin(), names.end());
        for (const auto& n : names)
            if (ARCHIVE* a = ArchiveOpen(n))
                colors.push_back(a);
    }
    CTessoraApp* app = TheApp();

    // Writes one record and, after it, the spectral data of the colour it started from. found is
    // that colour as it was before the formula changed it, and its code and length are used to
    // fetch the data again. A false return means a failed write and ends the import.
    auto emit = [&](COLORREC& rec, const std::string& code, const char* flagText, ARCHIVE* from,
                    const COLORREC& found) -> bool {
        (void)code;
        if (flagText && app)
            app->ParseColorFlags(&rec, flagText);
        std::vector<BYTE> extra;
        if (from && found.ExtraData) {
            COLORREC again;
            if (!ArchiveFind(from, found.Code, &again, &extra) || extra.size() != found.ExtraData) {
                // The record keeps its length only when the data is there.
                Log(log, "Can't get follow data\n");
                extra.clear();
                rec.ExtraData = 0;
                rec.Flags &= ~COLORREC_FLAG_EXTRA;
            }
        } else
            rec.ExtraData = 0;
        if (!out.WriteRecord(rec)) {
            Log(log, "Can't write to %s\n", archive);
            return false;
        }
        if (!extra.empty() && !out.Write(extra.data(), extra.size())) {
            Log(log, "Can't write follow data to %s\n", archive);
            return false;
        }
        ++count;
        return true;
    };
    // The starting record: the colour of that code, or a new one.
    auto start = [&](const std::string& code, COLORREC& rec, ARCHIVE*& from) {
        // The first archive that has the code wins, and from remembers it for emit. Otherwise the
        // record is cleared, because the keyword branch passes the same one for each formula, and
        // the code doubles as the name.
        from = nullptr;
        for (ARCHIVE* a : colors)
            if (ArchiveFind(a, code.c_str(), &rec)) {
                from = a;
                return;
            }
        rec = COLORREC{};
        rec.Size = COLORREC_SIZE;
        SetRecText(rec.Code, code.substr(0, 31));
        SetRecText(rec.Name, code.substr(0, 63));
    };

    enum Layout { Keyword, Fix, Tab, Frm };
    Layout layout = Upper(source).find(".FRM") != std::string::npos ? Frm : Keyword;
    DWORD refQuantity = 0;
    std::string refUnit;
    // The same mark the product list reads (upper case): quantities scale as
    // weights only for a product that loads as one.
    bool weightTab = product->m_strFlags.find('W') != std::string::npos;
    std::string line;
    bool formatSeen = false;
    // Keyword-line state.
    bool inFormula = false;
    COLORREC kw{};
    ARCHIVE* kwFrom = nullptr;
    COLORREC kwFound{};
    std::string kwCode, kwMsg;
    int kwStage = 0; // 1 after FORMUL, 2 after COLORS, 3 after QUANT
    bool kwHasR = false, kwHasMsg = false;
    // Writes the formula gathered so far. Nothing in the file marks a formula's end, so this runs
    // at the next FORMUL= line and once after the last line. A formula that never reached QUANT=
    // is dropped without a message, and that still counts as success.
    auto flushKeyword = [&]() -> bool {
        if (!inFormula)
            return true;
        inFormula = false;
        if (kwStage < 3)
            return true;
        // A missing R= is only reported; the formula is written with the base quantity its
        // starting record had.
        if (!kwHasR)
            Log(log, "Formula %s w/out R in %s\n", kwCode, archive);
        if (dyes) {
            // Each colorant must begin with one of the listed texts. A single unknown one leaves
            // out the whole formula, but returns true so that the import goes on.
            for (int i = 0; i < 5; ++i) {
                std::string d = RecText(kw.Dye[i]);
                if (d.empty())
                    continue;
                bool known = false;
                for (const char* const* k = dyes; *k && !known; ++k)
                    known = d.rfind(*k, 0) == 0;
                if (!known) {
                    Log(log, "Skip %s in %s\n", kwCode, archive);
                    return true;
                }
            }
        }
        return emit(kw, kwCode, kwHasMsg ? kwMsg.c_str() : nullptr, kwFrom, kwFound);
    };

    while (ReadLine1023(in.get(), line)) {
        if (!formatSeen) {
            bool fix = line.find("FORMAT=FIX") != std::string::npos;
            bool tab = line.find("FORMAT=TAB") != std::string::npos;
            if (fix || tab) {
                formatSeen = true;
                layout = fix ? Fix : Tab;
                std::string r;
                // The line after FORMAT= has to give the reference quantity, without which the
                // rows cannot be read, so reading stops there.
                if (!ReadLine1023(in.get(), r) || r.find("R=") == std::string::npos)
                    break;
                std::string rest = r.substr(r.find("R=") + 2);
                // "R=1.5 KG" gives 1500 and KG; any unit without KG in it counts as L. Rows with
                // no base quantity of their own use this figure.
                refQuantity = QuantityField(ParseDecimal(Trim(rest).substr(0, Trim(rest).find(' '))) * 1000);
                refUnit = Upper(rest).find("KG") != std::string::npos ? "KG" : "L";
                continue;
            }
        }
        std::string l = StripEnd(line);
        if (layout == Fix || layout == Tab || layout == Frm) {
            std::string code, base, flagText, nameText;
            std::string dye[5], qty[5];
            DWORD baseQ = refQuantity;
            bool hasFlag = false;
            if (layout == Fix) {
                if (line.size() < 10)
                    continue;
                code = Col(l, 0, 5);
                base = Col(l, 6, 9);
                // The five pairs take nine columns each, three for the colorant and six for the
                // quantity: the first at 10 to 12 and 13 to 18, the second at 19 to 21 and 22 to
                // 27.
                for (int i = 0; i < 5; ++i) {
                    dye[i] = Col(l, 10 + size_t(i) * 9, 12 + size_t(i) * 9);
                    qty[i] = Col(l, 13 + size_t(i) * 9, 18 + size_t(i) * 9);
                }
                double bq = ParseDecimal(Col(l, 55, 61));
                if (bq != 0)
                    baseQ = QuantityField(bq * 1000);
                flagText = l.size() > 72 ? l.substr(72, 1) : std::string();
                hasFlag = true;
            } else if (layout == Tab) {
                std::vector<std::string> f;
                SplitFields(l, f, 15, '\t', false);
                // Rows may end early, so missing fields are added as empty. Pairs fill fields 2 to
                // 11, followed by the flags, the base quantity and the name.
                f.resize(15);
                code = Trim(f[0]);
                base = Trim(f[1]);
                for (int i = 0; i < 5; ++i) {
                    dye[i] = Trim(f[2 + size_t(i) * 2]);
                    qty[i] = Trim(f[3 + size_t(i) * 2]);
                }
                flagText = f[12];
                hasFlag = !IsBlank(flagText);
                std::string bqText = Trim(f[13]);
                double bq = ParseDecimal(bqText.substr(0, bqText.find(' ')));
                if (bq != 0)
                    baseQ = QuantityField(bq * 1000);
                nameText = f[14];
            } else {
                if (line.size() < 124)
                    continue;
                code = Col(l, 0, 20);
                // Here the quantity is taken as it stands, without the factor of 1000 used for the
                // other layouts, and a negative one becomes 0.
                baseQ = DWORD(std::max(0, StrToInt(Col(l, 21, 26))));
                base = Col(l, 27, 36);
                // Each row holds the first and last column of a colorant, then those of its
                // quantity. The groups are 17 columns apart except the last, which starts at 106
                // instead of 105, so a fixed step would not do.
                static const size_t kCols[5][4] = {
                    {37, 43, 46, 53}, {54, 60, 63, 70}, {71, 77, 80, 87}, {88, 94, 98, 105}, {106, 112, 115, 122}};
                for (int i = 0; i < 5; ++i) {
                    dye[i] = Col(l, kCols[i][0], kCols[i][1]);
                    qty[i] = Col(l, kCols[i][2], kCols[i][3]);
                }
            }
            if (IsBlank(code))
                continue;
            COLORREC rec;
            ARCHIVE* from;
            start(code, rec, from);
            // Copied before the formula's fields go in, because emit needs the colour's own code
            // and data length.
            COLORREC found = rec;
            SetRecText(rec.Base, base.substr(0, 31));
            for (int i = 0; i < 5; ++i) {
                SetRecText(rec.Dye[i], dye[i].substr(0, 31));
                rec.Quantity[i] = layout == Tab && weightTab ? QuantityField(WeightQuantity(qty[i], product))
                                                             : DWORD(std::max(0, StrToInt(qty[i])));
            }
            rec.BaseQuantity = baseQ;
            // This layout has no reference line, so the unit comes from the product or, failing
            // that, stays as the starting record has it.
            if (layout == Frm)
                SetRecText(rec.BaseUnit, IsBlank(product->m_strUnitDescr) ? RecText(rec.BaseUnit)
                                                                           : product->m_strUnitDescr.substr(0, 7));
            else
                SetRecText(rec.BaseUnit, refUnit);
            // The other layouts have no name column and keep the name of the colour found, or the
            // code for a new one.
            if (layout == Tab) {
                if (!IsBlank(nameText))
                    SetRecText(rec.Name, nameText.substr(0, 63));
                else
                    SetRecText(rec.Name, code.substr(0, 63));
            }
            if (!emit(rec, code, hasFlag ? flagText.c_str() : nullptr, from, found))
                return 0;
            continue;
        }
        // Keyword lines.
        std::vector<std::string> f;
        SplitFields(l, f, 5, ';', false);
        f.resize(5);
        size_t p;
        if ((p = f[0].find("FORMUL=")) != std::string::npos) {
            if (!flushKeyword())
                return 0;
            inFormula = true;
            kwStage = 1;
            kwHasR = kwHasMsg = false;
            kwMsg.clear();
            kwCode = Trim(f[0].substr(p + 7));
            start(kwCode, kw, kwFrom);
            kwFound = kw;
            // The starting colour may bring colorants of its own. They are cleared because the
            // lines below fill only as many places as they have entries, and old ones would remain
            // behind them.
            for (int i = 0; i < 5; ++i) {
                SetRecText(kw.Dye[i], "");
                kw.Quantity[i] = 0;
            }
            // "BASE=Base A" is stored as A: the text is put in upper case and a repeated word BASE
            // is dropped.
            std::string b = Upper(f[1]);
            size_t q = b.find("BASE=");
            if (q != std::string::npos) {
                std::string base = Trim(b.substr(q + 5));
                if (base.rfind("BASE ", 0) == 0)
                    base = Trim(base.substr(5));
                SetRecText(kw.Base, base.substr(0, 31));
            }
            if (!IsBlank(product->m_strUnitDescr))
                SetRecText(kw.BaseUnit, product->m_strUnitDescr.substr(0, 7));
        } else if (!inFormula) {
            continue;
        } else if (kwStage == 1 && (p = f[0].find("COLORS=")) != std::string::npos) {
            // Blank entries are closed up, so "A;;B" fills places 0 and 1. The quantities are
            // packed the same way, and a pair stays together only if both lines have their blanks
            // in the same place.
            std::string codes[5] = {Trim(f[0].substr(p + 7)), Trim(f[1]), Trim(f[2]), Trim(f[3]), Trim(f[4])};
            int n = 0;
            for (const auto& c : codes)
                if (!IsBlank(c))
                    SetRecText(kw.Dye[n++], c.substr(0, 31));
            // The stage makes the order binding: COLORS= counts only after FORMUL=, QUANT= only
            // after COLORS=, and R= and MSG= only after QUANT=.
            kwStage = 2;
        } else if (kwStage == 2 && (p = f[0].find("QUANT=")) != std::string::npos) {
            std::string qs[5] = {f[0].substr(p + 6), f[1], f[2], f[3], f[4]};
            int n = 0;
            for (const auto& q : qs)
                if (!IsBlank(q) && n < 5)
                    kw.Quantity[n++] = DWORD(std::max(0, StrToInt(q)));
            kwStage = 3;
        } else if (kwStage == 3 && (p = l.find("R=")) != std::string::npos && !kwHasR) {
            std::string rest = l.substr(p + 2);
            // "R=1 LT" gives 1000 and the unit L. The number ends at the first space or semicolon,
            // only the first R= of a formula counts, and its unit is used only when the product
            // names none.
            kw.BaseQuantity = QuantityField(ParseDecimal(Trim(rest).substr(0, Trim(rest).find_first_of(" ;"))) * 1000);
            if (IsBlank(product->m_strUnitDescr)) {
                std::string u = Upper(rest);
                if (u.find("LT") != std::string::npos)
                    SetRecText(kw.BaseUnit, "L");
                else if (u.find("KG") != std::string::npos)
                    SetRecText(kw.BaseUnit, "KG");
            }
            kwHasR = true;
        } else if (kwStage == 3 && (p = l.find("MSG=")) != std::string::npos && !kwHasMsg) {
            // Kept until the formula is flushed, when emit passes it on as the record's flag text.
            kwMsg = l.substr(p + 4);
            kwHasMsg = true;
        }
    }
    if (!flushKeyword())
        return 0;
    // Only the count changes here; when appending it began at the old archive's count, so it
    // covers old and new records.
    le::PutU32(head + 4, count);
    if (!out.WriteHeader(head) || !out.Commit()) {
        Log(log, "Can't write to %s\n", archive);
        return 0;
    }
    return 1;
}

std::string ColorListSeparator(const std::string& iniFile)
{
    // Without the setting this is empty, and SplitCodeName then leaves code and name undivided.
    return plat::ProfileGet("Options", "DarvestDescrSep", "", iniFile);
}
