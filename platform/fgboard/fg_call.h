#ifndef QORZELT_PLATFORM_FG_CALL_H
#define QORZELT_PLATFORM_FG_CALL_H

// What every frame-grabber call does on entry and at its boundary: ask the simulation whether the
// call is to fail, and let no exception out of the C interface.
//
// Fault names: the call's name ("FgOpenGVB", "FgSetInfo", ...), and for the calls that take an
// info id or an event also the name with it, "FgSetInfo(0x10000005)", "FgGetInfo(0x10000077)",
// "FgRegisterCallback(1)", so a test can fail one setting or one registration alone.

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "fgboard/fgboard.h"
#include "qorzelt_sim/network.h"

namespace qorzelt_fgboard {

inline bool injectedFailure(std::string_view call) {
    return qorzelt_sim::network().callFaults().shouldFail(call);
}

inline bool injectedInfoFailure(std::string_view call, std::uint32_t id) {
    char name[48];
    const int n = std::snprintf(name, sizeof name, "%.*s(0x%08X)", static_cast<int>(call.size()),
                                call.data(), static_cast<unsigned>(id));
    return injectedFailure(call) || injectedFailure(std::string_view(name, static_cast<std::size_t>(n)));
}

inline bool injectedEventFailure(std::string_view call, std::int32_t event) {
    char name[48];
    const int n = std::snprintf(name, sizeof name, "%.*s(%d)", static_cast<int>(call.size()),
                                call.data(), static_cast<int>(event));
    return injectedFailure(call) || injectedFailure(std::string_view(name, static_cast<std::size_t>(n)));
}

template <class Result, class Body>
Result guarded(Result onException, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return onException;
    }
}

}  // namespace qorzelt_fgboard

#endif
