// The camera library's device manager: nothing answers until it is initialised.
#include <cstring>

#include "camcore/camcore.h"
#include "camcore/camcore_call.h"
#include "camcore/camcore_records.h"
#include "camcore/camcore_registry.h"

using qorzelt_camcore::guarded;
using qorzelt_camcore::injectedFailure;

namespace {

// Looked up through the network on each call, so no reference to the state is held here between
// calls.
qorzelt_sim::CameraManagerState& manager() {
    return qorzelt_sim::network().cameraManager();
}

// The record of the GigE station at an enumeration index.
template <class Record>
CamStatus stationRecord(const char* call, std::uint32_t index, Record* record,
                        void (*fill)(const qorzelt_sim::Station&, Record&)) {
    // The record is written only by fill, after each check has passed, so a failing call leaves
    // the caller's memory untouched. An index without a station gives CAM_ERR_NOT_FOUND.
    return guarded([=]() -> CamStatus {
        if (injectedFailure(call)) return CAM_ERR_INJECTED;
        if (record == nullptr) return CAM_ERR_INVALID_ARGUMENT;
        if (!manager().initialized()) return CAM_ERR_NOT_INITIALIZED;
        const qorzelt_sim::Station* station = qorzelt_sim::network().gigeStation(index);
        if (station == nullptr) return CAM_ERR_NOT_FOUND;
        fill(*station, *record);
        return CAM_OK;
    });
}

}  // namespace

extern "C" {

// The registry must exist before cameras can report removals: its constructor adds the network
// observer. It is a function-local static, so initialising again adds no second observer.
CamStatus CamManInitialize(void) {
    return guarded([]() -> CamStatus {
        if (injectedFailure("CamManInitialize")) return CAM_ERR_INJECTED;
        qorzelt_camcore::CameraRegistry::instance();  // observes the network from now on
        manager().initialize();
        return CAM_OK;
    });
}

// The registry is not touched here; its observer stays registered until the registry itself is
// destroyed.
CamStatus CamManTerminate(void) {
    return guarded([]() -> CamStatus {
        if (injectedFailure("CamManTerminate")) return CAM_ERR_INJECTED;
        if (!manager().initialized()) return CAM_ERR_NOT_INITIALIZED;
        manager().terminate();
        return CAM_OK;
    });
}

CamStatus CamManGetDeviceCount(std::uint32_t* count) {
    return guarded([count]() -> CamStatus {
        if (injectedFailure("CamManGetDeviceCount")) return CAM_ERR_INJECTED;
        // Checked before the manager's state, so a null pointer gives CAM_ERR_INVALID_ARGUMENT
        // even when nothing is initialised.
        if (count == nullptr) return CAM_ERR_INVALID_ARGUMENT;
        if (!manager().initialized()) return CAM_ERR_NOT_INITIALIZED;
        *count = static_cast<std::uint32_t>(qorzelt_sim::network().gigeStationCount());
        return CAM_OK;
    });
}

// The template's Record type follows from the record pointer, which must match the fill function's
// second parameter.
CamStatus CamManGetDeviceInfo(std::uint32_t index, CamDeviceRecord* record) {
    return stationRecord("CamManGetDeviceInfo", index, record, qorzelt_camcore::fillDeviceRecord);
}

CamStatus CamManGetGVBDeviceInfo(std::uint32_t index, CamBoardRecord* record) {
    return stationRecord("CamManGetGVBDeviceInfo", index, record, qorzelt_camcore::fillBoardRecord);
}

}  // extern "C"
