// Image acquisition: waiting until every station has finished the same ring slot with the same
// frame, then handing the composite frame over with its seams blended, its interleaved planes
// found and its record fields filled, and the photometric fusion run when it is on. Everything
// from the readiness check to the return runs under the frame mutex, so no station refills the
// slot meanwhile, and nothing here allocates. Stop, Close and a station's removal release a
// waiting acquisition; Close waits until every acquisition has left.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>

#include <opencv2/core/mat.hpp>

#include "driver/qor_zelt_frame_layout.h"
#include "driver/qor_zelt_hw_driver.h"
#include "base/qor_zelt_api_guard.h"
#include "base/qor_zelt_clock.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"
#include "registers/qor_zelt_device_sets.h"
#include "registers/qor_zelt_register_keys.h"

namespace {

// The slot at a station's read index exists: its ring entry and its ready byte.
bool hasRingSlot(const Operator& op, std::int32_t slots) {
    const std::int32_t k = op.m_readIndex;
    if (k < 0 || k >= slots) return false;
    const auto index = static_cast<std::size_t>(k);
    return index < op.m_buffers.size() && op.m_buffers[index] != nullptr &&
           index < op.m_readyFlags.size() && op.m_readyFlags[index] != nullptr;
}

// What the station handed over in the slot; an empty record when it has none for it.
qorzelt::SlotRecord recordOf(const Operator& op, std::size_t slot) {
    return slot < op.m_slotRecords.size() ? op.m_slotRecords[slot] : qorzelt::SlotRecord{};
}

// The slot is ready on every station in use.
bool slotComplete(const QorZELTCamera_p& camera, std::size_t count, std::size_t slot) {
    for (std::size_t i = 0; i < count; ++i) {
        const Operator& op = *camera.stations[i];
        if (slot >= op.m_readyFlags.size() || *op.m_readyFlags[slot] == 0 ||
            slot >= op.m_buffers.size() || op.m_buffers[slot] == nullptr) {
            return false;
        }
    }
    return true;
}

// The frame a slot holds: the smallest frame count its stations recorded with it.
std::uint64_t slotFrame(const QorZELTCamera_p& camera, std::size_t count, std::size_t slot) {
    std::uint64_t frame = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 0; i < count; ++i) {
        frame = std::min(frame, recordOf(*camera.stations[i], slot).frame);
    }
    return frame;
}

// The newest frame every station has handed over: the oldest of their latest hand-overs (a
// composite of a later frame cannot be complete yet).
std::uint64_t newestFrame(const QorZELTCamera_p& camera, std::size_t count, std::int32_t slots) {
    std::uint64_t newest = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 0; i < count; ++i) {
        const Operator& op = *camera.stations[i];
        const auto latest = static_cast<std::size_t>((op.m_writeIndex + slots - 1) % slots);
        newest = std::min(newest, recordOf(op, latest).frame);
    }
    return count == 0 ? 0 : newest;
}

// Every station recorded the same frame count in the slot: its strips are of one frame.
bool sameFrame(const QorZELTCamera_p& camera, std::size_t count, std::size_t slot) {
    const std::uint64_t frame = recordOf(*camera.stations.front(), slot).frame;
    for (std::size_t i = 1; i < count; ++i) {
        if (recordOf(*camera.stations[i], slot).frame != frame) return false;
    }
    return true;
}

// The slot to deliver next: the complete slot of the oldest frame after the last delivered one,
// a slot whose stations all hold that frame before one whose strips are of different frames; -1
// when there is none yet. The slot at the read index holding the very next frame is that slot
// (the usual case, while the reader keeps up); otherwise every slot is looked at. Once the ring
// holds nothing but frames nobody took, the next frame refills the oldest: a reader that far
// behind skips on to the frame half a ring behind the newest, so the image it is handed stays in
// the ring for about half a ring of frames instead of being refilled at once.
std::int32_t nextSlot(const QorZELTCamera_p& camera, std::size_t count, std::int32_t slots) {
    const std::uint64_t after = camera.deliveredFrame;
    const auto ring = static_cast<std::uint64_t>(slots);
    const std::uint64_t newest = newestFrame(camera, count, slots);
    std::uint64_t lowest = after + 1;
    if (newest >= after + ring) {
        lowest = std::max(lowest, newest + 1 - std::max<std::uint64_t>(1, ring / 2));
    } else {
        const auto k = static_cast<std::size_t>(camera.stations.front()->m_readIndex);
        if (slotComplete(camera, count, k) && slotFrame(camera, count, k) == lowest) {
            return static_cast<std::int32_t>(k);
        }
    }
    std::int32_t whole = -1;
    std::int32_t mixed = -1;
    std::uint64_t wholeFrame = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t mixedFrame = std::numeric_limits<std::uint64_t>::max();
    for (std::int32_t j = 0; j < slots; ++j) {
        const auto slot = static_cast<std::size_t>(j);
        if (!slotComplete(camera, count, slot)) continue;
        const std::uint64_t frame = slotFrame(camera, count, slot);
        if (frame < lowest) continue;
        if (sameFrame(camera, count, slot)) {
            if (frame < wholeFrame) {
                whole = j;
                wholeFrame = frame;
            }
        } else if (frame < mixedFrame) {
            mixed = j;
            mixedFrame = frame;
        }
    }
    return whole >= 0 ? whole : mixed;
}

