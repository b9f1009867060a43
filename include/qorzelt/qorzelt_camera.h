#ifndef QORZELT_CAMERA_H
#define QORZELT_CAMERA_H

#include <cstddef>
#include <cstdint>

#include "qorzelt/qor_result.h"
#include "qorzelt/qorzelt_export.h"
#include "qorzelt/qorzelt_image.h"
#include "qorzelt/qorzelt_records.h"
#include "qorzelt/qorzelt_trigger_types.h"

class QorZELTCamera_p;
class QorZELTCamera;

// An image callback: the camera (also the handle of the plain C interface), the callback
// thread's status and image buffer, and the user data given at registration. It runs on the
// callback thread, which waits for it to return.
using QorZELTImageCallback = void (*)(QorZELTCamera* camera, CallbackStatus* status,
                                      QorZELT_Buffer* buffer, void* user);
// A device-removed callback: runs on the camera library's event thread with the user data.
using QorZELTDeviceRemoveCallback = void (*)(void* user);

// One camera: a device of one to four stations. Construct it, open it with an index into the list
// that QorZELT_FindDevice produced, use it, close it and destroy it. Copying is refused: a camera
// owns its private object alone.
class QORZELT_API QorZELTCamera {
public:
    // Never throws. The first construction in a process creates the SDK's log files.
    QorZELTCamera();
    ~QorZELTCamera();
    QorZELTCamera(const QorZELTCamera&) = delete;
    QorZELTCamera& operator=(const QorZELTCamera&) = delete;

    // Initialise and terminate the camera library's device manager (43 on failure).
    static QOR_Result QorZELT_Initialize();
    static QOR_Result QorZELT_Terminate();
    // Finds the cameras the camera library can see and fills the list with the complete devices
    // (zeroed first); Cmd_Open later takes an index into it. 0, 19 when there is no device at
    // all (the earlier device list stays usable), 1 when the lists disagree, 10 for a null list.
    static QOR_Result QorZELT_FindDevice(QorZELT_DeviceInfoList* list);
    // Copies the SDK version text and a terminating zero; 46 when size is below 12.
    static QOR_Result QorZELT_SoftWare_Version(char* buffer, std::uint64_t size);

    // Opens device `index` of the list the last QorZELT_FindDevice built: every station's link
    // and frame grabber, then identifies, configures and initialises them. 0; 10 index out of
    // range or the camera already open; 22 no ports, an unknown device type, stations that do
    // not match the port count, or a camera that does not open; 21 a frame grabber that does not
    // open; 24, 25, 27 a serial port; 27 camera width; 40 board width; 9 frame-grabber set-up or
    // parameter import; the DPI setting's code. A failure leaves nothing open.
    QOR_Result QorZELT_Cmd_Open(std::int32_t index);
    // Closes every station. 0; 1 when any station did not close cleanly (all are closed anyway);
    // 26 not open.
    QOR_Result QorZELT_Cmd_Close();
    // The open device: type, transport kind (1 GigE, 2 CameraLink), port count and one record per
    // station in the ports area. 0; 23 unknown transport (only the kind is written); 26 not open.
    QOR_Result QorZELT_Get_DevInfo(QorZELT_DeviceInfo& info);

    // ---- Acquisition ------------------------------------------------------------------------
    // Calling order: open, (register callbacks), start, acquisitions, stop, then start again or
    // close. Start, stop and close run on one application thread; acquisitions on one
    // application thread or by the callback thread.

    // Prepares the image ring, registers the frame-grabber handlers, starts every grabber, then
    // the camera's two line acquisitions on every station, then the callback thread when a
    // callback kind is registered. 0; 26 not open; 11 already started; 10 a ring size below 1;
    // 38 no memory for the ring; a station's failing code (41 handler registration, ...), the
    // stations started before it staying started (call Stop).
    QOR_Result QorZELT_Cmd_Start();
    // Stops the acquisitions and grabbers of every station (last to first), releases every
    // waiting acquisition, and ends the callback thread (after its END callback) before it
    // returns. Goes on past failures: 0, or the code of the last failure; 26 not open.
    QOR_Result QorZELT_Cmd_Stop();
    // Waits until every station has delivered the next ring slot (no time-out: a stop releases
    // it), then fills buffer with the composite frame. 0; 1 stopped or stations out of step (no
    // frame); 7 not started yet; 26 not open; 58 the fusion run failed (image fields filled).
    QOR_Result QorZELT_AcquireImage(QorZELT_Buffer* buffer);
    // total: lost lines plus time-outs of all stations; text: the stations and kinds of trouble,
    // e.g. "1:FrameLost:;2:TimeOut:FrameLost:". 0; 26 not open (or a station closed); 46 when
    // size is too small for the text and its terminating zero (nothing written).
    QOR_Result QorZELT_AcquireError(std::uint32_t& total, char* text, std::uint64_t size);

