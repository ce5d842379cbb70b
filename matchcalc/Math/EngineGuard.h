// The engine keeps its work areas process-wide: the spectral range, the
// illuminant names, the combination counters, the formulation context and
// the simplex. Two calculations at once would corrupt each other's figures
// without a sign, so every engine entry that works on them holds an
// EngineGuard: calls nest freely on one thread, and an entry from a second
// thread while the first one runs ends the process with a message.
#pragma once

namespace mc {

class EngineGuard {
public:
    EngineGuard();
    ~EngineGuard();
    EngineGuard(const EngineGuard&) = delete;
    EngineGuard& operator=(const EngineGuard&) = delete;

    // True while some thread is inside the engine.
    static bool Busy();
};

} // namespace mc
