// The HunterLab MiniScan: woken by 0xAA (answers an acknowledgement), then
// a frame of 0x01, 0x40, the command letter and the letter plus 65, with
// optional text; replies are one acknowledgement character and a fixed
// number of characters.
#pragma once

#include "sim/instrument/LineSim.h"

namespace sim {

class HunterLabSim : public LineSim {
public:
    char statusFlag = '0'; // character 41 of the status reply
    char calibrationReply = '1';
    int countOverride = -1; // the count "Q#" reports, when set
    bool deaf = false;      // no answer to the wake-up byte

protected:
    void Bytes(const std::string& chunk, const Output& out) override;
    void Command(const std::string&, const Output&) override {}

private:
    void Frame(char letter, const std::string& data, const Output& out);
    void Answer(const std::string& text, size_t length, const Output& out);
};

} // namespace sim
