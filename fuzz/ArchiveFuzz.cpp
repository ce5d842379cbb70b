// Colour archives and their indexes through open, read, extra data, find,
// rebuild index and write record. Input: the archive, "==", the index, "==",
// codes to find (one a line; the first is also written). Checks: nothing is
// read beyond the file, a spectre block holds what it claims, a write that
// fails leaves the archive as it was, one that succeeds adds at most one
// record and the record is found afterwards.
#include "fuzz/FuzzSupport.h"

#include "tessora/core/ColorArchive.h"

#include <algorithm>
#include <cstring>

namespace {

std::vector<std::string> Lines(const std::string& s, std::size_t most)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size() && out.size() < most) {
        std::size_t nl = s.find('\n', start);
        if (nl == std::string::npos)
            nl = s.size();
        out.push_back(s.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

void CheckSpectre(const std::vector<BYTE>& block)
{
    int first = 0, last = 0, step = 0;
    std::vector<double> values;
    if (ParseSpectreBlock(block, first, last, step, values)) {
        FUZZ_CHECK(16 + 8 * values.size() <= block.size());
        FUZZ_CHECK(step > 0 && last >= first);
    } else {
        FUZZ_CHECK(values.empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> parts = fuzz::Parts(data, size, 3);
    fuzz::ClearScratch();
    const std::string bin = fuzz::ScratchDir() + "CARD.BIN";
    fuzz::WriteFile(bin, parts[0]);
    if (parts.size() > 1)
        fuzz::WriteFile(fuzz::ScratchDir() + "CARD.idx", parts[1]);
    const std::vector<std::string> codes = Lines(parts.size() > 2 ? parts[2] : std::string("A1"), 8);
    const std::uint64_t fileSize = parts[0].size();

    CheckSpectre(std::vector<BYTE>(parts[0].begin(), parts[0].end()));

    // The end of the last record read: bytes from there on are not
    // understood (the whole file when the archive does not open).
    std::uint64_t chainEnd = fileSize;
    DWORD count = 0;
    if (ARCHIVE* ar = ArchiveOpen(bin, &count)) {
        FUZZ_CHECK(std::uint64_t(count) * COLORREC_SIZE <= fileSize);
        chainEnd = std::min<std::uint64_t>(ar->headerSize, fileSize);
        COLORREC rec;
        std::uint64_t records = 0;
        std::vector<std::string> seen;
        while (ArchiveReadNext(ar, &rec)) {
            FUZZ_CHECK(++records * COLORREC_SIZE <= fileSize);
            chainEnd = std::min<std::uint64_t>(ar->current + COLORREC_SIZE + rec.ExtraData, fileSize);
            if (seen.size() < 16)
                seen.emplace_back(rec.Code, strnlen(rec.Code, sizeof rec.Code));
            if (rec.ExtraData && rec.ExtraData <= 4096 && records % 2) {
                std::vector<BYTE> extra(rec.ExtraData);
                if (ArchiveReadExtra(ar, extra.data(), rec.ExtraData))
                    CheckSpectre(extra);
            }
        }

        // Every record read is found by its code, whatever the index says.
        for (const std::string& code : seen)
            FUZZ_CHECK(ArchiveFind(ar, code.c_str(), &rec));
        for (const std::string& code : codes) {
            std::vector<BYTE> extra;
            if (ArchiveFind(ar, code.c_str(), &rec, &extra)) {
                FUZZ_CHECK(extra.size() <= fileSize);
                CheckSpectre(extra);
            }
        }
        ArchiveRewind(ar);
        ArchiveClose(ar);
    }
    if (ArchiveRebuildIndex(bin)) {
        if (ARCHIVE* ar = ArchiveOpen(bin)) {
            FUZZ_CHECK(ar->hasIndex);
            ArchiveClose(ar);
        }
    }

    COLORREC rec;
    SetRecText(rec.Code, codes[0].c_str());
    SetRecText(rec.Name, "fuzz");
    const std::string before = fuzz::ReadFile(bin);
    if (ArchiveWriteRecord(bin, rec)) {
        const std::string after = fuzz::ReadFile(bin);
        // Nothing written over what reading did not understand, unless it is
        // a record of ours cut short at the very end.
        const std::uint64_t left = fileSize - chainEnd;
        const bool cutRecord =
            left < COLORREC_SIZE &&
            (left < 4 || le::GetU32(reinterpret_cast<const BYTE*>(before.data()) + chainEnd) == COLORREC_SIZE);
        if (left > 0 && !cutRecord)
            FUZZ_CHECK(after.compare(chainEnd, left, before, chainEnd, left) == 0);
        // In place, appended, or a new archive of header and record.
        FUZZ_CHECK(after.size() <= std::max<std::size_t>(before.size() + COLORREC_SIZE, 80 + COLORREC_SIZE));
        ARCHIVE* ar = ArchiveOpen(bin);
        FUZZ_CHECK(ar);
        FUZZ_CHECK(ArchiveFind(ar, rec.Code));
        ArchiveClose(ar);
    } else {
        FUZZ_CHECK(fuzz::ReadFile(bin) == before);
    }
    return 0;
}