// A station whose frame in the slot is older than another station's writes this slot next: its
// strip of the newer frame is on its way. (One that stays a frame apart has moved on already.)
bool stationBehindWritesNext(const QorZELTCamera_p& camera, std::size_t count,
                             std::size_t slot) {
    std::uint64_t newest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        newest = std::max(newest, recordOf(*camera.stations[i], slot).frame);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Operator& op = *camera.stations[i];
        if (recordOf(op, slot).frame < newest &&
            op.m_writeIndex == static_cast<std::int32_t>(slot)) {
            return true;
        }
    }
    return false;
}

// When the last station handed the slot over.
std::int64_t lastHandOverNs(const QorZELTCamera_p& camera, std::size_t count, std::size_t slot) {
    std::int64_t latest = std::numeric_limits<std::int64_t>::min();
    for (std::size_t i = 0; i < count; ++i) {
        latest = std::max(latest, recordOf(*camera.stations[i], slot).handedOverNs);
    }
    return latest;
}

// How long after its last hand-over a slot whose stations recorded different frames waits for
// the stations behind to write it too: two frame periods of the first station, at its measured
// line rate or else its programmed line period. The stations run at the same line rate, so one
// that is behind catches up within a frame; one that stays a frame apart (a frame it lost) never
// does, and its slots are then handed out as they are once this has passed. 0 when no period
// is known.
std::int64_t agreementWaitNs(const Operator& first) {
    constexpr double kFramePeriods = 2.0;
    constexpr double kTickNs = 5.0;
    constexpr double kLongestWaitNs = 60e9;
    const double rows = first.m_height;
    const double rate = first.m_lineRate.load();
    double lineNs = 0.0;
    if (rate > 0.0) {
        lineNs = 1e9 / rate;
    } else {
        lineNs = static_cast<double>(first.m_param.m_acqInternTrigPeriod) * kTickNs;
    }
    const double waitNs = kFramePeriods * rows * lineNs;
    if (!(waitNs > 0.0)) return 0;
    return static_cast<std::int64_t>(std::min(waitNs, kLongestWaitNs));
}

// Counts the acquisitions inside acquireImage under the frame mutex, so that Close can release
// them and wait until they have left before the stations go. The count is taken back under the
// mutex even on the paths that released it.
class ActiveAcquisition {
public:
    ActiveAcquisition(QorZELTCamera_p& camera, std::unique_lock<std::mutex>& lock)
        : camera_(camera), lock_(lock) {
        ++camera_.activeAcquisitions;
    }
    ~ActiveAcquisition() {
        if (!lock_.owns_lock()) lock_.lock();
        if (--camera_.activeAcquisitions == 0) camera_.acquisitionsDrained.notify_all();
    }
    ActiveAcquisition(const ActiveAcquisition&) = delete;
    ActiveAcquisition& operator=(const ActiveAcquisition&) = delete;

private:
    QorZELTCamera_p& camera_;
    std::unique_lock<std::mutex>& lock_;
};

// Replaces the two bytes either side of the seam at column c of every row: each becomes 2/3 of
// the outer neighbour on its own side plus 1/3 of the one on the other side, in single
// precision, so the rounding is that of 32-bit floats.
void blendSeam(std::uint8_t* image, std::int64_t stride, std::int64_t rows, std::int64_t c) {
    for (std::int64_t y = 0; y < rows; ++y) {
        std::uint8_t* row = image + y * stride;
        const float left = row[c - 2];
        const float right = row[c + 1];
        row[c - 1] = static_cast<std::uint8_t>((left + left) / 3.0f + right / 3.0f);
        row[c] = static_cast<std::uint8_t>((right + right) / 3.0f + left / 3.0f);
    }
}

