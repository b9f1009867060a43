/*
 * Answers device-count and device-property queries from the card list of the simulated computer.
 * Both entry points run their body through guarded, which turns any exception into a status, and
 * ask injectedFailure first, so a requested failure returns before an argument is looked at. The
 * list is fetched again on each call, so a device number is checked against the cards of that
 * moment and not against an earlier count.
 */
#include "gpu/gpu_runtime.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qorzelt_sim/computer.h"
#include "qorzelt_sim/network.h"

namespace {

template <class Body>
GpuStatus guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return GPU_ERROR_INVALID_VALUE;
    }
}

bool injectedFailure(const char* call) {
    return qorzelt_sim::network().callFaults().shouldFail(call);
}

}  // namespace

extern "C" GpuStatus GpuGetDeviceCount(std::int32_t* count) {
    return guarded([&] {
        if (injectedFailure("GpuGetDeviceCount")) return GPU_ERROR_INJECTED;
        if (count == nullptr) return GPU_ERROR_INVALID_VALUE;
        const auto cards = qorzelt_sim::computer().graphicsCards();
        *count = static_cast<std::int32_t>(cards.size());
        return cards.empty() ? GPU_ERROR_NO_DEVICE : GPU_SUCCESS;
    });
}

extern "C" GpuStatus GpuGetDeviceProperties(GpuDeviceProperties* properties, std::int32_t device) {
    return guarded([&] {
        if (injectedFailure("GpuGetDeviceProperties")) return GPU_ERROR_INJECTED;
        if (properties == nullptr) return GPU_ERROR_INVALID_VALUE;
        const auto cards = qorzelt_sim::computer().graphicsCards();
        if (device < 0 || static_cast<std::size_t>(device) >= cards.size()) {
            return GPU_ERROR_INVALID_DEVICE;
        }
        const std::string& name = cards[static_cast<std::size_t>(device)];
        *properties = GpuDeviceProperties{};
        // The field was zeroed just above, so a 5-byte name is followed by 251 zeros, while a
        // 300-byte name is cut to its first 256 bytes.
        std::memcpy(properties->name, name.data(),
                    std::min<std::size_t>(name.size(), sizeof properties->name));
        return GPU_SUCCESS;
    });
}
