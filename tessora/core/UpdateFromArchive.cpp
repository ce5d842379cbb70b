// Taking in an update package: TESSORA.ZIP, its numbered parts or numbered
// disks, copied into the program's folders; then the data update.
#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/DatabaseFiles.h"
#include "tessora/core/FileUtils.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/core/UpdateArchive.h"
#include "tessora/core/ZipNames.h"

#include "platform/atomicfile.h"
#include "platform/lzexpand.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace {

std::string Megabytes(std::uint64_t bytes)
{
    return bytes == UINT64_MAX ? std::string("an unknown size") : std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

std::uint64_t FolderBytes(const std::string& folder)
{
    std::uint64_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec))
            total += it->file_size(ec);
    return total;
}

} // namespace

namespace {

// What unzip would write from the archive, judged from its directory alone:
// every name, and the declared total against the limit and the free space
// of `folder`, with a margin left over.
bool ArchiveNamesMayUnpack(const std::string& archive, const std::string& folder, std::uint64_t maxBytes,
                           std::uint64_t* total, std::string* error)
{
    std::string why;
    std::vector<ZipEntryName> names;
    if (!ReadZipEntryNames(archive, names, why)) {
        if (error)
            *error = why;
        return false;
    }
    if (names.empty()) {
        if (error)
            *error = "the archive is empty";
        return false;
    }
    why = ZipNamesRefusal(names);
    if (!why.empty()) {
        if (error)
            *error = why;
        return false;
    }
    // A small package may unpack to a great deal.
    *total = ZipUnpackedSize(names);
    std::error_code ec;
    const fs::space_info space = fs::space(folder, ec);
    std::uint64_t allowed = maxBytes;
    if (!ec)
        allowed = std::min<std::uint64_t>(
            allowed, space.available > kUnpackFreeMargin ? space.available - kUnpackFreeMargin : 0);
    if (*total > allowed) {
        if (error)
            *error = "the archive unpacks to " + Megabytes(*total) + ", more than the " + Megabytes(allowed) +
                     " that may be unpacked here";
        return false;
    }
    return true;
}

} // namespace

bool UnzipArchive(const std::string& archive, const std::string& folder, std::string* error, std::uint64_t maxBytes)
{
    std::uint64_t total = 0;
    if (!ArchiveNamesMayUnpack(archive, folder, maxBytes, &total, error))
        return false;
    plat::Process unzip;
    // -o overwrite, -qq quiet, -d the private extraction folder.
    if (!unzip.Start("/usr/bin/unzip", {"-o", "-qq", archive, "-d", folder})) {
        if (error)
            *error = "unzip could not be started: " + unzip.Error();
        return false;
    }
    // An archive whose entries inflate beyond their declared sizes is
    // stopped before it fills the disk. Each look walks everything unpacked
    // so far: the pause after it grows with it, so that many files are not
    // walked over and over.
    for (int pause = 100; !unzip.Wait(pause);) {
        const auto start = std::chrono::steady_clock::now();
        if (FolderBytes(folder) > total + (std::uint64_t(1) << 20)) {
            unzip.Kill();
            unzip.Wait(-1);
            if (error)
                *error = "the archive unpacks to more than it declares (damaged archive)";
            return false;
        }
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        pause = int(std::max<long long>(100, std::min<long long>(10 * took, 1000)));
    }
    if (unzip.ExitCode() != 0) {
        if (error)
            *error = "unzip reported error " + std::to_string(unzip.ExitCode()) + " (damaged archive)";
        return false;
    }
    return true;
}

int AppendFile(const std::string& target, const std::string& source)
{
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in)
        return 0;
    std::FILE* out = std::fopen(target.c_str(), "ab");
    if (!out) {
        std::fclose(in);
        return 0;
    }
    char buf[65536];
    size_t n, total = 0;
    bool ok = true;
    while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        ok = std::fwrite(buf, 1, n, out) == n;
        total += n;
    }
    ok = ok && !std::ferror(in);
    std::fclose(in);
    ok = std::fclose(out) == 0 && ok;
    return ok && total > 0 ? 1 : 0;
}

