// The session table: one session is one port and one instrument address.
#pragma once

#include "instrlink/SicProtocol.h"

namespace instrlink {

constexpr int kSessionCount = 4;

struct SicSession {
    uint16_t portNumber = 0; // 0: a free entry
    uint16_t address = 0;
    DWORD baud = 9600;
    SicReply reply;
    SicPort* port = nullptr; // none while closed
};

extern SicSession Sessions[kSessionCount];

// The open session of a handle (1..4), or null.
SicSession* FindSession(int handle);
int OpenSession(uint16_t portNumber, uint16_t address, int* handle);
int CloseSession(int handle);
bool NegotiateBaud(SicSession& session);
void CloseAllSessions();

} // namespace instrlink
