// The stand-in for the maker's Speedy3 program: a server on the DDE
// stand-in (service "SPEEDY3", topic "CMD") in a Speedy3 folder. Each
// command is recorded in RECEIVED.LOG and answered by creating SPEEDY3.END
// (a dispense or purge after its busy time); a dispense or purge lowers the
// levels of SERBATOI.CSM (replaced by rename), "?path" writes STATUS.TXT
// (its third character the can flag), "Q" ends the server. SIM.INI in the
// folder: [Sim] Busy (ms, default 300), Can (1), Factor (cc of the level
// per unit of a command, default 1), NoEnd (1: never answers a dispense or purge), Gone (1:
// ends on the next dispense without answering).
#pragma once

#include "platform/dde.h"

#include <string>

namespace sim {

class Speedy3Sim {
public:
    explicit Speedy3Sim(std::string folder);
    // Holds the topic; false when another server holds it.
    bool Start();
    // Serves for up to `ms`; false once "Q" came (or Gone ended it).
    bool Step(int ms);
    void Stop() { server_.Close(); }

private:
    void Handle(const std::string& command);
    void Lower(const std::string& code, int number, long units);
    void WriteEnd();
    int Setting(const char* key, int def) const;
    double Factor() const;

    std::string folder_;
    plat::DdeServer server_;
    long long endAt_ = 0; // ms on the steady clock; 0 none
    bool quit_ = false;
};

} // namespace sim
