// The FAST status line parser, the scanner over received pieces and the
// FAST.DAT reader. Input: received text cut into pieces at "==" lines; the
// first piece is also read as an error table. Checks: a valid line is 75
// characters and its flags are 0 or 1; the scanner returns each line once,
// never longer than 75, and keeps no more than one line's worth pending.
#include "fuzz/FuzzSupport.h"

#include "tessora/machines/FastProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> parts = fuzz::Parts(data, size, 64);
    fast::StatusScanner scanner;
    for (const std::string& piece : parts) {
        fast::FAST_STATUS st;
        const fast::LineKind kind = fast::ParseStatus(piece, st);
        if (kind == fast::LineKind::Valid) {
            FUZZ_CHECK(st.valid == 1);
            FUZZ_CHECK(st.busy == 0 || st.busy == 1);
            FUZZ_CHECK(st.pzReady == 0 || st.pzReady == 1);
            FUZZ_CHECK(st.sliReady == 0 || st.sliReady == 1);
        } else if (kind == fast::LineKind::Invalid) {
            FUZZ_CHECK(st.valid == 0);
        }
        scanner.Append(piece);
        fast::StatusScanner::Line line;
        int lines = 0;
        while (scanner.Next(line)) {
            FUZZ_CHECK(line.text.size() == fast::kStatusLength);
            FUZZ_CHECK(line.text.back() == '\r' || line.text.back() == '\n');
            FUZZ_CHECK(++lines <= int(piece.size()));
        }
        FUZZ_CHECK(scanner.Pending().size() < fast::kStatusLength);
        (void)fast::StatusProblems(st, true);
    }
    if (!parts.empty()) {
        for (int code : {0, 1, 16, 20, 31, -1, 0x7fffffff})
            FUZZ_CHECK(fast::ErrorText(parts[0], code).size() <= parts[0].size());
    }
    return 0;
}
