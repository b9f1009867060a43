#pragma once

// The driver of one station (one image link of a device): its link and handles, its identity
// record, its register-map key, its image geometry, a cache of the camera parameters, its slots
// of the composite image ring, the statistics and counters of its frame callbacks, and the links
// back to the private camera object that owns it.
//
// Threads. Application threads call the methods, one API call at a time. The station's
// frame-grabber callback thread and the camera library's event thread write the fields marked
// atomic; other threads read them without a lock and may see the value of an earlier frame. Once
// frames flow, the ready bytes, the ring indices and the stop flag are guarded by the private
// camera object's frame mutex (m_frameMutex); m_mutex guards the segment fields. Every register
// exchange on the station's link holds the link lock, a leaf taken for that one exchange alone
// and never while calling out of the transport.
//
// Methods are grouped by family; each family is declared in a block of its own and defined in
// qor_zelt_hw_driver_<family>.cpp (the life cycle in qor_zelt_hw_driver.cpp).

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camcore/camcore.h"
#include "fgboard/fgboard.h"
#include "qorzelt/qor_result.h"
#include "qorzelt/qorzelt_records.h"
#include "registers/qor_zelt_register_type.h"
#include "serial/serial_port.h"

class QorZELTCamera_p;

namespace qorzelt {

// Link kinds (Operator::mTransLayerType); any other value means the station has no link.
inline constexpr std::int32_t kTransLayerGigE = 1;       // camera through the camera library
inline constexpr std::int32_t kTransLayerCameraLink = 2;  // camera through its COM port

// State word (Operator::m_stateWord).
inline constexpr std::int32_t kStationAcquiring = 0;
inline constexpr std::int32_t kStationIdle = 2;

// Line trigger source "none" (QorZELT_LineTriggerSource).
inline constexpr std::int32_t kTriggerSourceNone = 255;

// Serial time-outs of the sequences that get none from the caller.
inline constexpr std::uint32_t kInternalSerialTimeoutMs = 1000;  // open, start, stop, enables
inline constexpr std::uint32_t kImportSerialTimeoutMs = 2000;    // device type, parameter import

// What a station handed over in one ring slot: the frame count of the frame it placed there
// (0: none since the start) and the clock time of the hand-over.
struct SlotRecord {
    std::uint64_t frame = 0;
    std::int64_t handedOverNs = 0;
};

// A station's public identity record: the GigE one or the CameraLink one, with room for the
// larger (QorZELT_SerialPortInfo, 844 bytes; QorZELT_PortInfo has 600).
union StationInfoRecord {
    QorZELT_PortInfo gige;
    QorZELT_SerialPortInfo serial;
};
static_assert(sizeof(StationInfoRecord) == sizeof(QorZELT_SerialPortInfo));

// Camera registers of the clock and counter operations.
inline constexpr std::uint32_t kClockLowRegister = 0x010F0000;          // bits 0-31
inline constexpr std::uint32_t kClockHighRegister = 0x010F0004;         // bits 32-63
inline constexpr std::uint32_t kImageCounterClearRegister = 0x010F000C;  // write 1: clear

// The clock text of a count of 5 ns ticks: hours (not wrapped), minutes and seconds without
// leading zeros, then six digits of microseconds ("1:1:1.000005").
std::string deviceClockText(std::uint64_t ticks);

}  // namespace qorzelt

// A 32-bit setting that the frame callbacks read while the application may change it (the
// metadata state may be switched while frames flow): relaxed atomic loads and stores, copied
// and compared by value like the plain slots beside it. Reads convert to the value.
class SharedInt32 {
public:
    constexpr explicit SharedInt32(std::int32_t value = 0) noexcept : value_(value) {}
    SharedInt32(const SharedInt32& other) noexcept : value_(other.load()) {}
    SharedInt32& operator=(const SharedInt32& other) noexcept {
        store(other.load());
        return *this;
    }
    SharedInt32& operator=(std::int32_t value) noexcept {
        store(value);
        return *this;
    }
    operator std::int32_t() const noexcept { return load(); }  // NOLINT: reads as the value
    bool operator==(const SharedInt32& other) const noexcept { return load() == other.load(); }

    std::int32_t load() const noexcept { return value_.load(std::memory_order_relaxed); }
    void store(std::int32_t value) noexcept { value_.store(value, std::memory_order_relaxed); }

private:
    std::atomic<std::int32_t> value_;
};

// The last value written to or read from each cached camera parameter, in the order of the
// camera's trigger, test-pattern, image and light settings (the register each slot mirrors is
// named beside it). Setters store the value they were given, before masking or encoding, after
// a successful write. Every slot is 0 until the parameter import fills it. Line periods are
// unsigned counts of 5 ns ticks.
struct OperatorParamCache {
    // Acquisition 1.
    std::int32_t m_acqTrigSource = 0;              // 0x3000100
    std::int32_t m_acqInternTrigNums = 0;          // 0x1020018
    std::uint32_t m_acqInternTrigPeriod = 0;       // 0x1020014; sizes the settling wait of a stop
    std::int32_t m_acqIoMode = 0;                  // 0x1020028
    std::int32_t m_acqIoTrigNums = 0;              // 0x102002C
    std::uint32_t m_acqIoTrigPeriod = 0;           // 0x1020020
    std::int32_t m_acqIoOutputDelay = 0;           // 0x1020030
    std::int32_t m_acqIoFilterWidth = 0;           // 0x1020034
    std::int32_t m_acqIoInputDiv = 0;              // 0x1020038
    std::int32_t m_acqEncoderTriggerMode = 0;      // 0x1020040 bits 0-3
    std::int32_t m_acqEncoderCountMode = 0;        // 0x1020040 bits 4-7
    std::int32_t m_acqEncoderFilterWidth = 0;      // 0x1020258 (both acquisitions)
    std::int32_t m_acqEncoderInputDiv = 0;         // 0x1020048
    std::int32_t m_acqEncoderIgnore = 0;           // 0x1020044
    std::int32_t m_acqEncoderMultipleEnable = 0;   // 0x1020240 (both acquisitions)
    std::uint32_t m_acqEncoderInputMultiple = 0;   // 0x1020244 (both acquisitions)
    std::int32_t m_fakeFpgaMode = 0;               // 0x1030004
    std::uint32_t m_fakeFpgaPeriod = 0;            // 0x1030008

