/*
 * Holds the command procedure shared by the X-Rite family and the driver for its SP52 and SP6x
 * models. Identify finds the model number, and Configure, Measure and the storage commands choose
 * their command strings by it, so it has to run first. Replies come as tabbed values, fixed lines
 * or pushed records, each with its own parser. Whatever the form, a full reading is compared with
 * the last one kept; for a repeat, Measure looks for a further answer behind it, while pushed data
 * is refused.
 */
#include "tessora/measure/SpectreXriteSP6x.h"

#include "tessora/measure/SpectreFactory.h"

#include "platform/profile.h"
#include "platform/prompt.h"
#include "tessora/measure/MessageFile.h"

#include <algorithm>

TESSORA_REGISTER_SPECTRE("XRITESP62", [] { return std::unique_ptr<CSpectre>(new CSpectreXriteSP6x); });

// -- The family's command procedure ---------------------------------------------

void CXriteSpectre::SendClear()
{
    // Sends without waiting and notes the answer as owed, up to its line end, so that a later
    // exchange can take it first.
    SendString("XE\r\n");
    OweAnswer(xrite::IsReplyEnded, 10);
}

// Works with two stages of a reply: complete once the status is there, ended once the line end has
// come too. Waiting only for the first lets the caller go on sooner.
BOOL CXriteSpectre::Transact(const std::string& command, std::string* reply, int timeout, BOOL report)
{
    std::string text;
    const Poll p = SendAndPoll(command + "\r\n", timeout, xrite::IsReplyComplete, text);
    if (p == Poll::SendFailed)
        return FALSE;
    // The line end after the status may still be on its way: the next
    // exchange takes it first.
    if (p == Poll::Complete && !xrite::IsReplyEnded(text))
        OweAnswer([](const std::string& rest) { return rest.find('\n') != std::string::npos; }, 0);
    // A status that is not two hexadecimal digits is no reply either.
    const int status = p == Poll::Complete ? xrite::ReplyStatus(text) : -1;
    return ConcludeReply(status, text, reply, report);
}

// Looks for a second answer behind a stale one. Only if it is complete, has status 0 and passes
// the optional form check does it replace reply; otherwise reply stays as it was. Callers must
// parse reply again after success.
bool CXriteSpectre::AnswerBehind(std::string& reply, int timeoutSeconds,
                                 const std::function<bool(const std::string&)>& form)
{
    std::string rest = xrite::AfterReply(reply);
    if (!ReplyBehind(rest, timeoutSeconds, xrite::IsReplyComplete) || xrite::ReplyStatus(rest) != 0 ||
        (form && !form(rest)))
        return false;
    reply = rest;
    return true;
}

bool CXriteSpectre::ReadErrorList(measure::ErrorList& errors)
{
    std::string list;
    // Reporting is off, and errors is changed only when the list was read.
    if (!Transact("XE", &list, 10, FALSE))
        return false;
    errors = xrite::ParseErrorList(list);
    return true;
}

// -- SP52 / SP6x ----------------------------------------------------------------

void CSpectreXriteSP6x::SetDefaultSettings()
{
    m_nBaud = 9600;
    m_nBits = 8;
    m_nParity = 0;
    m_nStop = 0;
    m_strProtocol.clear();
}

std::string CSpectreXriteSP6x::GetName() const
{
    // The general name serves until Identify has recognised a model.
    return m_strModel.empty() ? "X-Rite SP52 / SP60 / SP61 / SP62 / SP64" : m_strModel;
}

std::string CSpectreXriteSP6x::GetPromptText()
{
    return LookupMessage(measure::kPromptCode);
}

int CSpectreXriteSP6x::GetSettingInt(const char* key, int def)
{
    return int(GetPrivateProfileInt("XRITESP62", key, def, m_Env.iniFile.c_str()));
}

int CSpectreXriteSP6x::Identify(BOOL)
{
    // The result is ignored; whether the instrument answers is decided by SV.
    Transact("XE", nullptr, 10, FALSE);
    std::string sv;
    if (!Transact("SV", &sv, 5))
        return 1;
    // An unrecognised reply leaves the earlier model in place and does not fail by itself. If the
    // model is still 0, Configure returns 1 and Measure returns 3.
    if (const int model = xrite::DetectModel(sv)) {
        m_nModel = model;
        m_strModel = xrite::ModelText(model);
    }
    // Model 2 is not asked for its battery state.
    if (m_nModel == 1 || m_nModel == 3 || m_nModel == 4 || m_nModel == 5) {
        std::string ba;
        if (!Transact("04BA", &ba, 5))
            return 1;
        if (xrite::BatteryWarning(ba))
            Box(Text(179), MB_OK | MB_ICONEXCLAMATION);
    }
    return 0;
}

