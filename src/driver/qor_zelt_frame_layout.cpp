/*
 * Builds a station's placement by adding up widths or row pitches from the camera's station list,
 * afresh at each call. The flipped case also takes the port count from the station's register map,
 * to know where the summing ends and which station is last.
 */
#include "driver/qor_zelt_frame_layout.h"

#include <algorithm>
#include <cstddef>

#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "registers/qor_zelt_register_keys.h"

namespace qorzelt {

namespace {

// The model's port count from the station's register map; 0 without a map.
std::int64_t portCountOf(const Operator& station) {
    if (!station.m_registerManager) return 0;
    return station.m_registerManager->getAddress(kKeyNetworkPorts);
}

}  // namespace

CompositePlacement compositePlacementOf(const QorZELTCamera_p& camera, const Operator& station) {
    CompositePlacement placement;
    const auto& stations = camera.stations;
    if (station.m_param.m_metaDataState == 0) {
        for (const auto& each : stations) placement.stride += each->m_width;
        placement.rowBytes = station.m_width;
        const auto listSize = static_cast<std::int64_t>(stations.size());
        const std::int64_t number = station.m_station;
        if (camera.flipEnabled == 0) {
            // Stations at list positions 0 to number - 2.
            const std::int64_t end = std::clamp<std::int64_t>(number - 1, 0, listSize);
            // Numbers start at 1, list positions at 0: with widths 100, 200 and 300, number 3
            // gives end 2 and column 300.
            for (std::int64_t i = 0; i < end; ++i) placement.column += stations[i]->m_width;
        } else if (camera.flipEnabled == 1) {
            // Stations at list positions number to N - 1: the ones after it, reversed.
            const std::int64_t ports = portCountOf(station);
            // begin is also the lower bound of end, so a port count of 0 gives an empty loop, not
            // an inverted clamp range, which is undefined.
            const std::int64_t begin = std::clamp<std::int64_t>(number, 0, listSize);
            const std::int64_t end = std::clamp<std::int64_t>(ports, begin, listSize);
            for (std::int64_t i = begin; i < end; ++i) placement.column += stations[i]->m_width;
            // rowBytes keeps the full width; the skip is not taken off it.
            if (number == ports) placement.sourceSkip = station.m_cropWidth;
        }
    } else if (station.m_param.m_metaDataState == 1) {
        for (const auto& each : stations) placement.stride += each->m_rowPitch;
        placement.rowBytes = station.m_rowPitch;
        // Uses this station's own pitch for those before it, so the columns join up only when
        // pitches are equal.
        placement.column = static_cast<std::int64_t>(station.m_station - 1) * station.m_rowPitch;
    }
    return placement;
}

}  // namespace qorzelt