int ExpandOrCopyFile(const std::string& source, const std::string& target, plat::AtomicCopies* batch)
{
    std::string ext = fs::path(source).extension().string();
    if (ext.find('_') != std::string::npos) {
        std::string name = plat::LzExpandedName(source);
        if (name.empty() || !plat::IsPlainFileName(name))
            return 0;
        std::string dest = (fs::path(target).parent_path() / name).string();
        return plat::LzExpandFile(source, dest) ? 1 : 0;
    }
    struct stat from {};
    if (::stat(source.c_str(), &from) != 0 || !S_ISREG(from.st_mode))
        return 0;
    // Never the archive's modes: readable by all, written by its owner
    // alone, and run only when it came as a program or a script. A file
    // the shop keeps to itself stays so.
    mode_t mode = (from.st_mode & 0111) ? 0755 : 0644;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && !(old.st_mode & 0044))
        mode &= 0700;
    // Made whole beside the shop's file and renamed over it: a full disk or
    // a kill mid-copy leaves the old file as it was. The copy keeps the
    // source's time, as the next only-newer test needs, and is never
    // read-only (a copy from a CD): the next update replaces it.
    if (batch)
        return batch->Add(source, target, mode, true) ? 1 : 0;
    return plat::CopyFileAtomic(source, target, mode, true) ? 1 : 0;
}

namespace {

std::string FormatNumbered(const std::string& format, int n, const std::string& folder)
{
    std::string out = format;
    size_t p = out.find("%d");
    if (p != std::string::npos)
        out.replace(p, 2, std::to_string(n));
    p = out.find("%s");
    if (p != std::string::npos)
        out.replace(p, 2, folder);
    if (out.empty())
        out = folder + " (" + std::to_string(n) + ")";
    return out;
}

bool WildMatch(const std::string& pattern, const std::string& name)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    return plat::EqualsNoCase(pattern, name);
}

} // namespace

int CopyTree(const std::string& source, const std::string& target, const std::string& pattern, bool subfolders,
             bool onlyNewer, const std::function<bool(const std::string& name)>& skip,
             std::vector<std::string>* skipped)
{
    // The copies are made beside their targets and put in place a few
    // hundred at a time, after one flush of the disk; the folders are
    // flushed once, at the end.
    plat::FolderFlushBatch flushFolders;
    plat::AtomicCopies copies;
    std::string src = plat::WithTrailingSlash(plat::ToSlashes(source));
    std::string dst = plat::WithTrailingSlash(plat::ToSlashes(target));
    // What a copy cut short by a kill left here.
    plat::SweepStaleTemporariesIn(dst);
    std::error_code ec;
    std::vector<fs::directory_entry> items;
    for (const auto& e : fs::directory_iterator(src, ec))
        items.push_back(e);
    std::sort(items.begin(), items.end());
    // One listing of the target: each name is then found in it without
    // regard to case at once, however many files the package brings.
    std::unordered_set<std::string> exact;
    std::unordered_map<std::string, std::string> there;
    for (const auto& e : fs::directory_iterator(dst, ec)) {
        const std::string name = e.path().filename().string();
        exact.insert(name);
        there.emplace(plat::FoldCase(name), name);
    }
    // The target of a name, and whether the listing holds it.
    auto targetOf = [&](const std::string& name, bool* present = nullptr) {
        if (exact.count(name)) {
            if (present)
                *present = true;
            return dst + name;
        }
        auto it = there.find(plat::FoldCase(name));
        if (present)
            *present = it != there.end();
        return dst + (it == there.end() ? name : it->second);
    };
    int copied = 0;
    // A copy made but not put in place (its rename failed) is a file left
    // as it was.
    auto putInPlace = [&] {
        for (const std::string& left : copies.Commit()) {
            --copied;
            if (skipped)
                skipped->push_back(left);
        }
    };
    for (const auto& e : items) {
        std::string name = e.path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        if (e.is_symlink(ec))
            continue; // nothing from a package points elsewhere
        if (e.is_directory(ec)) {
            if (!subfolders)
                continue;
            const std::string sub = targetOf(name);
            fs::create_directories(sub, ec);
            int n = CopyTree(src + name, sub, pattern, subfolders, onlyNewer, skip, skipped);
            if (n < 0)
                return -1;
            copied += n;
            continue;
        }
        if (!e.is_regular_file(ec))
            continue; // a device, pipe or socket is no file to take in
        if (!WildMatch(pattern, name) || (skip && skip(name)))
            continue;
        std::string from = src + name;
        bool present = false;
        std::string to = targetOf(name, &present);
        // A name the listing does not hold is new: asking the folder again
        // would scan it once more for every such file.
        if (onlyNewer && present && CompareFileVersions(from, to) <= 0)
            continue;
        for (;;) {
            if (ExpandOrCopyFile(from, to, &copies)) {
                ++copied;
                if (copies.Pending() >= 256)
                    putInPlace();
                break;
            }
            CTessoraApp* app = TheApp();
            std::string text = app ? app->GetText(246) : std::string();
            size_t p = text.find("%s");
            if (p != std::string::npos) {
                text.replace(p, 2, from);
                p = text.find("%s", p + from.size());
                if (p != std::string::npos)
                    text.replace(p, 2, to);
            } else
                text += (text.empty() ? "" : "\n") + from + "\n" + to;
            int answer = plat::MessageBox(text, {}, MB_ABORTRETRYIGNORE | MB_ICONSTOP);
            if (answer == IDABORT) {
                putInPlace(); // what was copied whole stays copied
                return -1;
            }
            if (answer == IDIGNORE) {
                if (skipped)
                    skipped->push_back(to);
                break;
            }
        }
    }
    putInPlace();
    return copied;
}

