// The station's steps around the image flow: the frame-grabber parameters set at opening, the
// grab started at every start, and the line trigger of acquisition 1 or 2 switched on and off
// according to the trigger source the camera holds. One table per acquisition names, for each
// source, its enable sequence and the register that switches it off again.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include <fmt/format.h>

#include "driver/qor_board.h"
#include "driver/qor_zelt_hw_driver.h"
#include "base/qor_zelt_clock.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"
#include "registers/qor_zelt_register_keys.h"
#include "driver/qor_zelt_camera_registers.h"

namespace {

using qorzelt::kInternalSerialTimeoutMs;

constexpr std::uint32_t kAcqTrigSourceRegister = 0x03000100;
constexpr std::uint32_t kAcq2TrigSourceRegister = 0x03000104;
using qorzelt::reg::kAcq2EnableRegister;
constexpr std::uint32_t kGrabPulseRegister = qorzelt::reg::kStrobeRegister;
// Written 1 each once acquisition 1 has been stopped.
constexpr std::uint32_t kAcqStoppedRegisters[] = {0x01020500, 0x01030018};
// Encoder control: bits 0-7 the encoder modes a stop keeps, bit 8 the trigger enable.
constexpr std::uint32_t kEncoderModeBits = 0xFFu;

constexpr auto kAcq2SettleTime = std::chrono::milliseconds(100);

constexpr const char* kCommandStop = "AcquisitionStop";
constexpr const char* kCommandStart = "AcquisitionStart";

// ---- Frame-grabber parameters ---------------------------------------------------------------

struct GrabberSetting {
    std::uint32_t id;
    const char* logName;  // the name in the info line
    const char* step;     // the step text Error_Outstream reports (image type: its prefix)
    std::int64_t value;
};

constexpr std::uint32_t kImageTypeId = FG_INFO_IMAGE_TYPE;
constexpr std::int32_t kColourMode = 2;

constexpr GrabberSetting kGrabberSettings[] = {
    {FG_INFO_DATA_FORMAT, "DATA_FORMAT", "SetInfo(m_hBoard, DATA_FORMAT, DATA_FORMAT_VAL_8Bit)", 8},
    {FG_INFO_SCAN_TYPE, "SCAN_TYPE", "SetInfo(m_hBoard, SCAN_TYPE, SCAN_TYPE_VAL_LINEAR)", 0},
    {kImageTypeId, "IMAGE_TYPE", "SetInfo(m_hBoard, IMAGE_TYPE, ", 0},  // value per colour mode
    {FG_INFO_AUTO_CLEAR, "FRAME_AUTO_CLEAR",
     "SetInfo(m_hBoard, FRAME_AUTO_CLEAR, FRAME_AUTO_CLEAR_VAL_ENABLE)", 1},
    {FG_INFO_TIMEOUT, "TIME_OUT", "SetInfo(TIME_OUT, timeout)", -1},
    {FG_INFO_GRAB_MODE, "GRAB_MODE", "SetInfo(GRAB_MODE, GRAB_NON_BLOCK)", 1},
    {FG_INFO_TRANSFER_MODE, "FRAME_TRANSFER_SYNCHRONOUS_NEXT_EMPTY_WITH_PROTECT",
     "SetInfo(FRAME_TRANSFER_MODE, transfer_mode)", 2},
};

// ---- Trigger sources ------------------------------------------------------------------------

using EnableSequence = QOR_Result (Operator::*)() noexcept;

// One trigger source of an acquisition: what switches it on, and the register a stop clears
// (the whole enable word, or for the encoder its enable bit alone).
struct TriggerSource {
    std::int32_t source;
    EnableSequence start;
    std::uint32_t offRegister;
    bool encoder;
};

struct Acquisition {
    std::int32_t number;
    std::uint32_t sourceRegister;
    std::int32_t OperatorParamCache::*sourceSlot;
    std::span<const TriggerSource> sources;
};

constexpr TriggerSource kAcqSources[] = {
    {0, &Operator::Op_Start_Acq_Intern, 0x0102001C, false},
    {1, &Operator::Op_Start_Acq_IO, 0x01020024, false},
    {2, &Operator::Op_Start_Acq_Encoder, 0x01020040, true},
    {3, &Operator::Op_Start_Acq_Fake_FPGA, 0x01030000, false},
};
constexpr TriggerSource kAcq2Sources[] = {
    {0, &Operator::Op_Start_Acq2_Intern, 0x0102005C, false},
    {1, &Operator::Op_Start_Acq2_IO, 0x01020064, false},
    {2, &Operator::Op_Start_Acq2_Encoder, 0x01020080, true},
};

constexpr Acquisition kAcq1{1, kAcqTrigSourceRegister, &OperatorParamCache::m_acqTrigSource,
                            kAcqSources};
constexpr Acquisition kAcq2{2, kAcq2TrigSourceRegister, &OperatorParamCache::m_acq2TrigSource,
                            kAcq2Sources};

const TriggerSource* findSource(const Acquisition& acquisition, std::uint32_t source) {
    for (const TriggerSource& s : acquisition.sources) {
        if (static_cast<std::uint32_t>(s.source) == source) return &s;
    }
    return nullptr;
}

// The code of a source no row names: 17 for "none", 18 for any other value.
QOR_Result unknownSourceCode(std::uint32_t source) {
    return source == static_cast<std::uint32_t>(qorzelt::kTriggerSourceNone)
               ? QOR_TRIGGER_SOURCE_NONE
               : QOR_TRIGGER_SOURCE_INVALID;
}

// Reads the acquisition's trigger source into its cache slot: 0, 26, 60.
QOR_Result readSource(Operator& op, const Acquisition& acquisition, std::uint32_t& source) {
    const QOR_Result r =
        op.ReadRegisterIfOpen(acquisition.sourceRegister, source, kInternalSerialTimeoutMs);
    if (r == QOR_SUCCESS) op.m_param.*acquisition.sourceSlot = static_cast<std::int32_t>(source);
    return r;
}

// Whether acquisition 2 is enabled: 0 with enabled set, or the read's 26 / 60.
QOR_Result readAcq2Enabled(Operator& op, bool& enabled) {
    std::uint32_t word = 0;
    const QOR_Result r = op.ReadRegisterIfOpen(kAcq2EnableRegister, word, kInternalSerialTimeoutMs);
    enabled = r == QOR_SUCCESS && word == 1;
    return r;
}

// Runs the enable sequence of the source the camera holds.
QOR_Result startSource(Operator& op, const Acquisition& acquisition) {
    std::uint32_t source = 0;
    if (const QOR_Result r = readSource(op, acquisition, source); r != QOR_SUCCESS) return r;
    const TriggerSource* row = findSource(acquisition, source);
    return row == nullptr ? unknownSourceCode(source) : (op.*row->start)();
}

// Switches one source's trigger off. The station counts as idle from before the write on, so
// it is idle after a stop even when the write failed.
QOR_Result switchOff(Operator& op, const TriggerSource& row) {
    if (!op.m_isOpen) return QOR_NOT_OPEN;
    std::uint32_t word = 0;
    if (row.encoder) {
        const QOR_Result r = op.ReadRegister(row.offRegister, word, kInternalSerialTimeoutMs);
        if (r != QOR_SUCCESS) return r;
        word &= kEncoderModeBits;
    }
    op.m_stateWord = qorzelt::kStationIdle;
    return op.WriteRegister(row.offRegister, word, kInternalSerialTimeoutMs);
}

bool isGigE(const Operator& op) {
    return op.mTransLayerType == qorzelt::kTransLayerGigE;
}

bool cameraCommand(Operator& op, const char* command) {
    return CamDevExecuteCommand(op.m_hCamera, command) == CAM_OK;
}

}  // namespace

