#include "tessora/core/ColorArchive.h"
#include "tessora/core/TextUtils.h"

#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

namespace {

constexpr FILETIME64 kUnixEpochAsFileTime = 116444736000000000ULL;

// Case-insensitive comparison of at most n bytes, up to the terminator, as
// the index keys are ordered.
int CompareNoCase(const char* a, const char* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = LowerByte((unsigned char)a[i]), cb = LowerByte((unsigned char)b[i]);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
    return 0;
}

// Opens a file and locks it for this handle alone; -1 when it cannot be
// opened or someone else holds it.
int OpenExclusive(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::FILE* OpenFileExclusive(const std::string& path, bool write, bool create)
{
    int flags = write ? O_RDWR : O_RDONLY;
    if (create)
        flags |= O_CREAT;
    const int fd = OpenExclusive(path, flags);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, write ? "r+b" : "rb");
    if (!f)
        ::close(fd);
    return f;
}

std::uint64_t SizeOf(std::FILE* f)
{
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0)
        return 0;
    return std::uint64_t(st.st_size);
}

bool ReadAt(std::FILE* f, std::uint64_t offset, void* buffer, std::size_t n)
{
    if (::fseeko(f, off_t(offset), SEEK_SET) != 0)
        return false;
    return std::fread(buffer, 1, n, f) == n;
}

bool WriteAt(std::FILE* f, std::uint64_t offset, const void* buffer, std::size_t n)
{
    if (::fseeko(f, off_t(offset), SEEK_SET) != 0)
        return false;
    return std::fwrite(buffer, 1, n, f) == n;
}

std::string Resolve(const std::string& path) { return plat::FindPath(path); }

// The index of an archive, as read from or written to its file.
struct IndexFile {
    DWORD headerSize = ARCHIVE_INDEX_HEADER_SIZE;
    DWORD keyLength = ARCHIVE_INDEX_KEY;
    FILETIME64 stamp = 0;
    std::vector<ARCHIVEINDEXENTRY> entries;
};

// Reads an index; false when its header or its entries do not hold together
// (wrong sizes, more entries than the file, keys out of order).
bool ReadIndex(std::FILE* f, IndexFile& ix)
{
    const std::uint64_t size = SizeOf(f);
    BYTE head[ARCHIVE_INDEX_HEADER_SIZE] = {};
    if (size < 12 || !ReadAt(f, 0, head, size < sizeof head ? std::size_t(size) : sizeof head))
        return false;
    ix.headerSize = le::GetU32(head);
    const DWORD count = le::GetU32(head + 4);
    ix.keyLength = le::GetU32(head + 8);
    if (ix.headerSize < 12 || ix.headerSize > ARCHIVE_INDEX_HEADER_SIZE || size < ix.headerSize)
        return false;
    ix.stamp = ix.headerSize >= 20 ? le::GetU64(head + 12) : 0;
    // Keys of any other length than ours would be cut or padded on every
    // look-up: such an index is not used.
    if (ix.keyLength != ARCHIVE_INDEX_KEY)
        return false;
    const std::uint64_t entrySize = ix.keyLength + 4;
    if (std::uint64_t(count) * entrySize > size - ix.headerSize)
        return false;
    std::vector<BYTE> data(std::size_t(count * entrySize));
    if (count && !ReadAt(f, ix.headerSize, data.data(), data.size()))
        return false;
    ix.entries.clear();
    ix.entries.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        const BYTE* p = data.data() + i * entrySize;
        ARCHIVEINDEXENTRY e;
        e.offset = le::GetU32(p);
        const char* key = reinterpret_cast<const char*>(p + 4);
        std::size_t n = 0;
        while (n < ix.keyLength && key[n])
            ++n;
        e.key.assign(key, n);
        if (!ix.entries.empty() &&
            CompareNoCase(ix.entries.back().key.c_str(), e.key.c_str(), ARCHIVE_INDEX_KEY) > 0)
            return false;
        ix.entries.push_back(std::move(e));
    }
    return true;
}

