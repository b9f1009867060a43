// Advanced register access: raw reads and writes of any camera register, and blocks of bytes on
// a GigE link, behind the access code. Checks run in one order for every method: the station
// number (methods that name one), an empty station list, the access code, then the work. The
// loops visit every station and report the first failure in station-list order.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/qor_zelt_api_guard.h"
#include "base/qor_zelt_log.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_access_code.h"
#include "interface/qor_zelt_api_shapes.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"

namespace {

using qorzelt::shapes::keepFirstFailure;

// Every register transaction of this family on a serial link.
constexpr std::uint32_t kSerialTimeoutMs = qorzelt::kInternalSerialTimeoutMs;

bool accessGranted(const char* code) {
    if (qorzelt::accessCodeMatches(code)) return true;
    QOR_OP_ERROR("密码错误，操作被拒绝");
    return false;
}

// Without stations, or before the code matched, nothing is touched.
QOR_Result everyStationGate(const QorZELTCamera_p* impl, const char* code) {
    if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
    return accessGranted(code) ? QOR_SUCCESS : QOR_FAILED;
}

// The numbered station's gate: 10 for a number outside 1 .. station count (also when never
// opened), 26 without stations, 1 for a wrong code; otherwise work(station).
template <typename Work>
QOR_Result onNumberedStation(QorZELTCamera_p* impl, const char* code, std::uint64_t number,
                             Work&& work) {
    const std::int64_t count =
        impl == nullptr ? 0
                        : std::min<std::int64_t>(impl->stationCount,
                                                 static_cast<std::int64_t>(impl->stations.size()));
    if (number < 1 || number > static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0))) {
        return QOR_INVALID_ARGUMENT;
    }
    if (const QOR_Result r = everyStationGate(impl, code); r != QOR_SUCCESS) return r;
    return work(*impl->stations[number - 1]);
}

}  // namespace

QOR_Result QorZELTCamera::Advanced_Permissions_Register_Read(const char* code,
                                                             std::uint32_t address,
                                                             std::uint32_t& value,
                                                             std::uint64_t station) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return onNumberedStation(impl, code, station, [&](Operator& op) {
            return op.Op_Read_AnyRegister(address, value);
        });
    });
}

QOR_Result QorZELTCamera::Advanced_Permissions_Register_Read(const char* code,
                                                             std::uint32_t address,
                                                             std::vector<std::uint32_t>& values) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (const QOR_Result r = everyStationGate(impl, code); r != QOR_SUCCESS) return r;
        values.clear();
        QOR_Result first = QOR_SUCCESS;
        for (const auto& station : impl->stations) {
            std::uint32_t value = 0;
            const QOR_Result r = station->Op_Read_AnyRegister(address, value);
            keepFirstFailure(first, r);
            values.push_back(r == QOR_SUCCESS ? value : 0);
        }
        return first;
    });
}

QOR_Result QorZELTCamera::Advanced_Permissions_Register_Write(const char* code,
                                                              std::uint32_t address,
                                                              std::uint32_t value) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (const QOR_Result r = everyStationGate(impl, code); r != QOR_SUCCESS) return r;
        // From the last station to the first; the first failure in list order is the one met
        // last.
        QOR_Result first = QOR_SUCCESS;
        for (auto it = impl->stations.rbegin(); it != impl->stations.rend(); ++it) {
            const QOR_Result r = (*it)->WriteRegisterIfOpen(address, value, kSerialTimeoutMs);
            if (r != QOR_SUCCESS) first = r;
        }
        return first;
    });
}

QOR_Result QorZELTCamera::Advanced_Permissions_Register_Write(const char* code,
                                                              std::uint32_t address,
                                                              std::vector<std::uint32_t> values) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (const QOR_Result r = everyStationGate(impl, code); r != QOR_SUCCESS) return r;
        if (impl->stationCount < 0 || values.size() != static_cast<std::size_t>(impl->stationCount) ||
            values.size() != impl->stations.size()) {
            return QOR_INVALID_ARGUMENT;
        }
        QOR_Result first = QOR_SUCCESS;
        for (std::size_t i = 0; i < values.size(); ++i) {
            keepFirstFailure(first, impl->stations[i]->WriteRegisterIfOpen(address, values[i],
                                                                           kSerialTimeoutMs));
        }
        return first;
    });
}

QOR_Result QorZELTCamera::Advanced_Permissions_Register_Write(const char* code,
                                                              std::uint32_t address,
                                                              std::uint32_t value,
                                                              std::uint64_t station) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return onNumberedStation(impl, code, station, [&](Operator& op) {
            return op.WriteRegisterIfOpen(address, value, kSerialTimeoutMs);
        });
    });
}

QOR_Result QorZELTCamera::Advanced_Permissions_Block_Read(const char* code, std::uint32_t address,
                                                          std::uint64_t buffer,
                                                          std::uint32_t length,
                                                          std::uint64_t station) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return onNumberedStation(impl, code, station, [&](Operator& op) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the caller hands its memory as a number
            return op.BlockRead(address, reinterpret_cast<void*>(buffer), length);
        });
    });
}

QOR_Result QorZELTCamera::Advanced_Permissions_Block_Write(const char* code,
                                                           std::uint32_t address,
                                                           std::uint64_t buffer,
                                                           std::uint32_t length,
                                                           std::uint64_t station) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return onNumberedStation(impl, code, station, [&](Operator& op) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the caller hands its memory as a number
            return op.BlockWrite(address, reinterpret_cast<const void*>(buffer), length);
        });
    });
}
