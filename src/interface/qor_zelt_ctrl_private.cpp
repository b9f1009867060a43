#include "interface/qor_zelt_ctrl_private.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "interface/qor_zelt_callback_thread.h"
#include "base/qor_zelt_checked.h"
#include "base/qor_zelt_log.h"
#include "base/qor_zelt_memory_advice.h"
#include "processing/qor_zelt_photometricstereo.h"
#include "registers/qor_zelt_device_sets.h"

namespace {

std::unique_ptr<std::uint8_t[]> allocateWithNew(std::size_t bytes) {
    return std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
}

using qorzelt::multiplyChecked;

// The flip register and its companion are written and read with the fixed time-out of the
// opening sequences.
constexpr std::uint32_t kFlipTimeoutMs = qorzelt::kInternalSerialTimeoutMs;

}  // namespace

QorZELTCamera_p::QorZELTCamera_p(QorZELTCamera* ownerCamera)
    : owner(ownerCamera), allocateImageBlock(&allocateWithNew) {
    // Every field without a helper starts from its declared default: empty lists, ring size 10,
    // no stations, no image block, ten unregistered callback slots, ROI off, flip off, no fusion
    // object, no software correction, no pixel step, stitch ring of 5 buffers and 222 lines.
    ledSelection.reset();
    ledSelection.setDefaults();
    brightCorrect = std::make_unique<BrightCorrect>();
    darkCorrect = std::make_unique<DarkCorrect>();
    pixelCorrect = std::make_unique<PixelCorrect>();
    // One allocation each, with the shared count.
    flatfield = std::make_shared<FlatfieldCorrectBase>(this);
    sensorStitch = std::make_shared<qor_zelt_Sensor_Stitch>(this);
    mixTrigger = std::make_shared<qor_zelt_mix_trigger>(this);
    roiPorts = std::make_shared<fpga_roi_multi_ports>(this);
}

QorZELTCamera_p::~QorZELTCamera_p() {
    // No callback thread may outlive the context and stations it reads.
    joinCallbackThread();
    {
        // A camera destroyed from inside its own callback leaves that thread unjoinable here
        // (it is the calling thread): it is let go with its context, which it frees itself,
        // and told to touch nothing of the camera once the callback returns.
        std::lock_guard lock(callbackWorkerMutex);
        if (callbackWorker.joinable()) {
            callbackWorker.detach();
            if (callbackThread) callbackThread.release()->orphaned.store(true);
        }
        if (retiredCallbackWorker.joinable()) {
            retiredCallbackWorker.detach();
            if (retiredCallbackThread) retiredCallbackThread.release()->orphaned.store(true);
        }
    }
    releaseImageBlock();
    // The stations go before the frame mutex and condition they point into (declared after the
    // list, so destroyed before it otherwise).
    stations.clear();
}

void QorZELTCamera_p::releaseImageBlock() noexcept {
    for (const auto& station : stations) station->m_buffers.clear();
    imageBlock.reset();
    ringSlots = 0;
    imageBlockBytes = 0;
    stationBytes = 0;
}