bool WriteIndex(std::FILE* f, const IndexFile& ix)
{
    const std::size_t entrySize = ix.keyLength + 4;
    std::vector<BYTE> data(ix.headerSize + ix.entries.size() * entrySize, 0);
    le::PutU32(data.data(), ix.headerSize);
    le::PutU32(data.data() + 4, DWORD(ix.entries.size()));
    le::PutU32(data.data() + 8, ix.keyLength);
    if (ix.headerSize >= 20)
        le::PutU64(data.data() + 12, ix.stamp);
    for (std::size_t i = 0; i < ix.entries.size(); ++i) {
        BYTE* p = data.data() + ix.headerSize + i * entrySize;
        le::PutU32(p, ix.entries[i].offset);
        const std::size_t n = std::min<std::size_t>(ix.entries[i].key.size(), ix.keyLength - 1);
        std::memcpy(p + 4, ix.entries[i].key.data(), n);
    }
    return WriteAt(f, 0, data.data(), data.size()) && std::fflush(f) == 0;
}

// Position of the first entry whose key is not below the code.
std::size_t LowerBound(const std::vector<ARCHIVEINDEXENTRY>& entries, const char* key)
{
    auto it = std::lower_bound(entries.begin(), entries.end(), key, [](const ARCHIVEINDEXENTRY& e, const char* k) {
        return CompareNoCase(e.key.c_str(), k, ARCHIVE_INDEX_KEY) < 0;
    });
    return std::size_t(it - entries.begin());
}

std::string KeyOf(const char* code)
{
    char key[ARCHIVE_INDEX_KEY] = {};
    SetRecText(key, code ? code : "");
    return std::string(key);
}

bool SameCode(const char* a, const char* b) { return CompareNoCase(a, b, 32) == 0; }

FILETIME64 ToFileTime(const struct stat& st)
{
    const std::int64_t ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return FILETIME64(ns / 100) + kUnixEpochAsFileTime;
}

// The stamp of an archive's index, 0 when there is no usable one.
FILETIME64 IndexStamp(const std::string& archivePath)
{
    std::FILE* f = OpenFileExclusive(ArchiveIndexPath(archivePath), false, false);
    if (!f)
        return 0;
    IndexFile ix;
    const bool ok = ReadIndex(f, ix);
    std::fclose(f);
    return ok ? ix.stamp : 0;
}

// True when the index was stamped with the archive as it is now: only then
// does a code missing from it mean a code missing from the archive.
bool IndexInStep(const std::string& archivePath)
{
    const FILETIME64 stamp = IndexStamp(archivePath);
    return stamp != 0 && stamp == GetFileWriteTime(archivePath);
}

// Clears the index's stamp before the archive changes, so that a writer
// stopped half-way leaves an index that is not believed on a miss.
bool MarkIndexStale(const std::string& archivePath)
{
    std::FILE* f = OpenFileExclusive(ArchiveIndexPath(archivePath), true, false);
    if (!f)
        return false;
    const BYTE zero[8] = {};
    const bool ok = WriteAt(f, 12, zero, sizeof zero) && std::fflush(f) == 0;
    std::fclose(f);
    return ok;
}

bool ReadRecordBody(std::FILE* f, DWORD size, COLORREC& rec)
{
    BYTE buf[COLORREC_SIZE];
    le::PutU32(buf, size);
    if (std::fread(buf + 4, 1, COLORREC_SIZE - 4, f) != COLORREC_SIZE - 4)
        return false;
    ColorRecFromBytes(buf, rec);
    return true;
}

} // namespace

FILETIME64 GetFileWriteTime(const std::string& path)
{
    struct stat st {};
    if (::stat(Resolve(path).c_str(), &st) != 0)
        return 0;
    return ToFileTime(st);
}

