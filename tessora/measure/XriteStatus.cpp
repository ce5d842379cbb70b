/*
 * Ends an exchange: the status alone decides the result, the message shown and whether the
 * instrument is cleared. ConcludeReply tries the explanations in turn, from the error list through
 * the message file to the bare code, and stops at the first that works.
 */
#include "tessora/measure/XriteStatus.h"

#include "platform/prompt.h"
#include "tessora/measure/MessageFile.h"

#include <cstdio>

std::string CXriteStatusSpectre::LookupMessage(unsigned code) const
{
    return measure::LookupMessage(m_Env.languageDir + MessageFileName(), code);
}

BOOL CXriteStatusSpectre::ConcludeReply(int status, const std::string& text, std::string* reply, BOOL report)
{
    if (status < 0) {
        if (report)
            Box(Text(177), MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    // Filled before the status is judged, so the caller has the text even when FALSE follows.
    if (reply)
        *reply = text;
    if (status == 0)
        return TRUE;
    if (!report) {
        SendClear();
        return FALSE;
    }
    if (status & 0x80) {
        measure::ErrorList errors;
        if (ReadErrorList(errors)) {
            std::string msg;
            for (unsigned c : errors.codes)
                msg += LookupMessage(c) + "\n";
            if (errors.status >= 0)
                msg += LookupMessage(unsigned(errors.status));
            Box(msg, MB_OK | MB_ICONSTOP);
            return FALSE;
        }
    }
    // Bit 7 only asks for the list; the code is the rest.
    const unsigned code = unsigned(status) & 0x7F;
    const std::string found = LookupMessage(code);
    if (!found.empty()) {
        Box(found, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", code);
    Box(FormatChecked(Text(176), {std::string(hex)}), MB_OK | MB_ICONSTOP);
    SendClear();
    return FALSE;
}
