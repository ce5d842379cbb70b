// A GeCo dosing server of ours for the GECOTCP driver: it listens on the
// command port (loopback), connects back to the port the driver names in
// command 01, acknowledges every frame and answers from its canister table
// and the formula file. Its behaviour comes from SIM.INI in its folder,
// read again at every command, so a test or a person changes it while it
// runs:
//
//   [Sim]
//   Port=5001            command port (0: any free one, see Port())
//   Caption=GeCoDosaTCP  the name it holds while it runs
//   FileFormula=...      the formula file the driver writes
//   FileLog=...          its own log, a line per dispense
//   Unit=1               cc per formula unit x fraction
//   Nack=19              codes answered with NACK (99)
//   Busy=06              codes answered with BUSY (98)
//   Silent=18            codes not acknowledged at all
//   NoAnswer=16          codes acknowledged but never answered
//   Delay=0              ms before each answer
//   DelayCodes=19        only these answers are delayed
//   Split=1              every frame sent in two pieces
//   Join=1               acknowledgement and answer sent in one piece
//   Undispensed=RED:15   amounts left in the canister (formula units)
//   Result=0             result of a dispense (non-zero: failure)
//   EmptyAnswer=1        the dispense answer carries no data
//   InitError=text       the start answer carries this error
//   Junk=text            sent raw before each answer
//   CutAnswer=19         half the answer, then both connections closed
//   ConnectFrom=...      source address of the connection back
//   ConnectWhen=path     connect back only once that file exists
//   [Canisters]
//   1=RED;1.5;2;0.2      code;level;capacity;reserve in litres
//
// Everything received goes to RECEIVED.LOG in the folder, one frame a line.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class GecoDosa {
public:
    explicit GecoDosa(std::string folder);
    ~GecoDosa();
    GecoDosa(const GecoDosa&) = delete;
    GecoDosa& operator=(const GecoDosa&) = delete;

    // Listens and holds the name; false with the reason.
    bool Start(std::string* error = nullptr);
    void Stop();
    int Port() const { return m_port; }
    std::vector<std::string> Received() const;

private:
    void Serve();
    void Handle(const std::string& frame);
    void SendBack(const std::string& bytes);
    void Reply(const std::string& ack, const std::string& answer);
    std::string Ini(const char* key, const std::string& def = {}) const;
    bool Listed(const char* key, int code) const;
    std::string Dispense();

    std::string m_folder;
    int m_listen = -1;
    int m_conn = -1;
    int m_back = -1;
    int m_port = 0;
    int m_seq = 0;
    std::string m_peer;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_received;
    struct NameHold;
    NameHold* m_name = nullptr;
};

} // namespace sim