std::string ArchiveIndexPath(const std::string& path)
{
    const std::string p = plat::ToSlashes(path);
    const std::size_t slash = p.rfind('/');
    const std::size_t dot = p.rfind('.');
    const std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? p.substr(0, dot) : p;
    return Resolve(stem + ".idx");
}

ARCHIVE* ArchiveOpen(const std::string& path, DWORD* count, bool withIndex)
{
    std::FILE* f = OpenFileExclusive(Resolve(path), false, false);
    if (!f)
        return nullptr;
    auto* ar = new ARCHIVE;
    ar->file = f;
    ar->fileSize = SizeOf(f);
    BYTE head[ARCHIVE_HEADER_SIZE] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    const DWORD headerSize = got >= 4 ? le::GetU32(head) : 0;
    if (got < 4 || headerSize < 4 || headerSize > ARCHIVE_HEADER_SIZE || got < headerSize) {
        ArchiveClose(ar);
        return nullptr;
    }
    std::memcpy(ar->header, head, headerSize);
    ar->headerSize = headerSize;
    // A 4-byte header holds no count: the bytes after it are the first record.
    ar->count = headerSize >= 8 ? le::GetU32(head + 4) : 0xFFFFFFFFu;
    if (headerSize >= 16)
        ar->stamp = le::GetU64(head + 8);
    if (headerSize > 16)
        ar->name = RecText(reinterpret_cast<const char*>(head + 16), headerSize - 16);
    // A header that claims more records than the file can hold gives what
    // the file can hold.
    const std::uint64_t room = (ar->fileSize - headerSize) / COLORREC_SIZE;
    if (ar->count > room)
        ar->count = DWORD(room);
    if (count)
        *count = ar->count;

    if (std::FILE* fi = withIndex ? OpenFileExclusive(ArchiveIndexPath(path), false, false) : nullptr) {
        IndexFile ix;
        if (ReadIndex(fi, ix)) {
            ar->hasIndex = true;
            ar->indexHeaderSize = ix.headerSize;
            ar->indexCount = DWORD(ix.entries.size());
            ar->indexKeyLength = ix.keyLength;
            ar->indexStamp = ix.stamp;
            ar->index = std::move(ix.entries);
        }
        std::fclose(fi);
    }
    ArchiveRewind(ar);
    return ar;
}

void ArchiveRewind(ARCHIVE* ar)
{
    if (!ar)
        return;
    ar->pending = 0;
    ar->current = ar->headerSize;
    ::fseeko(ar->file, off_t(ar->headerSize), SEEK_SET);
}

BOOL ArchiveReadNext(ARCHIVE* ar, COLORREC* rec)
{
    if (!ar || !rec)
        return FALSE;
    if (ar->pending) {
        // Small blocks (spectres) are read past: a seek would drop the
        // stream's buffer at every record.
        if (ar->pending <= 4096) {
            BYTE skip[4096];
            const std::size_t got = std::fread(skip, 1, ar->pending, ar->file);
            ar->pending = 0;
            if (got == 0 && std::feof(ar->file))
                return FALSE;
        } else {
            if (::fseeko(ar->file, off_t(ar->pending), SEEK_CUR) != 0)
                return FALSE;
            ar->pending = 0;
        }
    }
    const off_t pos = ::ftello(ar->file);
    if (pos < 0)
        return FALSE;
    ar->current = std::uint64_t(pos);
    BYTE size[4];
    if (std::fread(size, 1, 4, ar->file) != 4 || le::GetU32(size) != COLORREC_SIZE)
        return FALSE;
    if (!ReadRecordBody(ar->file, COLORREC_SIZE, *rec))
        return FALSE;
    ar->pending = rec->ExtraData;
    return TRUE;
}

BOOL ArchiveReadExtra(ARCHIVE* ar, void* buffer, DWORD bytes)
{
    if (!ar || (!buffer && bytes) || bytes > ar->pending)
        return FALSE;
    if (std::fread(buffer, 1, bytes, ar->file) != bytes)
        return FALSE;
    ar->pending -= bytes;
    return TRUE;
}