    // Acquisition 2.
    std::int32_t m_acq2Enable = 0;                 // 0x1020050
    std::int32_t m_acq2TrigSource = 0;             // 0x3000104
    std::int32_t m_acq2InternTrigNums = 0;         // 0x1020058
    std::uint32_t m_acq2InternTrigPeriod = 0;      // 0x1020054
    std::int32_t m_acq2IoMode = 0;                 // 0x1020068
    std::int32_t m_acq2IoTrigNums = 0;             // 0x102006C
    std::uint32_t m_acq2IoTrigPeriod = 0;          // 0x1020060
    std::int32_t m_acq2IoOutputDelay = 0;          // 0x1020070
    std::int32_t m_acq2IoFilterWidth = 0;          // 0x1020074
    std::int32_t m_acq2IoInputDiv = 0;             // 0x1020078
    std::int32_t m_acq2EncoderCountMode = 0;       // 0x1020080 bits 4-7 (before the trigger mode)
    std::int32_t m_acq2EncoderTriggerMode = 0;     // 0x1020080 bits 0-3
    std::int32_t m_acq2EncoderFilterWidth = 0;     // 0x1020258 (both acquisitions)
    std::int32_t m_acq2EncoderInputDiv = 0;        // 0x1020088
    std::int32_t m_acq2EncoderIgnore = 0;          // 0x1020084
    std::int32_t m_acq2EncoderMultipleEnable = 0;  // 0x1020240, kept by the acquisition 1 setter
    std::uint32_t m_acq2EncoderInputMultiple = 0;  // 0x1020244, kept by the acquisition 1 setter

    // Image, corrections and light.
    std::int32_t m_pixelFormat = 0;                // 0x1030020: 0 one byte per pixel, 1 two
    double m_userDigitalGain = 0.0;                // 0x1040040
    std::int32_t m_gammaEnable = 0;                // 0x1040028
    std::int32_t m_pixelCorrectEnable = 0;         // 0x1040060
    std::int32_t m_dpiIndex = 0;                   // 0 300, 1 600, 2 1200, 3 900, 4 1800 dpi
    std::int32_t m_ledTriggerMode = 0;             // 1, 3, 4 or 7; 0x1020230 as a mask
    std::int32_t m_exposure1 = 0;                  // light window ticks
    std::int32_t m_exposure2 = 0;
    std::int32_t m_exposure3 = 0;
    SharedInt32 m_metaDataState{0};                // 0 picture bytes only, 1 whole rows

    // Slot by slot, as the copy of parameters between stations compares them.
    bool operator==(const OperatorParamCache&) const = default;
};

// The application's device-removed callback, with its user data.
using OperatorRemoveCallback = void (*)(void* user);

class Operator {
public:
    // A station of the private camera object `camera`, idle and not open; opening fills in the
    // link, handles, identity and register map.
    explicit Operator(QorZELTCamera_p& camera);
    // Frees what the station owns. Its handles are closed by the caller before.
    ~Operator();
    Operator(const Operator&) = delete;
    Operator& operator=(const Operator&) = delete;

    // ---- Life cycle and frame members (qor_zelt_hw_driver.cpp) ----------------------------

    // Per-start reset of the frame members, after the image ring was allocated: one ready byte
    // of 0 per allocated ring slot with its flag and an empty slot record, indices 0, counters
    // and statistics 0. 26 when not open and 10 without ring slots (nothing changes either way);
    // 38 when the ready bytes cannot be had (message on standard error; the
    // station keeps none).
    QOR_Result InitializeMembers();

    // ---- Counters and clock (qor_zelt_hw_driver_counters.cpp) -----------------------------

    // Writes 1 to the image-counter clear: 0, 26 (not open, no link or no handle) or 61.
    QOR_Result Op_QorZELT_Cmd_Clear_ImageCounters(std::uint32_t timeoutMs);
    // The free-running clock in 5 ns ticks, low word then high word, each read with the
    // time-out: 0, 26 or 60; clock is written only on success.
    QOR_Result Op_QorZELT_Get_Device_RTC(std::uint64_t& clock, std::uint32_t timeoutMs);
    // The clock as deviceClockText gives it; text is written only on success.
    QOR_Result Op_QorZELT_Get_Device_RTC_Str(std::string& text, std::uint32_t timeoutMs);

    // ---- Register transport (qor_zelt_hw_driver_transport.cpp) ----------------------------
    // The one dispatch of every register access: link kind 1 through the camera library (4
    // bytes in host order), kind 2 through one serial exchange with the time-out (used only
    // there). None of these looks at the state word.

