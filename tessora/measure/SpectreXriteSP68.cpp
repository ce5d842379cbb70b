/*
 * Runs an X-Rite instrument whose commands end in LF and whose replies carry a status. Transact
 * checks the handshake lines, sends, and either waits for the reply or records it as owed. Measure
 * selects a stored sample or takes a new reading, then fetches the values with one common command.
 * ReadReceived instead handles readings the instrument sends by itself, taking them from the
 * receive buffer one at a time. Both compare with the last reading kept, so a copy is not passed
 * on as new.
 */
#include "tessora/measure/SpectreXriteSP68.h"

#include "tessora/measure/SpectreFactory.h"

#include "platform/profile.h"
#include "platform/prompt.h"
#include "tessora/measure/XriteSP68Reply.h"

#include <algorithm>
#include <cstdio>

TESSORA_REGISTER_SPECTRE("XRITESP68", [] { return std::unique_ptr<CSpectre>(new CSpectreXriteSP68); });

void CSpectreXriteSP68::SetDefaultSettings()
{
    m_nBaud = 9600;
    m_nBits = 8;
    m_nParity = 0;
    m_nStop = 0;
}

// Settings come from the XRITESP68 section of the ini file; def applies when the key is absent.
int CSpectreXriteSP68::GetSettingInt(const char* key, int def)
{
    return int(GetPrivateProfileInt("XRITESP68", key, def, m_Env.iniFile.c_str()));
}

void CSpectreXriteSP68::SendClear()
{
    SendString("xc\n");
    // The reply is not awaited here but noted as still to come, so that it is not mistaken for the
    // answer to a later command.
    OweAnswer(sp68::IsReplyComplete, 10);
}

bool CSpectreXriteSP68::ReadErrorList(measure::ErrorList& errors)
{
    std::string list;
    // Asked with reporting off. On failure the caller's list stays unchanged.
    if (!Transact("xg", &list, 10, FALSE, TRUE))
        return false;
    errors = sp68::ParseErrorList(list);
    return true;
}

