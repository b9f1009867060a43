// The segmented device types' own pieces of the private camera object: the segment layout and
// line delays handed to every station (the segment handler reads them per frame under each
// station's m_mutex), the ring of stitched images and the stitching of each delivered image
// through the sensor-stitch library. Every other device type does nothing here.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "base/qor_zelt_checked.h"
#include "base/qor_zelt_log.h"
#include "base/qor_zelt_memory_advice.h"
#include "driver/qor_zelt_segment_layout.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "registers/qor_zelt_device_sets.h"
#include "registers/qor_zelt_register_type.h"
#include "siblings/stitch/qor_sensor_stitch.h"

namespace {

// Values of m_dpiIndex that have a stitch parameter set in usableSet; any other index leaves the
// image unstitched.
constexpr std::int32_t kDpi900 = 3;
constexpr std::int32_t kDpi1800 = 4;
constexpr std::size_t kMaxPlanes = 3;

// Tests only the front station, so its type stands for the whole camera. An empty list gives
// false, which lets callers use stations.front() once this has returned true.
bool firstIsSegmented(const QorZELTCamera_p& camera) {
    return !camera.stations.empty() &&
           qorzelt::isSegmentedDeviceType(camera.stations.front()->m_deviceType);
}

using qorzelt::multiplyChecked;

// The working set of the first station's DPI when it holds one entry per sensor of the device
// and the stitch may run on it; null otherwise.
const SensorStitchParam* usableSet(const QorZELTCamera_p& camera) {
    // Needs a non-empty station list and a non-null sensorStitch; stitchMono1800 checks both
    // before it calls.
    const Operator& first = *camera.stations.front();
    const qor_zelt_Sensor_Stitch& stitch = *camera.sensorStitch;
    const std::int32_t dpi = first.m_param.m_dpiIndex;
    const SensorStitchParam* set = dpi == kDpi1800  ? &stitch.workParam1800
                                   : dpi == kDpi900 ? &stitch.workParam900
                                                    : nullptr;
    if (set == nullptr) return nullptr;
    std::int32_t sensors = 0;
    qorzelt::manager_get_sensor_num(first.m_deviceType, sensors);
    // Clamping at 0 keeps a negative sensor count from turning into a huge unsigned number. Two
    // stations of 3 sensors each need 6 entries.
    const auto entries = camera.stations.size() * static_cast<std::size_t>(std::max(sensors, 0));
    // The library receives dx, dy and shear as bare pointers without lengths, so a list of the
    // wrong size has to be turned away here.
    if (entries == 0 || set->dx.size() != entries || set->dy.size() != entries ||
        set->shear.size() != entries) {
        return nullptr;
    }
    return set;
}

}  // namespace

// Collects the overlaps of all stations, computes one layout for the whole camera and hands each
// station its part. The station mutexes are taken one after another, never two at once, so for a
// moment some stations can hold the new layout while others still hold the old one.
void QorZELTCamera_p::distributeSegmentLayout() {
    if (!firstIsSegmented(*this)) return;
    const std::int32_t unit = qorzelt::segmentUnitOf(*stations.front());
    SegmentLists overlaps;
    SegmentLists sides;
    for (const auto& station : stations) {
        std::lock_guard lock(station->m_mutex);
        overlaps.push_back(station->m_segOverlap);
        sides.push_back(station->m_segOverlapSide);
    }
    SegmentLists offsets;
    SegmentLists skips;
    SegmentLists lengths;
    std::int32_t width = 0;
    BuildSegmentLayout(flipEnabled, unit, overlaps, sides, offsets, skips, lengths, width);
    for (std::size_t n = 0; n < stations.size(); ++n) {
        Operator& station = *stations[n];
        // All four fields change under one lock, so a reader holding this mutex never sees offsets
        // of one layout with lengths or width of another.
        std::lock_guard lock(station.m_mutex);
        station.m_segOffset = std::move(offsets[n]);
        station.m_segSkip = std::move(skips[n]);
        station.m_segLength = std::move(lengths[n]);
        station.m_segLayoutWidth = width;
    }
}

