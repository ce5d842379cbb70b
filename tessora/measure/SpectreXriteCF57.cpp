/*
 * Runs an X-Rite instrument through the family's Transact, switching an indicator before and after
 * the long commands. Measure first asks for the values as words and falls back to a text line when
 * no words come. Either form is checked against the last reading, and only a full, new one is kept
 * for the next comparison.
 */
#include "tessora/measure/SpectreXriteCF57.h"

#include "tessora/measure/SpectreFactory.h"

TESSORA_REGISTER_SPECTRE("XRITECF57", [] { return std::unique_ptr<CSpectre>(new CSpectreXriteCF57); });

void CSpectreXriteCF57::SetDefaultSettings()
{
    m_nBaud = 9600;
    m_nBits = 8;
    m_nParity = 0;
    m_nStop = 0;
}

void CSpectreXriteCF57::SetIndicator(int mode)
{
    // Modes other than 16 and 48 send "1054W". The result is dropped, so a failed switch does not
    // change the outcome of calibrating or measuring.
    Transact(mode == 16 ? "4BE0W" : mode == 48 ? "0254W" : "1054W", nullptr, 5);
}

int CSpectreXriteCF57::Identify(BOOL)
{
    Transact("XE", nullptr, 10, FALSE);
    // Only GI decides the result; XE before it may fail unreported.
    return Transact("GI", nullptr, 5) ? 0 : 1;
}

int CSpectreXriteCF57::Calibrate()
{
    // Becomes 0 only when both C and B succeed. Declining the second prompt leaves 1, with the
    // indicator already back at 0.
    int result = 1;
    if (AskCalibration(202)) {
        SetIndicator(48);
        if (!Transact("C", nullptr, 30)) {
            SetIndicator(16);
        } else {
            SetIndicator(0);
            if (AskCalibration(297)) {
                SetIndicator(48);
                if (Transact("B", nullptr, 30)) {
                    SetIndicator(0);
                    result = 0;
                } else {
                    SetIndicator(16);
                }
            }
        }
    }
    return CalibrationResult(result);
}

int CSpectreXriteCF57::Configure(int)
{
    for (const char* c : {"0105CF", "0106CF", "0207CF", "010ACF", "0021CF", "0126CF"})
        if (!Transact(c, nullptr, 5))
            return 1;
    return 0;
}

int CSpectreXriteCF57::Measure(SPECTRE* spectre, int index, char*, char*)
{
    // Only index -1, a new reading, is accepted; stored samples are refused.
    if (!spectre || index != -1)
        return 3;
    SetIndicator(48);
    std::string reply;
    if (!Transact("M", &reply, 30)) {
        SetIndicator(16);
        return 1;
    }
    // A copy of the last answer ahead of this command's own is seen before
    // the next command takes the line.
    xrite::WordValues w = xrite::ParseMeasureWords(reply);
    bool repeated = false;
    if (!w.garbled && w.values == measure::kValues && RepeatsLast(w.v.data())) {
        repeated = !AnswerBehind(reply, 30);
        if (!repeated) {
            w = xrite::ParseMeasureWords(reply);
            // An answer that is now garbled or short does not count as repeated: it goes on to
            // ShortReading below.
            repeated = !w.garbled && w.values == measure::kValues && RepeatsLast(w.v.data());
        }
    }
    SetIndicator(0);
    if (repeated)
        return RepeatedReading();
    int filled = w.garbled ? 0 : w.values;
    xrite::Values v = w.v;
    if (w.words == 0) {
        std::string sr;
        if (!Transact("1SR", &sr, 10))
            return 1; // the exchange has told why
        filled = xrite::ParseLineValues(sr, v);
        if (filled == measure::kValues && RepeatsLast(v.data()) &&
            (!AnswerBehind(sr, 10) || xrite::ParseLineValues(sr, v) != measure::kValues || RepeatsLast(v.data())))
            return RepeatedReading();
    }
    FillValues(spectre, v.data(), filled);
    if (filled != measure::kValues)
        return ShortReading();
    KeepReading(v.data());
    return 0;
}
