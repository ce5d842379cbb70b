#include "instrlink/SicSession.h"

#include "instrlink/InstrLink.h"

namespace instrlink {

SicSession Sessions[kSessionCount];

SicSession* FindSession(int handle)
{
    if (handle < 1 || handle > kSessionCount)
        return nullptr;
    SicSession& s = Sessions[handle - 1];
    return s.port ? &s : nullptr;
}

namespace {

struct RateTry {
    DWORD baud;
    BYTE code;
};
constexpr RateTry kRates[] = {{115200, 1}, {57600, 2}, {28800, 4}, {19200, 6}, {9600, 12}};

void FreeEntry(SicSession& s)
{
    s.portNumber = 0;
    s.address = 0;
}

} // namespace

bool NegotiateBaud(SicSession& s)
{
    s.baud = 9600;
    if (!SetPortBaud(s.port, 9600))
        return false;
    const int last = int(std::size(kRates)) - 1;
    for (int i = 0; i <= last; ++i) {
        const BYTE command[5] = {0x1A, 0x1B, 0x00, kRates[i].code, 0x01};
        const bool acked = SendBlocks(s.port, s.address, command, sizeof command, CommandPrefix::Without) == SIC_OK;
        bool portAccepted = false;
        if (acked) {
            s.baud = kRates[i].baud;
            portAccepted = SetPortBaud(s.port, kRates[i].baud);
            PurgeReceive(s.port);
            for (int probe = 0; probe < 5; ++probe) {
                WriteByte(s.port, EOT);
                if (ReadByte(s.port, 50) == ACK)
                    return true;
            }
        }
        s.baud = 9600;
        if (i == last)
            // The instrument took the 9600 command but let the probes pass:
            // it speaks 9600, so the session opens there.
            return acked && portAccepted;
        if (!SetPortBaud(s.port, 9600))
            return false;
    }
    return false;
}

int OpenSession(uint16_t portNumber, uint16_t address, int* handle)
{
    if (portNumber == 0 || !handle)
        return SIC_ERR_ARGUMENT;

    // A closed entry of the same pair first, then a free entry, then any
    // closed one: closed entries must not fill the table for good.
    SicSession* entry = nullptr;
    for (SicSession& s : Sessions) {
        if (s.portNumber == portNumber && s.address == address) {
            if (s.port)
                return SIC_ERR_OPEN;
            entry = &s;
            break;
        }
    }
    if (!entry) {
        for (SicSession& s : Sessions) {
            if (s.portNumber == 0) {
                entry = &s;
                break;
            }
        }
        if (!entry) {
            for (SicSession& s : Sessions) {
                if (!s.port) {
                    entry = &s;
                    break;
                }
            }
        }
        if (!entry)
            return SIC_ERR_OPEN;
        ResetReply(entry->reply);
        entry->portNumber = portNumber;
        entry->address = address;
        entry->baud = 9600;
    }

    entry->port = OpenPort(portNumber, entry->baud);
    if (!entry->port) {
        FreeEntry(*entry);
        return SIC_ERR_OPEN;
    }
    if (!NegotiateBaud(*entry)) {
        entry->port = ClosePort(entry->port);
        FreeEntry(*entry);
        return SIC_ERR_BAUD;
    }
    *handle = int(entry - Sessions) + 1;
    return SIC_OK;
}

int CloseSession(int handle)
{
    SicSession* s = FindSession(handle);
    if (!s)
        return SIC_ERR_ARGUMENT;
    s->port = ClosePort(s->port);
    ResetReply(s->reply);
    return SIC_OK;
}

void CloseAllSessions()
{
    for (int h = 1; h <= kSessionCount; ++h)
        CloseSession(h);
}

} // namespace instrlink

namespace {
// Unloading the library (or ending the process) closes every open session.
// Defined after the table, so it runs while the table still exists.
struct Unloader {
    ~Unloader() { instrlink::CloseAllSessions(); }
} unloader;
} // namespace