std::int32_t Operator::Op_ConfigureFrameGrabber() noexcept {
    try {
        const std::int64_t imageType =
            m_camera != nullptr && m_camera->colourMode == kColourMode ? 1 : 0;
        for (const GrabberSetting& setting : kGrabberSettings) {
            const bool isImageType = setting.id == kImageTypeId;
            const std::int64_t value = isImageType ? imageType : setting.value;
            const FgStatus ret = FgSetInfo(m_hBoard, setting.id, value);
            if (isImageType) {
                qorzelt::Error_Outstream(FG_OK, ret, fmt::format("{}{})", setting.step, value));
            } else {
                qorzelt::Error_Outstream(FG_OK, ret, setting.step);
            }
            QOR_OP_INFO("station:{},{}:{},ret:{} ", m_station, setting.logName, value, ret);
            if (ret != FG_OK) return 1;
        }
        return 0;
    } catch (...) {  // the step text's formatting could not allocate
        return 1;
    }
}

std::int32_t Operator::Op_Device_Start() noexcept {
    if (!m_isOpen) return QOR_NOT_OPEN;
    QOR_OP_INFO("command {} start begin", m_station);
    const bool gige = isGigE(*this);
    if (gige && !cameraCommand(*this, kCommandStop)) {
        QOR_OP_ERROR("command {} stop before begin failed.", m_station);
        return 1;
    }

    // Results ignored: the pulse and the release only tidy up before the clear below.
    WriteRegister(kGrabPulseRegister, 1, kInternalSerialTimeoutMs);
    WriteRegister(kGrabPulseRegister, 0, kInternalSerialTimeoutMs);
    for (std::int32_t i = 0; i < m_boardFrameCount; ++i) FgReleaseBuffer(m_hBoard, i);
    if (FgClearGrab(m_hBoard) != FG_OK) {
        QOR_OP_ERROR("clear board {} buffers failed.", m_station);
        return 1;
    }

    if (gige) {
        if (FgStartGrab(m_hBoard, 0) != FG_OK) {
            QOR_OP_ERROR("start board {} grab failed.", m_station);
            cameraCommand(*this, kCommandStop);
            return 1;
        }
        if (!cameraCommand(*this, kCommandStart)) {
            QOR_OP_ERROR("start device {} grab failed.", m_station);
            cameraCommand(*this, kCommandStop);
            FgStopGrab(m_hBoard);
            return 1;
        }
    } else if (mTransLayerType == qorzelt::kTransLayerCameraLink) {
        if (FgStartGrab(m_hBoard, 0) != FG_OK) {
            QOR_OP_ERROR("start board {} grab failed.", m_station);
            return 1;
        }
    }

    QOR_OP_INFO("command {} start end", m_station);
    std::int64_t boardFrames = 0;
    FgGetInfo(m_hBoard, FG_INFO_BUFFER_COUNT, &boardFrames);
    QOR_OP_INFO("port {} set frame count {} board frame count:{}", m_station, m_boardFrameCount,
                boardFrames);
    return 0;
}

