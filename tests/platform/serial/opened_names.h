#pragma once

// The names given to the serial stand-in's SerialOpen since a point of a test. The stand-in keeps
// every name of the process, so a test that reads them counts from where it began.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "serial/serial_port_control.h"

namespace qorzelt::test {

class OpenedNamesSince {
public:
    // In call order, the refused ones too.
    std::vector<std::string> names() const {
        const std::vector<std::string> all = qorzelt_platform::serial::openedNames();
        const std::size_t from = std::min(before_, all.size());
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }

private:
    std::size_t before_ = qorzelt_platform::serial::openedNames().size();
};

}  // namespace qorzelt::test