int CSpectreXriteSP6x::Calibrate()
{
    // Any value but 0 skips calibration: the operator is told, and success is returned without a
    // command being sent.
    if (GetSettingInt("NOCAL", 0) != 0) {
        Box(Text(376), MB_OK | MB_ICONINFORMATION, Text(192));
        return 0;
    }
    int result = 1;
    // Two prompts, each followed by its command. The chain stops at the first one declined or
    // failed, so 00CR is not sent unless CR succeeded.
    if (AskCalibration(202) && Transact("CR", nullptr, 10) && AskCalibration(297) && Transact("00CR", nullptr, 10))
        result = 0;
    return CalibrationResult(result);
}

int CSpectreXriteSP6x::Configure(int)
{
    if (m_nModel == 0)
        return 1;
    std::vector<std::string> cmds;
    // The list depends on model and setting. Model 1 gets 1 + 5 + 1 + 2 + 2 = 11 commands; models
    // from 3 up get these two in front, 13 in all.
    if (m_nModel >= 3)
        cmds = {"00000001EF", "00000002EF"};
    cmds.push_back(m_nModel == 1 ? "0004CF" : "0104CF");
    for (const char* c : {"0105CF", "0207CF", "0108CF", "010BCF", "000CCF"})
        cmds.push_back(c);
    cmds.push_back(m_nModel == 2 ? "010DCF" : "000DCF");
    cmds.push_back("0716CF");
    cmds.push_back("0218CF");
    // Measure reads this setting again to choose the matching data command.
    if (GetSettingInt("Specularity", 1) == 1) {
        cmds.push_back("0023CF");
        cmds.push_back("0441CF");
    } else {
        cmds.push_back("0123CF");
        cmds.push_back("0841CF");
    }
    // Stops at the first refusal; the settings already accepted stay in effect.
    for (const std::string& c : cmds)
        if (!Transact(c, nullptr, 5))
            return 1;
    return 0;
}

int CSpectreXriteSP6x::Measure(SPECTRE* spectre, int index, char* description, char* date)
{
    // Tested before the null check, so these models return 3 even without a spectre.
    if (m_nModel == 0 || m_nModel == 2)
        return 3;
    if (!spectre)
        return 0;
    const bool specular = GetSettingInt("Specularity", 1) == 1;
    std::string reply;
    if (index >= 0) {
        const int k = index + 1;
        // Written first as a fallback: it stays whenever the stored name cannot be read.
        CopyText(description, "#" + std::to_string(k));
        // The name is found through the info reply, so without a date buffer it is not looked up
        // either.
        if (date) {
            // Another command's answer met here is not this sample's date
            // or name: the own one behind it is read, or none.
            std::string gm;
            // Failures in here do not end the reading; date or name simply stays unset. Index 4
            // gives k = 5 and sends "502GM".
            if (Transact(std::to_string(k) + "02GM", &gm, 5) &&
                (xrite::IsStoredInfoReply(gm) || AnswerBehind(gm, 5, xrite::IsStoredInfoReply))) {
                if (auto info = xrite::ParseStoredInfo(gm)) {
                    CopyText(date, info->date);
                    const char* tail = m_nModel == 1 || m_nModel == 3 ? "01GG" : "01GP";
                    std::string name;
                    if (Transact(std::to_string(info->nameIndex) + tail, &name, 5) &&
                        (xrite::IsNameReply(name) || AnswerBehind(name, 5, xrite::IsNameReply))) {
                        const std::string n = xrite::FirstLine(name);
                        if (!n.empty() && description)
                            CopyText(description, n + " #" + std::to_string(k));
                    }
                }
            }
        }
        // The sample number is put in front in decimal: index 4 sends "5101GM" with Specularity 1,
        // otherwise "5001GM".
        if (!Transact(std::to_string(k) + (specular ? "101GM" : "001GM"), &reply, 5))
            return 1;
        return TabReading(spectre, reply, index);
    }
    if (m_nModel == 1) {
        // RM takes the reading and 03TS fetches it, so the order is fixed.
        if (!Transact("RM", nullptr, 10) || !Transact("03TS", &reply, 5))
            return 1;
        return TabReading(spectre, reply);
    }
    if (!Transact("0201SM", nullptr, 5) || !Transact("RM", nullptr, 10) ||
        !Transact(specular ? "004GF" : "104GF", &reply, 5))
        return 1;
    xrite::Values v{};
    // No line of 31 values is no reading.
    if (!xrite::ParseFixedLines(reply, v))
        return ShortReading();
    // Evaluated left to right: reply is replaced, v is parsed from it, and only then is v compared
    // again.
    if (RepeatsLast(v.data()) &&
        (!AnswerBehind(reply, 5) || !xrite::ParseFixedLines(reply, v) || RepeatsLast(v.data())))
        return RepeatedReading();
    ValuesInto(spectre, v);
    KeepReading(v.data());
    return 0;
}