namespace {

bool IsProgramDatabase(const std::string& name)
{
    DbKind kind;
    return DatabaseKindOf(name, kind);
}

// A package that brings the shop's price list (PRICES.DAT) and a price
// database: the list goes in first and the database's rows are added to it,
// the order a start takes with the old program's Prices.mdb. The other way
// round the list, which replaces the tables, would take the rows away.
bool PriceListGoesFirst(CTessoraApp& app, DbKind kind, const std::string& target)
{
    std::error_code ec;
    return kind == DbKind::Prices && plat::PathExists(app.m_strDatabaseDir + "PRICES.DAT") &&
           fs::equivalent(fs::path(target).parent_path(), plat::FindPath(app.m_strDatabaseDir), ec) &&
           app.LoadProducts() && app.LoadColorants() > 0;
}

// The rows of one database file into an open one, the progress dialog
// following them: thousands of measurements take seconds.
bool MergeWithProgress(CTessoraApp& app, DbKind kind, const std::string& source, dao::CDaoDatabase& into,
                       std::string& why)
{
    std::optional<CTessoraApp::ProgressWait> wait;
    auto step = [&](long done, long total) {
        if (total <= 0)
            return;
        if (!wait)
            wait.emplace(app, 100);
        wait->Step(int(std::min<long long>(100, 100LL * done / total)));
    };
    return MergeDatabaseFile(kind, source, into, why, step);
}

// One database file of a package into the shop's database of the same name
// and place: its rows are added to ours, never copied over it. Where the
// shop has none yet, the file is copied in (a Jet file there is brought in
// by the next data update); a custom-formula database is made and filled.
bool TakeInDatabase(CTessoraApp& app, DbKind kind, const std::string& source, const std::string& target, bool onlyNewer,
                    std::string& why)
{
    DbFileState from = ClassifyDatabaseFile(source);
    if (from != DbFileState::Ours && from != DbFileState::Jet) {
        why = "not a database";
        return false;
    }
    const bool listFirst = PriceListGoesFirst(app, kind, target);
    std::error_code ec;
    for (const auto& open : {app.m_pPriceDb, app.m_pMeasureDb})
        if (open && open->IsOpen() && fs::equivalent(open->m_strPath, target, ec)) {
            if (listFirst)
                ImportPriceList(app, *open);
            return MergeWithProgress(app, kind, source, *open, why);
        }
    DbFileState to = ClassifyDatabaseFile(target);
    if (to == DbFileState::Missing && (kind != DbKind::Custom || from == DbFileState::Ours) && !listFirst) {
        if (onlyNewer && CompareFileVersions(source, target) <= 0)
            return true;
        if (ExpandOrCopyFile(source, target))
            return true;
        why = "the file could not be copied";
        return false;
    }
    // The shop's custom-formula database as the list page would find it: an
    // empty or foreign file kept aside and made anew, a Jet file brought in.
    if (kind == DbKind::Custom && to != DbFileState::Ours && to != DbFileState::Missing) {
        if (!EnsureCustomDatabase(app, target)) {
            why = "the database in its place could not be made anew: " + target;
            return false;
        }
        to = DbFileState::Ours;
    }
    try {
        if (to == DbFileState::Missing)
            CreateDatabaseOfKind(kind, target);
        else if (to != DbFileState::Ours) {
            why = "the database in its place is not one this program can add rows to: " + target;
            return false;
        }
    } catch (const dao::CDaoException& e) {
        why = e.m_strDescription;
        return false;
    }
    CDaoDatabaseEx db;
    db.m_strPath = target;
    db.m_strErrorLog = plat::FindPath(plat::WithTrailingSlash(app.m_strWorkDir) + "dbExErrors.log");
    if (!db.Open()) {
        why = "the database " + target + " cannot be opened now";
        return false;
    }
    if (listFirst)
        ImportPriceList(app, db);
    return MergeWithProgress(app, kind, source, db, why);
}

// Every program database of a package folder (and its subfolders); the
// number taken in. A file that cannot be taken in is named to the operator,
// changes nothing and is counted in `refused`.
int TakeInDatabases(CTessoraApp& app, const std::string& from, const std::string& to, bool onlyNewer, int& refused)
{
    std::error_code ec;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec) && IsProgramDatabase(it->path().filename().string()))
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    int n = 0;
    for (const auto& file : files) {
        DbKind kind;
        DatabaseKindOf(file.filename().string(), kind);
        std::string rel = fs::relative(file, from, ec).string();
        fs::path target = fs::path(plat::FindPath(to + rel));
        fs::create_directories(target.parent_path(), ec);
        std::string why;
        if (TakeInDatabase(app, kind, file.string(), target.string(), onlyNewer, why)) {
            ++n;
            continue;
        }
        ++refused;
        TellOperator(app, 3763, "The database %s could not be taken in (%s). Nothing was changed; the file was kept.",
                     {file.string(), why});
    }
    return n;
}

} // namespace