void ArchiveClose(ARCHIVE* ar)
{
    if (!ar)
        return;
    if (ar->file)
        std::fclose(ar->file); // closing drops the lock
    delete ar;
}

namespace {
bool ReadFoundExtra(ARCHIVE* ar, const COLORREC& rec, std::vector<BYTE>* extra)
{
    if (!extra)
        return true;
    extra->clear();
    if (!(rec.Flags & COLORREC_FLAG_EXTRA) || rec.ExtraData == 0)
        return true;
    // Never allocate more than the file still holds.
    if (std::uint64_t(rec.ExtraData) > ar->fileSize - std::min(ar->fileSize, ar->current + COLORREC_SIZE))
        return true;
    extra->resize(rec.ExtraData);
    if (!ArchiveReadExtra(ar, extra->data(), rec.ExtraData))
        extra->clear();
    return true;
}
} // namespace

BOOL ArchiveFind(ARCHIVE* ar, const char* code, COLORREC* rec, std::vector<BYTE>* extra)
{
    if (!ar || !code)
        return FALSE;
    if (extra)
        extra->clear();
    COLORREC tmp;
    COLORREC& out = rec ? *rec : tmp;
    if (ar->hasIndex) {
        const std::string key = KeyOf(code);
        const std::size_t i = LowerBound(ar->index, key.c_str());
        if (i >= ar->index.size() || CompareNoCase(ar->index[i].key.c_str(), key.c_str(), ARCHIVE_INDEX_KEY) != 0) {
            // A miss is believed only from an index stamped with the archive
            // as it is; an older one may lack records added or renamed since.
            struct stat st {};
            if (ar->indexStamp != 0 && ::fstat(::fileno(ar->file), &st) == 0 && ToFileTime(st) == ar->indexStamp)
                return FALSE;
        } else {
            // The entry is trusted only when the record there has the code;
            // an index left from an earlier archive falls back to the scan.
            ar->pending = 0;
            if (::fseeko(ar->file, off_t(ar->index[i].offset), SEEK_SET) == 0 && ArchiveReadNext(ar, &out) &&
                SameCode(out.Code, code))
                return ReadFoundExtra(ar, out, extra) ? TRUE : FALSE;
        }
    }
    ArchiveRewind(ar);
    while (ArchiveReadNext(ar, &out)) {
        if (SameCode(out.Code, code))
            return ReadFoundExtra(ar, out, extra) ? TRUE : FALSE;
    }
    return FALSE;
}

BOOL ArchiveFindInFiles(const std::string& wildcard, const char* code, COLORREC* rec, std::vector<BYTE>* extra)
{
    const std::string w = plat::ToSlashes(wildcard);
    const std::size_t slash = w.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : w.substr(0, slash);
    const std::string pattern = slash == std::string::npos ? w : w.substr(slash + 1);
    folder = Resolve(folder.empty() ? std::string("/") : folder);
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (::fnmatch(pattern.c_str(), e->d_name, FNM_CASEFOLD) == 0)
                names.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::size_t dot = name.rfind('.');
        const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
        ARCHIVE* ar = ArchiveOpen(folder + "/" + base + ".BIN");
        if (!ar)
            continue;
        const BOOL found = ArchiveFind(ar, code, rec, extra);
        ArchiveClose(ar);
        if (found)
            return TRUE;
    }
    return FALSE;
}

