/*
 * Builds in-memory stations on a camera object, either its own or a borrowed one, so that
 * acquisitions can run without a device. Both constructors go through one build step, which sets
 * the geometry first and then allocates the ring and the frame members. After that a test fills a
 * slot with a ramp, marks it ready and acquires it, with frame counts shared by all stations of a
 * slot.
 */
#include "interface/acquire/composite_rig.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "driver/qor_zelt_frame_layout.h"
#include "base/qor_zelt_clock.h"
#include "base/qor_zelt_log.h"
#include "qorzelt_sim/catalogue.h"
#include "registers/qor_zelt_register_keys.h"
#include "registers/qor_zelt_register_type.h"

namespace qorzelt::test {

// Two thirds near plus one third far, cut off rather than rounded: near 30 and far 90 give 20 + 30
// = 50, near 0 and far 100 give 33.
std::uint8_t blendedByte(std::uint8_t near, std::uint8_t far) {
    const float n = near;
    const float f = far;
    return static_cast<std::uint8_t>((n + n) / 3.0f + f / 3.0f);
}

// owned_ is declared before camera_, so the object exists when the reference binds to it.
CompositeRig::CompositeRig(const std::vector<StationShape>& shapes, DeviceTypeCode type,
                           std::int32_t flip, std::int32_t ringSize)
    : owned_(std::make_unique<QorZELTCamera_p>(nullptr)), camera_(*owned_) {
    build(shapes, type, flip, ringSize);
}

CompositeRig::CompositeRig(QorZELTCamera_p& camera, const std::vector<StationShape>& shapes)
    : camera_(camera) {
    build(shapes, kUnknownDeviceType, 0, kDefaultRingSize);
}

void CompositeRig::build(const std::vector<StationShape>& shapes, DeviceTypeCode type,
                         std::int32_t flip, std::int32_t ringSize) {
    QorZELT_SDK::QorZELTLogger::init("HANDLE1");
    for (const StationShape& shape : shapes) {
        auto op = std::make_unique<Operator>(camera_);
        // The size is read before the push, so the first station of an empty camera becomes number
        // 1.
        op->m_station = static_cast<std::int32_t>(camera_.stations.size()) + 1;
        op->m_width = shape.width;
        op->m_rowPitch = shape.rowPitch != 0 ? shape.rowPitch : shape.width;
        op->m_height = shape.height;
        op->m_cropWidth = shape.cropWidth;
        op->m_param.m_metaDataState = shape.metaData;
        op->m_deviceType = type;
        op->m_registerManager = std::make_unique<RegisterManager>();
        op->m_registerManager->type = type;
        op->m_isOpen = true;
        camera_.stations.push_back(std::move(op));
    }
    camera_.stationCount = static_cast<std::int32_t>(camera_.stations.size());
    camera_.flipEnabled = flip;
    camera_.ringSize = ringSize;
    if (camera_.InitializeMemory() != QOR_SUCCESS) throw std::runtime_error("no image ring");
    for (const auto& op : camera_.stations) {
        if (op->InitializeMembers() != QOR_SUCCESS) throw std::runtime_error("no frame members");
    }
}

std::int64_t CompositeRig::slotBytes() const {
    return camera_.stationBytes * static_cast<std::int64_t>(camera_.stations.size());
}

// Taken from the first station, so the rig needs at least one shape.
std::int64_t CompositeRig::stride() const {
    return compositePlacementOf(camera_, *camera_.stations.front()).stride;
}

void CompositeRig::writeRamp(std::int32_t k, std::int64_t firstLineId) {
    std::uint8_t* image = slot(k);
    for (const auto& op : camera_.stations) {
        const CompositePlacement place = compositePlacementOf(camera_, *op);
        for (std::int64_t y = 0; y < op->m_height; ++y) {
            // With unflipped widths 100, 100 and 90 the stride is 290, so row 1 of station 2
            // starts at byte 290 + 100 = 390.
            std::uint8_t* row = image + y * place.stride + place.column;
            for (std::int64_t c = 0; c < place.rowBytes; ++c) {
                row[c] = rampByte(c, firstLineId + y, op->m_station);
            }
        }
    }
}

// Wakes no waiter and leaves the write index alone, so mark the slot before acquiring.
void CompositeRig::markReady(std::int32_t k) {
    std::lock_guard lock(camera_.frameMutex);
    ++frames_;
    for (const auto& op : camera_.stations) {
        *op->m_readyFlags.at(static_cast<std::size_t>(k)) = 1;
        op->m_slotRecords.at(static_cast<std::size_t>(k)) = {frames_, qorzelt::nowNs()};
    }
}

// Returns the first match in catalogue order and throws when there is none.
DeviceTypeCode deviceTypeWithPorts(std::int32_t ports) {
    for (const auto& group : qorzelt_sim::modelGroups()) {
        for (std::string_view model : group.models) {
            DeviceTypeCode type = kUnknownDeviceType;
            manager_get_device_type_from_str(type, std::string(model));
            if (type == kUnknownDeviceType || isSegmentedDeviceType(type)) continue;
            RegisterManager manager;
            manager.type = type;
            if (static_cast<std::int32_t>(manager.getAddress(kKeyNetworkPorts)) == ports) {
                return type;
            }
        }
    }
    throw std::runtime_error("no catalogue model with " + std::to_string(ports) + " ports");
}

}  // namespace qorzelt::test