std::vector<std::string> ListRemovableMedia(const std::string& mounts)
{
    std::vector<std::string> out;
    std::ifstream in(mounts);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string dev, dir, type;
        s >> dev >> dir >> type;
        // /proc/mounts writes blanks in names as \040.
        for (size_t p; (p = dir.find("\\040")) != std::string::npos;)
            dir.replace(p, 4, " ");
        bool mediaType = type == "vfat" || type == "exfat" || type == "iso9660" || type == "udf" || type == "msdos" ||
                         type == "ntfs" || type == "ntfs3" || type == "fuseblk";
        bool mediaDir = dir.rfind("/media/", 0) == 0 || dir.rfind("/run/media/", 0) == 0 || dir.rfind("/mnt/", 0) == 0;
        if (mediaType && mediaDir)
            out.push_back(plat::WithTrailingSlash(dir));
    }
    return out;
}

int CTessoraApp::UpdateFromArchive(BOOL onlyNewer, const std::string& sourceIn, BOOL customOnly)
{
    std::string work = plat::WithTrailingSlash(m_strWorkDir);
    std::string calcDir = plat::WithTrailingSlash(
        plat::ToSlashes(plat::ProfileGet("Directories", "Darvest", work + "MCALC/", m_strProfile)));
    std::string source = sourceIn;
    if (!source.empty() && source.back() != '/' && source.back() != '\\')
        source += "/";
    source = plat::ToSlashes(source);

    auto ask = [&](int n) { return plat::MessageBox(FormatNumbered(GetText(113), n, source), {}, MB_OKCANCEL); };
    // The plain wait dialog is open during copies, joining and unpacking,
    // and closed before any question or message.
    std::optional<PlainWait> wait;
    auto fail = [&](const std::string& why) {
        wait.reset();
        std::string text = GetText(114);
        plat::MessageBox(why.empty() ? text : (text.empty() ? why : text + "\n" + why), {}, MB_OK | MB_ICONSTOP);
        return 0;
    };
    enum { Whole, Parts, Disks } form;
    for (;;) {
        if (plat::PathExists(source + "TESSORA.ZIP")) {
            form = Whole;
            break;
        }
        if (plat::PathExists(source + "TESSORA.ZIP.001")) {
            form = Parts;
            break;
        }
        if (plat::PathExists(source + "TESSORA.1")) {
            form = Disks;
            break;
        }
        if (ask(1) != IDOK)
            return 0;
    }

    // A private folder for the joined archive and what it unpacks to.
    std::string privateDir;
    struct Cleanup {
        std::string* dir;
        ~Cleanup()
        {
            std::error_code ec;
            if (!dir->empty())
                fs::remove_all(*dir, ec);
        }
    } cleanup{&privateDir};
    if (form != Disks) {
        std::string tmpl = (fs::temp_directory_path() / "PUDXXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            return fail("no temporary folder");
        privateDir = tmpl + "/";
        // The package is weighed before a byte of it is copied: it may not
        // be larger than may be unpacked, nor than the free space here.
        const std::uint64_t maxBytes = std::uint64_t(std::max(Settings().Get(settings::key::OptionsUpdateMaxMB), 0))
                                       << 20;
        std::uint64_t allowed = maxBytes, packageBytes = 0;
        std::error_code spaceEc;
        const fs::space_info space = fs::space(privateDir, spaceEc);
        if (!spaceEc)
            allowed = std::min<std::uint64_t>(
                allowed, space.available > kUnpackFreeMargin ? space.available - kUnpackFreeMargin : 0);
        std::vector<std::string> parts;
        for (int n = 1;; ++n) {
            std::string part = form == Whole ? source + "TESSORA.ZIP" : [&] {
                char buf[32];
                std::snprintf(buf, sizeof buf, "TESSORA.ZIP.%03d", n);
                return source + buf;
            }();
            while (!plat::PathExists(part))
                if (ask(n) != IDOK)
                    return 0;
            std::string copy = privateDir + "UPD" + std::to_string(n) + ".TMP";
            std::error_code ec;
            const std::uint64_t bytes = fs::file_size(plat::FindPath(part), ec);
            if (ec)
                return fail(ec.message());
            packageBytes += bytes;
            if (packageBytes > allowed)
                return fail("the package is " + Megabytes(packageBytes) + ", more than the " + Megabytes(allowed) +
                            " that may be unpacked here");
            // A whole package's names are read from its directory where it
            // lies: one that may not be unpacked is not copied first.
            std::uint64_t declared = 0;
            std::string refused;
            if (form == Whole && !ArchiveNamesMayUnpack(plat::FindPath(part), privateDir, maxBytes, &declared, &refused))
                return fail(refused);
            wait.emplace(*this);
            fs::copy_file(plat::FindPath(part), copy, fs::copy_options::overwrite_existing, ec);
            wait.reset();
            if (ec)
                return fail(ec.message());
            fs::permissions(copy, fs::perms::owner_write | fs::perms::owner_read, fs::perm_options::add, ec);
            parts.push_back(copy);
            char marker[32];
            std::snprintf(marker, sizeof marker, "NEXT.%03d", n + 1);
            if (form == Whole || !plat::PathExists(source + marker))
                break;
        }
        wait.emplace(*this);
        for (size_t i = 1; i < parts.size(); ++i) {
            if (!AppendFile(parts[0], parts[i]))
                return fail("joining " + parts[i]);
            std::error_code ec;
            fs::remove(parts[i], ec);
        }
        std::string folder = privateDir + "x/";
        std::error_code ec;
        fs::create_directories(folder, ec);
        std::string why;
        if (!UnzipArchive(parts[0], folder, &why, maxBytes))
            return fail(why);
        fs::remove(parts[0], ec);
        source = folder;
        wait.reset();
    }

    struct Target {
        const char* folder;
        std::string target;
        bool subfolders;
        bool data;
    };
    std::vector<Target> targets = {
        {"COLORS", m_strUpdateDir + "COLORS/", false, true},
        {"IMPORT", m_strUpdateDir + "IMPORT/", false, true},
        {"FORMULAS", m_strUpdateDir + "FORMULAS/", false, true},
        {"UPDATE", m_strUpdateDir, true, true},
        {"BIN", m_strBinDir, true, true},
        {"BACKS", m_strBacksDir, true, false},
        {"DATABASE", m_strDatabaseDir, true, true},
        {"MCALC", calcDir, true, false},
    };
    bool dataChanged = false;
    // The files the operator let stay as they were after a failed copy, and
    // the number of databases that could not be taken in (each was named).
    std::vector<std::string> skipped;
    int refused = 0;
    for (int disk = 1;; ++disk) {
        if (form == Disks)
            while (!plat::PathExists(source + "TESSORA." + std::to_string(disk)))
                if (ask(disk) != IDOK)
                    return 0;
        wait.emplace(*this);
        if (!customOnly) {
            for (const auto& t : targets) {
                std::string from = plat::FindPath(source + t.folder + "/");
                if (!fs::is_directory(from))
                    continue;
                bool prices = std::string(t.folder) == "DATABASE" && m_pPriceDb;
                if (prices)
                    m_pPriceDb->Close();
                std::error_code ec;
                fs::create_directories(plat::FindPath(t.target), ec);
                // The program's databases are never copied over: their rows
                // are added once the price database is open again.
                bool databases = std::string(t.folder) == "DATABASE";
                int n = CopyTree(from, plat::FindPath(t.target), "*.*", t.subfolders, onlyNewer != 0,
                                 databases ? IsProgramDatabase : std::function<bool(const std::string&)>(), &skipped);
                if (prices)
                    m_pPriceDb->Open();
                if (n < 0)
                    return fail({});
                if (databases) {
                    wait.reset();
                    n += TakeInDatabases(*this, from, plat::FindPath(t.target), onlyNewer != 0, refused);
                    wait.emplace(*this);
                }
                if (n > 0 && t.data)
                    dataChanged = true;
            }
        }
        std::string custom = GetCustomDir(-1);
        std::error_code ec;
        fs::create_directories(plat::FindPath(custom), ec);
        std::string from = plat::FindPath(source + "CUSTOM/");
        if (fs::is_directory(from)) {
            if (CopyTree(from, plat::FindPath(custom), "*.*", true, onlyNewer != 0, IsProgramDatabase, &skipped) < 0)
                return fail({});
            wait.reset();
            TakeInDatabases(*this, from, plat::FindPath(custom), onlyNewer != 0, refused);
            wait.emplace(*this);
        }
        wait.reset();
        if (form != Disks)
            break;
        bool more = false;
        for (const auto& e : fs::directory_iterator(plat::FindPath(source), ec))
            if (plat::EqualsNoCase(e.path().stem().string(), "CONTINUE"))
                more = true;
        if (!more)
            break;
    }
    // What was copied is used; the update is not called complete while a
    // file of the package is not in place.
    const int updated = dataChanged ? UpdateDatabases(FALSE) : 1;
    if (!skipped.empty()) {
        std::string list;
        for (const auto& file : skipped)
            list += "\n" + file;
        TellOperator(*this, 3780,
                     "These files of the update package could not be replaced and were left as they were:%s", {list});
        return 0;
    }
    return refused > 0 ? 0 : updated;
}
