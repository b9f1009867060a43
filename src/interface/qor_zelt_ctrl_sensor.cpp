// Per-sensor offsets and digital gains of every station at once: the writers validate the whole
// input before anything is written, then hand each station the first N values of its list (N:
// the first station's sensor count); the readers collect N values per station. No info line and
// no time-out of the caller: the station methods use their own 1000 ms.
#include <algorithm>
#include <cstdint>

#include "base/qor_zelt_api_guard.h"
#include "base/qor_zelt_log.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_correct.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"
#include "registers/qor_zelt_device_sets.h"
#include "registers/qor_zelt_register_type.h"

namespace {

using qorzelt::SensorValueLists;

// Gives the N that both the setter and the getter work with. The station list must not be empty,
// so the callers test that first. Only the first station's device type is asked, and its count is
// applied to every station.
std::int32_t sensorsOfFirstStation(const QorZELTCamera_p& camera) {
    std::int32_t sensors = 0;
    qorzelt::manager_get_sensor_num(camera.stations.front()->m_deviceType, sensors);
    // Callers copy and index N entries of a SensorValues with no bound check of their own, so N is
    // held between 0 and kSensorEntryCount here.
    return std::clamp<std::int32_t>(sensors, 0,
                                    static_cast<std::int32_t>(Operator::kSensorEntryCount));
}

// Picks the station call and the log text, so offsets and gains share one setter loop and one
// getter loop.
enum class SensorKind { Offset, Gain };

void logStationFailure(SensorKind kind, bool writing, std::int32_t station) {
    // The station methods say only that they failed: the result in the line is always 0.
    if (kind == SensorKind::Offset) {
        if (writing) {
            QOR_OP_ERROR("Station:{}, Set_Offset_Value() error, ret:{}", station, 0);
        } else {
            QOR_OP_ERROR("Station:{}, Get_Offset_Value() error, ret:{}", station, 0);
        }
    } else if (writing) {
        QOR_OP_ERROR("Station:{}, Set_Dgain_Value() error, ret:{}", station, 0);
    } else {
        QOR_OP_ERROR("Station:{}, Get_Dgain_Value() error, ret:{}", station, 0);
    }
}

QOR_Result setSensorValues(QorZELTCamera_p& camera, const SensorValueLists& lists,
                           SensorKind kind) {
    if (camera.stations.empty()) return QOR_NOT_OPEN;
    const std::int32_t n = sensorsOfFirstStation(camera);
    const auto shortList = [n](const std::vector<float>& list) {
        return static_cast<std::int64_t>(list.size()) < n;
    };
    // Every list is measured, also those beyond the station count. With 2 stations and N = 6,
    // lists of 6, 6 and 4 values are refused although the third would never be sent; 6, 6 and 8
    // pass, and the third is ignored.
    if (lists.size() < camera.stations.size() || std::ranges::any_of(lists, shortList)) {
        return QOR_INVALID_ARGUMENT;
    }
    for (std::size_t i = 0; i < camera.stations.size(); ++i) {
        Operator& station = *camera.stations[i];
        // Starts at zero for each station, so entries from N onwards go out as 0 and nothing
        // carries over from the station before.
        Operator::SensorValues values{};
        std::copy_n(lists[i].begin(), n, values.begin());
        const bool ok = kind == SensorKind::Offset ? station.Op_QorZELT_Set_Sensor_Offset(values)
                                                   : station.Op_QorZELT_Set_Sensor_Dgain(values);
        // The first failing station ends the loop. Stations before it keep their new values, since
        // nothing is rolled back.
        if (!ok) {
            logStationFailure(kind, true, station.m_station);
            return QOR_FAILED;
        }
    }
    return QOR_SUCCESS;
}

// The offsets of the entries in use, one channel at a time (the others stay 0).
bool readOffsets(Operator& station, std::int32_t n, Operator::SensorValues& values) {
    std::int32_t channels = 0;
    qorzelt::manager_get_channel_num(station.m_deviceType, channels);
    // The channel count divides the index below, so zero must be turned away here.
    if (channels <= 0) return false;
    const std::int32_t afesInUse = station.SensorAfesInUse();
    for (std::int32_t j = 0; j < n; ++j) {
        // The flat index runs through all channels of one AFE before the next: with 4 channels, j
        // = 6 is AFE 1, channel 2.
        const std::int32_t afe = j / channels;
        if (afe >= afesInUse) continue;
        if (station.Op_QorZELT_Get_Sensor_Offset(afe, static_cast<std::uint32_t>(j % channels),
                                                 values[static_cast<std::size_t>(j)]) !=
            QOR_SUCCESS) {
            return false;
        }
    }
    return true;
}

QOR_Result getSensorValues(QorZELTCamera_p& camera, SensorValueLists& lists, SensorKind kind) {
    if (camera.stations.empty()) return QOR_NOT_OPEN;
    // Cleared only after the station check, so a camera without stations leaves the caller's lists
    // as they were. If a later station fails, the lists of the stations before it remain.
    lists.clear();
    const std::int32_t n = sensorsOfFirstStation(camera);
    for (const auto& element : camera.stations) {
        Operator& station = *element;
        Operator::SensorValues values{};
        // Offsets are read channel by channel, gains in a single station call.
        const bool ok = kind == SensorKind::Offset ? readOffsets(station, n, values)
                                                   : station.Op_QorZELT_Get_Sensor_Dgain(values);
        if (!ok) {
            logStationFailure(kind, false, station.m_station);
            return QOR_FAILED;
        }
        // Each list holds exactly N values, with 0 for offsets of AFEs not in use, so its size
        // does not show how many were read.
        lists.emplace_back(values.begin(), values.begin() + n);
    }
    return QOR_SUCCESS;
}

}  // namespace