    // 0 with value set; 26 for a GigE station without camera handle or a station without link;
    // 60 when the read failed. value is written only on success. No open check.
    QOR_Result ReadRegister(std::uint32_t address, std::uint32_t& value,
                            std::uint32_t timeoutMs) noexcept;
    // 0, 26 as for the read, or 61. A failed serial write may still have reached the camera.
    QOR_Result WriteRegister(std::uint32_t address, std::uint32_t value,
                             std::uint32_t timeoutMs) noexcept;
    // The same after a check of the station: 26 while it is not open or lacks the handle of its
    // link kind (linkHandlePresent), without any I/O.
    QOR_Result ReadRegisterIfOpen(std::uint32_t address, std::uint32_t& value,
                                  std::uint32_t timeoutMs) noexcept;
    QOR_Result WriteRegisterIfOpen(std::uint32_t address, std::uint32_t value,
                                   std::uint32_t timeoutMs) noexcept;
    // For the sequences in which a failed read counts as a value: the register, or fallback
    // when the read failed for any reason (no open check).
    std::uint32_t ReadRegisterOr(std::uint32_t address, std::uint32_t fallback,
                                 std::uint32_t timeoutMs) noexcept;
    // Any register, for the counter getter and the advanced access: ReadRegisterIfOpen with a
    // serial time-out of 1000 ms.
    QOR_Result Op_Read_AnyRegister(std::uint32_t address, std::uint32_t& value) noexcept;
    // A block of length bytes from address on, through the camera library on a GigE link,
    // under the link lock (qor_zelt_hw_driver_block.cpp). 0; 26 not open, no camera handle or
    // no link; 57 on a CameraLink link, which carries single registers only (buffer untouched);
    // 10 for a null buffer with a non-zero length (no call); 60 / 61 when the library refuses.
    QOR_Result BlockRead(std::uint32_t address, void* buffer, std::uint32_t length) noexcept;
    QOR_Result BlockWrite(std::uint32_t address, const void* buffer,
                          std::uint32_t length) noexcept;

    // ---- LED timing and exposure program (qor_zelt_hw_driver_led.cpp) ---------------------
    // The light windows of channels 0 to 3 and the trigger windows of outputs 0 to 3, in 5 ns
    // ticks within one line, the LED trigger mode with its light mask, and the exposures read
    // back from the windows. Only the mode setter looks at the state word. The private camera
    // object's LED selection is read as it stands (it changes on the application's thread only).

