// The text form of reply items and whole replies, with the size and
// truncation rules.
#include "instrlink/InstrLink.h"
#include "instrlink/SicFormat.h"
#include "sim/colorguide/ColorGuideSim.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace instrlink::test {
namespace {

using sim::Bytes;
using sim::ItemWriter;

// A reply buffer as reception leaves it, split into blocks of `block` bytes.
void Fill(SicReply& reply, const Bytes& payload, size_t block = 255)
{
    ResetReply(reply);
    SicReplyNode* node = &reply.first;
    // The end is tested inside the loop so that an empty payload still gives one block, of length
    // 0. Eight bytes with a block of 3 give blocks of 3, 3 and 2.
    for (size_t at = 0;;) {
        const size_t n = std::min(block, payload.size() - at);
        std::copy(payload.begin() + long(at), payload.begin() + long(at + n), node->frame + 14);
        // The length is a single byte here and in the node, so block must not exceed 255; 256
        // would be stored as 0.
        node->frame[8] = BYTE(n);
        node->length = BYTE(n);
        reply.total += uint32_t(n);
        at += n;
        // Leaving before a node is added means that a payload of exactly one full block has no
        // empty block after it.
        if (at >= payload.size())
            break;
        node->next = new SicReplyNode;
        node = node->next;
    }
    // Puts the read cursor back at the first block, where a reader of a new reply starts.
    RewindReply(reply);
}

// size is what FormatReply returned, not the length of text; the two differ by 2 for a complete
// text and in other ways when the buffer is short.
struct Formatted {
    int size;
    std::string text;
};

Formatted Format(const Bytes& payload, int bufferSize = 256, size_t block = 255)
{
    SicReply reply;
    Fill(reply, payload, block);
    // Eight extra bytes carry a fill value, so a write past bufferSize shows up in the loop below.
    std::string buf(size_t(bufferSize) + 8, '\x7E');
    Formatted f;
    f.size = FormatReply(reply, buf.data(), bufferSize);
    for (size_t k = size_t(bufferSize); k < buf.size(); ++k)
        EXPECT_EQ(buf[k], '\x7E') << "written beyond the buffer";
    f.text = bufferSize > 0 ? std::string(buf.c_str()) : std::string();
    // The size alone comes out the same without a buffer.
    if (f.size != 0 && bufferSize >= 256) {
        // Only with a buffer large enough for the whole text do the two sizes have to agree, as a
        // short one may stop the formatting early. The reply is not rewound in between, so
        // FormatReply must find the first item by itself.
        EXPECT_EQ(FormatReply(reply, nullptr, 0), f.size);
    }
    return f;
}

TEST(ItemText, EveryType)
{
    struct {
        const char* name;
        Bytes item;
        const char* text;
    } cases[] = {
        {"int8", ItemWriter().Int8(-1).out, "-1"},
        {"int8 max", ItemWriter().Int8(127).out, "127"},
        {"uint8", ItemWriter().UInt8(200).out, "200"},
        {"int16", ItemWriter().Int16(-2).out, "-2"},
        {"uint16", ItemWriter().UInt16(65535).out, "65535"},
        {"int32", ItemWriter().Int32(-100000).out, "-100000"},
        {"uint32", ItemWriter().UInt32(4000000000u).out, "4000000000"},
        {"float widened", ItemWriter().Float(1.5f).out, "1.500000"},
        {"float inexact", ItemWriter().Float(0.1f).out, "0.100000"},
        {"double", ItemWriter().Double(2.25).out, "2.250000"},
        {"negative double", ItemWriter().Double(-1234.5).out, "-1234.500000"},
        {"little-endian", Bytes{4, 0x34, 0x12}, "4660"},
        {"string", ItemWriter().String("AB").out, "\"AB\""},
        {"empty string", ItemWriter().String("").out, "\"\""},
        {"string up to the end of the reply", Bytes{9, 'X', 'Y'}, "\"XY\""},
        {"string keeps its bytes", Bytes{9, 'c', 0xE8, 0}, "\"c\xE8\""},
        {"record end", ItemWriter().End().out, "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Formatted f = Format(c.item);
        EXPECT_EQ(f.text, c.text);
        // The 2 is added even where no CR LF is written: "-1" gives 4, and a lone record end,
        // itself two characters, also gives 4.
        EXPECT_EQ(f.size, int(std::strlen(c.text)) + 2);
    }
}

TEST(ItemText, NumbersIgnoreTheNumericLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string that the pointer refers to.
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "it_IT.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no comma locale installed";
    // Under these locales printf would write 1,500000 with a comma.
    EXPECT_EQ(Format(ItemWriter().Float(1.5f).out).text, "1.500000");
    // The locale belongs to the whole process, so later tests would otherwise inherit it.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ReplyText, SeparatorsAndRecords)
{
    struct {
        const char* name;
        Bytes payload;
        const char* text;
        int size;
    } cases[] = {
        {"record", ItemWriter().Int32(7).String("AB").End().out, "7\t\"AB\"\r\n", 10},
        {"two items get a closing CR LF", ItemWriter().UInt8(200).Int8(-1).out, "200\t-1\r\n", 10},
        {"a single item does not", ItemWriter().Int32(7).out, "7", 3},
        {"after a record end an item stands alone", ItemWriter().UInt8(1).End().UInt8(2).UInt8(3).out, "1\r\n2\t3\r\n",
         10},
        {"across blocks", ItemWriter().String("ABCDEFGH").Int16(5).out, "\"ABCDEFGH\"\t5\r\n", 16},
        {"no items at all", Bytes{}, "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Blocks of 3 bytes make longer items straddle block borders: an Int32 item takes 5 bytes,
        // so its value continues in the second block.
        const Formatted f = Format(c.payload, 256, 3);
        EXPECT_EQ(f.text, c.text);
        // The record's text is 1 + 1 + 4 + 2 = 8 characters, so its size is 10. With no items the
        // size is the bare 2, unlike the 0 of a lone NAK.
        EXPECT_EQ(f.size, c.size);
    }
}

TEST(ReplyText, BadItemsGiveMinusOne)
{
    // The third case starts with a good item, so an error later in the reply must also turn the
    // whole result into -1.
    const Bytes cases[] = {
        {0},
        {11},
        {2, 1, 0xFF},
        {6, 1, 2, 3},    // three of four value bytes
        {8, 0, 0, 0, 0}, // a double cut short
        {1},             // no value at all
    };
    for (const Bytes& payload : cases) {
        const Formatted f = Format(payload, 16);
        EXPECT_EQ(f.size, -1);
        SicReply reply;
        Fill(reply, payload);
        // Format makes its own check without a buffer only from 256 bytes up, so with 16 it is
        // made here.
        EXPECT_EQ(FormatReply(reply, nullptr, 0), -1);
    }
}

TEST(ReplyText, EmptyReplyIsAnEmptyText)
{
    const Formatted f = Format({0x15});
    EXPECT_EQ(f.size, 0);
    EXPECT_EQ(f.text, "");
    // NAK among other bytes is an ordinary (bad) item.
    EXPECT_EQ(Format({0x15, 0x15}).size, -1);
}

TEST(ReplyText, SmallBuffersCutAtAnItem)
{
    const Bytes record = ItemWriter().Int32(7).String("AB").End().out;
    // When an item does not fit, the size is the stored text plus its NUL. With 5 bytes, the tab,
    // the string of 4 and the NUL would bring the total to 7, so only "7" is stored and the size
    // is 2. With 9, all 8 characters and the NUL fit, and the size is the usual 10.
    struct {
        int buffer;
        const char* text;
        int size;
    } cases[] = {
        {5, "7", 2},         // the string does not fit with its NUL
        {1, "", 1},          // not even the first item
        {2, "7", 2},         // "7" and its NUL
        {7, "7\t\"AB\"", 7}, // the record end does not fit with a NUL
        {9, "7\t\"AB\"\r\n", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buffer);
        const Formatted f = Format(record, c.buffer);
        EXPECT_EQ(f.text, c.text);
        EXPECT_EQ(f.size, c.size);
    }
    // The closing CR LF that does not fit is left out; the size still counts it.
    const Bytes two = ItemWriter().UInt8(200).Int8(-1).out;
    // The text needs 6 characters, 2 for CR LF and 1 for the NUL, so 8 bytes fall one short and 9
    // are enough. Unlike a record end that is an item, this closing pair does not lower the size
    // when it is dropped.
    Formatted f = Format(two, 8);
    EXPECT_EQ(f.text, "200\t-1");
    EXPECT_EQ(f.size, 10);
    f = Format(two, 9);
    EXPECT_EQ(f.text, "200\t-1\r\n");
    // A zero size writes nothing at all.
    SicReply reply;
    Fill(reply, record);
    char guard = '\x7E';
    // A real pointer with size 0 counts as a buffer in which nothing fits, giving 1 as a one-byte
    // buffer does. Only a null pointer asks for the full size.
    EXPECT_EQ(FormatReply(reply, &guard, 0), 1);
    EXPECT_EQ(guard, '\x7E');
}

} // namespace
} // namespace instrlink::test