BOOL ArchiveIndexUpdate(const std::string& path, DWORD offset, const COLORREC* rec)
{
    const std::string indexPath = ArchiveIndexPath(path);
    std::FILE* f = OpenFileExclusive(indexPath, true, true);
    if (!f)
        return FALSE;
    IndexFile ix;
    bool ok = true;
    if (SizeOf(f) == 0) {
        ix.stamp = rec ? 0 : GetFileWriteTime(path);
        if (rec)
            ix.entries.push_back({offset, KeyOf(rec->Code)});
        ok = WriteIndex(f, ix);
    } else if (!ReadIndex(f, ix)) {
        ok = false;
    } else if (rec) {
        const std::string key = KeyOf(rec->Code);
        const std::size_t i = LowerBound(ix.entries, key.c_str());
        const bool found =
            i < ix.entries.size() && CompareNoCase(ix.entries[i].key.c_str(), key.c_str(), ARCHIVE_INDEX_KEY) == 0;
        if (!found) {
            ix.entries.insert(ix.entries.begin() + std::ptrdiff_t(i), ARCHIVEINDEXENTRY{offset, key});
            ok = WriteIndex(f, ix);
        }
    } else {
        ix.stamp = GetFileWriteTime(path);
        BYTE stamp[8];
        le::PutU64(stamp, ix.stamp);
        ok = ix.headerSize < 20 || (WriteAt(f, 12, stamp, 8) && std::fflush(f) == 0);
    }
    std::fclose(f);
    return ok ? TRUE : FALSE;
}

BOOL ArchiveRebuildIndex(const std::string& path)
{
    ARCHIVE* ar = ArchiveOpen(path);
    if (!ar)
        return FALSE;
    std::vector<ARCHIVEINDEXENTRY> entries;
    COLORREC rec;
    while (ArchiveReadNext(ar, &rec))
        entries.push_back({DWORD(ar->current), KeyOf(rec.Code)});
    ArchiveClose(ar);
    return ArchiveWriteIndex(path, std::move(entries));
}

BOOL ArchiveWriteIndex(const std::string& path, std::vector<ARCHIVEINDEXENTRY> entries)
{
    // Sorted by code, the first record of a code kept. The keys are folded
    // once into zero-padded arrays, which then order byte-wise as
    // CompareNoCase orders the codes.
    struct Folded {
        unsigned char key[ARCHIVE_INDEX_KEY];
        std::uint32_t entry;
    };
    std::vector<Folded> order(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Folded& f = order[i];
        std::memset(f.key, 0, sizeof f.key);
        const std::string& k = entries[i].key;
        for (std::size_t c = 0; c < k.size() && c < sizeof f.key && k[c]; ++c)
            f.key[c] = (unsigned char)LowerByte((unsigned char)k[c]);
        f.entry = std::uint32_t(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Folded& a, const Folded& b) { return std::memcmp(a.key, b.key, sizeof a.key) < 0; });
    IndexFile ix;
    ix.entries.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        if (i == 0 || std::memcmp(order[i].key, order[i - 1].key, sizeof order[i].key) != 0)
            ix.entries.push_back(std::move(entries[order[i].entry]));
    ix.stamp = GetFileWriteTime(path);
    const std::string indexPath = ArchiveIndexPath(path);
    std::FILE* f = OpenFileExclusive(indexPath, true, true);
    if (!f)
        return FALSE;
    const bool ok = ::ftruncate(::fileno(f), 0) == 0 && WriteIndex(f, ix);
    std::fclose(f);
    return ok ? TRUE : FALSE;
}

