// Text form of the typed items of a reply.
#pragma once

#include "instrlink/SicProtocol.h"

#include <string>

namespace instrlink {

// Type bytes of the items of a reply; each is followed by its value,
// little-endian (a string by its bytes and a 0 byte; a line end by nothing).
enum ItemType : int {
    kItemInt8 = 1,
    kItemUInt8 = 2,
    kItemInt16 = 3,
    kItemUInt16 = 4,
    kItemInt32 = 5,
    kItemUInt32 = 6,
    kItemFloat = 7,
    kItemDouble = 8,
    kItemString = 9,
    kItemLineEnd = 10,
};

// Formats the item at the cursor into text (at most size bytes; text may be
// null). separator: the state between items, or null for none. Returns the
// item's text length (separator included), 0 at the end, -1 for a bad item.
// written (may be null) gets the characters actually put into text.
int FormatItem(SicReply& reply, char* text, int size, bool* separator, int* written = nullptr);

// The whole reply: the formatted size (text length + 2), 0 for the empty
// reply, -1 for a bad item. The text ends with a NUL inside size whenever
// size is above 0; without text only the size is computed.
int FormatReply(SicReply& reply, char* text, int size);

// A reply that is one block holding only NAK.
bool IsEmptyReply(const SicReply& reply);

} // namespace instrlink
