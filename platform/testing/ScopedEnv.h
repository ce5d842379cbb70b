// An environment variable set (or removed) for the life of the object; the
// value it had before, or its absence, comes back afterwards.
#pragma once

#include <optional>
#include <string>

namespace plat::test {

class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace plat::test