BOOL ArchiveWriteRecord(const std::string& path, const COLORREC& record, const FILETIME64* stamp)
{
    const std::string archivePath = Resolve(path);
    std::FILE* f = OpenFileExclusive(archivePath, true, true);
    if (!f)
        return FALSE;
    BYTE head[ARCHIVE_HEADER_SIZE] = {};
    DWORD headerSize = ARCHIVE_HEADER_SIZE;
    std::uint64_t size = SizeOf(f);
    bool indexMissing = false;
    bool hadRecords = false;
    const bool hadHeader = size != 0;
    auto fail = [&]() {
        std::fclose(f);
        return FALSE;
    };
    if (size == 0) {
        // A new archive: an index left beside it belongs to an earlier one.
        ::unlink(ArchiveIndexPath(archivePath).c_str());
        le::PutU32(head, ARCHIVE_HEADER_SIZE);
        le::PutU64(head + 8, stamp ? *stamp : 0);
        if (!WriteAt(f, 0, head, sizeof head))
            return fail();
        size = sizeof head;
    } else {
        if (size < 4 || !ReadAt(f, 0, head, std::size_t(std::min<std::uint64_t>(size, sizeof head))))
            return fail();
        headerSize = le::GetU32(head);
        if (headerSize < 4 || headerSize > ARCHIVE_HEADER_SIZE || size < headerSize)
            return fail();
        if (stamp && headerSize >= 16 && le::GetU64(head + 8) < *stamp)
            le::PutU64(head + 8, *stamp);
        struct stat st {};
        indexMissing = ::stat(ArchiveIndexPath(archivePath).c_str(), &st) != 0;
    }
    // Whether the index matched the archive before this write: only such an
    // index is kept in step below, a stale one is rebuilt.
    const bool indexInStep = !hadHeader || IndexInStep(archivePath);
    auto markStale = [&]() { return !hadHeader || !indexInStep || MarkIndexStale(archivePath); };

    // Walk the records for one with the same code.
    COLORREC rec = record;
    rec.Size = COLORREC_SIZE;
    std::uint64_t pos = headerSize;
    if (::fseeko(f, off_t(pos), SEEK_SET) != 0)
        return fail();
    // The chain of records must end at the end of the file. One that runs
    // past it or meets a size field that is not ours is a damaged archive:
    // nothing is written over bytes not understood. A record cut short at
    // the very end (an append that was interrupted) is replaced.
    for (;;) {
        if (pos == size)
            break;
        const std::uint64_t left = size - pos;
        BYTE sz[4] = {};
        const std::size_t got = std::fread(sz, 1, std::size_t(std::min<std::uint64_t>(left, 4)), f);
        if (got == 4 && le::GetU32(sz) != COLORREC_SIZE)
            return fail();
        if (left < COLORREC_SIZE)
            break;
        COLORREC old;
        if (!ReadRecordBody(f, COLORREC_SIZE, old))
            return fail();
        hadRecords = true;
        if (SameCode(old.Code, rec.Code)) {
            rec.ExtraData = old.ExtraData;
            BYTE buf[COLORREC_SIZE];
            ColorRecToBytes(rec, buf);
            // Header and stamp stay as they are; the old extra data stays
            // attached to the record.
            if (!markStale())
                return fail();
            const bool ok = WriteAt(f, pos, buf, sizeof buf) && std::fflush(f) == 0;
            std::fclose(f);
            if (!ok)
                return FALSE;
            // The write moved the archive's time: an index that was in step
            // gets the code (its case may have changed) and the new stamp.
            if (indexInStep && ArchiveIndexUpdate(archivePath, DWORD(pos), &rec) &&
                ArchiveIndexUpdate(archivePath, 0, nullptr))
                return TRUE;
            return ArchiveRebuildIndex(archivePath);
        }
        pos += COLORREC_SIZE + std::uint64_t(old.ExtraData);
        if (pos > size || ::fseeko(f, off_t(pos), SEEK_SET) != 0)
            return fail();
    }

    // Appended: nothing follows the record, whatever the caller's copy says.
    if (pos > 0xFFFFFFFFULL)
        return fail();
    rec.ExtraData = 0;
    rec.Flags &= ~COLORREC_FLAG_EXTRA;
    BYTE buf[COLORREC_SIZE];
    ColorRecToBytes(rec, buf);
    if (!markStale() || !WriteAt(f, pos, buf, sizeof buf))
        return fail();
    // An archive with records but no index gets a whole index below rather
    // than one that knows only this record.
    const bool rebuild = (indexMissing && hadRecords) || !indexInStep;
    bool indexOk = true;
    if (!rebuild)
        indexOk = ArchiveIndexUpdate(archivePath, DWORD(pos), &rec) != FALSE;
    le::PutU32(head + 4, le::GetU32(head + 4) + 1);
    const bool ok = WriteAt(f, 0, head, headerSize) && std::fflush(f) == 0;
    std::fclose(f);
    if (!ok)
        return FALSE;
    if (rebuild || !indexOk)
        return ArchiveRebuildIndex(archivePath);
    ArchiveIndexUpdate(archivePath, 0, nullptr);
    return TRUE;
}

