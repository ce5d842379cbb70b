/*
 * Carries commands and replies over the serial line as CRC-guarded blocks and keeps the reply for
 * reading. ExchangeCommand sends the command with SendBlocks and then, unless no reply is wanted,
 * lets ReceiveReply fill a linked list of blocks whose first node lies inside the reply itself.
 * Each block sent waits for an ACK to EOT before the frame and for another after it; receiving
 * mirrors this. NextByte then walks the list as one run of bytes, and CopyReply and SeekReply are
 * built on it, sharing one cursor.
 */
#include "instrlink/SicProtocol.h"

#include "instrlink/InstrLink.h"

#include <algorithm>
#include <new>

namespace instrlink {

namespace {
int g_failNodes = 0;

SicReplyNode* NewNode()
{
    // A count set through FailNodeAllocations makes that many allocations fail, so the
    // out-of-memory path can be tested.
    if (g_failNodes > 0) {
        --g_failNodes;
        return nullptr;
    }
    return new (std::nothrow) SicReplyNode;
}
} // namespace

void testing::FailNodeAllocations(int count)
{
    g_failNodes = count;
}

// Feeds one byte, highest bit first. Example: from 0 with byte 0x01, seven shifts bring the bit to
// 0x8000, and the eighth pushes it out and leaves 0x1021.
uint16_t Crc16Step(uint16_t crc, BYTE b)
{
    crc ^= uint16_t(b) << 8;
    for (int i = 0; i < 8; ++i)
        crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    return crc;
}

uint16_t Crc16(const BYTE* data, size_t n, uint16_t crc)
{
    for (size_t i = 0; i < n; ++i)
        crc = Crc16Step(crc, data[i]);
    return crc;
}

void FillHeader(BYTE* f, BYTE address, BYTE n, uint16_t follow)
{
    f[0] = SOH;
    f[1] = address;
    f[2] = 0x00;
    f[3] = 0xFF;
    f[4] = 0x00;
    f[5] = 0x01;
    f[6] = 0x00;
    f[7] = 0x00;
    f[8] = n;
    // The count of blocks still to come goes low byte first, unlike the CRC: 258 is sent as 0x02,
    // 0x01.
    f[9] = BYTE(follow & 0xFF);
    f[10] = BYTE(follow >> 8);
    f[11] = 0x00;
    f[12] = 0x00;
    f[13] = STX;
}

bool BlockCrc(BYTE* f, bool check)
{
    const size_t n = f[8];
    // SOH and STX are left out: the sum covers bytes 1 to 12 of the header and then the payload.
    uint16_t crc = Crc16(f + 1, 12);
    crc = Crc16(f + 14, n, crc);
    if (check) {
        // Running the CRC over its own two bytes, high byte first, gives 0 for an intact block.
        crc = Crc16Step(crc, f[14 + n]);
        crc = Crc16Step(crc, f[15 + n]);
        return crc == 0;
    }
    f[14 + n] = BYTE(crc >> 8);
    f[15 + n] = BYTE(crc & 0xFF);
    return true;
}

namespace {

// 200, 150, 100 ms, then 300 ms for every later try.
DWORD HandshakeWait(int attempt)
{
    switch (attempt) {
    case 0:
        return 200;
    case 1:
        return 150;
    case 2:
        return 100;
    default:
        return 300;
    }
}

} // namespace

int SendBlocks(SicPort* port, uint16_t address, const BYTE* command, uint32_t length, CommandPrefix withPrefix)
{
    const bool prefix = withPrefix == CommandPrefix::With;
    // The sum is made in 64 bits, so the longest length plus the prefix byte cannot wrap to 0 and
    // slip past the limit.
    const uint64_t total = uint64_t(length) + (prefix ? 1 : 0);
    if (total >= kLengthLimit)
        return SIC_ERR_TOO_LONG;
    // Rounds up: one byte more than kMaxPayload makes two blocks, the first announcing 1 to follow
    // and the second 0.
    const uint64_t blocks = (total + kMaxPayload - 1) / kMaxPayload;
    if (blocks > kMaxBlocks)
        return SIC_ERR_TOO_LONG;

    BYTE frame[kMaxFrame];
    uint64_t sent = 0; // bytes of the logical command (prefix included) sent
    for (uint64_t block = 0; block < blocks; ++block) {
        const size_t n = size_t(std::min<uint64_t>(total - sent, kMaxPayload));
        FillHeader(frame, BYTE(address & 0xFF), BYTE(n), uint16_t(blocks - 1 - block));
        for (size_t i = 0; i < n; ++i) {
            const uint64_t at = sent + i;
            // The prefix is byte 0 of the logical command, so the caller's bytes sit one place
            // later, in every block and not just the first.
            if (prefix)
                frame[14 + i] = at == 0 ? kCommandPrefixByte : command[at - 1];
            else
                frame[14 + i] = command[at];
        }
        BlockCrc(frame, false);
        // Drops leftover bytes, which could otherwise be read as the answer to EOT.
        PurgeReceive(port);

        bool acked = false;
        // Only this handshake is repeated. If nothing answers, the 20 tries wait 200 + 150 + 100 +
        // 17 * 300 = 5550 ms; a refused or unanswered block ends the command at once.
        for (int attempt = 0; attempt < 20 && !acked; ++attempt) {
            WriteByte(port, EOT);
            acked = ReadByte(port, HandshakeWait(attempt)) == ACK;
        }
        if (!acked)
            return SIC_ERR_NO_ACK_EOT;

        if (!WritePort(port, frame, n + kFrameOverhead))
            return SIC_ERR_NO_ACK_BLOCK;
        const int answer = ReadByte(port, 300);
        if (answer == NAK)
            return SIC_ERR_NAK;
        if (answer != ACK)
            return SIC_ERR_NO_ACK_BLOCK;
        sent += n;
    }
    return SIC_OK;
}

int ReceiveReply(SicPort* port, SicReply& reply)
{
    // The old reply goes before the first byte arrives, so after a failure only blocks of this
    // reply can be left.
    ResetReply(reply);
    struct RewindAtEnd {
        SicReply& r;
        // Runs on every return, so the cursor stands at the start even after an error.
        ~RewindAtEnd() { RewindReply(r); }
    } rewind{reply};

    SicReplyNode* node = &reply.first;
    if (ReadByte(port, 3500) != EOT)
        return SIC_ERR_NO_EOT;
    // Each block announces how many follow it: the count must go down by one
    // per block, which also holds a chain to kMaxBlocks. A device repeating
    // a count would otherwise fill memory for ever.
    uint32_t expected = kMaxBlocks; // any count at the first block
    for (;;) {
        BYTE* f = node->frame;
        WriteByte(port, ACK);
        if (ReadByte(port, 50) != SOH)
            return SIC_ERR_NO_SOH;
        f[0] = SOH;
        if (ReadPort(port, f + 1, 13, 50) < 13 || f[13] != STX)
            return SIC_ERR_HEADER;
        const size_t n = f[8];
        // The two extra bytes are the CRC.
        if (ReadPort(port, f + 14, n + 2, 50) < n + 2)
            return SIC_ERR_PAYLOAD;
        if (!BlockCrc(f, true)) {
            WriteByte(port, NAK);
            return SIC_ERR_CRC;
        }
        const uint16_t follow = uint16_t(f[9] | (f[10] << 8));
        if (expected != kMaxBlocks && follow != expected) {
            WriteByte(port, NAK);
            return SIC_ERR_HEADER;
        }
        // After the last block this wraps round, but the loop returns before it is compared. A
        // first count of 3 must be followed by 2, 1 and 0.
        expected = uint32_t(follow) - 1;
        WriteByte(port, ACK);
        // Length and total are set only once the block is accepted. A block that fails therefore
        // adds nothing to the readable bytes, and earlier blocks stay usable.
        node->length = BYTE(n);
        reply.total += uint32_t(n);
        if (follow == 0)
            return SIC_OK;
        SicReplyNode* next = NewNode();
        if (!next)
            return SIC_ERR_MEMORY;
        node->next = next;
        node = next;
        if (ReadByte(port, 3500) != EOT)
            return SIC_ERR_NO_EOT;
    }
}

int ExchangeCommand(SicPort* port, uint16_t address, const BYTE* command, uint32_t length, SicReply& reply,
                    bool noReply)
{
    const int sent = SendBlocks(port, address, command, length, CommandPrefix::With);
    // In both cases the reply is not touched and still holds what was there before.
    if (sent != SIC_OK || noReply)
        return sent;
    return ReceiveReply(port, reply);
}

SicReply::~SicReply()
{
    ResetReply(*this);
}

void ResetReply(SicReply& reply)
{
    SicReplyNode* node = reply.first.next;
    while (node) {
        SicReplyNode* next = node->next;
        delete node;
        node = next;
    }
    // The first node is part of the reply and is cleared, not deleted; this also drops its pointer
    // to the nodes just freed.
    reply.first = SicReplyNode{};
    reply.current = &reply.first;
    reply.position = 0;
    reply.readCount = 0;
    reply.total = 0;
}

void RewindReply(SicReply& reply)
{
    reply.current = &reply.first;
    reply.position = 0;
    reply.readCount = 0;
}

int NextByte(SicReply& reply)
{
    // readCount counts over the whole reply, position only within the current block; they must
    // move together, as seeking relies on readCount.
    if (reply.readCount >= reply.total)
        return -1;
    // Empty blocks and the end of a payload lead on to the next node.
    while (reply.current && reply.position >= reply.current->length) {
        reply.current = reply.current->next;
        reply.position = 0;
    }
    if (!reply.current)
        return -1;
    const BYTE b = reply.current->frame[14 + reply.position];
    ++reply.position;
    ++reply.readCount;
    return b;
}

uint32_t CopyReply(SicReply& reply, BYTE* buffer, uint32_t length)
{
    uint32_t copied = 0;
    while (copied < length) {
        const int b = NextByte(reply);
        if (b < 0)
            break;
        buffer[copied++] = BYTE(b);
    }
    return copied;
}

long SeekReply(SicReply& reply, long offset, int origin)
{
    long base;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = long(reply.readCount);
        break;
    case 2:
        base = long(reply.total);
        break;
    default:
        return -1;
    }
    // The end itself is a valid target. Example: with 10 bytes, origin 2 and offset -3 lead to
    // position 7. A target outside the reply leaves the cursor where it was.
    const long target = base + offset;
    if (target < 0 || target > long(reply.total))
        return -1;
    // The blocks are linked forwards only, so going back means starting again and stepping up to
    // the target.
    if (target < long(reply.readCount))
        RewindReply(reply);
    while (long(reply.readCount) < target) {
        if (NextByte(reply) < 0)
            break;
    }
    return long(reply.readCount);
}

} // namespace instrlink
