/*
 * Runs a serial colour instrument by short text commands. Each operation goes through Transact,
 * which sends one line, waits for a complete reply and tells the operator about silence or an
 * error. The commands after a failed one are not sent. Measure turns the reply into a spectrum and
 * compares it with the last reading kept, so that an old answer still on the line is not taken for
 * a new one.
 */
#include "tessora/measure/SpectreMinolta508.h"

#include "tessora/measure/SpectreFactory.h"

#include "platform/prompt.h"
#include "tessora/measure/MinoltaReply.h"

TESSORA_REGISTER_SPECTRE("MINOLTACM508C", [] { return std::unique_ptr<CSpectre>(new CSpectreMinolta508); });

void CSpectreMinolta508::SetDefaultSettings()
{
    m_nBaud = 9600;
    m_nBits = 8;
    m_nParity = 0;
    m_nStop = 0;
    m_strProtocol = "H";
}

// The reply is stored before it is checked for an error, so a caller that gets FALSE may find the
// error text in it. After a failed send or a timeout it is left as it was.
BOOL CSpectreMinolta508::Transact(const std::string& command, std::string* reply, int timeout)
{
    std::string text;
    const Poll p = SendAndPoll(command + "\n", timeout, minolta::IsComplete, text);
    if (p == Poll::SendFailed)
        return FALSE;
    if (p == Poll::TimedOut) {
        Box(Text(177), MB_OK | MB_ICONSTOP, "");
        return FALSE;
    }
    if (reply)
        *reply = text;
    if (minolta::IsError(text)) {
        Box(FormatChecked(Text(176), {text}), MB_OK | MB_ICONSTOP, "");
        return FALSE;
    }
    return TRUE;
}

int CSpectreMinolta508::Identify(BOOL quiet)
{
    std::string reply;
    if (!Transact("IDR", nullptr, 5) || !Transact("STR", &reply, 5))
        return 1;
    const minolta::Status st = minolta::ParseStatus(reply);
    // Quiet holds back only this warning; text 179 below is shown either way.
    if (!quiet && st.warn178)
        Box(Text(178), MB_OK | MB_ICONEXCLAMATION);
    if (st.warn179)
        Box(Text(179), MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

int CSpectreMinolta508::Calibrate()
{
    // Starts as failure, so a declined prompt and a failed CAL reach CalibrationResult alike.
    int result = 1;
    if (AskCalibration(202) && Transact("CAL", nullptr, 30))
        result = 0;
    return CalibrationResult(result);
}

int CSpectreMinolta508::Configure(int)
{
    std::string reply;
    if (!Transact("CPR", &reply, 5))
        return 1;
    // The new settings are built from the CPR reply, so the read has to succeed first.
    return Transact(minolta::ConfigureCommand(reply), nullptr, 5) ? 0 : 1;
}

int CSpectreMinolta508::ShowBanner()
{
    return Transact("DSP,4,2,Olvaro", nullptr, 5) && Transact("DSP,12,4,TESSORA", nullptr, 5) ? 0 : 1;
}

int CSpectreMinolta508::Measure(SPECTRE* spectre, int index, char* description, char* date)
{
    if (!spectre)
        return 3;
    std::string data;
    if (index < 0) {
        if (!Transact("MES", &data, 5))
            return 1;
    } else {
        // Indexes count from 0 and the instrument's samples from 1: index 0 sends "TDR,1" and is
        // described as "#1".
        const int k = index + 1;
        std::string tdr;
        if (!Transact("TDR," + std::to_string(k), &tdr, 5))
            return 1;
        CopyText(description, "#" + std::to_string(k));
        if (date)
            CopyText(date, minolta::SampleDate(tdr));
        // "&" carries no sample number, so it has to follow the TDR that names the sample.
        if (!Transact("&", &data, 5))
            return 1;
    }
    std::array<double, measure::kValues> values{};
    int n = minolta::ParseSpectrum(data, values);
    if (n == measure::kValues && RepeatsLast(values.data(), index)) {
        // The last answer again, ahead of this command's own: read the
        // line behind it.
        std::string rest = minolta::AfterLine(data);
        // Line ends left over from the first answer are skipped before judging whether a further
        // one is complete.
        const auto own = [](const std::string& r) { return minolta::IsComplete(minolta::SkipLineEnds(r)); };
        if (!ReplyBehind(rest, 5, own) || minolta::IsError(minolta::SkipLineEnds(rest)))
            return RepeatedReading();
        n = minolta::ParseSpectrum(minolta::SkipLineEnds(rest), values);
        if (n == measure::kValues && RepeatsLast(values.data(), index))
            return RepeatedReading();
    }
    FillValues(spectre, values.data());
    // Zeros where the instrument gave nothing are no reading.
    if (n != measure::kValues)
        return ShortReading();
    // Reached only by a full spectrum that differs from the last one, so short or repeated data
    // does not become the next comparison.
    KeepReading(values.data(), index);
    return 0;
}

int CSpectreMinolta508::GetStoredCount()
{
    std::string reply;
    if (!Transact("STR", &reply, 5))
        return -1;
    return minolta::ParseStatus(reply).stored;
}

int CSpectreMinolta508::ClearStored()
{
    return Transact("TAD", nullptr, 5) ? 0 : 1;
}
