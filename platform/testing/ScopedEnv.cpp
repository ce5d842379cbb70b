/*
 * Saves a variable's value on construction and puts it back on destruction.
 */
#include "platform/testing/ScopedEnv.h"

#include <cstdlib>

namespace plat::test {
namespace {

void Put(const std::string& name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

} // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name))
{
    // An unset variable leaves previous_ empty, so the destructor removes it again; a variable set
    // to "" is restored as "".
    if (const char* v = std::getenv(name_.c_str()))
        previous_ = v;
    Put(name_, value);
}

ScopedEnv::~ScopedEnv()
{
    Put(name_, previous_);
}

} // namespace plat::test