// Blends every seam where two stations' strips meet in the composite, taken in composite order
// from the strips' own columns (so the flip and unequal widths find the real seams). A seam is
// blended only when both strips are at least 2 columns wide: its outer neighbours then lie in
// the strips themselves. Rows are bounded by the slot.
void blendSeams(QorZELTCamera_p& camera, std::size_t count, std::uint8_t* image,
                std::int64_t slotBytes) {
    constexpr std::int64_t kMinBlendWidth = 2;
    const Operator& first = *camera.stations.front();
    const std::int64_t stride = qorzelt::compositePlacementOf(camera, first).stride;
    if (stride <= 0) return;
    const std::int64_t rows = std::min<std::int64_t>(first.m_height, slotBytes / stride);
    if (rows <= 0) return;

    for (std::size_t a = 0; a < count; ++a) {
        const auto left = qorzelt::compositePlacementOf(camera, *camera.stations[a]);
        if (left.rowBytes < kMinBlendWidth) continue;
        const std::int64_t c = left.column + left.rowBytes;  // first column right of the strip
        for (std::size_t b = 0; b < count; ++b) {
            if (b == a) continue;
            const auto right = qorzelt::compositePlacementOf(camera, *camera.stations[b]);
            if (right.column != c || right.rowBytes < kMinBlendWidth) continue;
            if (c - 2 < 0 || c + 1 >= stride) continue;
            blendSeam(image, stride, rows, c);
        }
    }
}

// Whether the stations' strips lie side by side as image bytes only (metadata state 0 on every
// station); whole rows with metadata are never blended.
bool allImageBytesOnly(const QorZELTCamera_p& camera, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (camera.stations[i]->m_param.m_metaDataState != 0) return false;
    }
    return true;
}

// The interleaved images of a frame lie one below the other; image k starts at row
// k * q + min(k, e) with q = h / n and e = h mod n (the first e images have one row more).
std::uint8_t* planeStart(std::uint8_t* image, std::int64_t stride, std::int64_t height,
                         std::int64_t n, std::int64_t k) {
    const std::int64_t q = height / n;
    const std::int64_t e = height % n;
    return image + (k * q + std::min(k, e)) * stride;
}

void clearFusionFields(QorZELT_Buffer& buffer) {
    buffer.FusionValid = false;
    buffer.FusionWidth = 0;
    buffer.FusionHeight = 0;
    buffer.FusionTimeMs = 0;
    for (std::size_t i = 0; i < QORZELT_FUSION_OUTPUTS; ++i) {
        buffer.FusionData[i] = nullptr;
        buffer.FusionImages[i] = nullptr;
    }
}

// One fusion run over the frame in the buffer, whose rows are Stride bytes apart (the tool's
// width, set from the same image width); fills the fusion fields from its outputs. false when
// the run did not complete (a refused input, a tool switched away meanwhile): the fields stay
// cleared. Throws what the run throws.
bool runFusion(QorZELTCamera_p& camera, QorZELT_Buffer& buffer, std::int32_t lights) {
    qor_zelt_photometricstereo& fusion = *camera.fusion;
    bool useGpu = false;
    {
        // After the frame mutex, as everywhere.
        std::lock_guard lock(fusion.mutex);
        useGpu = fusion.useGpu;
    }
    cv::Mat* outputs[QORZELT_FUSION_OUTPUTS] = {};
    const std::int32_t rows = buffer.Height / lights;
    std::int64_t runTimeMs = 0;
    const int completed =
        useGpu ? fusion.testTopoLuxUncalibration_CUDA(buffer.Image, lights, rows, buffer.Stride, 0,
                                                      outputs, runTimeMs)
               : fusion.testTopoLuxUncalibration_CPU(buffer.Image, lights, rows, buffer.Stride, 0,
                                                     outputs, runTimeMs);
    if (completed == 0) return false;
    buffer.FusionValid = true;
    buffer.FusionTimeMs = runTimeMs;
    for (std::size_t i = 0; i < QORZELT_FUSION_OUTPUTS; ++i) {
        cv::Mat* output = outputs[i];
        buffer.FusionImages[i] = output;
        buffer.FusionData[i] = nullptr;
        if (output == nullptr || output->empty()) continue;
        buffer.FusionData[i] = output->data;
        buffer.FusionHeight = output->rows;
        buffer.FusionWidth = output->cols;
    }
    return true;
}

