// The links' surroundings on an in-process line: the port is a VirtualLine
// whose far end is a simulator, waits advance its virtual clock, and the
// operator's answers are scripted.
#pragma once

#include "platform/virtualline.h"
#include "tessora/machines/FastLink.h"
#include "tessora/machines/MtSicsLink.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_io {

inline std::string TakeAll(plat::serial::VirtualLine& line)
{
    std::string got;
    BYTE buf[512];
    for (long k; (k = line.ReadSome(buf, sizeof buf, 0)) > 0;)
        got.append(reinterpret_cast<char*>(buf), size_t(k));
    return got;
}

struct FastLineIo : fast::FastLinkIo {
    std::shared_ptr<plat::serial::VirtualLine> line;
    int retries = 0;           // Retry answers left for text 336
    int asked = 0;             // how often text 336 was shown
    int cancelAfterWaits = -1; // Escape once this many waits have passed
    int waits = 0;
    bool sendFails = false;
    std::vector<std::string> log;

    explicit FastLineIo(std::shared_ptr<plat::serial::VirtualLine> l) : line(std::move(l)) {}
    void Clear() override { line->Flush(true, true); }
    bool Send(const std::string& s) override
    {
        return !sendFails && line->Write(reinterpret_cast<const BYTE*>(s.data()), s.size(), 1000) == long(s.size());
    }
    std::string Take() override { return TakeAll(*line); }
    void Wait(int ms) override
    {
        ++waits;
        line->Sleep(ms);
    }
    std::int64_t Now() override { return line->Now(); }
    bool Cancelled() override { return cancelAfterWaits >= 0 && waits >= cancelAfterWaits; }
    bool AskRetry(int) override
    {
        ++asked;
        return retries-- > 0;
    }
    void Log(const std::string& text) override { log.push_back(text); }
};

struct MtLineIo : mtsics::MtSicsIo {
    std::shared_ptr<plat::serial::VirtualLine> line;
    explicit MtLineIo(std::shared_ptr<plat::serial::VirtualLine> l) : line(std::move(l)) {}
    std::vector<std::string> drained; // what the exchange rule drained
    void Drain(const std::string&) override
    {
        if (std::string waiting = TakeAll(*line); !waiting.empty())
            drained.push_back(waiting);
        line->Flush(true, true);
    }
    void Drained(const std::string&, const std::string& text) override { drained.push_back(text); }
    bool Send(const std::string& s) override
    {
        return line->Write(reinterpret_cast<const BYTE*>(s.data()), s.size(), 1000) == long(s.size());
    }
    std::string Take() override { return TakeAll(*line); }
    void Wait(int ms) override { line->Sleep(ms); }
};

} // namespace testing_io
