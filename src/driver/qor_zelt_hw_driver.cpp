// The station driver's life cycle: construction with the defaults of an idle, unopened station,
// destruction, and the per-start reset of the frame members.
#include "driver/qor_zelt_hw_driver.h"

#include <cstdio>
#include <new>

#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"

Operator::Operator(QorZELTCamera_p& camera)
    : m_frameMutex(&camera.frameMutex), m_frameReady(&camera.frameReady), m_camera(&camera) {
    // Every other field starts from its declared default: state idle, parameter cache 0, no
    // link, no handles, not open, no register map, no ring, counters 0, gamma 1.
    m_param.m_acqTrigSource = qorzelt::kTriggerSourceNone;
    m_param.m_acq2TrigSource = qorzelt::kTriggerSourceNone;
}

Operator::~Operator() = default;

QOR_Result Operator::InitializeMembers() {
    if (!m_isOpen) return QOR_NOT_OPEN;
    // One ready byte per slot the image ring was allocated with: the ring size may have
    // changed since, and the frame path indexes by the allocated count. A ring without slots
    // could take no frame and its indices nothing to point at.
    const std::int32_t slots = m_camera->ringSlots;
    if (slots < 1) return QOR_INVALID_ARGUMENT;
    QOR_OP_INFO("init member {} begin", m_station);

    m_readyBytes.reset();
    m_readyFlags.clear();
    try {
        const auto count = static_cast<std::size_t>(slots);
        m_readyFlags.reserve(count);
        m_readyBytes = std::make_unique<std::uint8_t[]>(count);  // all 0
        for (std::size_t j = 0; j < count; ++j) m_readyFlags.push_back(&m_readyBytes[j]);
        m_slotRecords.assign(count, qorzelt::SlotRecord{});
    } catch (const std::bad_alloc& failure) {
        m_readyBytes.reset();
        m_readyFlags.clear();
        m_slotRecords.clear();
        std::fprintf(stderr, "Memory allocation failed: %s\n", failure.what());
        return QOR_OUT_OF_MEMORY;
    }

    m_writeIndex = 0;
    m_readIndex = 0;
    m_frameCount = 0;
    m_statsEnabled = false;
    m_meanGrey = 0.0;
    m_maxGrey = 0.0;
    m_stopFlag = false;
    m_lostCount = 0;
    m_timeoutCount = 0;
    m_lastLineId = 0;
    QOR_OP_INFO("init member {} end", m_station);
    return QOR_SUCCESS;
}
