/*
 * Supplies what the instrument models share: default answers for optional operations, message
 * boxes, and the exchange of bytes over the serial port. SendAndPoll first lets PrepareExchange
 * wait out an owed answer and empty the line, then sends and polls until the model's predicate
 * accepts the collected text. A model checks a decoded reading with RepeatsLast and, once it is
 * accepted, stores it with KeepReading; without that step later copies would go unnoticed.
 * ReplyBehind looks for the true answer after a copy.
 */
#include "tessora/measure/SpectreInstrument.h"

#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/wndpost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

CSpectre::CSpectre() = default;

CSpectre::~CSpectre()
{
    // CSerialComm's destructor closes the port; nothing of ours is left.
}

int CSpectre::Identify(BOOL)
{
    return kUnsupported;
}
int CSpectre::Calibrate()
{
    return kUnsupported;
}
int CSpectre::Configure(int)
{
    return kUnsupported;
}
int CSpectre::ShowBanner()
{
    return kUnsupported;
}
int CSpectre::AllocSpectre(SPECTRE** out)
{
    return SpectreAlloc(out, 400, 700, 10);
}
int CSpectre::ReadReceived(SPECTRE*, char*, char*)
{
    return kUnsupported;
}
int CSpectre::GetStoredCount()
{
    return -1;
}
int CSpectre::ClearStored()
{
    return kUnsupported;
}
std::string CSpectre::GetPromptText()
{
    return Text(112);
}
double CSpectre::GetSettingDouble(const char*, double def)
{
    return def;
}
int CSpectre::GetSettingInt(const char*, int def)
{
    return def;
}
std::string CSpectre::GetSettingString(const char*, const char* def)
{
    return def ? def : "";
}

std::string CSpectre::Text(int n) const
{
    return m_Env.text ? m_Env.text(n) : std::string();
}

int CSpectre::Box(const std::string& text, UINT style) const
{
    return Box(text, style, GetName());
}

int CSpectre::Box(const std::string& text, UINT style, const std::string& caption) const
{
    ++m_nBoxes;
    return plat::MessageBox(text, caption, style);
}

int CSpectre::ShortReading() const
{
    Box(Text(kShortReadingText), MB_OK | MB_ICONSTOP);
    return kError;
}

bool CSpectre::AskCalibration(int text) const
{
    return Box(Text(text), MB_OKCANCEL | MB_ICONINFORMATION, Text(192)) == IDOK;
}

int CSpectre::CalibrationResult(int result) const
{
    if (result == 0)
        Box(Text(204), MB_OK | MB_ICONINFORMATION);
    else
        Box(Text(203), MB_OK | MB_ICONSTOP);
    return result;
}

void CSpectre::OweAnswer(std::function<bool(const std::string&)> complete, int timeoutSeconds)
{
    // Only one answer can be owed; a second call before the next exchange replaces the first.
    m_owed = std::move(complete);
    m_nOwedTimeout = timeoutSeconds;
}

namespace {
CSpectre::LineLog& TheLineLog()
{
    static CSpectre::LineLog log;
    return log;
}

// Printable bytes as they are, the others as <XX>; long runs cut.
std::string ShownBytes(const std::string& bytes)
{
    std::string shown;
    for (size_t i = 0; i < bytes.size() && shown.size() < 200; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // '<' is escaped too, so a literal one cannot be taken for an escape: 'A', '<' and CR are
        // shown as A<3C><0D>.
        if (c >= 0x20 && c < 0x7F && c != '<') {
            shown += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            shown += hex;
        }
    }
    if (shown.size() >= 200)
        shown += "...";
    return shown;
}
} // namespace

CSpectre::LineLog CSpectre::SetLineLog(LineLog log)
{
    // After the swap the parameter holds the former log, so a caller can put it back later.
    std::swap(TheLineLog(), log);
    return log;
}

void CSpectre::LogDropped(const std::string& why, const std::string& bytes) const
{
    if (bytes.empty() || !TheLineLog())
        return;
    TheLineLog()(m_strPort + " " + GetName() + ": dropped " + why + ": " + ShownBytes(bytes));
}

void CSpectre::PrepareExchange(const std::string& command)
{
    if (m_owed) {
        const auto complete = std::move(m_owed);
        // Cleared explicitly, since a moved-from std::function has no specified content and the
        // debt is to be waited for only once. The poll's result is ignored: whatever came is
        // dropped either way.
        m_owed = nullptr;
        std::string late;
        PollReply(m_nOwedTimeout, complete, late, false);
        LogDropped("as a late answer", late);
    }
    DrainLine(command.empty() ? "before a command" : "before " + ShownBytes(command));
}

void CSpectre::DrainLine(const std::string& why)
{
    std::string dropped;
    // Taken out before ClearBuffer, so that the bytes can still be logged.
    TakeReceived(dropped);
    ClearBuffer(-1);
    LogDropped(why, dropped);
}