bool CSpectreXriteSP68::CheckLine()
{
    // Leaves only with both CTS and DSR up or with Cancel; after Retry the status is read afresh.
    for (;;) {
        DWORD status = 0;
        if (GetPort().GetCommModemStatus(status)) {
            if ((status & plat::serial::MS_CTS_ON) && (status & plat::serial::MS_DSR_ON))
                return true;
        } else if (IsOpen()) {
            // The status could not be read: the port may have lost the
            // device; open it again in its mode before asking.
            const BOOL overlapped = IsOverlapped();
            // The mode is read before closing so that Open gets the same one. If reopening fails,
            // the next pass finds the status unreadable again and the operator is asked.
            Close();
            Open(overlapped);
        }
        if (Box(Text(333), MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY)
            return false;
    }
}

BOOL CSpectreXriteSP68::Transact(const std::string& command, std::string* reply, int timeout, BOOL report, BOOL wait)
{
    PrepareExchange(command);
    // CheckStatus is on unless the ini file gives a value other than 1.
    if (GetSettingInt("CheckStatus", 1) == 1 && !CheckLine())
        return FALSE;
    const std::string bytes = command + "\n";
    // Without waiting, TRUE says only that the bytes were sent; the instrument's verdict is still
    // owed.
    if (!wait) {
        if (SendData(bytes.data(), int(bytes.size())) != 0)
            return FALSE;
        OweAnswer(sp68::IsReplyComplete, timeout);
        return TRUE;
    }
    std::string text;
    const Poll p = SendAndPoll(bytes, timeout, sp68::IsReplyComplete, text, true);
    if (p == Poll::SendFailed)
        return FALSE;
    // A timeout is passed on as status -1, so ConcludeReply handles silence and error replies in
    // one place.
    const int status = p == Poll::Complete ? sp68::ReplyStatus(text) : -1;
    return ConcludeReply(status, text, reply, report);
}

int CSpectreXriteSP68::Identify(BOOL quiet)
{
    // A failed xc ends the identification, though it is not reported.
    if (!Transact("xc", nullptr, 10, FALSE))
        return 1;
    std::string me;
    if (!Transact("me", &me, 5))
        return 1;
    if (sp68::IdentifyWarning(me))
        Box(Text(179), MB_OK | MB_ICONEXCLAMATION);
    // The calibration state costs another exchange and is asked only when not quiet; the warning
    // above is shown in either case.
    if (!quiet) {
        std::string ys;
        if (!Transact("ys", &ys, 5))
            return 1;
        if (sp68::CalibrationRequired(ys))
            Box(Text(178), MB_OK | MB_ICONEXCLAMATION);
    }
    return 0;
}

int CSpectreXriteSP68::Calibrate()
{
    if (!AskCalibration(202))
        return 1;
    // Sent without waiting, so 0 means the command went out, not that calibration has finished.
    return Transact("yw", nullptr, 10, FALSE, FALSE) ? 0 : 1;
}

int CSpectreXriteSP68::Configure(int)
{
    // Measure reads the same setting to choose between "1ms" and "2ms", so the two choices have to
    // stay in step.
    const char* ss = GetSettingInt("Specularity", 1) == 1 ? "10001ss" : "20001ss";
    for (const char* c : {"01sv", "211sp", "0008211so", ss, "04sa"})
        if (!Transact(c, nullptr, 5))
            return 1;
    return 0;
}

int CSpectreXriteSP68::ShowBanner()
{
    const std::string blank(20, ' ');
    // Each display line is exactly 20 characters: 7 + 6 + 7 for the first name, 7 + 7 + 6 for the
    // second. The LF inside a command parts it from its text, and Transact adds the closing one.
    const std::string lines[] = {"0z",
                                 "101s\n" + blank,
                                 "201s\n" + std::string(7, ' ') + "OLVARO" + std::string(7, ' '),
                                 "301s\n" + std::string(7, ' ') + "TESSORA" + std::string(6, ' '),
                                 "401s\n" + blank,
                                 "1z"};
    for (const std::string& c : lines)
        if (!Transact(c, nullptr, 5))
            return 1;
    return 0;
}

int CSpectreXriteSP68::Measure(SPECTRE* spectre, int index, char* description, char* date)
{
    if (!spectre)
        return 0;
    if (index >= 0) {
        const int k = index + 1;
        char cmd[32];
        // The sample number goes out as three hexadecimal digits: index 9 gives k = 10 and
        // "00Aoo".
        std::snprintf(cmd, sizeof cmd, "%03Xoo", unsigned(k));
        if (!Transact(cmd, nullptr, 5))
            return 1;
        CopyText(description, "#" + std::to_string(k));
        CopyText(date, "");
    } else if (!Transact("m", nullptr, 10)) {
        return 1;
    }
    std::string reply;
    // Serves both paths: the values are those of the sample just selected or just measured.
    if (!Transact(GetSettingInt("Specularity", 1) == 1 ? "1ms" : "2ms", &reply, 5))
        return 1;
    sp68::Values v{};
    int n = sp68::ParseLineValues(reply, v);
    if (n == measure::kValues && RepeatsLast(v.data(), index)) {
        // The last answer again, ahead of this command's own.
        std::string rest = sp68::AfterReply(reply);
        // The answer behind must be complete and have status 0; otherwise only the copy is left,
        // and that is refused.
        if (!ReplyBehind(rest, 5, sp68::IsReplyComplete) || sp68::ReplyStatus(rest) != 0)
            return RepeatedReading();
        n = sp68::ParseLineValues(rest, v);
        if (n == measure::kValues && RepeatsLast(v.data(), index))
            return RepeatedReading();
    }
    FillValues(spectre, v.data());
    // A reply short of 31 values is no whole reading.
    if (n != measure::kValues)
        return ShortReading();
    KeepReading(v.data(), index);
    return 0;
}

int CSpectreXriteSP68::ReadReceived(SPECTRE* spectre, char*, char*)
{
    std::string text;
    // Peeking leaves the bytes in the buffer, so returning before ReceiveData loses nothing.
    if (!spectre || !PeekReceived(text))
        return 1;
    // A push that came garbled or cut short, or a head that is no push, is
    // told and dropped, so the next one stands alone. One that has not
    // ended is waited for a moment; when the line stays quiet it is all
    // there is. Line ends stay: they begin the next push.
    const auto blank = [](const std::string& t) { return t.find_first_not_of(" \t\r\n\v\f") == std::string::npos; };
    bool quiet = false;
    for (;;) {
        sp68::Values v{};
        size_t used = 0;
        // With quiet set, the parser takes the text as all that will come, so a push cut short can
        // be dropped instead of waited for again.
        const sp68::Push push = sp68::ParsePushedReading(text, v, &used, quiet);
        if (push == sp68::Push::Incomplete) {
            if (quiet || blank(text))
                return 1;
            quiet = !AwaitMore(text);
            continue;
        }
        std::string dropped;
        // The same count is removed from the buffer and from text, which keeps the two aligned for
        // the next pass.
        ReceiveData(dropped, int(used), TRUE);
        text.erase(0, used);
        if (push == sp68::Push::Reading && !RepeatsLast(v.data())) {
            FillValues(spectre, v.data());
            KeepReading(v.data());
            if (!blank(text))
                AnnounceRest();
            return 0;
        }
        // Garbled, or a copy of the last reading: a push cannot repeat it.
        ShortReading();
        if (blank(text))
            return 1;
        // More text follows and may still be arriving, so waiting is allowed again.
        quiet = false;
    }
}

int CSpectreXriteSP68::GetStoredCount()
{
    std::string reply;
    if (!Transact("gt", &reply, 5))
        return -1; // cannot be read: not "nothing stored"
    // The clamp runs before the cast, so an oversized number ends at 1048576 instead of
    // overflowing int.
    return int(std::clamp<long long>(measure::Integer(reply), -1, 1 << 20));
}

int CSpectreXriteSP68::ClearStored()
{
    return Transact("FFgc", nullptr, 5) ? 0 : 1;
}
