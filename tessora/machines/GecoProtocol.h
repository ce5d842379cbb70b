// The GeCo dosing server's link, bytes in and out: command frames, the
// stream of server messages cut into messages, answers, sequence numbers
// and the formula file. Used by the GECOTCP driver and by its simulator
// (sim/gecodosa); no sockets here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace geco {

// The most a single server message may hold before it is thrown away.
constexpr std::size_t kMaxMessage = 4096;
// Waits below 0 or above one hour count as one hour.
constexpr int kHour = 3600000;
int ClampWait(long ms);

// Two upper-case hexadecimal digits of the byte sum modulo 256.
std::string Checksum(std::string_view text);
// "<sender><seq><code><data>@<checksum>"; the driver's sender code is 2,
// the server's 1.
std::string Frame(int code, int seq, std::string_view data, int sender = 2);

// A message: sender, sequence number and code (two decimal digits each),
// the data from the seventh character up to "@", trimmed.
struct Message {
    int sender = 0;
    int seq = 0;
    int code = 0;
    bool hasAt = false;
    std::string data;
    std::string text; // the whole message as received
};
// False for a text of 6 characters or fewer or with a header that is no
// set of digits.
bool ParseMessage(std::string_view text, Message& out);

// Acknowledgement codes: 00 ACK, 99 NACK, 98 BUSY, 90 to 97 others.
bool IsAckCode(int code);
const char* AckName(int code); // "ACK", "NACK", "BUSY", "UNK"

// Cuts the byte stream of the server into messages: a message ends two
// characters after its "@". Pieces that come split are joined, several
// messages in one piece are separated. More than kMaxMessage bytes
// without an end are thrown away (reported in `dropped`).
class Framer {
public:
    std::vector<std::string> Feed(std::string_view bytes, std::vector<std::string>* dropped = nullptr);
    // What is left of an unfinished message (a server that closed mid-way).
    const std::string& Rest() const { return m_buf; }
    void Clear() { m_buf.clear(); }

private:
    std::string m_buf;
};

// Frame sequence numbers 1 to 99, then 1 again; Reset starts over.
class Sequence {
public:
    int Next();
    void Reset() { m_last = 0; }
    int Last() const { return m_last; }

private:
    int m_last = 0;
};

// Answer 06: colorant code and level, capacity and reserve in cc (the
// server sends litres).
struct CanisterAnswer {
    std::string code;
    double level = 0, capacity = 0, reserve = 0;
};
CanisterAnswer ParseCanister(std::string_view data);
// The data of answer 06 for a canister (what the simulator sends).
std::string CanisterData(int number, const CanisterAnswer& c);

// Answer 19: the result and, per colorant, the amount not dispensed (in
// formula units).
struct DispenseAnswer {
    bool hasResult = false; // a first token that is a whole number
    int result = 0;
    struct Left {
        std::string code;
        long amount = 0;
    };
    std::vector<Left> left;
};
DispenseAnswer ParseDispense(std::string_view data);

// The formula file the server reads for command 19.
struct FormulaComponent {
    std::string code;
    std::string description;
    unsigned rgb = 0;
    double fraction = 1;
    long quantity = 0;
};
struct FormulaInput {
    std::string system; // product description
    std::string brand;  // colour name
    std::string code;
    std::string description; // base
    unsigned rgb = 0;
    double baseQuantity = 0; // thousandths of the unit
    std::string unit;
    int cans = 1;
    double colorantShare = 0; // 0 to 1
    std::vector<FormulaComponent> components;
};
// "[FORMULA]" ... one "key=value\n" a line. Line breaks inside texts
// become blanks, so a text cannot add keys.
std::string WriteFormula(const FormulaInput& in);
// Reads back what the simulator needs: the components' codes, fractions
// and quantities, and the number of cans. False when the file has no
// [FORMULA] section.
bool ReadFormula(std::string_view text, FormulaInput& out);

// "%g" with a point whatever the locale.
std::string FormatG(double v);

} // namespace geco
