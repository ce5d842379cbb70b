// The HunterLab MiniScan's frames and replies: a command frame of 0x01,
// 0x40, the letter and the letter plus 65, then optional text; a reply of
// one acknowledgement character and a fixed number of characters. Pure.
#pragma once

#include "tessora/measure/ReplyText.h"

#include <array>
#include <string>

namespace hunterlab {

using Values = std::array<double, measure::kValues>;

constexpr unsigned char kWake = 0xAA;
constexpr size_t kStatusLength = 43, kReadingLength = 217, kRecordLength = 229, kDateLength = 82, kCountLength = 82;
// Stored samples are tagged with three digits.
constexpr int kMaxStored = 999;

std::string Frame(char letter, const std::string& data = {});

// Collects a reply of `length` characters after the acknowledgement; keeps
// at most length + 1 characters.
class ReplyCollector {
public:
    explicit ReplyCollector(size_t length) : length_(length) {}
    // Adds received bytes; true once the reply is complete.
    bool Add(const std::string& bytes);
    bool Complete() const { return text_.size() == length_ + 1; }
    // The reply without its acknowledgement character.
    std::string Reply() const { return text_.size() > 1 ? text_.substr(1) : std::string(); }
    // What came behind the reply (at most 4,096 bytes).
    const std::string& After() const { return after_; }

private:
    size_t length_;
    std::string text_;
    std::string after_;
};

// The tag of stored sample k ("%03d"); empty when k is outside 1..999.
std::string Tag(int k);
// The first record of `length` characters whose first three are `tag`; its
// characters from..from+width-1 (cut at the record's end); nullopt-like
// empty with found false when none.
struct Field {
    bool found = false;
    std::string text;
};
Field FindRecordField(const std::string& reply, size_t length, const std::string& tag, size_t from, size_t width);

// The count of stored samples at the start of the "Q#" reply; -1 when it is
// negative or above what three-digit tags address.
int ParseCount(const std::string& reply);

// 31 values from words at blanks; with adjust each becomes
// 1.00855 v - 0.003256588. `numbers`: how many of the first 31 words are
// whole numbers (a reply cut by a zero byte or garbled has fewer).
Values ParseValues(const std::string& text, bool adjust, int* numbers = nullptr);

// Character 41 of the status reply: '2' shows text 179, '1' text 178.
char StatusFlag(const std::string& statusReply);

} // namespace hunterlab