// Derives m_segDelay from m_segDelayRaw for one station index, or for all with -1. It starts from
// the raw values each time, so repeated calls do not invert or reverse twice. An index out of
// range or a flip value other than 0 and 1 changes nothing.
void QorZELTCamera_p::distributeSegmentValues(std::int32_t station) {
    if (!firstIsSegmented(*this)) return;
    const auto count = static_cast<std::int32_t>(stations.size());
    if (station != -1 && (station < 0 || station >= count)) return;
    const std::int32_t flip = flipEnabled;
    if (flip != 0 && flip != 1) return;

    SegmentLists delays;
    // Every station's list is copied even when one station is asked for, because inversion needs
    // the maximum over all of them.
    for (const auto& each : stations) {
        std::lock_guard lock(each->m_mutex);
        delays.push_back(each->m_segDelayRaw);
    }
    std::int32_t invert = 0;
    {
        std::lock_guard lock(stations.front()->m_mutex);
        invert = stations.front()->m_segDelayInvert;
    }
    // Raw lists {0, 4} and {2, 6} have the maximum 6 and become {6, 2} and {4, 0}.
    if (invert != 0) {
        std::int32_t largest = 0;
        for (const auto& list : delays) {
            for (const std::int32_t v : list) largest = std::max(largest, v);
        }
        for (auto& list : delays) {
            for (std::int32_t& v : list) v = largest - v;
        }
    }
    for (std::int32_t n = 0; n < count; ++n) {
        // Inverted delays count from the maximum over all stations: every station follows it.
        if (invert == 0 && station != -1 && n != station) continue;
        auto& list = delays[static_cast<std::size_t>(n)];
        // Reverses the order inside one station's list, after any inversion; the order of the
        // stations stays as it is.
        if (flip == 1) std::reverse(list.begin(), list.end());
        Operator& target = *stations[static_cast<std::size_t>(n)];
        std::lock_guard lock(target.m_mutex);
        target.m_segDelay = std::move(list);
    }
}

// Stores the full widths, rebuilds the stitch ring and then settles the fusion geometry. It needs
// at least one station, and without a region of interest it uses the m_segLayoutWidth that
// distributeSegmentLayout stored before.
QOR_Result QorZELTCamera_p::prepareSegmentedStart() {
    for (const auto& station : stations) {
        const std::int32_t widthAll = station->GetDpiParam(Operator::kDpiWidthAll, -1);
        std::lock_guard lock(station->m_mutex);
        station->m_imageWidthAll = widthAll;
    }
    segmentCutLogged = false;
    QOR_Result memory = QOR_SUCCESS;
    {
        // A waiter from before the last stop may still read the ring under this mutex.
        std::lock_guard lock(frameMutex);
        memory = InitializeMemory_1800_dpi();
    }
    if (memory != QOR_SUCCESS) return memory;

    Operator& first = *stations.front();
    const std::int32_t lights = getMultiTrigCount();
    // Fusion needs rows that divide evenly among the lights: a height of 1000 with 3 lights leaves
    // one row over, so fusion is switched off and the start still succeeds.
    if (lights == 1 || first.m_height % lights != 0 || !first.m_multiTrigger) {
        fusionEnabled = 0;
        return QOR_SUCCESS;
    }
    if (roi.enable) {
        refreshFusionGeometry(fusionGeometryWidth());
        return QOR_SUCCESS;
    }
    std::int32_t layoutWidth = 0;
    {
        std::lock_guard lock(first.m_mutex);
        layoutWidth = first.m_segLayoutWidth;
    }
    refreshFusionGeometry(first.m_imageWidthAll, layoutWidth);
    return QOR_SUCCESS;
}

// Rebuilds the ring as one block cut into bufferCount equal buffers. The old block is released
// first, so pointers into it end here. After a failure the ring is empty, which stitchMono1800
// recognises and then leaves images alone.
QOR_Result QorZELTCamera_p::InitializeMemory_1800_dpi() {
    if (!firstIsSegmented(*this)) return QOR_SUCCESS;
    QOR_OP_INFO("init 1800 memory begin");
    stitchRing.index = 0;
    stitchRing.buffers.clear();
    stitchRing.block.reset();
    stitchRing.bufferBytes = 0;

    const Operator& first = *stations.front();
    const std::int32_t count = stitchRing.bufferCount;
    // With 100 extra lines, height 1000, pixel format 0, row pitch 8192, 2 stations and 4 buffers,
    // the total is 72089600 bytes, or 18022400 per buffer.
    std::int64_t total = std::int64_t{stitchRing.extraLines} + first.m_height;
    const bool fits = count > 0 &&
                      multiplyChecked(total, std::int64_t{first.m_param.m_pixelFormat} + 1) &&
                      multiplyChecked(total, first.m_rowPitch) &&
                      multiplyChecked(total, static_cast<std::int64_t>(stations.size())) &&
                      multiplyChecked(total, count) && total > 0;
    try {
        // bad_array_new_length derives from bad_alloc, so an unusable size and a failed allocation
        // share the cleanup below.
        if (!fits) throw std::bad_array_new_length();
        stitchRing.block = allocateImageBlock(static_cast<std::size_t>(total));
        if (!stitchRing.block) throw std::bad_alloc();
        qorzelt::adviseHugePages(stitchRing.block.get(), static_cast<std::size_t>(total));
        // Follows adviseHugePages so that the advice is given before this write touches every
        // page.
        std::memset(stitchRing.block.get(), 1, static_cast<std::size_t>(total));
        stitchRing.bufferBytes = total / count;
        stitchRing.buffers.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            stitchRing.buffers.push_back(stitchRing.block.get() + i * stitchRing.bufferBytes);
        }
    } catch (const std::bad_alloc& failure) {
        stitchRing.buffers.clear();
        stitchRing.block.reset();
        stitchRing.bufferBytes = 0;
        std::fprintf(stderr, "Memory allocation failed: %s\n", failure.what());
        return QOR_OUT_OF_MEMORY;
    }
    QOR_OP_INFO("init memory end");
    return QOR_SUCCESS;
}

