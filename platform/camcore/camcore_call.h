#ifndef QORZELT_PLATFORM_CAMCORE_CALL_H
#define QORZELT_PLATFORM_CAMCORE_CALL_H

// What every camera-library call does on entry and at its boundary: ask the simulation whether
// the call is to fail, and let no exception out of the C interface.

#include <exception>

#include "camcore/camcore.h"
#include "qorzelt_sim/network.h"

namespace qorzelt_camcore {

inline bool injectedFailure(const char* call) {
    return qorzelt_sim::network().callFaults().shouldFail(call);
}

template <class Body>
CamStatus guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return CAM_ERR_IO;
    }
}

}  // namespace qorzelt_camcore

#endif
