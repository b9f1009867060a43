#pragma once

// An environment variable set (or unset) for a scope; the old value comes back at its end. The
// test main needs TMPDIR as it was to clean up after the tests.

#include <cstdlib>
#include <optional>
#include <string>

namespace qorzelt::test {

class ScopedEnv {
public:
    // value empty: the variable is unset for the scope.
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) previous_ = old;
        set(value);
    }
    ~ScopedEnv() { set(previous_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value) const {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace qorzelt::test
