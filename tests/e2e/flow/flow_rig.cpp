/*
 * Builds the simulated devices a flow test runs on and checks delivered composite frames byte by
 * byte against the ramp the simulation writes. layoutOf places the strips and decides whether
 * seams are blended; compositeFault then walks the rows, first recovering each strip's line
 * identifier from its unblended bytes, then recomputing the blended pair at each seam from the
 * image's own neighbouring bytes. The image checks keep no state: layout and expected identifiers
 * come from the caller, so the layout must match the device's current picture widths.
 */
#include "e2e/flow/flow_rig.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "qorzelt_sim/frame_row.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"

namespace qorzelt::test::flow {

namespace {

// A type missing from this list gets a blended layout from layoutOf.
constexpr std::array<std::int32_t, 8> kSegmentedTypes = {
    0x1001143, 0x1001153, 0x2001143, 0x2001153, 0x3001143, 0x3001153, 0x3001243, 0x3001253};

// A seam is blended only where both strips are at least two columns wide.
bool seamBlended(const CompositeLayout& layout, std::size_t left) {
    // The last strip has no right neighbour, so the size test makes its outer edge count as
    // unblended.
    return layout.blended && left + 1 < layout.strips.size() && layout.strips[left].width >= 2 &&
           layout.strips[left + 1].width >= 2;
}

// The sum is truncated, not rounded, and the weights are not symmetric: own 10 with other 20 gives
// 13, while own 20 with other 10 gives 16.
std::uint8_t blendOf(std::uint8_t own, std::uint8_t other) {
    const float a = own;
    const float b = other;
    return static_cast<std::uint8_t>((a + a) / 3.0f + b / 3.0f);
}

}  // namespace

bool isSegmentedType(std::int32_t deviceType) {
    return std::find(kSegmentedTypes.begin(), kSegmentedTypes.end(), deviceType) !=
           kSegmentedTypes.end();
}

CompositeLayout layoutOf(qorzelt_sim::Device& device, std::int32_t deviceType) {
    CompositeLayout layout;
    layout.blended = !isSegmentedType(deviceType);
    for (int p = 1; p <= device.stationCount(); ++p) {
        const auto width = static_cast<std::int64_t>(device.station(p).pictureWidth());
        // The stride so far is the strip's first column, so it must be read before this width is
        // added.
        layout.strips.push_back(Strip{p, layout.stride, width});
        layout.stride += width;
    }
    return layout;
}

std::optional<std::uint8_t> stripRowPhase(const std::uint8_t* image, const CompositeLayout& layout,
                                          std::size_t strip, std::int64_t row) {
    const Strip& s = layout.strips[strip];
    // A blended seam changes one column on each side, so those columns are left out here and
    // checked by wrongSeamBytes.
    const std::int64_t first = strip > 0 && seamBlended(layout, strip - 1) ? 1 : 0;
    const std::int64_t last = seamBlended(layout, strip) ? s.width - 2 : s.width - 1;
    // A strip two columns wide with both seams blended has no untouched byte left to read.
    if (last < first) return std::nullopt;
    const std::uint8_t* bytes = image + row * layout.stride + s.column;
    // The ramp byte at column c is c + id + 32 (s - 1): the identifier follows from any column.
    const auto phase =
        static_cast<std::uint8_t>(bytes[first] - first - 32 * (s.station - 1));
    for (std::int64_t c = first; c <= last; ++c) {
        if (bytes[c] != qorzelt_sim::rampByte(static_cast<std::uint32_t>(c), phase, s.station)) {
            return std::nullopt;
        }
    }
    return phase;
}

int wrongSeamBytes(const std::uint8_t* image, const CompositeLayout& layout, std::int64_t row) {
    int wrong = 0;
    const std::uint8_t* bytes = image + row * layout.stride;
    for (std::size_t i = 0; i + 1 < layout.strips.size(); ++i) {
        if (!seamBlended(layout, i)) continue;
        // c is the right strip's first column: c - 1 and c hold the blended pair, c - 2 and c + 1
        // the inputs they are recomputed from.
        const std::int64_t c = layout.strips[i + 1].column;
        const std::uint8_t left = bytes[c - 2];
        const std::uint8_t right = bytes[c + 1];
        if (bytes[c - 1] != blendOf(left, right)) ++wrong;
        if (bytes[c] != blendOf(right, left)) ++wrong;
    }
    return wrong;
}

std::string compositeFault(const std::uint8_t* image, const CompositeLayout& layout,
                           std::int64_t rows,
                           const std::function<std::uint32_t(std::int64_t row)>& lineIdOfRow) {
    if (image == nullptr) return "no image";
    for (std::int64_t y = 0; y < rows; ++y) {
        // Rows carry only the identifier's low byte, so the expected one is cut to match:
        // 0x100000005 wrapped or plain 5 both compare as 5.
        const auto expected = static_cast<std::uint8_t>(lineIdOfRow(y));
        for (std::size_t s = 0; s < layout.strips.size(); ++s) {
            const auto phase = stripRowPhase(image, layout, s, y);
            // An empty phase compares unequal to every value, so a broken ramp also lands here.
            if (phase != expected) {
                std::ostringstream out;
                out << "row " << y << " of station " << layout.strips[s].station << " (columns "
                    << layout.strips[s].column << " to "
                    << layout.strips[s].column + layout.strips[s].width - 1 << "): ";
                if (phase) {
                    out << "line id " << int{*phase} << " mod 256, expected " << int{expected};
                } else {
                    out << "bytes do not follow the ramp";
                }
                return out.str();
            }
        }
        if (const int wrong = wrongSeamBytes(image, layout, y)) {
            return "row " + std::to_string(y) + ": " + std::to_string(wrong) +
                   " seam bytes are not blended from their neighbours";
        }
    }
    return {};
}

qorzelt_sim::Device& FlowTest::addFlowDevice(const qorzelt_sim::DeviceConfig& config,
                                             std::uint32_t height) {
    qorzelt_sim::Device& device = addDevice(config);
    setFrameRows(device, height);
    return device;
}

std::int32_t FlowTest::deviceTypeOf(QorZELTCamera& camera) {
    QorZELT_DeviceInfo info{};
    // A failed call marks the test as failed but does not stop it; the zeroed record is still
    // read.
    EXPECT_EQ(camera.QorZELT_Get_DevInfo(info), QOR_SUCCESS);
    return info.DeviceType;
}

std::pair<std::uint32_t, std::string> FlowTest::acquireError(QorZELTCamera& camera) {
    std::uint32_t total = 0;
    char text[256] = {};
    EXPECT_EQ(camera.QorZELT_AcquireError(total, text, sizeof text), QOR_SUCCESS);
    return {total, std::string(text)};
}

qorzelt_sim::DeviceConfig defaultDevice(int stations) {
    qorzelt_sim::DeviceConfig config;
    config.stations = stations;
    return config;
}

qorzelt_sim::DeviceConfig catalogueDevice(const qorzelt_sim::ModelGroup& group) {
    qorzelt_sim::DeviceConfig config;
    config.model = std::string(group.models.front());
    config.stations = group.stations();
    config.modelDescription = qorzelt_sim::describeModel(group, group.models.front());
    return config;
}

}  // namespace qorzelt::test::flow