QOR_Result QorZELTCamera_p::InitializeMemory() {
    if (stations.empty()) return QOR_NOT_OPEN;
    QOR_OP_INFO("init memory begin");
    // A ring without slots would divide the block by zero and take no frame.
    const std::int32_t slots = ringSize;
    if (slots < 1) return QOR_INVALID_ARGUMENT;
    releaseImageBlock();

    // Each station writes its own rows of its own pitch, so every share must hold the largest.
    std::int64_t bytesPerPixel = 1;
    std::int64_t pitch = 0;
    std::int64_t height = 0;
    for (const auto& station : stations) {
        if (station->m_param.m_pixelFormat == 1) bytesPerPixel = 2;
        pitch = std::max<std::int64_t>(pitch, station->m_rowPitch);
        height = std::max<std::int64_t>(height, station->m_height);
    }
    const auto stationsInRing = static_cast<std::int64_t>(stations.size());
    std::int64_t share = bytesPerPixel;
    bool fits = multiplyChecked(share, pitch) && multiplyChecked(share, height);
    std::int64_t bytes = share;
    fits = fits && multiplyChecked(bytes, slots) && multiplyChecked(bytes, stationsInRing);

    try {
        if (!fits) throw std::bad_array_new_length();
        imageBlock = allocateImageBlock(static_cast<std::size_t>(bytes));
        if (!imageBlock) throw std::bad_alloc();
        qorzelt::adviseHugePages(imageBlock.get(), static_cast<std::size_t>(bytes));
        std::memset(imageBlock.get(), 1, static_cast<std::size_t>(bytes));
        const auto bufferBytes = static_cast<std::size_t>(share * stationsInRing);
        for (const auto& station : stations) {
            station->m_buffers.reserve(static_cast<std::size_t>(slots));
            for (std::size_t j = 0; j < static_cast<std::size_t>(slots); ++j) {
                station->m_buffers.push_back(imageBlock.get() + j * bufferBytes);
            }
        }
    } catch (const std::bad_alloc& failure) {
        // No list may point into a block that is gone.
        releaseImageBlock();
        std::fprintf(stderr, "Memory allocation failed: %s\n", failure.what());
        return QOR_OUT_OF_MEMORY;
    }
    ringSlots = slots;
    imageBlockBytes = bytes;
    stationBytes = share;
    QOR_OP_INFO("init memory end");
    return QOR_SUCCESS;
}

std::int32_t QorZELTCamera_p::getMultiTrigCount() const noexcept {
    if (stations.empty()) return 1;
    return qorzelt::ledInterleaveCount(stations.front()->m_param.m_ledTriggerMode);
}

void QorZELTCamera_p::refreshFusionGeometry(std::int32_t width) noexcept {
    refreshFusionGeometry(width, width);
}

void QorZELTCamera_p::refreshFusionGeometry(std::int32_t width,
                                            std::int32_t composedWidth) noexcept {
    if (fusionEnabled == 0 || !fusion || stations.empty()) return;
    const auto lights = static_cast<std::uint32_t>(getMultiTrigCount());
    const auto height = static_cast<std::uint32_t>(stations.front()->m_height);
    {
        std::lock_guard lock(fusion->mutex);
        fusion->param.width = width;
        fusion->param.composedWidth = composedWidth;
        fusion->param.linesPerImage = static_cast<std::int32_t>(height / lights);
    }
    (void)fusion->updateParam();  // takes the mutex itself
}

std::int32_t QorZELTCamera_p::fusionGeometryWidth() const noexcept {
    if (stations.empty()) return 0;
    if (roi.enable) {
        return static_cast<std::int32_t>(std::int64_t{roi.end} - std::int64_t{roi.start} + 1);
    }
    // IMAGE_WIDTH_ALL of the first station's current DPI, looked up where it is needed.
    return stations.front()->GetDpiParam(Operator::kDpiWidthAll, -1);
}

void QorZELTCamera_p::initFlip() {
    if (stations.empty()) return;
    Operator& first = *stations.front();
    const std::uint32_t state = first.ReadRegisterOr(qorzelt::kFlipRegister, 0, kFlipTimeoutMs);
    flipEnabled = state == 1 ? 1 : 0;
    const auto flip = static_cast<std::uint32_t>(flipEnabled);

    for (const auto& station : stations) {
        (void)station->WriteRegister(qorzelt::kFlipRegister, flip, kFlipTimeoutMs);
        const std::int32_t imageWidth = station->GetDpiParam(Operator::kDpiNominalWidth, -1);
        (void)station->WriteRegister(qorzelt::kFlipWidthRegister,
                                     qorzelt::flipWidthRemainder(imageWidth), kFlipTimeoutMs);
    }
    if (flipEnabled == 1) {
        flipWritable = 1;
        return;
    }

    // Firmware without the flip accepts the write and keeps reading 0; a read that fails
    // proves nothing, so the register then counts as writable and is set back to 0.
    (void)first.WriteRegister(qorzelt::kFlipRegister, 1, kFlipTimeoutMs);
    std::uint32_t readBack = 0;
    if (first.ReadRegister(qorzelt::kFlipRegister, readBack, kFlipTimeoutMs) == QOR_SUCCESS &&
        readBack == 0) {
        flipWritable = 0;
        return;
    }
    flipWritable = 1;
    (void)first.WriteRegister(qorzelt::kFlipRegister, 0, kFlipTimeoutMs);
}
