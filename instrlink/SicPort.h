// The serial link of a session: the port record and its operations, with the
// time-out rules the block protocol relies on.
#pragma once

#include "platform/serial.h"
#include "platform/wintypes.h"

#include <cstddef>

namespace instrlink {

constexpr DWORD kSicPortTag = 0xC0C1C2C3u;

struct SicPort {
    DWORD tag = kSicPortTag;
    plat::serial::Port port;
    DWORD timeout = 100; // read time-out in force, ms
};

// The record, or null on any failure.
SicPort* OpenPort(int portNumber, DWORD baud);
// Always returns null, so callers can write p = ClosePort(p).
SicPort* ClosePort(SicPort* port);
bool SetPortBaud(SicPort* port, DWORD baud);
bool WritePort(SicPort* port, const BYTE* data, size_t count);
bool WriteByte(SicPort* port, BYTE b);
// Bytes read within the time-out rules (ms); 0 for a record without tag.
size_t ReadPort(SicPort* port, BYTE* buffer, size_t count, DWORD timeout);
// 0..255, or -1 when not exactly one byte came.
int ReadByte(SicPort* port, DWORD timeout);
bool PurgeReceive(SicPort* port);
// Waits on the port's own clock (virtual on an in-process line).
void PortSleep(SicPort* port, int ms);

} // namespace instrlink
