// The exported functions. Each checks its arguments, then works on the
// session table; nothing is kept between calls but the sessions.
#include "instrlink/InstrLink.h"

#include "instrlink/SicClipboard.h"
#include "instrlink/SicFormat.h"
#include "instrlink/SicSession.h"

#include <string>

using namespace instrlink;

namespace {
// The block code works on unsigned bytes: a char of 0x80 or above may be negative, which would
// upset the CRC and the framing.
const BYTE* Bytes(const char* p)
{
    return reinterpret_cast<const BYTE*>(p);
}
} // namespace

extern "C" {

INSTRLINK_API int sicOpen(unsigned short port, unsigned short address, int* handle)
{
    return OpenSession(port, address, handle);
}

INSTRLINK_API int sicClose(int handle)
{
    return CloseSession(handle);
}

// The reply is stored in the session and read by later calls. With noReply, or when sending fails,
// the session keeps the reply of an earlier command, so check the result before reading.
INSTRLINK_API int sicSendCommand(int handle, const char* command, int length, int noReply)
{
    SicSession* s = FindSession(handle);
    if (!s || !command || length <= 0)
        return SIC_ERR_ARGUMENT;
    return ExchangeCommand(s->port, s->address, Bytes(command), uint32_t(length), s->reply, noReply != 0);
}

// With raw the read cursor stays put. The formatted size is found by running through the items,
// which leaves the cursor where formatting stopped, so call sicRewind before sicReadResponse or
// sicNextArg.
INSTRLINK_API int sicResponseSize(int handle, int raw)
{
    SicSession* s = FindSession(handle);
    if (!s)
        return 0;
    if (raw)
        return int(s->reply.total);
    return FormatReply(s->reply, nullptr, 0);
}

INSTRLINK_API int sicFormatResponse(int handle, char* text, int size)
{
    SicSession* s = FindSession(handle);
    if (!s)
        return SIC_ERR_ARGUMENT;
    return FormatReply(s->reply, text, size);
}

// Successive calls continue where the last one stopped, across block borders. No NUL is added, and
// 0 means bad arguments as well as the end of the reply.
INSTRLINK_API int sicReadResponse(int handle, char* buffer, int length)
{
    SicSession* s = FindSession(handle);
    if (!s || !buffer || length <= 0)
        return 0;
    return int(CopyReply(s->reply, reinterpret_cast<BYTE*>(buffer), uint32_t(length)));
}

INSTRLINK_API int sicNextArg(int handle, char* text, int size)
{
    SicSession* s = FindSession(handle);
    if (!s)
        return 0;
    if (size < 0)
        size = 0;
    // A number goes in whole or not at all, a string as far as it fits; the
    // text always ends inside size.
    int written = 0;
    // No separator state is passed, so an item gets no leading tab; a line end still gives CR LF.
    // The return value is the full length even when less was written: the string abcdef in a size
    // of 4 returns 8 with its quotes, and the text holds the opening quote, a, b and the NUL.
    const int n = FormatItem(s->reply, text, size, nullptr, &written);
    if (text && size > 0)
        text[written < size ? written : size - 1] = '\0';
    return n;
}

INSTRLINK_API int sicRewind(int handle)
{
    SicSession* s = FindSession(handle);
    if (!s)
        return SIC_ERR_ARGUMENT;
    RewindReply(s->reply);
    return SIC_OK;
}

// Failure is -1 and not an error code, since every value from 0 up is a valid position.
INSTRLINK_API int sicSeek(int handle, int offset, int origin)
{
    SicSession* s = FindSession(handle);
    if (!s || origin < 0 || origin > 2)
        return -1;
    return int(SeekReply(s->reply, offset, origin));
}

INSTRLINK_API int sicRawCommand(int handle, const char* command, int length, char* reply, int replySize,
                                int* replyLength)
{
    SicSession* s = FindSession(handle);
    if (!s || !command || !reply || length <= 0 || replySize <= 0)
        return SIC_ERR_ARGUMENT;
    const int r = ExchangeCommand(s->port, s->address, Bytes(command), uint32_t(length), s->reply, false);
    if (r != SIC_OK)
        return r;
    RewindReply(s->reply);
    // Bytes beyond replySize stay in the session: of a 300-byte reply with replySize 256,
    // sicReadResponse can still fetch the last 44.
    const uint32_t copied = CopyReply(s->reply, reinterpret_cast<BYTE*>(reply), uint32_t(replySize));
    if (replyLength)
        *replyLength = int(copied);
    return SIC_OK;
}

INSTRLINK_API int sicFmtCommand(int handle, const char* command, int length, char* text, int textSize, int* textLength)
{
    SicSession* s = FindSession(handle);
    if (!s || !command || !text || length <= 0 || textSize <= 0)
        return SIC_ERR_ARGUMENT;
    const int r = ExchangeCommand(s->port, s->address, Bytes(command), uint32_t(length), s->reply, false);
    if (r != SIC_OK)
        return r;
    // A bad item does not fail the call: the command itself succeeded, so -1 shows up only in
    // textLength.
    const int formatted = FormatReply(s->reply, text, textSize);
    if (textLength)
        *textLength = formatted;
    return SIC_OK;
}

INSTRLINK_API int sicFunction(int port, int address, const char* command, int length)
{
    // Checked before the casts to unsigned short, which would turn port 65537 into port 1.
    if (port < 1 || port > 0xFFFF || address < 0 || address > 0xFFFF)
        return SIC_ERR_ARGUMENT;
    int handle = 0;
    int r = sicOpen((unsigned short)port, (unsigned short)address, &handle);
    if (r != SIC_OK)
        return r;
    r = sicSendCommand(handle, command, length, 0);
    if (r != SIC_OK) {
        sicClose(handle);
        return r;
    }
    const int size = sicResponseSize(handle, 0);
    if (size <= 0) {
        // An empty reply leaves the clipboard alone; a reply that cannot be
        // formatted is an error, not a success.
        sicClose(handle);
        // Both cases pass through as they are: 0 equals SIC_OK, and -1 reports the bad item. From
        // here on every way out must close the session, or its table entry stays taken.
        return size;
    }
    std::string text;
    try {
        text.assign(size_t(size), '\0');
    } catch (const std::bad_alloc&) {
        sicClose(handle);
        return SIC_ERR_MEMORY;
    }
    sicFormatResponse(handle, text.data(), size);
    // The size counts two more than the text, so the buffer ends in NULs that must not reach the
    // clipboard.
    text.resize(std::char_traits<char>::length(text.c_str()));
    r = SetClipboardText(text);
    sicClose(handle);
    return r;
}

} // extern "C"
