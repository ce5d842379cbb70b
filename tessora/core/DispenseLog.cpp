/*
 * Keeps dispensing totals in a file of fixed-size records, locked for the length of each call.
 * Adding looks for a record with the same key and rewrites it in place, or else writes a new one
 * at the end. Reading filters the records, merges them by name and ranks them by quantity. The
 * application methods at the end supply the path and the date, and logging reports its failures to
 * the user.
 */
#include "tessora/core/DispenseLog.h"

#include "tessora/core/ColorRec.h"
#include "tessora/core/TessoraApp.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/prompt.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The array is cleared first because keys are compared over all 32 bytes, so leftovers of a longer
// name would break a match. Longer text is cut, and names that share their first 32 characters
// share a record.
void DISPENSELOG_REC::SetName(const std::string& text)
{
    name.fill(0);
    std::memcpy(name.data(), text.data(), std::min(text.size(), kNameSize));
}

std::string DISPENSELOG_REC::Name() const
{
    // A name that fills the array has no terminator, so the length search must be bounded.
    return std::string(name.data(), strnlen(name.data(), kNameSize));
}

// The offsets must stay in step with FromBytes: 4 + 4 + 32 + 4 bytes make up kSize.
void DISPENSELOG_REC::ToBytes(BYTE* out) const
{
    le::PutU32(out, date);
    le::PutU32(out + 4, kind);
    std::memcpy(out + 8, name.data(), kNameSize);
    le::PutU32(out + 40, quantity);
}

void DISPENSELOG_REC::FromBytes(const BYTE* in)
{
    date = le::GetU32(in);
    kind = le::GetU32(in + 4);
    std::memcpy(name.data(), in + 8, kNameSize);
    quantity = le::GetU32(in + 40);
}

