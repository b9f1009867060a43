#pragma once

// A private camera object whose stations exist only in memory, with chosen geometry, its image
// ring allocated and its frame members prepared as a start leaves them. A test writes the
// stations' strips into a ring slot, marks the slot ready and acquires it, so the post-processing
// of a composite frame is checked without a device.

#include <cstdint>
#include <memory>
#include <vector>

#include "interface/qor_zelt_ctrl_private.h"
#include "registers/qor_zelt_device_sets.h"

namespace qorzelt::test {

struct StationShape {
    std::int32_t width = 0;     // image bytes per row in the composite
    std::int32_t rowPitch = 0;  // bytes per grabbed row; 0: the width
    std::int32_t height = 0;
    std::int32_t metaData = 0;
    std::int32_t cropWidth = 0;
};

// The ramp the simulated cameras send: byte c of station s in the row with line id L.
constexpr std::uint8_t rampByte(std::int64_t c, std::int64_t lineId, std::int32_t station) {
    return static_cast<std::uint8_t>((c + lineId + 32 * (station - 1)) % 256);
}

// A blended seam pixel from its outer neighbour on its own side (near) and on the other (far).
std::uint8_t blendedByte(std::uint8_t near, std::uint8_t far);

class CompositeRig {
public:
    // Stations numbered 1..n in list order with the shapes; the device type and its register
    // map decide the port count the flip uses. The ring is allocated and every station prepared.
    explicit CompositeRig(const std::vector<StationShape>& shapes,
                          DeviceTypeCode type = kUnknownDeviceType, std::int32_t flip = 0,
                          std::int32_t ringSize = kDefaultRingSize);
    // The same on the private object of a camera, which then counts as open (its stations have
    // no link, so closing it closes nothing) and may be closed or destroyed through the camera
    // class. The rig must not be used once the camera is closed.
    CompositeRig(QorZELTCamera_p& camera, const std::vector<StationShape>& shapes);

    QorZELTCamera_p& camera() { return camera_; }
    Operator& station(int number) { return *camera_.stations.at(static_cast<std::size_t>(number - 1)); }

    std::uint8_t* slot(std::int32_t k) { return camera_.stations.front()->m_buffers.at(static_cast<std::size_t>(k)); }
    std::int64_t slotBytes() const;
    // Composite bytes per row, as the frame callbacks lay the stations out.
    std::int64_t stride() const;
    // Fills every station's strip of slot k with the ramp, row y carrying line id firstLineId + y.
    void writeRamp(std::int32_t k, std::int64_t firstLineId);
    // Hands slot k over on every station as the frame path does: ready byte set, and the next
    // frame count (1, 2, ...) recorded with it at the clock's time.
    void markReady(std::int32_t k);

private:
    void build(const std::vector<StationShape>& shapes, DeviceTypeCode type, std::int32_t flip,
               std::int32_t ringSize);

    std::unique_ptr<QorZELTCamera_p> owned_;
    QorZELTCamera_p& camera_;
    std::uint64_t frames_ = 0;
};

// A device type of the catalogue, not segmented, whose register map names the port count; the
// flip reverses stations by it.
DeviceTypeCode deviceTypeWithPorts(std::int32_t ports);

}  // namespace qorzelt::test
