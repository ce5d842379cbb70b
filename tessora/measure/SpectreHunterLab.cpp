/*
 * Runs every command through Exchange: drain the line, wake the instrument, wait for a sign of
 * life, send the frame, collect a reply of known length. Measure turns such replies into values
 * and compares them with recent readings, because a copy of an earlier answer may arrive ahead of
 * the right one. For that case Exchange leaves the bytes behind its reply in m_strBehind, which
 * the next successful exchange overwrites.
 */
#include "tessora/measure/SpectreHunterLab.h"

#include "tessora/measure/SpectreFactory.h"

#include "platform/profile.h"
#include "platform/prompt.h"
#include "tessora/measure/HunterLabReply.h"

TESSORA_REGISTER_SPECTRE("HUNTERLABMS", [] { return std::unique_ptr<CSpectre>(new CSpectreHunterLab); });

void CSpectreHunterLab::SetDefaultSettings()
{
    m_nBaud = 9600;
    m_nBits = 8;
    m_nParity = 0;
    m_nStop = 0;
    m_strProtocol.clear();
}

BOOL CSpectreHunterLab::Exchange(char letter, const std::string& data, std::string* reply, size_t length, int timeout)
{
    if (reply)
        reply->assign(length, '\0');
    DrainLine("before the wake-up byte");
    const char wake = char(hunterlab::kWake);
    if (SendData(&wake, 1) != 0)
        return FALSE;
    bool answered = false;
    // Up to 100 looks, 100 ms apart, give the instrument about ten seconds to answer the wake-up
    // byte; any byte counts as the answer.
    for (int i = 0; i < 100 && !answered; ++i) {
        std::string got;
        answered = TakeReceived(got);
        if (!answered)
            Wait(100);
    }
    if (!answered) {
        ClearBuffer(-1);
        return FALSE;
    }
    const std::string frame = hunterlab::Frame(letter, data);
    const bool wanted = reply && length > 0;
    hunterlab::ReplyCollector collector(length);
    std::string sink;
    // Data restarts the poll count, so a long reply of stored records can outlast the time-out
    // while it still flows.
    const Poll p = SendAndPoll(
        frame, timeout,
        [&](const std::string& all) {
            if (all.empty())
                return false;
            if (!wanted)
                return true;
            // Here all is sink itself, passed back by reference: its bytes must reach the
            // collector before sink is cleared, and clearing makes the next poll hand over only
            // new bytes.
            collector.Add(all);
            sink.clear();
            return collector.Complete();
        },
        sink, true);
    if (p != Poll::Complete) {
        ClearBuffer(-1);
        return FALSE;
    }
    if (wanted)
        *reply = collector.Reply();
    m_strBehind = collector.After();
    ClearBuffer(-1);
    return TRUE;
}

int CSpectreHunterLab::Identify(BOOL quiet)
{
    std::string s;
    if (!Exchange('S', "", &s, hunterlab::kStatusLength, 5))
        return 1;
    // Flag '2' is reported even when quiet, flag '1' only otherwise; neither makes Identify fail.
    const char flag = hunterlab::StatusFlag(s);
    if (flag == '2')
        Box(Text(179), MB_OK | MB_ICONEXCLAMATION);
    else if (!quiet && flag == '1')
        Box(Text(178), MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

int CSpectreHunterLab::Calibrate()
{
    if (!AskCalibration(247))
        return 1;
    std::string r;
    // White is tried only after black is accepted; a zero byte or '0' is a refusal.
    bool ok = Exchange('B', "", &r, 1, 5) && r[0] != '\0' && r[0] != '0';
    if (ok)
        ok = AskCalibration(202) && Exchange('C', "", &r, 1, 5) && r[0] != '\0' && r[0] != '0';
    return CalibrationResult(ok ? 0 : 1);
}

int CSpectreHunterLab::Measure(SPECTRE* spectre, int index, char* description, char* date)
{
    const bool adjust = GetPrivateProfileInt("HUNTERLABMS", "LABADJUST", 0, m_Env.iniFile.c_str()) != 0;
    if (!spectre)
        return 0;
    std::string data;
    int result = 1;
    if (index < 0) {
        if (Exchange('E', "", &data, hunterlab::kReadingLength, 5))
            result = 0;
    } else {
        const int k = index + 1;
        const std::string tag = hunterlab::Tag(k);
        // This runs an exchange of its own. The count sets how many bytes 'P' and 'Q' must bring,
        // as all records come in one reply and the tag picks the sample out.
        const int c = GetStoredCount();
        if (c > 0 && !tag.empty()) {
            std::string all;
            if (Exchange('P', "", &all, size_t(c) * hunterlab::kRecordLength, 5)) {
                const auto f = hunterlab::FindRecordField(all, hunterlab::kRecordLength, tag, 10, 219);
                if (f.found) {
                    data = f.text;
                    result = 0;
                }
            }
            if (date) {
                std::string dates;
                if (Exchange('Q', "", &dates, size_t(c) * hunterlab::kDateLength, 5)) {
                    const auto f = hunterlab::FindRecordField(dates, hunterlab::kDateLength, tag, 10, 14);
                    if (f.found)
                        CopyText(date, f.text);
                }
            }
            CopyText(description, "#" + std::to_string(k));
        }
    }
    if (result == 0) {
        // Zero bytes where the instrument sent fewer characters end the
        // text; what is left must still be a whole reading.
        data = data.substr(0, data.find('\0'));
        int numbers = 0;
        hunterlab::Values v = hunterlab::ParseValues(data, adjust, &numbers);
        if (numbers == measure::kValues && RepeatsLast(v.data(), index)) {
            // The last reading's answer again, ahead of this one's: a new
            // reading's own answer follows it.
            std::string rest = m_strBehind;
            // The extra character is the acknowledgement, which substr(1, ...) skips below. Only a
            // new reading looks further; a repeated stored sample is refused at once.
            const size_t length = hunterlab::kReadingLength + 1;
            if (index >= 0 || !ReplyBehind(rest, 5, [&](const std::string& r) { return r.size() >= length; }))
                return RepeatedReading();
            ClearBuffer(-1);
            data = rest.substr(1, hunterlab::kReadingLength);
            v = hunterlab::ParseValues(data.substr(0, data.find('\0')), adjust, &numbers);
            if (numbers == measure::kValues && RepeatsLast(v.data(), index))
                return RepeatedReading();
        }
        // The spectre is filled even from a short reading, so its contents count only when the
        // result is 0.
        FillValues(spectre, v.data());
        if (numbers != measure::kValues)
            return ShortReading();
        KeepReading(v.data(), index);
    }
    return result;
}

int CSpectreHunterLab::GetStoredCount()
{
    std::string r;
    if (Exchange('Q', "#", &r, hunterlab::kCountLength, 5))
        return hunterlab::ParseCount(r);
    // The second 'Q' '#' still goes out, as the instrument expects; the
    // count is unknown either way.
    Exchange('Q', "#", nullptr, 0, 5);
    return -1;
}

int CSpectreHunterLab::ClearStored()
{
    // With no reply wanted, any byte that comes after the frame counts as success.
    return Exchange('O', "", nullptr, 0, 5) ? 0 : 1;
}