namespace dispenselog {

namespace {

// An open file held without sharing for one call.
class LockedFile {
public:
    // Only a writer creates the file; reading a log that does not exist fails instead.
    LockedFile(const std::string& path, bool write)
    {
        fd_ = ::open(path.c_str(), write ? (O_RDWR | O_CREAT | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC), 0644);
        // Held by another call (a second instance, the statistics) for a
        // moment at most: wait up to a second before giving up.
        for (int i = 0; fd_ >= 0; ++i) {
            // Readers share the lock and a writer excludes everyone. The tries run from 0 to 20
            // with 50 ms between them, which makes the one second.
            if (::flock(fd_, (write ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
                break;
            if (i == 20) {
                ::close(fd_);
                fd_ = -1;
                break;
            }
            ::usleep(50000);
        }
    }
    ~LockedFile()
    {
        // Closing the descriptor also releases the lock.
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    off_t Size() const
    {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
    }
    // A short read counts as a failure, which is how the loop in Read stops at the end of the file
    // or at a partial record.
    bool ReadAt(off_t at, BYTE* buf) const
    {
        return ::pread(fd_, buf, DISPENSELOG_REC::kSize, at) == ssize_t(DISPENSELOG_REC::kSize);
    }
    bool WriteAt(off_t at, const BYTE* buf) const
    {
        // pwrite may store fewer bytes than asked, so the rest is written from where it stopped,
        // and an interrupted call is repeated.
        size_t done = 0;
        while (done < DISPENSELOG_REC::kSize) {
            ssize_t k = ::pwrite(fd_, buf + done, DISPENSELOG_REC::kSize - done, at + off_t(done));
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0)
                return false;
            done += size_t(k);
        }
        return true;
    }

private:
    int fd_ = -1;
};

bool SameKey(const DISPENSELOG_REC& a, const DISPENSELOG_REC& b)
{
    return a.date == b.date && a.kind == b.kind && a.name == b.name;
}

// Types 1 and 2 ignore the mode and both limits, since only types 0 and 3 go through the date
// test.
bool Matches(const DISPENSELOG_REC& r, int type, int mode, long from, long to)
{
    auto dateTest = [&] {
        if (mode == 0 || mode == 2)
            return long(r.date) >= from && long(r.date) <= to;
        // Dividing by 100 drops the day and the remainder keeps the month: a date ending in 0315
        // gives 3.
        if (mode == 1)
            return long((r.date / 100) % 100) == from;
        return false;
    };
    switch (type) {
    case 0:
        return r.kind == kColorant && dateTest();
    case 1:
        return r.kind == kColor;
    case 2:
        return r.kind == kCan;
    case 3:
        return r.kind == kProduct && dateTest();
    default:
        return false;
    }
}

} // namespace

DWORD Today()
{
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. With the year in front,
    // dates compare correctly as plain numbers.
    std::tm t = plat::LocalNow();
    return DWORD((t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday);
}

namespace {
// Totals stop at the field's top instead of wrapping round to a small number.
DWORD SaturatedSum(DWORD a, DWORD b)
{
    // Testing against the room left avoids the overflow itself: with b = 10, an a above 4294967285
    // gives the top value.
    return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b;
}
} // namespace

bool Add(const std::string& path, const DISPENSELOG_REC& rec)
{
    // The lock is held from here to the return, so no other call can add the same key between the
    // search and the write.
    LockedFile f(plat::FindPath(path), true);
    if (!f.Ok())
        return false;
    off_t size = f.Size();
    if (size < 0)
        return false;
    // A file of 100 bytes has whole = 88: two records and a 12-byte tail.
    const off_t whole = size - size % off_t(DISPENSELOG_REC::kSize);
    DISPENSELOG_REC out = rec;
    off_t at = whole; // a partial tail is overwritten by a new record
    BYTE buf[DISPENSELOG_REC::kSize];
    // Runs from the last whole record back to the first. The offset must be signed: in an empty
    // file it starts at -44 and the loop is skipped.
    for (off_t p = whole - off_t(DISPENSELOG_REC::kSize); p >= 0; p -= off_t(DISPENSELOG_REC::kSize)) {
        if (!f.ReadAt(p, buf))
            break;
        DISPENSELOG_REC stored;
        stored.FromBytes(buf);
        if (SameKey(stored, rec)) {
            out.quantity = SaturatedSum(stored.quantity, rec.quantity);
            at = p;
            break;
        }
    }
    out.ToBytes(buf);
    if (!f.WriteAt(at, buf))
        return false;
    // Added into an earlier record: a partial tail left by a cut write goes
    // now, so the file stays in whole records.
    if (at != whole && size != whole && ::ftruncate(f.Fd(), whole) != 0)
        return false;
    return true;
}

bool Read(const std::string& path, std::vector<DISPENSELOG_REC>& out, int type, int mode, long from, long to)
{
    LockedFile f(plat::FindPath(path), false);
    if (!f.Ok())
        return false;
    // Merged apart from `out`, so entries the caller already holds there are not added to.
    std::vector<DISPENSELOG_REC> collected;
    BYTE buf[DISPENSELOG_REC::kSize];
    for (off_t p = 0; f.ReadAt(p, buf); p += off_t(DISPENSELOG_REC::kSize)) {
        DISPENSELOG_REC r;
        r.FromBytes(buf);
        if (!Matches(r, type, mode, from, to))
            continue;
        // The type has already fixed the kind, so the name alone decides here and the same name on
        // several days becomes one entry.
        bool merged = false;
        for (auto& c : collected)
            if (c.name == r.name) {
                c.quantity = SaturatedSum(c.quantity, r.quantity);
                merged = true;
                break;
            }
        if (!merged)
            collected.push_back(r);
    }
    for (const auto& c : collected) {
        // Goes in front of the first smaller quantity, so a new 5 put into 9, 5, 3 lands after the
        // old 5. Entries already in `out` must be in falling order for this to hold.
        auto it = out.begin();
        while (it != out.end() && !(it->quantity < c.quantity))
            ++it;
        out.insert(it, c);
    }
    return true;
}

} // namespace dispenselog

std::string CTessoraApp::DispenseLogPath() const
{
    std::string configured = m_Settings.Get(settings::key::OptionsLog);
    // The file name is appended without a separator, so m_strWorkDir must end with one.
    return configured.empty() ? m_strWorkDir + "DISPENSE.LOG" : plat::MapWindowsPath(configured);
}

BOOL CTessoraApp::LogDispense(int kind, const char* name, long quantity, BOOL dated)
{
    DISPENSELOG_REC rec;
    // Undated records carry 0, so the quantities of all days add up in one record per kind and
    // name.
    rec.date = dated ? dispenselog::Today() : 0;
    rec.kind = DWORD(kind);
    rec.SetName(name ? name : "");
    rec.quantity = DWORD(quantity);
    // A configured log on a drive that is not mapped would be written where
    // nobody reads it: said, and nothing written.
    std::string drive;
    plat::MapCheckedPath(m_Settings.Get(settings::key::OptionsLog), drive);
    if (!drive.empty()) {
        plat::MessageBox("Can't log ! " + drive, {}, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    if (!dispenselog::Add(DispenseLogPath(), rec)) {
        plat::MessageBox("Can't log !", {}, MB_OK);
        return FALSE;
    }
    return TRUE;
}

// Shows no message, unlike LogDispense. On FALSE `out` is unchanged.
BOOL CTessoraApp::ReadDispenseLog(std::vector<DISPENSELOG_REC>& out, int type, int mode, long from, long to) const
{
    return dispenselog::Read(DispenseLogPath(), out, type, mode, from, to) ? TRUE : FALSE;
}