bool CSpectre::TakeReceived(std::string& reply)
{
    if (IsOverlapped()) {
        // Let the receive thread move what the line holds into the buffer
        // first; it does so at once, so this waits only a moment.
        for (int i = 0; i < 200 && GetInQueue(TRUE) > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The caller's text may hold earlier bytes, so growth, not emptiness, tells whether anything
    // came.
    const size_t before = reply.size();
    ReceiveData(reply, -1, TRUE);
    return reply.size() > before;
}

bool CSpectre::PeekReceived(std::string& text)
{
    if (!IsOverlapped())
        return false;
    for (int i = 0; i < 200 && GetInQueue(TRUE) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ReceiveData(text, -1, FALSE) == 0 && !text.empty();
}

bool CSpectre::AwaitMore(std::string& text)
{
    for (int i = 0; i < 5; ++i) {
        Wait(100);
        std::string now;
        // Peeking leaves the earlier bytes in the buffer, so only a longer text means that more
        // came.
        if (PeekReceived(now) && now.size() > text.size()) {
            text = std::move(now);
            return true;
        }
    }
    return false;
}

void CSpectre::AnnounceRest()
{
    CWnd* owner = GetOwner();
    const int rest = GetInQueue(FALSE);
    if (owner && rest > 0)
        plat::PostToWindow(owner, kReceivedMessage, 1, rest);
}

CSpectre::Poll CSpectre::SendAndPoll(const std::string& bytes, int timeoutSeconds,
                                     const std::function<bool(const std::string&)>& complete, std::string& reply,
                                     bool restartOnData)
{
    PrepareExchange(bytes);
    if (SendData(bytes.data(), int(bytes.size())) != 0)
        return Poll::SendFailed;
    Wait(100);
    return PollReply(timeoutSeconds, complete, reply, restartOnData);
}

CSpectre::Poll CSpectre::PollReply(int timeoutSeconds, const std::function<bool(const std::string&)>& complete,
                                   std::string& reply, bool restartOnData)
{
    // For 5 seconds the limit is 15 polls: five waits of 100 ms and ten of 500 ms, about 5.5
    // seconds of silence. Restarts can stretch this to 150 polls in all, and a reply that reaches
    // 1 MiB ends it too.
    const int limit = 2 * timeoutSeconds + 5;
    // Restarts are bounded too: a line that never stops sending ends after
    // ten rounds of the limit.
    int polls = 0, total = 0;
    while (polls < limit && total < 10 * limit && reply.size() < (1u << 20)) {
        const bool got = TakeReceived(reply);
        // Asked even when nothing new came, so the predicate must cope with an empty or unchanged
        // text.
        if (complete(reply))
            return Poll::Complete;
        if (got && restartOnData)
            polls = 0;
        Wait(polls < 5 ? 100 : 500);
        ++polls;
        ++total;
    }
    return Poll::TimedOut;
}

void CSpectre::FillValues(SPECTRE* spectre, const double* values, int count)
{
    if (!spectre)
        return;
    const long long n = SpectreCount(spectre);
    double* v = SpectreValues(spectre);
    // Stops at the spectre's own size as well as at count; points beyond count keep what they
    // held.
    for (int i = 0; i < count && i < n; ++i)
        v[i] = values[i];
}

bool CSpectre::RepeatsLast(const double* values, int index) const
{
    // Equality is exact over all 31 values. Reading index 3 twice passes, since entries kept for
    // index 3 are skipped; index 4 with the same values is a repeat, and a new reading (index
    // below 0) is compared with every entry.
    return std::any_of(m_recent.begin(), m_recent.end(), [&](const Kept& k) {
        return (index < 0 || index != k.index) && std::equal(k.values.begin(), k.values.end(), values);
    });
}

void CSpectre::KeepReading(const double* values, int index)
{
    // A copy comes within a few exchanges of its original.
    constexpr size_t kRecent = 8;
    // The ninth reading pushes out the oldest, which stands first.
    if (m_recent.size() == kRecent)
        m_recent.erase(m_recent.begin());
    Kept k{{}, index};
    std::copy(values, values + measure::kValues, k.values.begin());
    m_recent.push_back(k);
}

int CSpectre::RepeatedReading()
{
    return ShortReading();
}

bool CSpectre::ReplyBehind(std::string& rest, int timeoutSeconds,
                           const std::function<bool(const std::string&)>& complete)
{
    // Text already taken is tested first, which can save the wait. PollReply is called directly
    // because SendAndPoll would drain the very answer sought.
    return complete(rest) || PollReply(timeoutSeconds, complete, rest, false) == Poll::Complete;
}

void CSpectre::CopyText(char* buffer, const std::string& text)
{
    if (!buffer)
        return;
    // Longer text is cut to 127 characters, leaving room for the closing zero.
    const size_t n = std::min<size_t>(text.size(), kDescSize - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}