    // ---- Callbacks ------------------------------------------------------------------------
    // Image callbacks of kinds 0 to 4 (QorZELT_CallbackKind): registering replaces the earlier
    // callback of the kind. 0; 10 another kind; 26 not open. Registrations outlast stop and start.
    QOR_Result QorZELT_RegisterCallback(std::uint32_t kind, QorZELTImageCallback callback,
                                        void* user);
    QOR_Result QorZELT_UnRegisterCallback(std::uint32_t kind);
    // The device-removed callback of every station (GigE only). 0; 26 a station not open; 57 a
    // CameraLink station; 36 the camera library refused. Stations before a failure keep theirs.
    QOR_Result QorZELT_RegisterCallback_DeviceRemove(QorZELTDeviceRemoveCallback callback,
                                                     void* user);
    QOR_Result QorZELT_UnRegisterCallback_DeviceRemove();

    // ---- Acquisition and trigger commands ----------------------------------------------------
    // The two line triggers of the camera: acquisition 1 (Acq) and acquisition 2 (Acq2), each
    // with its source (QorZELT_LineTriggerSource) and that source's settings. Call them from one
    // application thread while the camera is open and not acquiring (setters) or at any time
    // (getters); never from inside a callback while another thread changes the same settings.
    //
    // Units. Line rates are in kHz, kept as line periods of 200000 / |kHz| ticks of 5 ns (a rate
    // of 0, above 200000 kHz, or not a number gives a period of 0; the test-pattern rate keeps
    // its sign, a negative rate giving the negative count's two's complement). Delays and filter
    // widths are in microseconds, kept as |us| x 200 ticks (0 when not finite or too large).
    // Codes, counts, dividers and the input multiplier (1 to 32; 0 and 33 and above are kept as
    // the register can) go to the camera unchanged; no argument is range-checked.
    //
    // Setters write every station in turn, logging the call ("Set_Acq_IO_Mode:10") and the first
    // failure ("Station:2, Set_Acq_IO_Mode(10) error, ret:61"). Results: 0; 26 not open or a
    // station not open; 11 while acquiring (no station changes); 55 an encoder trigger mode that
    // is zero while the count mode is not, or the reverse; 60 / 61 a failed register read or
    // write. A failing station ends the call: the stations before it keep the new value.
    // timeoutMs: the serial time-out of each register access (CameraLink stations only).
    //
    // Getters read the first station: 0; 26 not open; 10 a null output; 60 a failed read. The
    // output is written only on success. Rates read back as 200000 / count kHz (a count of 0 as
    // +infinity), microseconds as count x 5 / 1000. The encoder filter width, its input-multiple
    // enable and its input multiple are one register each for both acquisitions.

