#include "tessora/core/ColorRanking.h"

#include "tessora/core/Spectre.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr DWORD kMaxExtra = 1024;

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Records read front to back in large blocks from a file descriptor.
class BlockReader {
public:
    BlockReader(int fd, std::uint64_t offset) : fd_(fd), next_(offset), buf_(kBlock) {}
    // The next n bytes, not yet consumed; null when the file ends first.
    // The pointer holds until the next Get.
    const BYTE* Get(std::size_t n)
    {
        if (end_ - pos_ >= n)
            return buf_.data() + pos_;
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
        if (n > buf_.size())
            buf_.resize(n);
        while (end_ < n && !eof_) {
            const ssize_t r = ::pread(fd_, buf_.data() + end_, buf_.size() - end_, off_t(next_));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                eof_ = true;
                break;
            }
            end_ += std::size_t(r);
            next_ += std::uint64_t(r);
        }
        return end_ >= n ? buf_.data() : nullptr;
    }
    // Passes n bytes, read or not.
    void Skip(std::uint64_t n)
    {
        const std::size_t have = end_ - pos_;
        if (n <= have) {
            pos_ += std::size_t(n);
        } else {
            next_ += n - have;
            pos_ = end_ = 0;
        }
    }

private:
    static constexpr std::size_t kBlock = std::size_t(1) << 20;
    int fd_;
    std::uint64_t next_;
    std::vector<BYTE> buf_;
    std::size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
};

// Fresh memory is costly at its first touch: a fault per page, and on some
// systems (virtual machines above all) one more for the host. Buffers about
// to be written whole get their pages at once, in large pages where the
// system has them; where it cannot, they come one fault at a time.
constexpr std::size_t kLargePage = std::size_t(2) << 20;