// Splits the image into its interleaved planes, stitches each into its own slice of the current
// ring buffer and then points the image at the results. Every early return leaves the image and
// the ring index as they were.
void QorZELTCamera_p::stitchMono1800(QorZELT_Buffer* buffer) {
    if (buffer == nullptr || !firstIsSegmented(*this) || !sensorStitch) return;
    // Read once per image: a device parameter may clear it on another thread.
    if (!sensorStitch->stitchEnabled.load()) return;
    const SensorStitchParam* set = usableSet(*this);
    if (set == nullptr) return;
    const std::int32_t ringIndex = stitchRing.index;
    if (ringIndex < 0 || static_cast<std::size_t>(ringIndex) >= stitchRing.buffers.size() ||
        stitchRing.bufferBytes <= 0) {
        return;
    }

    const Operator& first = *stations.front();
    const std::int64_t images =
        first.m_multiTrigger ? qorzelt::ledInterleaveCount(first.m_param.m_ledTriggerMode) : 1;
    const std::int32_t unit = qorzelt::segmentUnitOf(first);
    const std::int64_t width = buffer->Width;
    const std::int64_t height = buffer->Height;
    const std::int64_t stride = buffer->Stride;
    std::uint8_t* const base = buffer->Image;
    if (base == nullptr || stride <= 0 || width <= 0 || width > stride || height <= 0) return;

    // Each plane's slice of the stitch buffer, and the rows it holds.
    const std::int64_t sliceBytes = stitchRing.bufferBytes / images;
    // Rounds down, so a partial row at the end of a slice is not counted: 6007466 bytes at stride
    // 16384 hold 366 rows.
    const std::int64_t sliceRows = sliceBytes / stride;
    std::uint8_t* const target = stitchRing.buffers[static_cast<std::size_t>(ringIndex)];
    // The library takes the arrays as its own; it only reads them.
    float* const dx = const_cast<float*>(set->dx.data());
    float* const dy = const_cast<float*>(set->dy.data());
    float* const shear = const_cast<float*>(set->shear.data());

    std::array<std::uint8_t*, kMaxPlanes> planes{};
    QorOutSitchParams result;
    const std::int64_t q = height / images;
    const std::int64_t e = height % images;
    for (std::int64_t i = 0; i < images; ++i) {
        // The first e planes take one extra row each. Height 1000 in 3 planes gives 334, 333 and
        // 333 rows, starting at rows 0, 334 and 667.
        const std::int64_t startRow = i * q + std::min(i, e);
        QorImageStitch input{static_cast<std::int32_t>(width),
                             static_cast<std::int32_t>(q + (i < e ? 1 : 0)),
                             static_cast<std::int32_t>(stride), 1, base + startRow * stride};
        std::uint8_t* const slice = target + i * sliceBytes;
        QorImageStitch output{static_cast<std::int32_t>(width),
                              static_cast<std::int32_t>(std::min<std::int64_t>(sliceRows, INT32_MAX)),
                              static_cast<std::int32_t>(stride), 1, slice};
        // A fresh result for each plane keeps the previous plane's values out of the check below,
        // which alone decides because the return code is dropped.
        result = QorOutSitchParams{};
        (void)RunSensorStitchMono(input, unit, dx, dy, shear, set->scalingY, set->scalingNewY,
                                  output, result);
        // The stitched image must lie inside its slice; otherwise the composite stays.
        const bool inside = result.firstRow >= 0 && result.height > 0 &&
                            std::int64_t{result.firstRow} + result.height <= sliceRows &&
                            result.width > 0 && result.width <= stride;
        if (!inside) {
            QOR_OP_ERROR("sensor stitch gave rows {} to {} of width {} outside its buffer of {} "
                         "rows of {}; the image is delivered unstitched",
                         result.firstRow, std::int64_t{result.firstRow} + result.height,
                         result.width, sliceRows, stride);
            return;
        }
        planes[static_cast<std::size_t>(i)] = slice + std::int64_t{result.firstRow} * stride;
    }
    // Set only after every plane has passed, so a late failure cannot leave a mix of old and new
    // pointers. Planes not filled stay null. The pointers now lead into the ring block, and Stride
    // still holds because the output used the same one.
    buffer->Image = planes[0];
    buffer->Image2 = planes[1];
    buffer->Image3 = planes[2];
    buffer->Height = result.height;
    buffer->Width = result.width;
    // Advances only after success. With 4 buffers, index 3 wraps to 0, and a stitched image is
    // overwritten by the fourth one after it.
    stitchRing.index = (ringIndex + 1) % static_cast<std::int32_t>(stitchRing.buffers.size());
}