    // Acquisition 1. Set_Acq_Fake_FPGA_Format writes the two 16-bit halves of the test pattern's
    // format (first in the upper half); it has no getter.
    QOR_Result QorZELT_Set_Acq_TrigSource(QorZELT_LineTriggerSource source,
                                          std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_Intern_TrigPeriod(float kHz, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_Intern_TrigNums(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_IO_TrigPeriod(float kHz, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_IO_Mode(QorZELT_IO_TriggerMode mode, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_IO_TrigNums(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_IO_OutputDelay(float microseconds, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_IO_FilterWidth(float microseconds, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_IO_InputDiv(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_Encoder_CountMode(QorZELT_Enocder_CountMode mode,
                                                 std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_Encoder_TriggerMode(QorZELT_Encoder_TriggerMode mode,
                                                   std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_Encoder_Ignore(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_Encoder_FilterWidth(float microseconds, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_Encoder_InputDiv(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_Encoder_Enable_InputMultiple(QorZELT_FuncEnable enable,
                                                            std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_Encoder_InputMultiple(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_Fake_FPGA_Mode(QorZELT_FakePatternMode mode,
                                              std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_Fake_FPGA_Period(float kHz, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_Fake_FPGA_Format(std::uint16_t first, std::uint16_t second,
                                               std::uint32_t timeoutMs);

    // Acquisition 2. Set_Acq2_Enable: 1 starts acquisition 2 beside acquisition 1 (bit 0 is
    // kept; the getter hands back the whole register). The input-multiple setters act on the
    // same registers as those of acquisition 1.
    QOR_Result QorZELT_Set_Acq2_Enable(QorZELT_FuncEnable enable, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_TrigSource(QorZELT_LineTriggerSource source,
                                           std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_Intern_TrigPeriod(float kHz, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_Intern_TrigNums(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_IO_TrigPeriod(float kHz, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_IO_Mode(QorZELT_IO_TriggerMode mode, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_IO_TrigNums(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_IO_OutputDelay(float microseconds, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_IO_FilterWidth(float microseconds, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_IO_InputDiv(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_Encoder_CountMode(QorZELT_Enocder_CountMode mode,
                                                  std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_Encoder_TriggerMode(QorZELT_Encoder_TriggerMode mode,
                                                    std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_Encoder_Ignore(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_Encoder_FilterWidth(float microseconds, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_Encoder_InputDiv(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_Encoder_Enable_InputMultiple(QorZELT_FuncEnable enable,
                                                             std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_Encoder_InputMultiple(std::uint32_t value, std::uint32_t timeoutMs);

    // Getters of both acquisitions (see above).
    QOR_Result QorZELT_Get_Acq_TrigSource(QorZELT_LineTriggerSource* value,
                                          std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_Intern_TrigPeriod(float* kHz, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_Intern_TrigNums(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_IO_TrigPeriod(float* kHz, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_IO_Mode(QorZELT_IO_TriggerMode* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_IO_TrigNums(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_IO_OutputDelay(float* microseconds, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_IO_FilterWidth(float* microseconds, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_IO_InputDiv(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_Encoder_CountMode(QorZELT_Enocder_CountMode* value,
                                                 std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_Encoder_TriggerMode(QorZELT_Encoder_TriggerMode* value,
                                                   std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_Encoder_Ignore(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_Encoder_FilterWidth(float* microseconds, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_Encoder_InputDiv(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_Encoder_Enable_InputMultiple(QorZELT_FuncEnable* value,
                                                            std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_Encoder_InputMultiple(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_Fake_FPGA_Mode(QorZELT_FakePatternMode* value,
                                              std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_Fake_FPGA_Period(float* kHz, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_Enable(QorZELT_FuncEnable* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_TrigSource(QorZELT_LineTriggerSource* value,
                                           std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_Intern_TrigPeriod(float* kHz, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_Intern_TrigNums(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_IO_TrigPeriod(float* kHz, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_IO_Mode(QorZELT_IO_TriggerMode* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_IO_TrigNums(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_IO_OutputDelay(float* microseconds, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_IO_FilterWidth(float* microseconds, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_IO_InputDiv(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_Encoder_CountMode(QorZELT_Enocder_CountMode* value,
                                                  std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_Encoder_TriggerMode(QorZELT_Encoder_TriggerMode* value,
                                                    std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_Encoder_Ignore(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_Encoder_FilterWidth(float* microseconds, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_Encoder_InputDiv(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_Encoder_Enable_InputMultiple(QorZELT_FuncEnable* value,
                                                             std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_Encoder_InputMultiple(std::uint32_t* value,
                                                      std::uint32_t timeoutMs);

    // ---- LED and trigger timing commands -------------------------------------------------------
    // The illumination timing within one scan line, in ticks of 5 ns. Call from one application
    // thread while the camera is open. Results common to all: 0; 26 not open, a station not open
    // or without its link; 10 a null output; 60 / 61 a failed register read or write (setters
    // stop there, the stations before keeping the new value, and log
    // "Station:{}, Set_LED({}) error, ret:{}" or the method's own error line).

    // Raw window registers: the start and end tick of light blocks 0_R to OUT_3 and of trigger
    // outputs 0 to 5, written on every station or read from the first. They work also while
    // acquiring and log only failures. Light blocks 0_R to 0_RSV and trigger outputs 0 to 3 are
    // laid out again by the next exposure or line-rate change, which overwrites a value set here.
    QOR_Result QorZELT_Set_LED_START_0_R(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_START_0_R(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_END_0_R(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_END_0_R(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_START_0_G(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_START_0_G(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_END_0_G(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_END_0_G(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_START_0_B(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_START_0_B(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_END_0_B(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_END_0_B(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_START_0_RSV(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_START_0_RSV(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_END_0_RSV(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_END_0_RSV(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_START_1_R(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_START_1_R(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_END_1_R(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_END_1_R(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_START_1_G(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_START_1_G(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_END_1_G(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_END_1_G(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_START_1_B(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_START_1_B(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_END_1_B(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_END_1_B(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_START_1_RSV(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_START_1_RSV(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_END_1_RSV(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_END_1_RSV(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_START_OUT_0(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_START_OUT_0(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_END_OUT_0(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_END_OUT_0(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_START_OUT_1(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_START_OUT_1(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_END_OUT_1(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_END_OUT_1(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_START_OUT_2(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_START_OUT_2(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_END_OUT_2(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_END_OUT_2(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_START_OUT_3(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_START_OUT_3(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_LED_END_OUT_3(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_END_OUT_3(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_TRIG_START_0(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_TRIG_START_0(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_TRIG_END_0(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_TRIG_END_0(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_TRIG_START_1(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_TRIG_START_1(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_TRIG_END_1(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_TRIG_END_1(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_TRIG_START_2(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_TRIG_START_2(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_TRIG_END_2(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_TRIG_END_2(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_TRIG_START_3(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_TRIG_START_3(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_TRIG_END_3(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_TRIG_END_3(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_TRIG_START_4(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_TRIG_START_4(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_TRIG_END_4(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_TRIG_END_4(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_TRIG_START_5(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_TRIG_START_5(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_TRIG_END_5(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_TRIG_END_5(std::uint32_t* value, std::uint32_t timeoutMs);

    // How the lights flash (QorZELT_LED_TriggerMode). The new light mask applies at once; the
    // windows follow at the next exposure or line-rate change. 11 while acquiring; 53 for mode 1
    // or 4 while the photometric fusion is on (nothing written). Other values are stored as
    // given. With the fusion on, its image geometry follows the new mode.
    QOR_Result QorZELT_Set_LED_TriggerMode(QorZELT_LED_TriggerMode mode, std::uint32_t timeoutMs);
    // The mode the camera's light mask encodes; a mask that encodes none is handed back raw
    // (and logged), with 0.
    QOR_Result QorZELT_Get_LED_TriggerMode(QorZELT_LED_TriggerMode* mode, std::uint32_t timeoutMs);
    // Length of the timing cycle in microseconds (ticks / 200).
    QOR_Result QorZELT_Get_Timing_Cycle(float* microseconds, std::uint32_t timeoutMs);
    // Longest exposure in microseconds that fits one light phase of the first station, from its
    // cached line period and mode (no register access; the second argument is not used). 1 under
    // the encoder trigger, whose line rate is not known.
    QOR_Result QorZELT_Get_TimeLine_Max(float* microseconds, std::uint32_t unused);

    // Exposure times in microseconds (kept as us x 200 ticks; an exposure longer than its phase
    // is cut to the phase). ExposureTime1 serves modes 1 (both lights) and 4, ExposureTime2 mode
    // 3, ExposureTime3 mode 7; on a station in another mode: 10, nothing written. The setters lay
    // out every window again; their last argument is not used. The getters read the windows of
    // the first station back (end - start + 1 ticks each); ExposureTime1 gives 0.005 (one tick)
    // while the camera is in mode 3 or 7.
    QOR_Result QorZELT_Set_LED_ExposureTime1(float microseconds, std::uint32_t unused);
    QOR_Result QorZELT_Set_LED_ExposureTime2(float first, float second, std::uint32_t unused);
    QOR_Result QorZELT_Set_LED_ExposureTime3(float first, float second, float third,
                                             std::uint32_t unused);
    QOR_Result QorZELT_Get_LED_ExposureTime1(float* microseconds, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_ExposureTime2(float* first, float* second, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_LED_ExposureTime3(float* first, float* second, float* third,
                                             std::uint32_t timeoutMs);

private:
    QorZELTCamera_p* impl;
};

#endif