void PreparePages(void* p, std::size_t n)
{
    [[maybe_unused]] const std::uintptr_t at = std::uintptr_t(p), end = at + n;
#ifdef MADV_HUGEPAGE
    const std::uintptr_t largeFrom = (at + kLargePage - 1) & ~(kLargePage - 1), largeTo = end & ~(kLargePage - 1);
    if (largeTo > largeFrom)
        (void)::madvise(reinterpret_cast<void*>(largeFrom), largeTo - largeFrom, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (at + page - 1) & ~(page - 1), to = end & ~(page - 1);
    if (to > from)
        (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
}

// The listed records' bytes in blocks that never move (one growing buffer
// would copy, and touch afresh, every record kept so far each time it
// grows), each block a mapping of one large page of its own: taken from and
// given back to the system whole, never left behind in the heap.
class RecordStore {
public:
    RecordStore() = default;
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;
    ~RecordStore()
    {
        for (BYTE* b : blocks_)
            ::munmap(b, kLargePage);
    }
    BYTE* Add(const BYTE* rec)
    {
        if (used_ == blocks_.size() * kPerBlock) {
            // Room first: a block mapped is never lost to a failed push.
            if (blocks_.size() == blocks_.capacity())
                blocks_.reserve(2 * blocks_.size() + 1);
            blocks_.push_back(MapBlock());
        }
        BYTE* at = blocks_[used_ / kPerBlock] + (used_ % kPerBlock) * COLORREC_SIZE;
        ++used_;
        std::memcpy(at, rec, COLORREC_SIZE);
        return at;
    }
    void DropLast() { --used_; }
    // Writes over the record at i, a slot given up.
    void Replace(std::size_t i, const BYTE* rec) { std::memcpy(At(i), rec, COLORREC_SIZE); }
    BYTE* At(std::size_t i) { return blocks_[i / kPerBlock] + (i % kPerBlock) * COLORREC_SIZE; }
    const BYTE* At(std::size_t i) const { return blocks_[i / kPerBlock] + (i % kPerBlock) * COLORREC_SIZE; }

private:
    static constexpr std::size_t kPerBlock = kLargePage / COLORREC_SIZE;
    // A large page's worth, aligned to one: mapped with room to spare, the
    // spare given back.
    static BYTE* MapBlock()
    {
        void* p = ::mmap(nullptr, 2 * kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        const std::uintptr_t from = std::uintptr_t(p), at = (from + kLargePage - 1) & ~(kLargePage - 1);
        if (at > from)
            ::munmap(p, at - from);
        if (from + kLargePage > at)
            ::munmap(reinterpret_cast<void*>(at + kLargePage), from + kLargePage - at);
        PreparePages(reinterpret_cast<void*>(at), kLargePage);
        return reinterpret_cast<BYTE*>(at);
    }
    std::vector<BYTE*> blocks_;
    std::size_t used_ = 0;
};

// SpectreDistance(sample, s) for many s: the sample's contributions are
// worked out once for the whole archive, the rest as SpectreDistance does.
class DistanceToSample {
public:
    explicit DistanceToSample(const SPECTRE* sample) : a_(sample), n_(sample ? SpectreCount(sample) : 0)
    {
        if (n_ < 1)
            return;
        for (auto* v : {&ax_, &ay_, &az_, &bx_, &by_, &bz_})
            v->assign(std::size_t(n_), 0.0);
        ok_ = ovSpectreTo3Stim(ax_.data(), ay_.data(), az_.data(), a_) != 0;
    }
    double operator()(const SPECTRE* b)
    {
        if (n_ < 1 || SpectreCount(b) < 1)
            return DBL_MAX;
        SPECTRE* resampled = nullptr;
        const SPECTRE* other = b;
        if (a_->first != b->first || a_->last != b->last || a_->step != b->step) {
            if (SpectreResample(&resampled, b, a_->first, a_->last, a_->step) != 0)
                return DBL_MAX;
            other = resampled;
        }
        for (auto* v : {&bx_, &by_, &bz_})
            std::fill(v->begin(), v->end(), 0.0);
        const bool ok = ok_ && ovSpectreTo3Stim(bx_.data(), by_.data(), bz_.data(), other);
        SpectreFree(&resampled);
        if (!ok)
            return DBL_MAX;
        double sum = 0;
        for (long long i = 0; i < n_; ++i) {
            const std::size_t k = std::size_t(i);
            const double dx = ax_[k] - bx_[k], dy = ay_[k] - by_[k], dz = az_[k] - bz_[k];
            sum += std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        return sum / double(n_);
    }

private:
    const SPECTRE* a_;
    long long n_;
    bool ok_ = false;
    std::vector<double> ax_, ay_, az_, bx_, by_, bz_;
};

// The manual selection: the colour's base, and each of its colorants up to
// the first blank one among the allowed.
bool PassesManualSelection(const COLORREC& rec, const RankOptions& o)
{
    if (o.base && RecText(rec.Base) != *o.base)
        return false;
    if (o.colorants && !o.colorants->empty()) {
        for (const auto& dye : rec.Dye) {
            const std::string code = RecText(dye);
            if (code.find_first_not_of(" \t") == std::string::npos)
                break;
            if (std::none_of(o.colorants->begin(), o.colorants->end(),
                             [&](const std::string& c) { return EqualNoCase(c, code); }))
                return false;
        }
    }
    return true;
}

} // namespace

double ColorDifference(const double a[3], const double b[3])
{
    const double dl = a[0] - b[0], da = a[1] - b[1], db = a[2] - b[2];
    return std::sqrt(dl * dl + da * da + db * db);
}

SPECTRE* SpectreFromBlock(const std::vector<BYTE>& block)
{
    int first = 0, last = 0, step = 0;
    std::vector<double> values;
    // The header is believed only as far as the block holds its values.
    if (!ParseSpectreBlock(block, first, last, step, values) || values.empty())
        return nullptr;
    SPECTRE* s = nullptr;
    if (SpectreAlloc(&s, first, last, step) != 0)
        return nullptr;
    if (SpectreCount(s) != (long long)values.size()) {
        SpectreFree(&s);
        return nullptr;
    }
    std::memcpy(SpectreValues(s), values.data(), values.size() * sizeof(double));
    return s;
}

bool RankArchiveColors(const std::string& archive, const SPECTRE* sample, const double sampleLab[3],
                       const RankOptions& o, std::vector<COLORLISTENTRY>& out, std::size_t* ranked)
{
    out.clear();
    if (ranked)
        *ranked = 0;
    // The index is of no use to a scan of every record.
    ARCHIVE* ar = ArchiveOpen(archive, nullptr, false);
    if (!ar)
        return false;
    // The records are read in large blocks and only the fields the limits
    // need are decoded; a listed record's 384 bytes are kept and decoded in
    // full once the list is sorted. Sorted by key, equal keys in archive
    // order (seq); `at` is the record's place in `kept` and `listed`.
    struct Candidate {
        double difference, distance;
    };
    struct Key {
        double key;
        std::uint64_t seq;
        std::uint32_t at;
        bool operator<(const Key& b) const { return key < b.key || (key == b.key && seq < b.seq); }
    };
    const bool bySpectre = o.colorSort != 0;
    std::vector<Candidate> listed;
    // With `keep`: the first `keep` so far, the last of them on top of the
    // heap; one that falls out gives its place to the one that comes in.
    std::vector<Key> first;
    std::uint64_t count = 0;
    BYTE pending[COLORREC_SIZE];
    RecordStore kept;
    std::vector<BYTE> extra;
    COLORREC full;
    DistanceToSample toSample(sample);
    BlockReader in(::fileno(ar->file), ar->headerSize);
    for (;;) {
        const BYTE* p = in.Get(COLORREC_SIZE);
        if (!p || le::GetU32(p + colorrec::kSize) != COLORREC_SIZE)
            break;
        const DWORD quality = le::GetU32(p + colorrec::kQuality);
        const DWORD flags = le::GetU32(p + colorrec::kFlags);
        const DWORD extraSize = le::GetU32(p + colorrec::kExtraData);
        const double lab[3] = {le::GetF64(p + colorrec::kLab), le::GetF64(p + colorrec::kLab + 8),
                               le::GetF64(p + colorrec::kLab + 16)};
        in.Skip(COLORREC_SIZE);
        if (o.anyQuality ? quality == COLORREC_QUALITY_NONE : quality != COLORREC_QUALITY_NORMAL) {
            in.Skip(extraSize);
            continue;
        }
        // A colour too far by colour difference is out whatever its
        // spectre: its spectre is not read.
        const double difference = ColorDifference(sampleLab, lab);
        if (!(difference <= o.limitE)) {
            in.Skip(extraSize);
            continue;
        }
        // The record is copied before its extra data is read: the block
        // may move under it.
        const BYTE* rec = pending;
        if (o.keep == 0)
            rec = kept.Add(p);
        else
            std::memcpy(pending, p, COLORREC_SIZE);
        double distance = 0.0;
        if (sample && (flags & COLORREC_FLAG_EXTRA) && extraSize > 0 && extraSize <= kMaxExtra) {
            // A block cut short by the end of the file counts as no spectre.
            if (const BYTE* x = in.Get(extraSize)) {
                extra.assign(x, x + extraSize);
                if (SPECTRE* s = SpectreFromBlock(extra)) {
                    distance = toSample(s);
                    SpectreFree(&s);
                }
            }
        }
        in.Skip(extraSize);
        bool drop = !(distance <= o.limitS);
        if (!drop && o.baseFixed) {
            ColorRecFromBytes(rec, full);
            drop = !PassesManualSelection(full, o);
        }
        if (drop) {
            if (o.keep == 0)
                kept.DropLast();
            continue;
        }
        const Key key{bySpectre ? distance : difference, count++, 0};
        if (o.keep == 0) {
            listed.push_back({difference, distance});
            continue;
        }
        if (first.size() < o.keep) {
            first.push_back({key.key, key.seq, std::uint32_t(listed.size())});
            listed.push_back({difference, distance});
            kept.Add(pending);
            std::push_heap(first.begin(), first.end());
        } else if (key < first.front()) {
            std::pop_heap(first.begin(), first.end());
            Key& last = first.back();
            last.key = key.key;
            last.seq = key.seq;
            listed[last.at] = {difference, distance};
            kept.Replace(last.at, pending);
            std::push_heap(first.begin(), first.end());
        }
    }
    ArchiveClose(ar);
    if (ranked)
        *ranked = std::size_t(count);
    std::vector<Key> order;
    if (o.keep == 0) {
        order.resize(listed.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = {bySpectre ? listed[i].distance : listed[i].difference, i, i};
    } else {
        order = std::move(first);
    }
    std::sort(order.begin(), order.end());
    if (out.capacity() < order.size()) {
        out.reserve(order.size());
        PreparePages(out.data(), order.size() * sizeof(COLORLISTENTRY));
    }
    out.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        COLORLISTENTRY& e = out[i];
        ColorRecFromBytes(kept.At(order[i].at), e.rec);
        e.dSpectralDistance = listed[order[i].at].distance;
        e.dColorDifference = listed[order[i].at].difference;
    }
    return true;
}