int CompareArchiveStamp(const std::string& path, FILETIME64 archiveTime, FILETIME64 sourceTime)
{
    ARCHIVE* ar = ArchiveOpen(path);
    if (!ar)
        return -1;
    const FILETIME64 t = (ar->headerSize >= 16 && ar->stamp) ? ar->stamp : archiveTime;
    ArchiveClose(ar);
    return t < sourceTime ? -1 : (t > sourceTime ? 1 : 0);
}

BOOL LabInTolerance(const COLORREC& rec, const double target[3], const double tol[3], int columns, int rows,
                    int* column, int* row)
{
    const double dL = std::fabs(rec.LCH[0] - target[0]);
    const double dC = std::fabs(rec.LCH[1] - target[1]);
    double dH = std::fmod(std::fabs(rec.LCH[2] - target[2]), 360.0);
    if (dH > 180.0)
        dH = 360.0 - dH;
    if (!(dL <= tol[0] && dC <= tol[1] && dH <= tol[2]))
        return FALSE;
    auto cell = [](double v, double lo, double tolerance, int n) {
        if (n <= 0)
            return 0;
        const double width = 2.0 * tolerance / n;
        double q = width > 0 ? (v - lo) / width : 0.0;
        if (!(q >= 0))
            q = 0;
        if (q > n - 1)
            q = n - 1;
        return int(q);
    };
    if (column)
        *column = cell(rec.LCH[1], target[1] - tol[1], tol[1], columns);
    if (row) {
        const int fromBottom = cell(rec.LCH[0], target[0] - tol[0], tol[0], rows);
        *row = rows > 0 ? rows - fromBottom - 1 : 0;
    }
    return TRUE;
}

std::vector<BYTE> MakeSpectreBlock(int first, int step, const std::vector<double>& values)
{
    // In 64 bits: a range whose last wavelength or size leaves 32 bits gives
    // no block at all rather than one that reads back wrong.
    const std::int64_t n = values.empty() ? 0 : std::int64_t(values.size()) - 1;
    const std::int64_t last = std::int64_t(first) + std::int64_t(step) * n;
    const std::int64_t bytes = 8 * n + 32;
    if (last > INT32_MAX || last < INT32_MIN || bytes > INT32_MAX)
        return {};
    std::vector<BYTE> block(std::size_t(bytes), 0);
    le::PutU32(block.data(), DWORD(block.size()));
    le::PutU32(block.data() + 4, DWORD(first));
    le::PutU32(block.data() + 8, DWORD(std::int32_t(last)));
    le::PutU32(block.data() + 12, DWORD(step));
    for (std::size_t i = 0; i < values.size(); ++i)
        le::PutF64(block.data() + 16 + 8 * i, values[i]);
    return block;
}

bool ParseSpectreBlock(const std::vector<BYTE>& block, int& first, int& last, int& step, std::vector<double>& values)
{
    values.clear();
    if (block.size() < 16)
        return false;
    first = int(le::GetU32(block.data() + 4));
    last = int(le::GetU32(block.data() + 8));
    step = int(le::GetU32(block.data() + 12));
    if (step <= 0 || last < first)
        return false;
    // The block's own size field is believed only as far as the block goes;
    // the count is worked out in 64 bits (last - first overflows an int).
    const std::uint64_t size = le::GetU32(block.data());
    if (size < 16 || size > block.size())
        return false;
    const std::uint64_t n = std::uint64_t((std::int64_t(last) - std::int64_t(first)) / step) + 1;
    if (n > (size - 16) / 8)
        return false;
    values.resize(std::size_t(n));
    for (std::size_t i = 0; i < n; ++i)
        values[i] = le::GetF64(block.data() + 16 + 8 * i);
    return true;
}
