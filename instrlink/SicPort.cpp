/*
 * Opens, sets up, reads, writes and closes the serial line of a session, on top of the platform's
 * Win32-style port class. OpenPort allocates the record that the other functions take, and
 * ClosePort frees it. Each of those functions first checks the record's tag and does nothing with
 * the port when the record is null or the tag differs. The record also remembers the read time-out
 * in force, so that ReadPort sets the port's time-outs only when the value changes.
 */
#include "instrlink/SicPort.h"

#include <cstdio>
#include <new>

namespace instrlink {
using namespace plat::serial;

namespace {
bool Valid(const SicPort* p)
{
    return p && p->tag == kSicPortTag;
}
} // namespace

SicPort* OpenPort(int portNumber, DWORD baud)
{
    char name[16];
    std::snprintf(name, sizeof name, "COM%d", portNumber);
    SicPort* p = new (std::nothrow) SicPort;
    if (!p)
        return nullptr;
    Port& port = p->port;
    // A failure to open or to set the line state frees the record, so the caller never gets a
    // half-set port.
    if (!port.Open(name)) {
        std::fprintf(stderr, "InstrLink: %s: %s\n", name, port.LastError().c_str());
        delete p;
        return nullptr;
    }
    port.SetupComm(4096, 512);
    port.PurgeComm(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    Timeouts t;
    t.ReadIntervalTimeout = 100;
    t.ReadTotalTimeoutMultiplier = 100;
    t.ReadTotalTimeoutConstant = 1000;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = 1000;
    port.SetCommTimeouts(t);
    Dcb dcb;
    port.GetCommState(dcb);
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = true;
    dcb.fParity = true;
    dcb.fOutxCtsFlow = false;
    dcb.fOutxDsrFlow = false;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    // XON/XOFF must stay off: payloads are binary, and bytes 0x11 and 0x13 would be taken as flow
    // control.
    dcb.fOutX = false;
    dcb.fInX = false;
    if (!port.SetCommState(dcb)) {
        std::fprintf(stderr, "InstrLink: %s: %s\n", name, port.LastError().c_str());
        delete p;
        return nullptr;
    }
    p->timeout = 100;
    // The DTR pulse resets the instrument's line to 9600. A pseudo-terminal
    // has no DTR; the pulse is then only a pause.
    port.SetDtr(true);
    port.Sleep(200);
    port.SetDtr(false);
    return p;
}

SicPort* ClosePort(SicPort* p)
{
    if (!Valid(p))
        return nullptr;
    p->port.PurgeComm(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    p->port.Close();
    p->tag = 0;
    delete p;
    return nullptr;
}

bool SetPortBaud(SicPort* p, DWORD baud)
{
    if (!Valid(p))
        return false;
    // The current state is read first so that only the rate changes.
    Dcb dcb;
    if (!p->port.GetCommState(dcb))
        return false;
    dcb.BaudRate = baud;
    return p->port.SetCommState(dcb);
}

bool WritePort(SicPort* p, const BYTE* data, size_t count)
{
    if (!Valid(p))
        return false;
    size_t written = 0;
    // A short write counts as a failure, as a cut frame is useless to the receiver.
    return p->port.WriteFile(data, count, written) && written == count;
}

bool WriteByte(SicPort* p, BYTE b)
{
    return WritePort(p, &b, 1);
}

size_t ReadPort(SicPort* p, BYTE* buffer, size_t count, DWORD timeout)
{
    if (!Valid(p))
        return 0;
    if (timeout != p->timeout) {
        p->timeout = timeout;
        Timeouts t;
        t.ReadIntervalTimeout = timeout;
        // By the Win32 rule the total is this value times the byte count: 13 bytes at 50 ms may
        // take 650 ms in all, with at most 50 ms between two bytes.
        t.ReadTotalTimeoutMultiplier = timeout;
        t.ReadTotalTimeoutConstant = 0;
        t.WriteTotalTimeoutMultiplier = 0;
        t.WriteTotalTimeoutConstant = 200;
        p->port.SetCommTimeouts(t);
    }
    size_t read = 0;
    if (!p->port.ReadFile(buffer, count, read))
        return read;
    return read;
}

int ReadByte(SicPort* p, DWORD timeout)
{
    BYTE b = 0;
    // -1 keeps a time-out apart from a received 0 byte.
    return ReadPort(p, &b, 1, timeout) == 1 ? b : -1;
}

bool PurgeReceive(SicPort* p)
{
    if (!Valid(p))
        return false;
    return p->port.PurgeComm(PURGE_RXABORT | PURGE_RXCLEAR);
}

void PortSleep(SicPort* p, int ms)
{
    if (Valid(p))
        p->port.Sleep(ms);
}

} // namespace instrlink