    // One window register, written with a serial time-out of 1000 ms: the light window start or
    // end of light block n (0 to 11), the trigger window start or end of trigger output n (0 to
    // 5). 0; 26 (not open, no handle); 61; 10 for a block or output that does not exist, with
    // no I/O.
    QOR_Result Op_Set_LED_START(std::int32_t n, std::uint32_t value) noexcept;
    QOR_Result Op_Set_LED_END(std::int32_t n, std::uint32_t value) noexcept;
    QOR_Result Op_Set_TRIG_START(std::int32_t n, std::uint32_t value) noexcept;
    QOR_Result Op_Set_TRIG_END(std::int32_t n, std::uint32_t value) noexcept;
    // Caches mode & 0x3F (not checked against the modes), writes that mode's light mask (1 for
    // mode 1, the selection's mask for 3, 4 and 7, else 0) with the time-out, then pulses the
    // strobe whatever the write gave; the windows change at the next ProgramLedTiming. The
    // mask write's result: 0, 26, 61. 11 while acquiring, with nothing changed.
    QOR_Result Op_QorZELT_Set_LED_TriggerMode(std::int32_t mode,
                                              std::uint32_t timeoutMs) noexcept;
    // The camera's LED trigger mode from its light mask: one bit gives 1 (mask 1) or 4, two bits
    // 3, three bits 7; any other mask is logged ("LED MODE ERROR:{}") and handed back raw, with
    // 0. 26, 60; mode is written only when the read succeeded.
    QOR_Result Op_QorZELT_GetEnable_Multi_Trig(std::int32_t& mode,
                                               std::uint32_t timeoutMs) noexcept;
    // Lays out one line from its period (read from the camera under the internal trigger, else
    // the minimum line width + 2), the cached LED trigger mode and exposures and the LED
    // selection, and writes it: the timing cycle, then for channel 0 to 3 trigger start, trigger
    // end, light start and light end (1 in all four of a channel the mode does not light), then
    // the strobe pulse. The first failed write ends it, earlier writes staying. 0, 26, 60 (the
    // period read), 61.
    QOR_Result ProgramLedTiming() noexcept;
    // Longest exposure in microseconds that fits one light phase, from cached values only (no
    // I/O): the line period of the cached trigger source (or the faster acquisition 2 when it is
    // enabled on its internal or IO trigger) split by the LED trigger mode's phases, less 0.1 (and
    // 6.0 more on the segmented device types). 0; 26; 1 under the encoder or an unknown source,
    // with microseconds untouched. A zero period gives -0.1 (-6.1).
    QOR_Result Op_QorZELT_Get_TimeLine_Max(float& microseconds) noexcept;
    // Exposure tick counts read back from the light windows, end - start + 1 each. 1: the
    // channel of the camera's mode 1 (its first) or 4, read with 1000 ms; any other camera mode
    // gives count 1 with 0. 2: the two mode-3 channels; 3: the three mode-7 channels, whatever
    // the mode. Windows are read with the time-out; the first failure ends the read-back, counts
    // stored before it staying. 0, 26, 60.
    QOR_Result Op_QorZELT_Get_LED_ExposureTime1(std::uint32_t& count,
                                                std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_LED_ExposureTime2(std::uint32_t& count1, std::uint32_t& count2,
                                                std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_LED_ExposureTime3(std::uint32_t& count1, std::uint32_t& count2,
                                                std::uint32_t& count3,
                                                std::uint32_t timeoutMs) noexcept;

    // ---- Trigger registers (qor_zelt_hw_driver_trigger.cpp) -------------------------------
    // The settings of line trigger 1 (Acq) and 2 (Acq2), raw register values (line periods,
    // delays and widths in 5 ns ticks). Setters: 26 not open, 11 while acquiring (nothing
    // written), 26 without handle, 61 failed write; on success the value as given (before any
    // masking) goes into its m_param slot. Getters work in either state: 26, 60 failed read; out
    // is written only on success, and only the two trigger-source getters also update m_param.
    // Nothing here logs. Setter values go out as written unless noted: IO mode and test-pattern
    // mode keep bits 0-3, the acquisition-2 enable bit 0; getters give IO mode and test-pattern
    // mode AND 0xF, the acquisition-2 enable whole.

    QOR_Result Op_QorZELT_Set_Acq_TrigSource(std::int32_t value, std::uint32_t timeoutMs) noexcept;
    // After the write the light timing is laid out again (its result is not looked at).
    QOR_Result Op_QorZELT_Set_Acq_Intern_TrigPeriod(std::int32_t value,
                                                    std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq_Intern_TrigNums(std::int32_t value,
                                                  std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq_IO_TrigPeriod(std::int32_t value,
                                                std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq_IO_Mode(std::int32_t value, std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq_IO_TrigNums(std::int32_t value,
                                              std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq_IO_OutputDelay(std::int32_t value,
                                                 std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq_IO_FilterWidth(std::int32_t value,
                                                 std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq_IO_InputDiv(std::int32_t value,
                                              std::uint32_t timeoutMs) noexcept;
    // Encoder control bits 0-3. The count mode (bits 4-7) is read first into its slot (a failed
    // read keeps the cached one); a zero mode against a non-zero count mode, or the reverse,
    // gives 55 with nothing written. Then read-modify-write keeping bits 4-31 (60, 61).
    QOR_Result Op_QorZELT_Set_Acq_Encoder_TriggerMode(std::int32_t value,
                                                      std::uint32_t timeoutMs) noexcept;
    // Encoder control bits 4-7 by read-modify-write, every other bit kept (60, 61); no check.
    QOR_Result Op_QorZELT_Set_Acq_Encoder_CountMode(std::int32_t value,
                                                    std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq_Encoder_Ignore(std::int32_t value,
                                                 std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq_Encoder_InputDiv(std::int32_t value,
                                                   std::uint32_t timeoutMs) noexcept;
    // The width goes to the register both acquisitions share (a failure there is not looked
    // at), then 0 to this acquisition's own encoder filter register, whose write gives the
    // result.
    QOR_Result Op_QorZELT_Set_Acq_Encoder_FilterWidth(std::int32_t value,
                                                      std::uint32_t timeoutMs) noexcept;
    // One register for both acquisitions; the value is cached for both.
    QOR_Result Op_QorZELT_Set_Acq_Encoder_Enable_InputMultiple(std::int32_t value,
                                                               std::uint32_t timeoutMs) noexcept;
    // Writes the multiplier less 1 (wrapping: 0 writes 0xFFFFFFFF), 31 for 32 and above; the
    // multiplier as given is cached for both acquisitions.
    QOR_Result Op_QorZELT_Set_Acq_Encoder_InputMultiple(std::uint32_t value,
                                                        std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq_Fake_FPGA_Mode(std::int32_t value,
                                                 std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq_Fake_FPGA_Period(std::int32_t value,
                                                   std::uint32_t timeoutMs) noexcept;

    QOR_Result Op_QorZELT_Set_Acq2_Enable(std::int32_t value, std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq2_TrigSource(std::int32_t value,
                                              std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq2_Intern_TrigPeriod(std::int32_t value,
                                                     std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq2_Intern_TrigNums(std::int32_t value,
                                                   std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq2_IO_TrigPeriod(std::int32_t value,
                                                 std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq2_IO_Mode(std::int32_t value, std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq2_IO_TrigNums(std::int32_t value,
                                               std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq2_IO_OutputDelay(std::int32_t value,
                                                  std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq2_IO_FilterWidth(std::int32_t value,
                                                  std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq2_IO_InputDiv(std::int32_t value,
                                               std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq2_Encoder_TriggerMode(std::int32_t value,
                                                       std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq2_Encoder_CountMode(std::int32_t value,
                                                     std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq2_Encoder_Ignore(std::int32_t value,
                                                  std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq2_Encoder_InputDiv(std::int32_t value,
                                                    std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Acq2_Encoder_FilterWidth(std::int32_t value,
                                                       std::uint32_t timeoutMs) noexcept;

    QOR_Result Op_QorZELT_Get_Acq_TrigSource(std::int32_t& out, std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq_Intern_TrigPeriod(std::int32_t& out,
                                                    std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq_Intern_TrigNums(std::int32_t& out,
                                                  std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq_IO_TrigPeriod(std::int32_t& out,
                                                std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq_IO_Mode(std::int32_t& out, std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq_IO_TrigNums(std::int32_t& out,
                                              std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq_IO_OutputDelay(std::int32_t& out,
                                                 std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq_IO_FilterWidth(std::int32_t& out,
                                                 std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq_IO_InputDiv(std::int32_t& out,
                                              std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq_Encoder_TriggerMode(std::int32_t& out,
                                                      std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq_Encoder_CountMode(std::int32_t& out,
                                                    std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq_Encoder_Ignore(std::int32_t& out,
                                                 std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq_Encoder_InputDiv(std::int32_t& out,
                                                   std::uint32_t timeoutMs) noexcept;
    // The register both acquisitions share.
    QOR_Result Op_QorZELT_Get_Acq_Encoder_FilterWidth(std::int32_t& out,
                                                      std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq_Fake_FPGA_Mode(std::int32_t& out,
                                                 std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq_Fake_FPGA_Period(std::int32_t& out,
                                                   std::uint32_t timeoutMs) noexcept;

    QOR_Result Op_QorZELT_Get_Acq2_Enable(std::int32_t& out, std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq2_TrigSource(std::int32_t& out,
                                              std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq2_Intern_TrigPeriod(std::int32_t& out,
                                                     std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq2_Intern_TrigNums(std::int32_t& out,
                                                   std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq2_IO_TrigPeriod(std::int32_t& out,
                                                 std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq2_IO_Mode(std::int32_t& out, std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq2_IO_TrigNums(std::int32_t& out,
                                               std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq2_IO_OutputDelay(std::int32_t& out,
                                                  std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq2_IO_FilterWidth(std::int32_t& out,
                                                  std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq2_IO_InputDiv(std::int32_t& out,
                                               std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq2_Encoder_TriggerMode(std::int32_t& out,
                                                       std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq2_Encoder_CountMode(std::int32_t& out,
                                                     std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq2_Encoder_Ignore(std::int32_t& out,
                                                  std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq2_Encoder_InputDiv(std::int32_t& out,
                                                    std::uint32_t timeoutMs) noexcept;
    // The two encoder input-multiple registers, shared by both acquisitions; the multiple reads
    // as the register + 1 (wrapping: 0xFFFFFFFF gives 0).
    QOR_Result Op_QorZELT_Get_Acq2_Encoder_Enable_InputMultiple(std::int32_t& out,
                                                                std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Acq2_Encoder_InputMultiple(std::int32_t& out,
                                                         std::uint32_t timeoutMs) noexcept;

    // Enable sequences of the start of acquisition: switch the chosen source of a line trigger
    // on and the others off, writing with 1000 ms, the encoder control register last (its bits
    // 0-7 kept, bit 8 set for the encoder and every higher bit cleared). 26 when not open (the
    // state word is not looked at); the first failure (26, 60 on the control read, 61) ends a
    // sequence with the earlier writes in place and the state word unchanged. On success the
    // station is acquiring (state word 0).
    QOR_Result Op_Start_Acq_Intern() noexcept;
    QOR_Result Op_Start_Acq_IO() noexcept;
    QOR_Result Op_Start_Acq_Encoder() noexcept;
    QOR_Result Op_Start_Acq_Fake_FPGA() noexcept;
    QOR_Result Op_Start_Acq2_Intern() noexcept;
    QOR_Result Op_Start_Acq2_IO() noexcept;
    QOR_Result Op_Start_Acq2_Encoder() noexcept;

    // ---- Frame-grabber set-up and acquisition (qor_zelt_hw_driver_acquisition.cpp) --------
    // The station's steps around the image flow. Registers go with a serial time-out of 1000 ms
    // (the test register with the caller's). Nothing here takes a lock.

    // Sets the seven grabber parameters in order (data format 8 bit, line scan, image type 1 on
    // colour cameras else 0, auto clear, no time-out, non-blocking grab, synchronous transfer to
    // the next empty buffer); the first refusal ends it with 1, its step text given to
    // Error_Outstream. 0 when all were set. The open flag is not checked.
    std::int32_t Op_ConfigureFrameGrabber() noexcept;
    // Stops the camera's line output (GigE), pulses 0x10201BC, releases and clears the board's
    // buffers and starts the grab, then the camera's line output again (GigE). 0; 26 not open;
    // 1 when a step failed, after stopping what had been started (logged).
    std::int32_t Op_Device_Start() noexcept;
    // Switches on the trigger of acquisition 1 or 2 that the camera's trigger source names (the
    // source is read and cached). Acquisition 2 only when 0x1020050 reads 1 (else 0 at once),
    // after 100 ms on the clock facility. 0; 17 source none; 18 unknown source (also test
    // pattern for acquisition 2); 26; 60; 61. Any other acquisition number: 0, nothing done.
    QOR_Result Op_QorZELT_Start_DeviceAcquisition(std::int32_t acquisition) noexcept;
    // Switches the source's trigger off again, the station idle before the disabling write (an
    // encoder keeps its mode bits 0-7). Acquisition 2 only when 0x1020050 reads 1; acquisition 1
    // ends with 1 written to 0x1020500 and 0x1030018, also after a failed source read, not
    // after 17 or 18. 0, 17, 18, 26, 60, 61.
    QOR_Result Op_Stop_DeviceAcquisition(std::int32_t acquisition) noexcept;
    // The camera's read/write test register: 0, 26 (not open, no register map or handle), 60;
    // value written only on success.
    QOR_Result Op_QorZELT_Get_Dev_TestReg(std::uint32_t& value, std::uint32_t timeoutMs) noexcept;

    // ---- Frame callbacks (qor_zelt_hw_driver_frame*.cpp; handlers: qor_zelt_frame_callbacks.h)

    // Registers this station's grabber handlers, with the station as their context, in the
    // order FrameReady, GrabStart, GrabStop, FrameLost, TimeOut. 0; 26 not open; 41 at the
    // first refusal (the later events stay unregistered), after its Error_Outstream line.
    QOR_Result CallBackRegister() noexcept;

    // ---- Image geometry and DPI (qor_zelt_hw_driver_dpi.cpp) ------------------------------
    // The per-DPI values of the station's register map, and the operations that change its
    // geometry: DPI, height, combine time-out, pixel format. DPI indices: 0 300, 1 600, 2 1200,
    // 3 900, 4 1800 dpi; -1 the current one.

    // Kinds of GetDpiParam.
    enum DpiParamKind : std::int32_t {
        kDpiRowPitch = 1,           // METADATA_<d>DPI_WIDTH: bytes per row, trailer included
        kDpiStationWidth = 2,       // IMAGE<station>_WIDTH (0 for a station outside 1 to 4)
        kDpiWidthAll = 3,           // IMAGE_WIDTH_ALL
        kDpiNominalOffset = 4,      // (station - 1) x IMAGE_WIDTH
        kDpiLineIdOffset = 5,       // FRAME_COUNT_START
        kDpiRtcOffset = 6,          // RTC_START
        kDpiLineMinWidth = 7,       // Line_MinWidth_<d>DPI
        kDpiMaxPeriod = 8,          // MAX_PERIOD_<d>DPI
        kDpiCode = 9,               // what 0x3000108 / 0x1050004 take
        kDpiCalibrationStart = 10,  // first exposure of the camera calibration, microseconds
        kDpiFlag = 11,
        kDpiLimit = 12,             // what 0x1020404 takes
        kDpiNominalWidth = 16,      // IMAGE_WIDTH: nominal image width of one station
        kDpiLastStationWidth = 17,  // IMAGE<NETWORK_PORTS>_WIDTH
        kDpiViaMainBoard = 18,      // 1: the code goes through 0x3000108, 0: straight to the FPGA
        kDpiColourSegmentWidth = 19,
        kDpiMonoSegmentWidth = 20,
        kDpiStationStart = 21,      // IMAGE<station>_START
    };

    // One per-DPI value; 0 for an index outside 0 to 4 (after -1 became the current one), for a
    // kind outside the table, and for the kinds read from the register map while the station has
    // none. No I/O, no allocation and no log line for a key the map holds (a missing key gets
    // the map's own warning). The frame callbacks call it too: the DPI index it reads changes
    // only while the station is idle.
    std::int32_t GetDpiParam(std::int32_t kind, std::int32_t dpiIndex) const noexcept;
    // METADATA_<dpi>DPI_IMAGE<image>_WIDTH (image -1: the station number) and
    // METADATA_<dpi>DPI_IMAGE<station>_START, dpi in dots per inch; 0 for a dpi other than 300,
    // 600, 900, 1200, 1800, an image outside 1 to 4, or no register map.
    std::int32_t GetDpiImageWidth(std::int32_t dpi, std::int32_t image) const noexcept;
    std::int32_t GetDpiImageStart(std::int32_t dpi) const noexcept;

    // Switches the station to a DPI index: the camera's and the board's row width (the row
    // pitch, a third of it on colour devices), the board frame count, the DPI code (through the
    // main board, or to the FPGA followed by 500 ms), its confirmation (51 reads 100 ms apart on
    // the clock facility), then the geometry fields and the DPI limit. 0; 26 not open (also once
    // the station closes during the confirmation) or no link; 11 acquiring; 10 row pitch 0;
    // 27 camera width; 40 board width or no confirmation; 42 frame count; 61 / 60 the DPI code's
    // write / read. Only the frame count is stored before the confirmation; the other geometry
    // fields keep the old DPI's values on any failure. timeoutMs is not used: every exchange
    // takes 1000 ms.
    QOR_Result Op_QorZELT_Set_Img_DPI(std::int32_t dpiIndex, std::uint32_t timeoutMs) noexcept;
    // Height in lines: FPGA (height - 1, with the caller's time-out), sensor, board height, the
    // board's configuration file, board frame count. 0; 26; 11; 47 below MIN_HEIGHT and 10
    // outside 1 to 65536, both with no I/O; 1 a height register or the board height; 42 the
    // frame count (the height is stored once the board has it).
    QOR_Result Op_QorZELT_Set_Img_TransHeight(std::uint32_t height,
                                              std::uint32_t timeoutMs) noexcept;
    // The image combine time-out, as given: 0, 26, 11, 61. Nothing is cached.
    QOR_Result Op_QorZELT_Set_Img_CombTimeout(std::uint32_t value,
                                              std::uint32_t timeoutMs) noexcept;
    // Pixel format 0 (one byte a pixel) or 1 (two), cached after a successful write: 0, 26, 11,
    // 61; 10 for any other value, with no I/O.
    QOR_Result Op_QorZELT_Set_Img_PixFormat(std::int32_t format, std::uint32_t timeoutMs) noexcept;
    // The raw FPGA height (height - 1) and pixel format registers: 0, 26, 60; the output is
    // written only on success.
    QOR_Result Op_QorZELT_Get_Img_TransHeight(std::uint32_t& fpgaHeight,
                                              std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Img_PixFormat(std::int32_t& format,
                                            std::uint32_t timeoutMs) noexcept;

    // Frame buffers the board keeps for frames of height x rowPitch bytes: as many as fit in
    // 4000 MiB, at most 32; 32 for an empty frame, 0 for one too large (or of negative size).
    static std::int32_t boardFrameCountFor(std::int32_t height, std::int32_t rowPitch) noexcept;
    // The folder of the board configuration files ("Default<station>.vlcf"): "config" in the
    // user's own directory ($XDG_RUNTIME_DIR, else $TMPDIR, else /tmp/qorzelt-<uid>);
    // qor_zelt_board_config_dir.h makes and guards it.
    static std::string GetBoardConfigDir();

    // ---- Correction registers and camera flash commands (qor_zelt_hw_driver_correct.cpp) ---
    // The gamma and pixel-correction enables and the global digital gain, the offsets and
    // digital gains of the station's analogue front ends (AFEs) per sensor, and the flash
    // commands that save groups of settings in the camera's non-volatile memory or delete them.
    // None of them logs or looks at the state word. Values that do not fit a register (NaN,
    // infinities, beyond 64 bits) are written as 0; others keep the register's low bits.

    // Per-sensor values of a station: entry j is channel j % C of front end j / C (C: channels
    // per front end of the device type); the device type's sensor count of entries is used.
    static constexpr std::size_t kSensorEntryCount = 36;
    using SensorValues = std::array<float, kSensorEntryCount>;

    // Gamma enable (0x1040028) and pixel-correction enable (0x1040060): the setter writes
    // enable & 1 and caches enable as given after a successful write; the getter gives word & 1.
    // 0; 26 not open or no handle; 61 / 60. Outputs are written only on success.
    QOR_Result Op_QorZELT_Set_Gamma_Enable(std::int32_t enable, std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Gamma_Enable(std::int32_t& enable, std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Set_Pix_Correct_Enable(std::int32_t enable,
                                                 std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Pix_Correct_Enable(std::int32_t& enable,
                                                 std::uint32_t timeoutMs) noexcept;
    // Global digital gain (0x1040040) in 1/16 steps: trunc(gain x 16) as a 32-bit word, no range
    // check, the gain cached after a successful write; the getter gives word x 0.0625.
    QOR_Result Op_QorZELT_Set_Global_User_DGain(double gain, std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Get_Global_User_DGain(double& gain, std::uint32_t timeoutMs) noexcept;

    // Front ends in use: the device type's count, or with a HOST_INIT mask for this station the
    // position of its lowest set bit (0 for a mask of 0 or below). The per-sensor methods skip
    // the entries of front ends a mask leaves out (setters write nothing, the gain getter leaves
    // 0); without a mask every entry is used, and one past the front ends fails their range.
    std::int32_t SensorAfesInUse() const noexcept;
    // The per-sensor methods have no open check and a serial time-out of 1000 ms; any link
    // failure gives 1 (false). 5 (false), with no I/O, for afe below 0 or not below the device
    // type's front-end count, or a channel not below its channels per front end.
    // One offset. Device type digit 0 = 2: trunc(offset) & 0x3F. Others, in quarter steps:
    // d = trunc(offset x 4), the sign register (1 when negative) then the magnitude |d| (d & 0xFF,
    // or 256 - (d & 0xFF) for negative d). 0, 1, 5.
    QOR_Result Op_Set_AFE_Offset(std::int32_t afe, std::uint32_t channel, float offset) noexcept;
    // One offset read back: word & 0x3F, or sign then magnitude m: m x 0.25, -m x 0.25 for sign
    // 1, and 5 for a sign other than 0 and 1. 0, 1, 5; offset written only on success.
    QOR_Result Op_QorZELT_Get_Sensor_Offset(std::int32_t afe, std::uint32_t channel,
                                            float& offset) noexcept;
    // Every entry in use in entry order through Op_Set_AFE_Offset; false at the first failure,
    // the entries before it staying written.
    bool Op_QorZELT_Set_Sensor_Offset(const SensorValues& values) noexcept;
    // Every entry in use in entry order: trunc(gain) (digit 0 = 2), else u2.6 (gain x 64 rounded
    // up above a half, low 8 bits, so 4.0 wraps to 0). false at a negative gain (not written), a
    // front end out of range or a failed write.
    bool Op_QorZELT_Set_Sensor_Dgain(const SensorValues& values) noexcept;
    // All entries 0, then every entry in use read: word & 0x7F (digit 0 = 2), else word / 64.
    // false at the first front end out of range or failed read.
    bool Op_QorZELT_Get_Sensor_Dgain(SensorValues& values) noexcept;

    // Flash commands: 1 written to the command register (its result not checked), 200 ms, then
    // its status read until 0 (gives 0) or 2 (gives 1), save commands 10 ms apart, delete
    // commands without pause; 2 once (timeoutMs - 200) whole ms have passed since the pause, and
    // also when no read succeeded. 26 not open. timeoutMs is the serial time-out of each access.
    QOR_Result Op_QorZELT_Save_DarkCorrect_Param(std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Delete_DarkCorrect_Param(std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Save_WhiteCorrect_Param(std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Delete_WhiteCorrect_Param(std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Save_PixelCorrect_Param(std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Delete_PixelCorrect_Param(std::uint32_t timeoutMs) noexcept;
    // On the segmented device types a first stage runs the same on 0x3000044, where 0 and 2 both
    // go on to the save and its time-out gives 2 at once.
    QOR_Result Op_QorZELT_Save_DeviceControl_Param(std::uint32_t timeoutMs) noexcept;
    QOR_Result Op_QorZELT_Delete_DeviceControl_Param(std::uint32_t timeoutMs) noexcept;
    // 0 to the status 0x3000400 and 1 to 0x3000034 (not checked), 2 s, then the status every
    // 100 ms: 1 clears it and gives 0, 2 gives 1 (the status left at 2); time-out as above.
    QOR_Result Op_QorZELT_Save_FlatfieldCorrect_Param(std::uint32_t timeoutMs) noexcept;

    // ---- Device configuration file (qor_zelt_hw_driver_config.cpp) ------------------------
    // The station's register settings as a ".qcf" text file: the GigE header, then sections 1
    // to 109, one line each. timeoutMs is the serial time-out of every register access (and of
    // the import that ends a load). Neither takes a lock; 38 when memory runs out.

    // Writes the file from this station into a temporary file beside path, renamed onto path
    // only once every line is written and the file closed cleanly (an older file survives any
    // failure). 0; 26 not open (or no handle); 10 null path or an extension other than ".qcf";
    // 14 the file cannot be created, written or renamed; 60 a failed register read. The
    // blend-trigger sections (86 to 109) come from blendSource when one is given (the station
    // that holds the blend trigger), else from this station.
    QOR_Result Op_Save_QorZELT_ConfigFile(const char* path, std::uint32_t timeoutMs,
                                          Operator* blendSource = nullptr) noexcept;
    // Reads and checks the whole file, then applies it in file order and imports the station's
    // parameters again. 26 not open; 10 null path, wrong extension, a malformed section line
    // (also a metadata state other than 0 and 1) or a file over 1 MiB; 13 the file cannot be
    // opened or read; 15 a header naming another device type; 11 while acquiring; all of these with no register written. A failed write (61, 26) still re-imports
    // and gives the write's code; otherwise the import's code, then the ROI-off write's.
    QOR_Result Op_Load_QorZELT_ConfigFile(const char* path, std::uint32_t timeoutMs) noexcept;

    // ---- Device parameter import (qor_zelt_hw_driver_import.cpp) --------------------------
    // The parameter cache against the camera. Both mark the station (the target) open for their
    // own duration and not open at their normal end; callers mark it open afterwards.

    // Reads every parameter register into the cache through the station's getters, with
    // timeoutMs for the reads and corrections: an internal line period above 200000 ticks
    // becomes 200000 (plain write, result ignored), dividers and the input multiple of 0 become
    // 1 (written by their setters), an encoder trigger mode is made to agree with its count mode
    // (result ignored); exposures by the LED trigger mode from the channels the camera's light
    // mask names; the pixel format's bit 0. Then the DPI limit, the geometry of the current DPI,
    // the height from the FPGA height register (above 0xFFFF: logged, "tmp.qcf" saved, 1024;
    // at least MIN_HEIGHT) set through the height setter, and the segment registers zeroed then
    // read into the segment fields (under m_mutex). 0; the first failing read's or write's code
    // (26, 60, 61, the height setter's), the station left marked open; the invert register's
    // read (60, 26) after the station is marked not open again.
    QOR_Result QorZELT_DeviceParam_Import(std::uint32_t timeoutMs) noexcept;
    // Makes the target's cache, and with it its registers, equal to this station's: each item
    // that differs goes through the target's setter with 1000 ms, in the order trigger, image,
    // DPI, height, LED trigger mode (whose change copies the exposures of the target's new mode
    // and lays out its light timing). A refused item stays different; an encoder trigger mode
    // refused for its count mode is set again after the count mode. The metadata state is
    // copied in the cache only. Always 0.
    QOR_Result ApplyDeviceParams(Operator& target) const noexcept;

    // ---- Fields, in order ------------------------------------------------------------------

    std::atomic<std::int32_t> m_stateWord{qorzelt::kStationIdle};  // 2 idle, 0 acquiring
    OperatorParamCache m_param;
    std::int32_t mTransLayerType = 0;  // link kind, see kTransLayerGigE / kTransLayerCameraLink
    // The station's public identity record as opening copied it from its station record: `gige`
    // for link kind 1, `serial` for kind 2. All zero until then.
    qorzelt::StationInfoRecord m_devInfo{};
    std::int32_t m_lastLineId = 0;  // line identifier of the last row seen; 0: none yet
    CamHandle m_hCamera = nullptr;                // GigE; null for CameraLink
    SerialHandle m_hSerial = SERIAL_INVALID_HANDLE;  // CameraLink; invalid for GigE
    FgHandle m_hBoard = FG_INVALID_HANDLE;        // the station's frame grabber
    std::atomic<double> m_lineRate{0.0};          // lines per second of the last frame; 0: none
    std::atomic<bool> m_isOpen{false};
    std::int32_t m_station = 0;                   // 1-based station number (its position)
    std::int32_t m_deviceType = 0;                // device type code
    std::unique_ptr<qorzelt::RegisterManager> m_registerManager;  // null until opening
    std::int32_t m_rowPitch = 0;    // bytes per grabbed row, metadata trailer included
    std::int32_t m_width = 0;       // image bytes per row this station adds to the composite
    std::int32_t m_imageStart = 0;  // first copied byte of a grabbed row
    std::int32_t m_cropWidth = 0;   // bytes skipped per row of the last station under flip
    std::int32_t m_height = 0;      // rows per frame
    std::int32_t m_boardFrameCount = 0;  // frame-grabber buffers
    std::atomic<std::int32_t> m_lostCount{0};     // lost-line events plus rows of lost frames
    std::atomic<std::int32_t> m_timeoutCount{0};  // frame-grabber time-outs
    std::vector<std::uint8_t*> m_buffers;         // ring slot j: start of composite buffer j
    std::unique_ptr<std::uint8_t[]> m_readyBytes;  // one per ring slot
    std::vector<std::uint8_t*> m_readyFlags;      // ring slot j: ready byte j
    std::vector<qorzelt::SlotRecord> m_slotRecords;  // ring slot j: its last hand-over
    std::int32_t m_writeIndex = 0;                // slot the frame callback fills next
    std::int32_t m_readIndex = 0;                 // slot the image acquisition takes next
    std::atomic<std::uint64_t> m_frameCount{0};   // frames seen since the last start
    std::atomic<bool> m_statsEnabled{false};      // the callback computes grey statistics
    std::atomic<double> m_meanGrey{0.0};          // first image row of the last frame
    std::atomic<double> m_maxGrey{0.0};           // first image rows since the last reset
    std::atomic<bool> m_stopFlag{false};          // ends a waiting image acquisition
    std::int32_t m_lineIdOffset = 0;  // row offset of the big-endian 32-bit line identifier
    std::int32_t m_rtcOffset = 0;     // row offset of the big-endian 64-bit clock stamp
    std::mutex* m_frameMutex;                  // the private camera object's frame mutex
    std::condition_variable* m_frameReady;     // and its frame-ready condition
    // The application's device-removed callback and its user data, replaced together under
    // m_removeMutex (a leaf): the event thread copies the pair under it and calls without it.
    OperatorRemoveCallback m_removeCallback = nullptr;
    void* m_removeUser = nullptr;
    std::mutex m_removeMutex;
    bool m_multiTrigger = false;  // rows are dealt round-robin into 2 or 3 images
    QorZELTCamera_p* m_camera;    // the private camera object that owns this station
    float m_gamma = 1.0f;
    // Segment device types (guarded by m_mutex).
    std::vector<std::int32_t> m_segOverlap;      // overlap bytes in front of each segment
    std::vector<std::int32_t> m_segOverlapSide;  // bits 7, 15, 23, 31 of 0x1011004, in place
    std::vector<std::int32_t> m_segOffset;       // destination column of each segment
    std::vector<std::int32_t> m_segSkip;         // bytes dropped at each segment's start
    std::vector<std::int32_t> m_segLength;       // bytes copied from each segment
    std::int32_t m_segLayoutWidth = 0;           // all segments' lengths, all stations
    std::int32_t m_imageWidthAll = 0;            // IMAGE_WIDTH_ALL of the current DPI
    std::vector<std::int32_t> m_segDelayRaw;     // line delays from 0x1011008
    std::vector<std::int32_t> m_segDelay;        // rows each segment is shifted by
    std::int32_t m_segDelayInvert = 0;           // 0x101100C: non-zero counts the delays down
    std::mutex m_mutex;                          // guards the segment fields

private:
    // Runs one exchange on the link under the link lock: gige(camera handle) or
    // serial(port handle), each returning whether it succeeded; failure is the code to give
    // when it did not.
    template <typename GigE, typename Serial>
    QOR_Result onLink(QOR_Result failure, GigE&& gige, Serial&& serial) noexcept;

    std::mutex m_linkMutex;  // leaf: one register exchange at a time on this station's link
};

// Whether the station holds the handle its link kind needs: the camera handle for GigE, a valid
// port handle for CameraLink; false for a station without link.
bool linkHandlePresent(const Operator& station) noexcept;
