// The reply parsers of the line instruments: any bytes as a reply, and the
// same bytes fed in pieces (a reply split over polls). Built once per model
// (TESSORA_FUZZ_MINOLTA, _SP6X, _SP68, _HUNTERLAB); the parsers must stay
// inside the reply and give values that are finite.
#include "fuzz/FuzzSupport.h"

#include "tessora/measure/HunterLabReply.h"
#include "tessora/measure/MessageFile.h"
#include "tessora/measure/MinoltaReply.h"
#include "tessora/measure/XriteSP68Reply.h"
#include "tessora/measure/XriteSP6xReply.h"

#include <cmath>
#include <string>

namespace {

template <class V> void CheckFinite(const V& v)
{
    for (double x : v)
        FUZZ_CHECK(std::isfinite(x));
}

// Runs the parsers of the one model chosen at build time on a single reply. With none of the
// macros defined the body is empty.
void One(const std::string& s)
{
#if defined(TESSORA_FUZZ_MINOLTA)
    (void)minolta::IsComplete(s);
    (void)minolta::IsError(s);
    // Zeroed first, so slots the parser leaves alone still pass the finite check.
    std::array<double, measure::kValues> m{};
    FUZZ_CHECK(minolta::ParseSpectrum(s, m) <= measure::kValues);
    CheckFinite(m);
    FUZZ_CHECK(minolta::ConfigureCommand(s).size() < 1200);
    FUZZ_CHECK(minolta::SampleDate(s).size() <= 127);
    (void)minolta::ParseStatus(s);
#elif defined(TESSORA_FUZZ_SP6X)
    const int st = xrite::ReplyStatus(s);
    FUZZ_CHECK(st >= -1 && st <= 255);
    // An incomplete reply must give status -1; a complete one may give it too.
    FUZZ_CHECK(xrite::IsReplyComplete(s) || st == -1);
    const auto list = xrite::ParseErrorList(s);
    FUZZ_CHECK(list.codes.size() <= s.size());
    xrite::Values v{};
    FUZZ_CHECK(xrite::ParseTabValues(s, v) <= 31);
    CheckFinite(v);
    // v still holds what the tab parser left, so the check after this call covers a mix of both
    // results.
    xrite::ParseFixedLines(s, v);
    CheckFinite(v);
    // The range 0 to 200 is demanded only of an accepted reading; after a refusal v may keep
    // earlier values, known only to be finite.
    if (xrite::ParsePushedReading(s, v))
        for (double x : v)
            FUZZ_CHECK(x >= 0 && x <= 200);
    const auto r = xrite::ParseSampleRecord(s);
    FUZZ_CHECK(r.consumed <= s.size());
    FUZZ_CHECK(r.description.size() <= 127 && r.date.size() <= 127);
    // A record may claim a reading only when it is complete, but a complete one need not have a
    // reading.
    FUZZ_CHECK(!r.reading || r.complete);
    const auto w = xrite::ParseMeasureWords(s);
    FUZZ_CHECK(w.values <= 31 && w.values <= w.words);
    FUZZ_CHECK(xrite::ParseLineValues(s, v) <= 31);
    if (auto info = xrite::ParseStoredInfo(s))
        FUZZ_CHECK(info->date.size() < 128);
    (void)xrite::DetectModel(s);
    (void)measure::LookupMessageIn(s, 5);
    (void)measure::LookupMessageIn(s, measure::kPromptCode);
#elif defined(TESSORA_FUZZ_SP68)
    const int st = sp68::ReplyStatus(s);
    FUZZ_CHECK(st >= -1 && st <= 255);
    (void)sp68::ParseErrorList(s);
    sp68::Values v{};
    FUZZ_CHECK(sp68::ParseLineValues(s, v) <= 31);
    CheckFinite(v);
    size_t used = 0;
    // An incomplete reading must consume nothing, so that the same bytes can be parsed again once
    // more have arrived.
    if (sp68::ParsePushedReading(s, v, &used) == sp68::Push::Incomplete)
        FUZZ_CHECK(used == 0);
    FUZZ_CHECK(used <= s.size());
    CheckFinite(v);
    (void)sp68::IdentifyWarning(s);
#elif defined(TESSORA_FUZZ_HUNTERLAB)
    const int c = hunterlab::ParseCount(s);
    FUZZ_CHECK(c >= -1 && c <= 999);
    int numbers = 0;
    CheckFinite(hunterlab::ParseValues(s, true, &numbers));
    FUZZ_CHECK(numbers >= 0 && numbers <= measure::kValues);
    // The last argument, 219, is also the longest text the field may return, wherever the tag is
    // found or the record is cut.
    for (int k : {1, 5, 999}) {
        const auto f = hunterlab::FindRecordField(s, hunterlab::kRecordLength, hunterlab::Tag(k), 10, 219);
        FUZZ_CHECK(f.text.size() <= 219);
    }
    (void)hunterlab::StatusFlag(s);
#endif
}

} // namespace

// Tries the reply whole, then as growing prefixes. The step grows with the size, which keeps it to
// seven prefixes at most: 20 bytes step by 1 + 20 / 7 = 3 and are cut at 1, 4, 7, 10, 13, 16 and
// 19.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string s(reinterpret_cast<const char*>(data), size);
    One(s);
    // The same reply as polls collect it: every prefix at a few cuts.
    for (std::size_t cut = 1; cut < s.size(); cut += 1 + s.size() / 7)
        One(s.substr(0, cut));
#if defined(TESSORA_FUZZ_HUNTERLAB)
    // The first byte sets the collector's size and the ceiling checked below, yet it is also fed
    // as data. Empty input has no first byte, hence the 0.
    hunterlab::ReplyCollector collector(size ? data[0] : 0);
    // substr shortens the last piece: 12 bytes are fed as 5, 5 and 2.
    for (std::size_t i = 0; i < size; i += 5) {
        collector.Add(s.substr(i, 5));
        FUZZ_CHECK(collector.Reply().size() <= size_t(size ? data[0] : 0));
    }
#endif
    return 0;
}