namespace qorzelt {

QOR_Result setSensorOffsets(QorZELTCamera_p& camera, const SensorValueLists& values) {
    return setSensorValues(camera, values, SensorKind::Offset);
}
QOR_Result setSensorGains(QorZELTCamera_p& camera, const SensorValueLists& values) {
    return setSensorValues(camera, values, SensorKind::Gain);
}
// Needs at least one station, as the first one is used unchecked. Unlike the setters it fills
// whole arrays, not just N entries, and it logs nothing itself.
bool resetSensorValues(QorZELTCamera_p& camera) {
    Operator::SensorValues offsets{};
    Operator::SensorValues gains{};
    // The first station's type decides the gain for all stations.
    gains.fill(hasSubType2(camera.stations.front()->m_deviceType) ? 0.0F : 1.0F);
    for (const auto& station : camera.stations) {
        // A failure here leaves this station's gains and all later stations unwritten.
        if (!station->Op_QorZELT_Set_Sensor_Offset(offsets)) return false;
        if (!station->Op_QorZELT_Set_Sensor_Dgain(gains)) return false;
    }
    return true;
}
QOR_Result getSensorOffsets(QorZELTCamera_p& camera, SensorValueLists& values) {
    return getSensorValues(camera, values, SensorKind::Offset);
}
QOR_Result getSensorGains(QorZELTCamera_p& camera, SensorValueLists& values) {
    return getSensorValues(camera, values, SensorKind::Gain);
}

}  // namespace qorzelt

// A null impl is caught before it is dereferenced, and gives the same code as an empty station
// list.
QOR_Result QorZELTCamera::QorZELT_Set_Sensor_Offset(const std::vector<std::vector<float>>& values) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return impl == nullptr ? QOR_NOT_OPEN : qorzelt::setSensorOffsets(*impl, values);
    });
}

QOR_Result QorZELTCamera::QorZELT_Set_Sensor_Dgain(const std::vector<std::vector<float>>& values) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return impl == nullptr ? QOR_NOT_OPEN : qorzelt::setSensorGains(*impl, values);
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_Sensor_Offset(std::vector<std::vector<float>>& values) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return impl == nullptr ? QOR_NOT_OPEN : qorzelt::getSensorOffsets(*impl, values);
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_Sensor_Dgain(std::vector<std::vector<float>>& values) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return impl == nullptr ? QOR_NOT_OPEN : qorzelt::getSensorGains(*impl, values);
    });
}