// Segmented device types: the composite row as their segment handler writes it, E (the stations'
// common IMAGE_WIDTH_ALL) with metadata off, the model's port count of whole rows with it on; 0
// for any other metadata state.
std::int64_t segmentedStride(const Operator& first) {
    const std::int32_t metaData = first.m_param.m_metaDataState;
    if (metaData == 0) return first.m_imageWidthAll;
    if (metaData != 1 || !first.m_registerManager) return 0;
    return std::int64_t{first.m_registerManager->getAddress(qorzelt::kKeyNetworkPorts)} *
           first.GetDpiParam(Operator::kDpiRowPitch, -1);
}

std::int32_t clampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

QOR_Result QorZELTCamera_p::acquireImage(QorZELT_Buffer* buffer) {
    std::unique_lock lock(frameMutex);
    if (closing || stations.empty()) return QOR_NOT_OPEN;
    if (buffer == nullptr) return QOR_INVALID_ARGUMENT;
    const ActiveAcquisition active(*this, lock);
    // Close waits for this call to leave before the list changes.
    const std::size_t count = stationsInUse();

    std::int32_t slots = ringSlots;
    const auto ringMissing = [&] {
        for (std::size_t i = 0; i < count; ++i) {
            if (!hasRingSlot(*stations[i], slots)) return true;
        }
        return false;
    };
    if (ringMissing()) return QOR_RESOURCE_MISSING;
    ++acquireCount;

    const auto stationClosed = [&] {
        for (std::size_t i = 0; i < count; ++i) {
            if (!stations[i]->m_isOpen) return true;
        }
        return false;
    };
    // A stop that comes while this call waits ends it with 1; from a stop until the next start
    // only what is complete already is taken, without waiting.
    const std::uint64_t generation = stopGeneration;
    const bool stopped = acquisitionStopped;
    const auto interrupted = [&] {
        return closing || stationClosed() || stopGeneration != generation ||
               callbackThreadStopping();
    };
    const auto interruption = [&]() -> QOR_Result {
        if (ringMissing()) return QOR_RESOURCE_MISSING;
        if (closing || stationClosed()) return QOR_NOT_OPEN;
        return QOR_FAILED;
    };
    // A removed station ends the acquisitions once the frames every station completed before
    // the removal have been taken: none of them is lost.
    const auto drainingRemoved = [&] {
        return !closing && stopGeneration == generation && !callbackThreadStopping() &&
               stationClosed() && nextSlot(*this, count, slots) >= 0;
    };
    if (count == 0) return QOR_FAILED;
    if (stationClosed() && !drainingRemoved()) return QOR_NOT_OPEN;

    std::int32_t k = -1;
    for (;;) {
        // No time-out: a grabber that never delivers keeps the caller here until Stop, Close or
        // a removal, which change what this reads under the mutex and then wake it. A waiter
        // re-reads the ring, which a start may have replaced.
        if (!stopped) {
            frameReady.wait(lock, [&] {
                slots = ringSlots;
                return ringMissing() || interrupted() || nextSlot(*this, count, slots) >= 0;
            });
        }
        const bool draining = !ringMissing() && drainingRemoved();
        if (!draining && (ringMissing() || interrupted())) return interruption();
        for (std::size_t i = 1; i < count; ++i) {
            // Out of step: the frames stay in the ring.
            if (stations[i]->m_readIndex != stations.front()->m_readIndex) return QOR_FAILED;
        }
        k = nextSlot(*this, count, slots);
        if (k < 0) return QOR_FAILED;  // stopped, and nothing complete is left
        const auto slot = static_cast<std::size_t>(k);
        if (stopped || draining || sameFrame(*this, count, slot) ||
            !stationBehindWritesNext(*this, count, slot)) {
            break;
        }
        // Strips of different frames, and a station behind is writing its strip of the newer
        // one: wait for it, at most about two frame periods after the slot was handed over, then
        // hand the slot out as it is.
        const std::int64_t deadline =
            lastHandOverNs(*this, count, slot) + agreementWaitNs(*stations.front());
        const bool changed = qorzelt::clock().waitUntil(lock, frameReady, deadline, [&] {
            slots = ringSlots;
            return ringMissing() || interrupted() || nextSlot(*this, count, slots) != k ||
                   sameFrame(*this, count, slot) || !stationBehindWritesNext(*this, count, slot);
        });
        if (!changed) break;
    }

    Operator& first = *stations.front();
    const auto slot = static_cast<std::size_t>(k);
    std::uint8_t* image = first.m_buffers[slot];
    const std::int64_t slotBytes = stationBytes * static_cast<std::int64_t>(stations.size());
    const std::int32_t metaData = first.m_param.m_metaDataState;
    const bool segmented = qorzelt::isSegmentedDeviceType(first.m_deviceType);
    if (metaData == 0 && !segmented && allImageBytesOnly(*this, count)) {
        blendSeams(*this, count, image, slotBytes);
    }

    // The interleaved images; their rows are the composite rows as the stations wrote them.
    const std::int32_t lights = getMultiTrigCount();
    buffer->Image = image;
    buffer->Image2 = nullptr;
    buffer->Image3 = nullptr;
    if (first.m_multiTrigger && (lights == 2 || lights == 3)) {
        const std::int64_t stride = segmented ? segmentedStride(first)
                                              : qorzelt::compositePlacementOf(*this, first).stride;
        buffer->Image2 = planeStart(image, stride, first.m_height, lights, 1);
        if (lights == 3) buffer->Image3 = planeStart(image, stride, first.m_height, lights, 2);
    }

    for (std::size_t i = 0; i < count; ++i) {
        Operator& op = *stations[i];
        *op.m_readyFlags[slot] = 0;
        op.m_readIndex = (k + 1) % slots;
    }

    std::int64_t bytesPerPixel = 0;
    if (first.m_param.m_pixelFormat == 0) {
        bytesPerPixel = 1;
        buffer->PixelFormat = 0;
    } else if (first.m_param.m_pixelFormat == 1) {
        bytesPerPixel = 2;
        buffer->PixelFormat = 1;
    }
    // The segmented device types deliver their layout's width in rows of E; every other device
    // reports the composite as written.
    if (segmented && (metaData == 0 || metaData == 1)) {
        const std::int64_t stride = segmentedStride(first);
        std::int64_t layoutWidth = 0;
        {
            // A redistribution may replace it meanwhile (a leaf after the frame mutex).
            std::lock_guard segments(first.m_mutex);
            layoutWidth = first.m_segLayoutWidth;
        }
        buffer->Stride = clampToInt32(stride);
        // Width never exceeds the row (a layout wider than E is cut there by the handler).
        buffer->Width =
            metaData == 0 ? clampToInt32(std::min(layoutWidth, stride)) : buffer->Stride;
    } else if (metaData == 0 || metaData == 1) {
        std::int64_t rowBytes = 0;
        for (std::size_t i = 0; i < count; ++i) {
            rowBytes += metaData == 0 ? stations[i]->m_width : stations[i]->m_rowPitch;
        }
        buffer->Width = clampToInt32(bytesPerPixel * rowBytes);
        buffer->Stride = buffer->Width;
    }
    buffer->FrameNumber = slotFrame(*this, count, slot);
    deliveredFrame = buffer->FrameNumber;
    buffer->Height = first.m_height;
    stitchMono1800(buffer);

    clearFusionFields(*buffer);
    const bool fusionPossible = fusionEnabled != 0 && fusion != nullptr &&
                                (lights == 2 || lights == 3) && buffer->Height % lights == 0 &&
                                first.m_multiTrigger;
    if (!fusionPossible) return QOR_SUCCESS;
    try {
        // The frame is consumed either way; a run that did not complete gives 58 with the
        // image fields filled and the fusion fields cleared.
        if (!runFusion(*this, *buffer, lights)) return QOR_FUSION_PARAM_INVALID;
    } catch (const std::exception& failure) {
        lock.unlock();
        clearFusionFields(*buffer);
        QOR_OP_ERROR("photometric fusion failed: {}", failure.what());
        return QOR_FUSION_PARAM_INVALID;
    } catch (...) {
        lock.unlock();
        clearFusionFields(*buffer);
        QOR_OP_ERROR("photometric fusion failed: unknown error");
        return QOR_FUSION_PARAM_INVALID;
    }
    return QOR_SUCCESS;
}

QOR_Result QorZELTCamera::QorZELT_AcquireImage(QorZELT_Buffer* buffer) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return impl->acquireImage(buffer);
    });
}
