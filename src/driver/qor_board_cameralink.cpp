// CameraLink devices of the process-wide list. Discovery sees GigE ports only; a CameraLink
// device is described by its caller (its grabbers and COM ports) and appended here, checked and
// ordered as discovery checks and orders a GigE device.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "driver/qor_board.h"
#include "driver/qor_board_detail.h"
#include "base/qor_zelt_api_guard.h"
#include "base/qor_zelt_log.h"

namespace qorzelt {
namespace {

bool stationsNumberedOneToN(std::span<const CameraLinkStation> stations) {
    std::vector<std::uint32_t> numbers;
    for (const CameraLinkStation& s : stations) {
        // A negative number becomes a huge one, which the rule refuses.
        numbers.push_back(static_cast<std::uint32_t>(s.station));
    }
    return board_detail::numberedOneToN(numbers);
}

StationRecord recordOf(const CameraLinkStation& station) {
    StationRecord record;
    record.mTransLayerType = kTransLayerCameraLink;
    record.boardType = station.boardType;
    record.boardIndex = station.boardIndex;
    record.stationNumber = station.station;
    record.serialInfo = station.info;
    return record;
}

}  // namespace

QOR_Result AddCameraLinkDevice(DeviceTypeCode type,
                               std::span<const CameraLinkStation> stations) noexcept {
    return apiBoundary(QOR_FAILED, [&] {
        QorZELT_SDK::QorZELTLogger::initLoadLogger();
        if (!stationsNumberedOneToN(stations)) {
            QOR_LOAD_ERROR("CameraLink device of type {:x} refused: {} stations, not numbered 1 "
                           "to N each once",
                           type, stations.size());
            return QOR_INVALID_ARGUMENT;
        }
        FoundDevice device;
        device.type = type;
        std::memcpy(device.serialPrefix, stations.front().info.DevSN, kSerialPrefixBytes);
        device.ports = static_cast<std::uint32_t>(stations.size());
        device.complete = true;
        for (const CameraLinkStation& s : stations) device.stations.push_back(recordOf(s));
        std::stable_sort(device.stations.begin(), device.stations.end(),
                         [](const StationRecord& a, const StationRecord& b) {
                             return a.stationNumber > b.stationNumber;
                         });
        std::lock_guard lock(g_foundDevicesMutex);
        g_foundDevices.push_back(std::move(device));
        return QOR_SUCCESS;
    });
}

}  // namespace qorzelt