// Takes reply by value because AnswerBehind overwrites it. The index goes to both RepeatsLast and
// KeepReading, so a stored sample is compared under the index it was kept with.
int CSpectreXriteSP6x::TabReading(SPECTRE* spectre, std::string reply, int index)
{
    xrite::Values v{};
    int n = xrite::ParseTabValues(reply, v);
    if (n == measure::kValues && RepeatsLast(v.data(), index)) {
        if (!AnswerBehind(reply, 5))
            return RepeatedReading();
        n = xrite::ParseTabValues(reply, v);
        if (n == measure::kValues && RepeatsLast(v.data(), index))
            return RepeatedReading();
    }
    // The values are handed over even when short, so the caller has to go by the result.
    ValuesInto(spectre, v);
    // A reply short of 31 values is no whole reading.
    if (n != measure::kValues)
        return ShortReading();
    KeepReading(v.data(), index);
    return 0;
}

int CSpectreXriteSP6x::ReadReceived(SPECTRE* spectre, char* description, char* date)
{
    std::string text;
    if (!PeekReceived(text))
        return 1;
    // For this model a complete push serves only as a signal: the values themselves are fetched
    // with 03TS.
    if (m_nModel == 1) {
        if (!xrite::IsReplyComplete(text) || !spectre)
            return 1;
        CopyText(description, "");
        CopyText(date, "");
        std::string reply;
        if (!Transact("03TS", &reply, 5))
            return 1;
        return TabReading(spectre, reply);
    }
    if (xrite::IsReplyComplete(text)) {
        // One push up to its status; one behind it stays for its own turn.
        const std::string rest = xrite::AfterReply(text);
        std::string push;
        // The difference in length is the first push with its status: of 120 bytes with 40 behind
        // it, 80 are taken.
        ReceiveData(push, int(text.size() - rest.size()), TRUE);
        if (rest.find_first_not_of(" \t\r\n") != std::string::npos)
            AnnounceRest();
        xrite::Values v{};
        if (!xrite::ParsePushedReading(push, v))
            return ShortReading();
        // A push cannot repeat the last reading: it is a copy.
        if (RepeatsLast(v.data()))
            return RepeatedReading();
        // Without a spectre the push is still consumed and kept for comparison.
        if (spectre)
            ValuesInto(spectre, v);
        KeepReading(v.data());
        return 0;
    }
    // Records one by one: one that came cut or garbled is told and dropped,
    // and the next is read on its own.
    for (;;) {
        const xrite::SampleRecord r = xrite::ParseSampleRecord(text);
        if (!r.complete)
            return 1; // not all there yet: stays in the buffer
        std::string dropped;
        // Buffer and text lose the same bytes, so the next pass starts at the following record in
        // both.
        ReceiveData(dropped, int(r.consumed), TRUE);
        text.erase(0, r.consumed);
        const bool rest = text.find_first_not_of(" \t\r\n") != std::string::npos;
        // A record cannot repeat the last reading: it is a copy.
        if (r.reading && !RepeatsLast(r.values.data())) {
            if (description)
                CopyText(description, r.description);
            if (date)
                CopyText(date, r.date);
            if (spectre)
                ValuesInto(spectre, r.values);
            KeepReading(r.values.data());
            if (rest)
                AnnounceRest();
            return 0;
        }
        // Its result is not returned here, since a good record may still follow.
        ShortReading();
        if (!rest)
            return 1;
    }
}

int CSpectreXriteSP6x::GetStoredCount()
{
    // Returns -2 for these models without asking; -1 below means the question failed.
    if (m_nModel == 0 || m_nModel == 2)
        return -2;
    std::string reply;
    // A failed count is "cannot be read", not "nothing stored".
    if (!Transact("00GM", &reply, 5))
        return -1;
    // Limited to -1 through 1048576 before the cast, so the value fits an int.
    return int(std::clamp<long long>(measure::Integer(reply), -1, 1 << 20));
}

int CSpectreXriteSP6x::ClearStored()
{
    if (m_nModel == 0)
        return 1;
    return Transact(m_nModel == 2 ? "02CD" : "03CD", nullptr, 5) ? 0 : 1;
}