QOR_Result Operator::Op_QorZELT_Start_DeviceAcquisition(std::int32_t acquisition) noexcept {
    if (!m_isOpen) return QOR_NOT_OPEN;
    if (acquisition == kAcq1.number) {
        QOR_OP_INFO("acquisition 1 start {} begin", m_station);
        return startSource(*this, kAcq1);
    }
    if (acquisition == kAcq2.number) {
        bool enabled = false;
        if (const QOR_Result r = readAcq2Enabled(*this, enabled); r != QOR_SUCCESS) return r;
        if (!enabled) return QOR_SUCCESS;
        QOR_OP_INFO("acquisition 2 start {} begin", m_station);
        qorzelt::sleepFor(kAcq2SettleTime);
        return startSource(*this, kAcq2);
    }
    return QOR_SUCCESS;
}

QOR_Result Operator::Op_Stop_DeviceAcquisition(std::int32_t acquisition) noexcept {
    if (!m_isOpen) return QOR_NOT_OPEN;
    if (acquisition == kAcq2.number) {
        bool enabled = false;
        if (const QOR_Result r = readAcq2Enabled(*this, enabled); r != QOR_SUCCESS) return r;
        if (!enabled) return QOR_SUCCESS;
        std::uint32_t source = 0;
        if (const QOR_Result r = readSource(*this, kAcq2, source); r != QOR_SUCCESS) return r;
        const TriggerSource* row = findSource(kAcq2, source);
        return row == nullptr ? unknownSourceCode(source) : switchOff(*this, *row);
    }
    if (acquisition == kAcq1.number) {
        std::uint32_t source = 0;
        // A failed source read switches nothing off but still ends with the two writes.
        QOR_Result r = readSource(*this, kAcq1, source);
        if (r == QOR_SUCCESS) {
            const TriggerSource* row = findSource(kAcq1, source);
            if (row == nullptr) return unknownSourceCode(source);
            r = switchOff(*this, *row);
        }
        for (std::uint32_t address : kAcqStoppedRegisters) {
            WriteRegister(address, 1, kInternalSerialTimeoutMs);
        }
        return r;
    }
    return QOR_SUCCESS;
}

QOR_Result Operator::Op_QorZELT_Get_Dev_TestReg(std::uint32_t& value,
                                                std::uint32_t timeoutMs) noexcept {
    if (!m_isOpen || !m_registerManager) return QOR_NOT_OPEN;
    const std::uint32_t address = m_registerManager->getAddress(qorzelt::kKeyTestRegRw);
    return ReadRegister(address, value, timeoutMs);
}
