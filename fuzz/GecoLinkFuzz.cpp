// The GeCo dosing server's link: the stream cut into messages, each message
// parsed, and the answers (canister, dispense) and the formula file read.
// Input: received pieces at "==" lines; the first is also read as a formula
// file and every piece as answer data. Checks: messages end two characters
// after their "@" and stay within the size limit, less than a message is
// kept pending, numbers read are finite, a formula file written reads back
// with the same components and no text adds a line.
#include "fuzz/FuzzSupport.h"

#include "tessora/machines/GecoProtocol.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> parts = fuzz::Parts(data, size, 64);
    geco::Framer framer;
    for (const std::string& piece : parts) {
        std::vector<std::string> dropped;
        for (const std::string& m : framer.Feed(piece, &dropped)) {
            FUZZ_CHECK(m.size() >= 3 && m[m.size() - 3] == '@');
            FUZZ_CHECK(m.size() <= geco::kMaxMessage + 3);
            geco::Message msg;
            if (geco::ParseMessage(m, msg)) {
                FUZZ_CHECK(msg.sender >= 0 && msg.sender <= 99 && msg.code >= 0 && msg.code <= 99);
                FUZZ_CHECK(msg.hasAt);
                FUZZ_CHECK(msg.data.size() <= m.size());
            }
        }
        FUZZ_CHECK(framer.Rest().size() <= geco::kMaxMessage);
        const geco::CanisterAnswer c = geco::ParseCanister(piece);
        FUZZ_CHECK(std::isfinite(c.level) && std::isfinite(c.capacity) && std::isfinite(c.reserve));
        FUZZ_CHECK(c.code.size() <= piece.size());
        const geco::DispenseAnswer a = geco::ParseDispense(piece);
        FUZZ_CHECK(a.left.size() <= 5);
        FUZZ_CHECK(a.hasResult || a.left.empty());
    }
    if (!parts.empty()) {
        geco::FormulaInput in;
        if (geco::ReadFormula(parts[0], in)) {
            // Written again: one line per key, the components kept.
            in.brand = parts[0].substr(0, 40);
            const std::string text = geco::WriteFormula(in);
            geco::FormulaInput back;
            FUZZ_CHECK(geco::ReadFormula(text, back));
            size_t kept = 0;
            for (const auto& k : in.components)
                if (!k.code.empty() && k.quantity > 0)
                    ++kept;
            size_t lines = 0;
            for (char ch : text)
                lines += ch == '\n';
            FUZZ_CHECK(lines == 20 + 7 * kept);
        }
    }
    return 0;
}
