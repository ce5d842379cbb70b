// The block protocol: frames guarded by CRC-16/XMODEM, the EOT/ACK
// handshake, and the reply buffer with its readers.
#pragma once

#include "instrlink/SicPort.h"

#include <cstddef>
#include <cstdint>

namespace instrlink {

constexpr BYTE SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15;
constexpr BYTE kCommandPrefixByte = 0x40;
constexpr size_t kMaxPayload = 255;
constexpr size_t kFrameOverhead = 16; // SOH, 12 header bytes, STX, CRC
constexpr size_t kMaxFrame = kMaxPayload + kFrameOverhead;
// The follow count is 16 bits: a chain holds at most 65,536 blocks.
constexpr uint32_t kMaxBlocks = 65536;
constexpr uint32_t kLengthLimit = 1u << 24;

// Whether a command's first block starts with kCommandPrefixByte. Every
// command a caller sends does; the rate command of the baud negotiation
// does not.
enum class CommandPrefix : bool { Without, With };

uint16_t Crc16Step(uint16_t crc, BYTE b);
uint16_t Crc16(const BYTE* data, size_t n, uint16_t crc = 0);

// Fills bytes 0..13 of a frame for a payload of n bytes (the payload itself
// goes at 14).
void FillHeader(BYTE* frame, BYTE address, BYTE n, uint16_t follow);
// Over bytes 1..12 and the payload: with check, true when the stored CRC
// matches; otherwise stores the CRC (high byte first) and returns true.
bool BlockCrc(BYTE* frame, bool check);

struct SicReplyNode {
    BYTE frame[kMaxFrame] = {};
    BYTE length = 0; // payload bytes of a block received whole
    SicReplyNode* next = nullptr;
};

struct SicReply {
    SicReplyNode first;
    SicReplyNode* current = &first;
    uint16_t position = 0; // in the current node's payload
    uint32_t readCount = 0;
    uint32_t total = 0;

    SicReply() = default;
    ~SicReply();
    SicReply(const SicReply&) = delete;
    SicReply& operator=(const SicReply&) = delete;
};

int SendBlocks(SicPort* port, uint16_t address, const BYTE* command, uint32_t length, CommandPrefix prefix);
int ReceiveReply(SicPort* port, SicReply& reply);
// Sends a caller's command (with the prefix) and, unless noReply, receives
// its reply.
int ExchangeCommand(SicPort* port, uint16_t address, const BYTE* command, uint32_t length, SicReply& reply,
                    bool noReply);

void ResetReply(SicReply& reply);
void RewindReply(SicReply& reply);
int NextByte(SicReply& reply);
uint32_t CopyReply(SicReply& reply, BYTE* buffer, uint32_t length);
long SeekReply(SicReply& reply, long offset, int origin);

namespace testing {
// The next `count` reply nodes cannot be allocated.
void FailNodeAllocations(int count);
} // namespace testing

} // namespace instrlink
