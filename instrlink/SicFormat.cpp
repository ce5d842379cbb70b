/*
 * Turns the typed items of a received reply into text: items of a line are parted by tabs, lines
 * by CR LF, and strings stand in quotes. FormatReply rewinds the reply and calls FormatItem until
 * it returns 0, passing a flag that tells whether the next item needs a tab. FormatItem draws its
 * bytes through NextByte, so both move the reply's shared read cursor, even when no text buffer is
 * given. Sizes are counted the same way with and without a buffer, which lets a caller ask for the
 * size first and format afterwards.
 */
#include "instrlink/SicFormat.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace instrlink {

namespace {

// Reads `count` value bytes, little-endian; false when the reply ends first.
bool ReadValue(SicReply& reply, int count, uint64_t& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        const int b = NextByte(reply);
        if (b < 0)
            return false;
        // The first byte is the lowest: 0x34 then 0x12 gives 0x1234.
        value |= uint64_t(b) << (8 * i);
    }
    return true;
}

// Fixed with six decimals in any locale: the caller parses these texts, and
// a Qt program runs with the user's numeric locale.
std::string Fixed(double v)
{
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters, so to_chars cannot run out of room.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

std::string Decimal(int64_t v)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

} // namespace

// Only the first block's single payload byte is looked at, without moving the cursor. Type bytes
// run from 1 to 10, so a lone NAK is no item.
bool IsEmptyReply(const SicReply& reply)
{
    return reply.total == 1 && reply.first.length == 1 && reply.first.frame[14] == NAK && !reply.first.next;
}

int FormatItem(SicReply& reply, char* text, int size, bool* separator, int* written)
{
    if (written)
        *written = 0;
    // 0 can stand for the end because a real item always has text: a number has at least one
    // character, an empty string its two quotes, a line end CR LF.
    const int type = NextByte(reply);
    if (type < 0)
        return 0;

    std::string sep;
    if (type == kItemLineEnd)
        sep = "\r\n";
    else if (separator && *separator)
        sep = "\t";
    if (separator)
        *separator = true;

    std::string value;
    bool isString = false;
    uint64_t v = 0;
    switch (type) {
    case kItemInt8:
        if (!ReadValue(reply, 1, v))
            return -1;
        // The narrowing to int8_t brings the sign back: 0xFF becomes -1, where v itself would give
        // 255. The 16-bit and 32-bit cases do the same.
        value = Decimal(int8_t(uint8_t(v)));
        break;
    case kItemUInt8:
        if (!ReadValue(reply, 1, v))
            return -1;
        value = Decimal(int64_t(v));
        break;
    case kItemInt16:
        if (!ReadValue(reply, 2, v))
            return -1;
        value = Decimal(int16_t(uint16_t(v)));
        break;
    case kItemUInt16:
        if (!ReadValue(reply, 2, v))
            return -1;
        value = Decimal(int64_t(v));
        break;
    case kItemInt32:
        if (!ReadValue(reply, 4, v))
            return -1;
        value = Decimal(int32_t(uint32_t(v)));
        break;
    case kItemUInt32:
        if (!ReadValue(reply, 4, v))
            return -1;
        value = Decimal(int64_t(v));
        break;
    case kItemFloat: {
        if (!ReadValue(reply, 4, v))
            return -1;
        const uint32_t bits = uint32_t(v);
        float f;
        static_assert(sizeof f == sizeof bits);
        std::memcpy(&f, &bits, sizeof f);
        value = Fixed(double(f));
        break;
    }
    case kItemDouble: {
        if (!ReadValue(reply, 8, v))
            return -1;
        double d;
        static_assert(sizeof d == sizeof v);
        std::memcpy(&d, &v, sizeof d);
        value = Fixed(d);
        break;
    }
    case kItemString: {
        isString = true;
        value = "\"";
        for (;;) {
            const int b = NextByte(reply);
            if (b <= 0)
                break; // the 0 byte ends it (consumed), as does the end of the reply
            value += char(b);
        }
        value += '"';
        break;
    }
    case kItemLineEnd:
        // The next item starts a line, so it must not get a tab.
        if (separator)
            *separator = false;
        break;
    default:
        // The length of an unknown item is not known either, so nothing after it can be read.
        return -1;
    }

    // Write while room is left; a number only whole, with room for its NUL.
    if (text && size > 0) {
        int pos = 0;
        for (char c : sep) {
            if (pos >= size)
                break;
            text[pos++] = c;
        }
        if (isString) {
            for (char c : value) {
                if (pos >= size)
                    break;
                // A string may fill the buffer to its last byte without a NUL; ending the text is
                // left to the caller, who learns the place from written.
                text[pos++] = c;
            }
        } else if (!value.empty() && pos + int(value.size()) + 1 <= size) {
            std::memcpy(text + pos, value.data(), value.size());
            text[pos + int(value.size())] = '\0';
            pos += int(value.size());
        }
        if (written)
            *written = pos;
    }
    return int(sep.size() + value.size());
}

int FormatReply(SicReply& reply, char* text, int size)
{
    if (size < 0)
        size = 0;
    if (IsEmptyReply(reply)) {
        if (text && size > 0)
            text[0] = '\0';
        return 0;
    }
    RewindReply(reply);
    bool separator = false;
    long counter = 1;
    int room = size;
    int pos = 0;
    int items = 0;
    for (;;) {
        // The cursor moves on even without a buffer; pos and room then keep their first values.
        const int n = FormatItem(reply, text ? text + pos : nullptr, room, &separator);
        if (n == 0)
            break;
        if (n < 0) {
            if (text && size > 0)
                text[pos < size ? pos : size - 1] = '\0';
            return -1;
        }
        ++items;
        // FormatItem may already have written the tab or part of a string, so the NUL goes back to
        // pos. Example: items 5 and 1234 in a size of 4 leave the text 5 and return 2, since the
        // second needs 5 characters and only 3 bytes are left.
        if (text && n > room - 1) {
            // Does not fit with its NUL: the text ends where this item began.
            if (size > 0)
                text[pos] = '\0';
            return int(counter);
        }
        if (text) {
            room -= n;
            pos += n;
        }
        counter += n;
    }
    // A reply of several items always ends in a line end, added here unless the last item was one.
    // A single item stays bare.
    if (items > 1 && separator) {
        if (text && room >= 3) {
            text[pos++] = '\r';
            text[pos++] = '\n';
            room -= 2;
        }
        counter += 2;
    }
    if (text && room > 0)
        text[pos] = '\0';
    // The counter began at 1, so the result is the text length plus 2: a lone 5 gives 3, and 5,
    // tab, 7, CR LF gives 7.
    return int(counter + 1);
}

} // namespace instrlink
