// What the X-Rite instruments do once a reply is in: its status of two
// hexadecimal digits decides; bit 7 asks for the instrument's error list;
// codes are explained from the model's message file; an error left
// unexplained or unreported is cleared on the instrument. The models differ
// in their commands and reply forms, not in this.
#pragma once

#include "tessora/measure/ReplyText.h"
#include "tessora/measure/SpectreInstrument.h"

class CXriteStatusSpectre : public CSpectre {
public:
    std::string LookupMessage(unsigned code) const;

protected:
    virtual const char* MessageFileName() const = 0;
    // Asks for the error list without reports; false when none came.
    virtual bool ReadErrorList(measure::ErrorList& errors) = 0;
    // Clears the error on the instrument.
    virtual void SendClear() = 0;
    // The end of an exchange: `status` is the reply's (-1: none came, or
    // garbled). TRUE on status 0. With reports, errors are shown: the error
    // list (status bit 7), the message file's text, text 176 with the
    // status, text 177 when no reply came.
    BOOL ConcludeReply(int status, const std::string& text, std::string* reply, BOOL report);
};
