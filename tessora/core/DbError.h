// What a database error tells, as the error log writes it. The database
// layer fills it from its exception.
#pragma once

#include <string>

struct DbErrorInfo {
    bool hasRecord = false;   // the engine gave an error record
    long code = 0;            // its code
    std::string description;  // its description
    std::string message;      // the exception's own message (no record)
};

// The log text: "0x%08X %s", "0x%08X", the description, or the message;
// "Unknown error" when that is blank. Empty for no error.
std::string DbErrorText(const DbErrorInfo* error);
