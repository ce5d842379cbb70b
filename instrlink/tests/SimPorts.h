// Test scaffolding: COM ports served by simulated instruments on in-process
// lines, and a clean session table around each test.
#pragma once

#include "instrlink/InstrLink.h"
#include "instrlink/SicSession.h"
#include "platform/virtualline.h"
#include "sim/colorguide/ColorGuideSim.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace instrlink::test {

using plat::serial::VirtualLine;
using sim::Bytes;

struct SimLine {
    std::shared_ptr<sim::ColorGuideSim> device;
    std::shared_ptr<VirtualLine> line;
};

// Installs the port factory: "COMn" of an added line reaches it; any other
// name reaches nothing (never a real device in unit tests).
class SimPorts {
public:
    SimPorts()
    {
        previous_ = plat::serial::SetTransportFactory([this](const std::string& name) {
            std::shared_ptr<plat::serial::Transport> t;
            auto it = lines_.find(plat::serial::ComNumber(name));
            if (it != lines_.end())
                t = it->second.line;
            else
                t = refused_;
            return t;
        });
        refused_->SetOpenFails(true);
    }
    ~SimPorts()
    {
        CloseAllSessions();
        for (SicSession& s : Sessions) {
            s.portNumber = 0;
            s.address = 0;
            s.baud = 9600;
        }
        plat::serial::SetTransportFactory(previous_);
    }
    SimLine& Add(int com)
    {
        SimLine& l = lines_[com];
        l.device = std::make_shared<sim::ColorGuideSim>();
        l.line = std::make_shared<VirtualLine>(l.device);
        return l;
    }
    SimLine& operator[](int com) { return lines_.at(com); }

private:
    std::map<int, SimLine> lines_;
    std::shared_ptr<VirtualLine> refused_ = std::make_shared<VirtualLine>();
    plat::serial::TransportFactory previous_;
};

// Writes of the host longer than one byte: the frames it sent.
inline std::vector<Bytes> HostFrames(const VirtualLine& line)
{
    std::vector<Bytes> frames;
    for (const auto& e : line.Events())
        if (e.kind == VirtualLine::Event::Write && e.bytes.size() > 1)
            frames.push_back(e.bytes);
    return frames;
}

} // namespace instrlink::test
