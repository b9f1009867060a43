#ifndef QORZELT_CAMERA_H
#define QORZELT_CAMERA_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qorzelt/qor_result.h"
#include "qorzelt/qorzelt_enable.h"
#include "qorzelt/qorzelt_export.h"
#include "qorzelt/qorzelt_handle.h"
#include "qorzelt/qorzelt_image.h"
#include "qorzelt/qorzelt_image_types.h"
#include "qorzelt/qorzelt_records.h"
#include "qorzelt/qorzelt_trigger_types.h"

class QorZELTCamera_p;

// One camera: a device of one to four stations. Construct it, open it with an index into the list
// that QorZELT_FindDevice produced, use it, close it and destroy it. Copying is refused: a camera
// owns its private object alone.
//
// Every call returns a QOR_Result (qor_result.h) and never throws; besides the results listed
// per call, any call may give 38 when memory ran out (logged on "Operation Log"). Units: line
// rates in kHz, line periods and clock values in ticks of 5 ns (200 MHz), serial time-outs in
// milliseconds (used by CameraLink stations only; GigE stations ignore them).
//
// Threads: the static functions may run on any thread, but not at the same time as each other.
// One control thread at a time opens, starts, stops and closes a camera; another thread may wait
// in QorZELT_AcquireImage meanwhile (Stop and Close release it). Parameter and command calls may
// run on several threads at once (each station serialises its own link), but none of them may
// overlap QorZELT_Cmd_Open, QorZELT_Cmd_Close or the destruction of the same camera: only
// QorZELT_AcquireImage, QorZELT_AcquireError and QorZELT_Get_DevInfo may, and Close waits for
// them. Different cameras are independent.
class QORZELT_API QorZELTCamera {
public:
    // Never throws. The first construction in a process creates the SDK's log files (logs/ in the
    // working directory). When memory runs out the camera is built without its private object
    // and every call on it gives 26 (Open 38).
    QorZELTCamera();
    // Stops a started camera and closes an open one first (joining the callback thread). May run
    // inside one of the camera's own image callbacks; never while another thread still calls it.
    ~QorZELTCamera();
    QorZELTCamera(const QorZELTCamera&) = delete;
    QorZELTCamera& operator=(const QorZELTCamera&) = delete;

    // Initialise and terminate the camera library's device manager, once per process before and
    // after the cameras are used. 0; 43 when the camera library refuses (Terminate also when it
    // was not initialised).
    static QOR_Result QorZELT_Initialize();
    static QOR_Result QorZELT_Terminate();
    // Finds the GigE cameras the camera library can see and fills the list with the complete
    // devices (zeroed first), each with its ports highest station first; QorZELT_Cmd_Open later
    // takes an index into it. A device that is open elsewhere shows its stations as boards that
    // could not be opened ("Device Connected"). CameraLink devices are never found: they are
    // reached through their COM ports. 0 (the list may still be empty when no device is
    // complete); 19 when the camera library sees no device at all (the list is zeroed, the
    // earlier device list stays usable); 1 when the lists disagree; 10 for a null list.
    static QOR_Result QorZELT_FindDevice(QorZELT_DeviceInfoList* list);
    // Copies the SDK version text ("v1.1.46.1_B") and a terminating zero into buffer, which the
    // caller owns. 0; 46 when size is below 12 (nothing written); 10 for a null buffer with
    // enough size.
    static QOR_Result QorZELT_SoftWare_Version(char* buffer, std::uint64_t size);

    // Opens device `index` of the list the last QorZELT_FindDevice built: every station's link
    // and frame grabber, then identifies, configures and initialises them. Blocks for seconds
    // (DPI confirmation, up to 20 s of power-up wait on some models). 0; 10 index out of range
    // or the camera already open; 22 no ports, an unknown device type, stations that do not
    // match the port count, or a camera that does not open; 21 a frame grabber that does not
    // open; 25 a COM port that does not open, 24 its time-outs, 27 its settings; 27 camera
    // width; 40 board width; 9 frame-grabber set-up or parameter import; a code of the DPI
    // setting (26, 10, 27, 40, 42, 61, 60); 38 no memory. A failure leaves nothing open.
    QOR_Result QorZELT_Cmd_Open(std::int32_t index);
    // Stops a started camera first, then closes every station and frees the image ring; a thread
    // waiting in QorZELT_AcquireImage returns (1 or 26) and the callback thread has ended before
    // the stations go. May run inside an image callback. 0; 1 when any station did not close
    // cleanly (all are closed anyway); 26 not open.
    QOR_Result QorZELT_Cmd_Close();
    // The open device: type, transport kind (1 GigE, 2 CameraLink), port count and one record per
    // station in the ports area, in ascending station order (GigE: QorZELT_PortInfo, CameraLink:
    // QorZELT_SerialPortInfo). Any thread, also inside a callback. 0; 23 unknown transport (only
    // the kind is written); 26 not open.
    QOR_Result QorZELT_Get_DevInfo(QorZELT_DeviceInfo& info);

    // ---- Acquisition ------------------------------------------------------------------------
    // Calling order: open, (register callbacks), start, acquisitions, stop, then start again or
    // close. Start, stop and close run on one control thread (or inside an image callback);
    // acquisitions on one application thread or by the callback thread, not both. The image
    // ring holds 10 composite frames by default; the stations fill its slots in turn whether or
    // not they were taken, so a consumer slower than the camera sees gaps in FrameNumber.

    // Prepares a new image ring (images of the last run are gone), registers the frame-grabber
    // handlers, starts every grabber, then the camera's two line acquisitions on every station,
    // then the callback thread when a callback kind is registered. May run inside an image
    // callback after a Stop there. 0; 26 not open; 11 already started; 10 a ring size below 1;
    // 38 no memory for the ring (or, on the segmented 1800/900-dpi models, for the ring of
    // stitched images); a station's failing code (26, 60 or 61 clearing its image counters or
    // starting its line acquisitions, 41 handler registration, 1 a grabber or camera that does
    // not start, or a callback thread that cannot start), the stations started before it
    // staying started (call Stop).
    QOR_Result QorZELT_Cmd_Start();
    // Stops the acquisitions and grabbers of every station (last to first), releases every
    // waiting acquisition, and ends the callback thread (after its END callback) before it
    // returns; from inside a callback the thread ends once that callback returns. When the second
    // line acquisition may still run (or the first station was removed) it waits 70 line periods
    // for the lines under way, which is long at very low line rates (70 s at 0.001 kHz). Goes on
    // past failures: 0, or the code of the last failure (26, 60 or 61 a line acquisition, 7 a
    // station without its handles, 1 a camera or grabber that refused); 26 not open.
    QOR_Result QorZELT_Cmd_Stop();
    // Waits until every station has delivered the next ring slot (no time-out: Stop, Close and a
    // removal release it), then fills buffer with the composite frame. buffer is the caller's;
    // the image it points to is the camera's (see QorZELT_Buffer::Image for how long it stays).
    // 0; 1 stopped: from Stop until the next Start a call still takes a frame that every station
    // completed before the stop and otherwise returns 1 at once, and a call waiting when Stop
    // runs returns 1; 1 also when the stations are out of step (no frame); 7 not started yet;
    // 10 null buffer; 26 not open, or a station was closed (removed): after a removal the
    // frames every station completed before it are still handed out, then 26; 58 the
    // fusion run failed (image fields filled, fusion fields empty).
    // Segmented 1800/900-dpi models: the sensors are stitched into a ring of five images owned
    // by the camera (Image, Image2, Image3 point into it, each valid until five more images were
    // stitched; Width and Height are the stitched image's, Stride the composite row). With the
    // stitch off (device parameter), without usable stitch parameters or when the stitch fails,
    // the assembled composite comes instead: Width the segments' width, Stride the all-stations
    // row (both the model's ports x row bytes with metadata on).
    QOR_Result QorZELT_AcquireImage(QorZELT_Buffer* buffer);
    // total: lost lines plus frame time-outs, added up over all stations since the last Start;
    // text: the stations and kinds of trouble, e.g. "1:FrameLost:;2:TimeOut:FrameLost:" (empty
    // when there was none), written with its terminating zero into the caller's buffer. Any
    // thread, also inside a callback. 0; 26 not open (or a station closed); 46 when size is too
    // small for the text and its terminating zero (nothing written); 10 null text with enough
    // size.
    QOR_Result QorZELT_AcquireError(std::uint32_t& total, char* text, std::uint64_t size);

    // ---- Callbacks ------------------------------------------------------------------------
    // Image callbacks of kinds 0 to 4 (QorZELT_CallbackKind): registering replaces the earlier
    // callback of the kind; a null callback registers nothing to call (the kind counts as not
    // registered). The callback thread runs from a Start at which some kind is registered until
    // Stop; registering while started changes the next call of a running thread but starts no
    // thread. Any thread, also inside a callback. 0; 10 another kind; 26 not open.
    // Registrations outlast Stop, Start and Close (a later Open of this camera finds them).
    QOR_Result QorZELT_RegisterCallback(std::uint32_t kind, QorZELTImageCallback callback,
                                        void* user);
    QOR_Result QorZELT_UnRegisterCallback(std::uint32_t kind);
    // The device-removed callback of every station (GigE only), replacing an earlier one; a null
    // callback keeps the removal handling (the station is marked closed, waiters return) with
    // nothing to call. 0; 26 a station not open; 57 a CameraLink station; 36 the camera library
    // refused. Stations before a failure keep theirs.
    QOR_Result QorZELT_RegisterCallback_DeviceRemove(QorZELTDeviceRemoveCallback callback,
                                                     void* user);
    // Once it returned 0, no device-removed callback runs or will run. 0; 26 not open; 57 a
    // CameraLink station; 36 the camera library refused (that station keeps its callback).
    QOR_Result QorZELT_UnRegisterCallback_DeviceRemove();

    // ---- Image format and geometry commands --------------------------------------------------
    // Setters write every station in list order and stop at the first station that fails: its
    // code is returned (after one error line naming it) and the stations before it keep the new
    // value. Getters read the first station. timeoutMs: serial time-out of each register access
    // (CameraLink stations only). Call them from the application thread while acquisition is
    // stopped, unless a method says otherwise; not from inside an image callback.

    // Lines per frame of every station. With the multi-trigger deal on (device parameter
    // 0x60004), height must be a multiple of the lights of the LED trigger mode (2 in mode 3, 3
    // in mode 7). After every station took it, photometric fusion stays on only in LED trigger
    // mode 3 or 7 with the multi-trigger deal on, and then works on height / lights lines per
    // light image. 0; 26 not open; 44 not a multiple (nothing logged or written); a station's
    // 11 acquiring, 47 below the model's minimum, 10 outside 1 to 65536, 1 a height register or
    // the frame grabber refused it, 42 the grabber's frame count.
    QOR_Result QorZELT_Set_Img_TransHeight(std::uint32_t height, std::uint32_t timeoutMs);
    // The camera's image combine time-out, as given. 0; 26; a station's 11 or 61.
    QOR_Result QorZELT_Set_Img_CombTimeout(std::uint32_t value, std::uint32_t timeoutMs);
    // Pixel format 0 (one byte a pixel) or 1 (two). 0; 26; 10 another value (from station 1,
    // nothing written); a station's 11 or 61.
    QOR_Result QorZELT_Set_Img_PixFormat(QorZELT_PixelFormat format, std::uint32_t timeoutMs);
    // The camera's frame-bits cycle word, as given. 0; 26 not open (or a station not open or
    // without its link); a station's 11 or 61.
    QOR_Result QorZELT_Set_Img_FrameBitsCycle(std::uint32_t value, std::uint32_t timeoutMs);
    // Lines per frame as the first station's camera holds them. 0; 26; 10 null height; 60 the
    // read failed. Outputs of every getter here are written only on success.
    QOR_Result QorZELT_Get_Img_TransHeight(std::uint32_t* height, std::uint32_t timeoutMs);
    // The image combine time-out and the frame-bits cycle word as read. 0; 26 (also station 1
    // not open or without its link); 10 null output; 60.
    QOR_Result QorZELT_Get_Img_CombTimeout(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Img_FrameBitsCycle(std::uint32_t* value, std::uint32_t timeoutMs);
    // The pixel format word as the camera holds it (normally 0 or 1). 0; 26; 10 null; 60.
    QOR_Result QorZELT_Get_Img_PixFormat(QorZELT_PixelFormat* format, std::uint32_t timeoutMs);
    // The resolution the camera's FPGA runs at. 0, with the output untouched when the camera's
    // code is none of the model's five; 26 (also station 1 not open or without its link); 10
    // null; 60. timeoutMs is not used (1000 ms).
    QOR_Result QorZELT_Get_Img_DPI(QorZELT_DPI* dpi, std::uint32_t timeoutMs);
    // Whether composite images carry every station's whole rows, metadata trailer included (1),
    // or only the image bytes (0); from the next frame on, and until the next opening, which
    // starts with 0. Switching on is refused with 53 while photometric fusion is on, 51 while
    // the ROI is on and 54 while the image flip is on (checked in this order); switching off
    // always passes. 0; 26 not open; 10 a state other than 0 and 1 (nothing stored). No
    // register is written; timeoutMs is not used. Allowed while acquisition runs.
    QOR_Result QorZELT_Set_MetaData_State(QorZELT_FuncEnable state, std::uint32_t timeoutMs);
    // The metadata state of the first station. 0; 26 not open; 10 null state.
    QOR_Result QorZELT_Get_MetaData_State(QorZELT_FuncEnable* state, std::uint32_t timeoutMs);

    // ---- Device parameters -------------------------------------------------------------------
    // Numbered settings and readings without a method of their own. Ids have the form
    // (n << 16) | 4. Every id gives 26 when the camera is not open or its first station is not
    // open (except setting 0x1080004, which needs only an opened device) and 31 when the method
    // does not know it. Call from the application thread; 0x1080004 may be set from any thread,
    // also while a pixel correction waits for it.
    //
    // Get_DevPrm writes one 32-bit integer to *value (10 when value is null; untouched on any
    // failure):
    //   0x4 lines per frame; 0x10004 bytes of one composite row (ports x row pitch); 0x20004 image
    //   width of all stations in pixels; 0x30004 the model's line-rate limit at the current
    //   resolution (a rate, as the model tables give it); 0x40004 ports of the model; 0x50004
    //   sensors per station; 0x60004 multi-trigger deal (0/1); 0x70004 frame buffers of station
    //   1's frame grabber (40 when the grabber does not answer); 0x80004 image ring size;
    //   0x90004 image flip (0/1); 0xa0004, 0xb0004, 0xc0004, 0xd0004 the light mask of LED
    //   trigger modes 1, 3, 7, 4 (bit k = light channel k); 0x1000004 saving of frames with lost
    //   lines; 0x1010004 analogue front ends per station; 0x1020004 channels per front end;
    //   0x1030004 1 for the models of sub-type 2; 0x1050004 flat-field support (0/1); 0x1060004
    //   flat-field progress, 0 to 100, -1 after a failure; 0x1070004 whether the pixel
    //   correction waits for a confirmation; 0x1080004 its step; 0x10d0004 segment delay
    //   inversion; 0x2000004 whether the flip register is writable.
    //   0x10a0004 and 0x10b0004 read *value first as a segment index i (station i / s, segment
    //   i % s, s = sensors per station) and write (overlap side << 16) + overlap, or the raw
    //   delay, of that segment; 31 with a critical log line for an index outside the stations
    //   or their segments.
    QOR_Result QorZELT_Get_DevPrm(std::int32_t id, void* value);
    // Set_DevPrm:
    //   0x4 QorZELT_Set_Img_TransHeight(value, 1000) and its results.
    //   0x60004 multi-trigger deal on (1) or off (0) on every station: 11 acquiring, 53 fusion
    //   on, 44 for 1 when the height is not a multiple of the lights; fusion goes off unless the
    //   deal fits the LED trigger mode.
    //   0x70004 frame buffers of every station's frame grabber, from its next start: 40 at the
    //   first grabber that refuses (later ones untouched).
    //   0x80004 image ring size from the next start: 10 below 1.
    //   0x90004 image flip 0 or 1 on every station, the ROI split again for the new order: 11
    //   acquiring, 52 metadata on, 56 flip not writable (for 1), 37 values 2 and 3, 10 others.
    //   0xa0004 always 59. 0xb0004, 0xc0004, 0xd0004 the light mask of LED trigger modes 3, 7,
    //   4 (2, 3 and 1 channels of bits 0-3; 1 and 2 refused for mode 4), then every station's
    //   LED program again: 11 while station 1 acquires (nothing changes), 59 a mask that does
    //   not fit (logged), else the first station operation's failure.
    //   0x100004 restarts acquisition on every station (grabbers cleared and restarted); the
    //   value is not used. 0, or the first failure of the acquisition starts (17, 18, 26, 60,
    //   61). Images go on flowing to a waiting acquisition afterwards.
    //   0x1000004 saving of frames with lost lines (non-zero on). 0x1070004 pixel correction
    //   waits for a confirmation (non-zero on). 0x1080004 its step; 0 releases a waiting
    //   correction. 0x1090004 the flat-field colour fit option (non-zero on).
    //   0x10a0004, 0x10b0004 segment overlaps and sides, or delays, of the current station
    //   (four 8-bit fields, each a 7-bit number and a top flag): 10 when the current station is
    //   not one of the device's. 0x10c0004 the current station (0-based): 10 outside the
    //   stations. 0x10d0004 segment delay inversion of station 1.
    //   0x10e0004 turns sensor stitching off until the next opening; the value is not used.
    QOR_Result QorZELT_Set_DevPrm(std::int32_t id, std::int32_t value);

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

    // ---- Parameter storage in the camera ------------------------------------------------------
    // Each asks every station in turn to save its current set into the camera's flash memory (so
    // the camera powers up with it), or to delete the saved set: the dark, white and pixel
    // correction data and the device control parameters. timeoutMs is both the serial time-out
    // and the limit of each station's command. They block for at least 200 ms per station and
    // do not stop acquisition. 0; 1 the camera reported failure; 2 the camera did not finish in
    // time; 26 not open (or a station not open); 56 the pixel-correction data of a camera with
    // the flat-field function (its pixel-correction memory holds the flat-field coefficients).
    // The first failing station ends the command: stations before it saved (or deleted), later
    // ones are not asked.
    QOR_Result QorZELT_Save_DarkCorrect_Param(std::uint32_t timeoutMs);
    QOR_Result QorZELT_Delete_DarkCorrect_Param(std::uint32_t timeoutMs);
    QOR_Result QorZELT_Save_WhiteCorrect_Param(std::uint32_t timeoutMs);
    QOR_Result QorZELT_Delete_WhiteCorrect_Param(std::uint32_t timeoutMs);
    QOR_Result QorZELT_Save_PixelCorrect_Param(std::uint32_t timeoutMs);
    QOR_Result QorZELT_Delete_PixelCorrect_Param(std::uint32_t timeoutMs);
    QOR_Result QorZELT_Save_DeviceControl_Param(std::uint32_t timeoutMs);
    QOR_Result QorZELT_Delete_DeviceControl_Param(std::uint32_t timeoutMs);
    // The data rate of the image links in mebibits per second (2^20 bits): bytes per row
    // (metadata included) x the measured line rate x 8 x the device's network ports, all of the
    // first station. 0 while nothing was measured (before the first frame, after Stop).
    // 0; 10 a null output; 26 not open. The time-out is not used (no register is read).
    QOR_Result QorZELT_Get_BandWidth(double* megabits, std::uint32_t timeoutMs);
    // The first station's line rate in lines per second, as its last frame measured it (0 before
    // the first frame and after Stop). 0; 10 a null output; 26 not open. No register is read.
    QOR_Result QorZELT_Get_AcquisitionRate(double* linesPerSecond, std::uint32_t timeoutMs);

    // ---- Flat-field correction ----------------------------------------------------------------
    // For cameras whose FPGA has the flat-field function; every call gives 26 without an open
    // camera and then 56 on other cameras. They run on the caller's thread.

    // Prepares a fit: the per-sensor offsets (0) and gains (1, or 0 on some models) reset on
    // every station (not on segmented devices), the correction off, and on colour devices the
    // colour corrections switched off (pausing and resuming a running stream around it).
    // 0; 51 with the ROI on; 52 with metadata on; 32 a sensor value the camera refused.
    QOR_Result QorZELT_Cmd_FlatfieldCorrect_Initialize();
    // On colour devices switches the colour corrections on again. 0.
    QOR_Result QorZELT_Cmd_FlatfieldCorrect_Terminate();
    // Fits the coefficients from the calibration images in the folder (the first `length` bytes
    // of `path`; a "/" is added when missing; 8-bit grey PNG files, one per illumination level,
    // `pixelCount` pixels wide; colour devices with device parameter 0x01090004 set read the
    // sub-folders R/, G/ and B/) and uploads them. Blocks until the upload has ended; another
    // thread can follow it through device parameter 0x01060004 (1 to 10 fitting, up to 100
    // uploading, -1 failed). 0 once uploaded (the upload's outcome shows only in the progress);
    // 10 a null path or length 0; 65 the fit failed or pixelCount is wider than the camera's
    // line (progress -1). With 0x01090004 set the fit's coefficients are also written to
    // "logs//Correct_<time>.txt".
    QOR_Result QorZELT_Cmd_FlatfieldCorrect_Calcaute(const char* path, std::uint64_t length,
                                                    std::int32_t pixelCount,
                                                    std::int32_t fitParameter);
    // The correction on or off on every station (the first failing station ends it with its
    // code: 26, 61). No info line.
    QOR_Result QorZELT_Set_FlatfieldCorrect_Enable(QorZELT_FuncEnable value,
                                                  std::uint32_t timeoutMs);
    // The first station's correction switch. 0; 10 a null output; 26; 60 (output untouched).
    QOR_Result QorZELT_Get_FlatfieldCorrect_Enable(QorZELT_FuncEnable* value,
                                                  std::uint32_t timeoutMs);
    // Saves the uploaded coefficients into the camera's flash, or deletes the saved ones, station
    // by station: 0; 1 the camera reported failure; 2 it did not finish in time; 26.
    QOR_Result QorZELT_Save_FlatfieldCorrect_Param(std::uint32_t timeoutMs);
    QOR_Result QorZELT_Delete_FlatfieldCorrect_Param(std::uint32_t timeoutMs);

    // ---- Counters, temperatures, clock and resets --------------------------------------------
    // Diagnostics of the camera. None looks at the acquisition state: all work while acquiring.
    // Nothing is cached; an output is written only on success. timeoutMs: the serial time-out of
    // each register access (CameraLink stations only). A station number is 1-based into the
    // camera's stations. Common results: 26 without stations (never opened or closed), for a
    // station that is not open or has no link; 10 for a station number of 0 or above the count;
    // 60 a failed register read, 61 a failed write. Call from one application thread at a time
    // per camera.

    // The camera's read/write test register on the first station only; nothing is logged.
    QOR_Result QorZELT_Set_Dev_TestReg(std::uint32_t value, std::uint32_t timeoutMs);
    // 10 for a null value (nothing read).
    QOR_Result QorZELT_Get_Dev_TestReg(std::uint32_t* value, std::uint32_t timeoutMs);
    // The camera has no sensor reset: writes nothing and returns 37 (26 when the first station
    // is not open), with the error line "Station:<n>, ret:<result>" on every call.
    QOR_Result QorZELT_Cmd_SensorReset(std::uint32_t timeoutMs);
    // Writes 1 to the FPGA reset of every station. Returns 0 whatever the stations answered (a
    // resetting FPGA may drop its link before it acknowledges); each failure is logged as
    // "Station:<n>, ret:<result>".
    QOR_Result QorZELT_Cmd_FPGAReset(std::uint32_t timeoutMs);
    // The sensor reset (its 37 and error line included), then the FPGA reset, whose result it
    // returns.
    QOR_Result QorZELT_Cmd_DeviceReset(std::uint32_t timeoutMs);
    // Camera counter n, 0 to 18, for id (n << 16) | 4: its 32-bit value is copied to
    // destination (4 bytes, any alignment). Single-station devices of type 0x11111 or 0x11121
    // with register-map variant 0 only; 10 on any other device, for another id or a null
    // destination. Serial time-out 1000 ms.
    QOR_Result QorZELT_Get_Camera_Counter(std::uint32_t id, void* destination);
    // Image counters of the named station, passed on as the camera reports them. One word each:
    QOR_Result QorZELT_Get_ImgCntr_Trigger(std::uint64_t station, std::uint32_t& value,
                                           std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_ImgCntr_Trigger_Limit(std::uint64_t station, std::uint32_t& value,
                                                 std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_ImgCntr_8p_Frame(std::uint64_t station, std::uint32_t& value,
                                            std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_ImgCntr_Ir_Frame(std::uint64_t station, std::uint32_t& value,
                                            std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_ImgCntr_Fake_Frame(std::uint64_t station, std::uint32_t& value,
                                              std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_ImgCntr_Iport_Frame(std::uint64_t station, std::uint32_t& value,
                                               std::uint32_t timeoutMs);
    // Four words each: on success the vector holds exactly the four words (whatever it held
    // before); after a failed read it is empty; a station that is not open gives 26 with the
    // vector untouched.
    QOR_Result QorZELT_Get_ImgCntr_Sensor_Data(std::uint64_t station,
                                               std::vector<std::uint32_t>& values,
                                               std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_ImgCntr_Sensor_Frame(std::uint64_t station,
                                                std::vector<std::uint32_t>& values,
                                                std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_ImgCntr_Data_Cap(std::uint64_t station,
                                            std::vector<std::uint32_t>& values,
                                            std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_ImgCntr_Insert(std::uint64_t station, std::vector<std::uint32_t>& values,
                                          std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_ImgCntr_Cache(std::uint64_t station, std::vector<std::uint32_t>& values,
                                         std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_ImgCntr_Br_Frame(std::uint64_t station,
                                            std::vector<std::uint32_t>& values,
                                            std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_ImgCntr_Ip_Frame(std::uint64_t station,
                                            std::vector<std::uint32_t>& values,
                                            std::uint32_t timeoutMs);
    // Clears the image counters of every station in order; the first failing station ends the
    // loop with its code (logged), the stations before it cleared.
    QOR_Result QorZELT_Cmd_Clear_ImageCounters(std::uint32_t timeoutMs);
    // FPGA temperature in degrees Celsius; 1 for a converter value above 4095 (output kept).
    QOR_Result QorZELT_Get_FPGA_Temperature(std::uint64_t station, float& celsius,
                                            std::uint32_t timeoutMs);
    // Device temperature in whole degrees Celsius (fractions cut toward zero).
    QOR_Result QorZELT_Get_Device_Temperature(std::uint64_t station, float& celsius,
                                              std::uint32_t timeoutMs);
    // The station's free-running clock in ticks of 5 ns, read low word first, then high word
    // (two transactions: a carry between them is not guarded against).
    QOR_Result QorZELT_Get_Device_RTC(std::uint64_t station, std::uint64_t& ticks,
                                      std::uint32_t timeoutMs);
    // The clock as text "h:m:s.ffffff" (hours not wrapped, six digits of microseconds) and a
    // zero byte, into the caller's buffer of size bytes. 46 when it does not fit (buffer kept);
    // 10 for a null buffer (nothing read).
    QOR_Result QorZELT_Get_Device_RTC_Str(std::uint64_t station, char* buffer, std::uint64_t size,
                                          std::uint32_t timeoutMs);

    // ---- Advanced register access ------------------------------------------------------------
    // Raw access to any camera register, for an application that knows the access code. Each
    // method takes the code first; a wrong or null code gives 1 and the error line
    // "密码错误，操作被拒绝" and touches nothing. The code is never logged or kept.
    //
    // The code is checked against the setting QORZELT_ACCESS_CODE_HASH (environment), read at
    // every call: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>", a PBKDF2-HMAC-SHA256 hash
    // of the code (iterations 1 to 10000000, salt 1 to 64 bytes, hash 16 to 64 bytes). Make one
    // with any PBKDF2-HMAC-SHA256 tool, e.g.
    //   python3 -c 'import hashlib,os,sys;s=os.urandom(16);print("pbkdf2-sha256$10000$"+s.hex()+"$"+hashlib.pbkdf2_hmac("sha256",sys.argv[1].encode(),s,10000).hex())' 'your code'
    // Unset, the hash of the factory default code "qz-factory-code-4b7e19d2a05c83f6" applies:
    // replace it. A setting that does not parse refuses every code (one error line).
    //
    // Checks run in this order: the station number (single-station and block methods: 10, also
    // on a camera never opened), no stations (26), the code (1), then the work. None looks at the
    // acquisition state; serial stations use a time-out of 1000 ms per register. A station that
    // is not open or has no link gives 26; a failed read 60, a failed write 61. The loops visit
    // every station and return the first failure in station-list order (0 when none). Any
    // application thread, but not overlapping Open or Close of the camera (see the class
    // comment); calls on one camera are not serialised with each other, only each station's
    // link is.

    // One register of the numbered station; value is written only on success.
    QOR_Result Advanced_Permissions_Register_Read(const char* code, std::uint32_t address,
                                                  std::uint32_t& value, std::uint64_t station);
    // One register of every station: one entry per station in list order, 0 for a station that
    // failed.
    QOR_Result Advanced_Permissions_Register_Read(const char* code, std::uint32_t address,
                                                  std::vector<std::uint32_t>& values);
    // The value to every station, from the last station to the first.
    QOR_Result Advanced_Permissions_Register_Write(const char* code, std::uint32_t address,
                                                   std::uint32_t value);
    // values[i] to the station at list index i; 10 (nothing written) unless there is exactly
    // one value per station.
    QOR_Result Advanced_Permissions_Register_Write(const char* code, std::uint32_t address,
                                                   std::vector<std::uint32_t> values);
    // The value to the numbered station.
    QOR_Result Advanced_Permissions_Register_Write(const char* code, std::uint32_t address,
                                                   std::uint32_t value, std::uint64_t station);
    // length bytes from address on, from or to the caller's memory at the address buffer holds
    // (registers as consecutive 32-bit words in host byte order; length a multiple of 4). GigE
    // stations only: 57 on a CameraLink station (buffer untouched); 10 for buffer 0 with a
    // non-zero length; 60 / 61 when the camera library refuses (a failed write may have written
    // the words before the failing one).
    QOR_Result Advanced_Permissions_Block_Read(const char* code, std::uint32_t address,
                                               std::uint64_t buffer, std::uint32_t length,
                                               std::uint64_t station);
    QOR_Result Advanced_Permissions_Block_Write(const char* code, std::uint32_t address,
                                                std::uint64_t buffer, std::uint32_t length,
                                                std::uint64_t station);

    // ---- Computer information ----------------------------------------------------------------
    // The processor's name and whether a graphics card is present, for the choice of where the
    // photometric-stereo fusion runs. Needs no camera (static), logs nothing, any thread.
    // cpuName and gpuName: the caller's buffers of at least 256 bytes each (there is no size
    // argument; that promise is the caller's); each gets at most 255 bytes and a zero byte, in
    // UTF-8. cpuName: the processor name as the system holds it, blanks included, cut at the last
    // whole character that fits; unchanged when the system holds no name, or one above 255 wide
    // characters. gpuName: the name of the last graphics card; unchanged without a card.
    // hasGpu: true when at least one card is present. 0; 10 when any pointer is null (nothing
    // read or written). Clear the buffers first when a defined text is needed.
    static QOR_Result QorZELT_Get_Computer_Info(char* cpuName, char* gpuName, bool* hasGpu);

    // ---- ROI ------------------------------------------------------------------------------
    // One range of columns of the composite image, split into one window per station. The
    // setters refuse while acquiring and run on the application's thread (not from a
    // callback while acquisition runs); the trailing time-out is not used.

    // 1: the image keeps the columns of the range (after the metadata check: 52 while whole
    // rows with metadata are on, nothing changed); 0: full width again. Cameras with the ROI
    // registers get the enable register of every station and, for 1, the station windows. 0
    // (also for any other value, which changes nothing); 26 not open, or a station not open or
    // without its link (the stations before it keep the write); 61 a failed enable write
    // (likewise); 11 acquiring. With fusion on, the fusion takes the new width.
    QOR_Result QorZELT_Set_ROI_Enable(QorZELT_FuncEnable value, std::uint32_t timeoutMs);
    // 0 with 0 or 1; 26 not open; 10 null value.
    QOR_Result QorZELT_Get_ROI_Enable(QorZELT_FuncEnable* value, std::uint32_t timeoutMs);
    // The range, first and last column inclusive, kept also while the ROI is off (cameras with
    // the ROI registers get the windows at once). 0; 10 start < 0, end beyond the image width
    // of all stations or fewer than 257 columns; 11 acquiring; 26 not open or station 1 not
    // open. A refusal changes nothing. The name is as the SDK has always spelled it.
    QOR_Result QorZELT_Set_ROI_Rangle(std::int32_t start, std::int32_t end,
                                      std::uint32_t timeoutMs);
    // The stored range, whether or not the ROI is on. 0; 26 not open.
    QOR_Result QorZELT_Get_ROI_Rangle(std::int32_t& start, std::int32_t& end,
                                      std::uint32_t timeoutMs);

    // ---- Photometric-stereo fusion --------------------------------------------------------
    // With fusion on, every acquisition fuses the two (LED trigger mode 3) or three (mode 7)
    // light images of its frame and fills the buffer's Fusion fields. The outputs belong to the
    // camera and stay valid for the next four acquisitions, until the camera is closed.

    // Non-zero switches fusion on (the value is stored as given), 0 off. 0; 26 not open; 11
    // acquiring; 52 whole rows with metadata on; 49 LED trigger mode neither 3 nor 7; 44 height
    // not a multiple of the light count; 50 rows not dealt into separate light images (device
    // parameter 0x60004). A refusal keeps the switch.
    QOR_Result QorZELT_Set_PMSFusion_Enable(QorZELT_FuncEnable value, std::uint32_t timeoutMs);
    // The stored switch. 0; 26 not open; 10 null value.
    QOR_Result QorZELT_Get_PMSFusion_Enable(QorZELT_FuncEnable* value, std::uint32_t timeoutMs);
    // Takes the tool values and run choices of the record (any time, also while acquiring; the
    // caller keeps the record). UseGpu asks for the graphics-card tool. 0; 26 not open; 10 null
    // record; 58 the graphics card was asked for and none was found (logged "No GPU detected":
    // the other values are taken, the tool stays).
    QOR_Result QorZELT_Set_PMSFusion_Param(QorZELT_PMSFusionParam* record,
                                           std::uint32_t timeoutMs);
    // The current values; UseGpu tells whether the graphics-card tool is in use. 0; 26 not
    // open; 10 null record.
    QOR_Result QorZELT_Get_PMSFusion_Param(QorZELT_PMSFusionParam* record,
                                           std::uint32_t timeoutMs);

    // ---- Blend trigger --------------------------------------------------------------------
    // A trigger window of acquisition 1 (Acq) or acquisition 2 (Acq2), kept on the device's
    // last station. Any thread, any time (also while acquiring); no lock, no log; the time-out
    // is not used (the SDK waits 2000 ms on a serial link). Every one gives 0; 26 not open or
    // the last station without its link; 56 the camera has no blend trigger; 10 a null output
    // or a value out of range; 60 / 61 a failed register read / write. A getter writes its
    // output only on success (the timer writes 0.0 on a failed read).
    QOR_Result QorZELT_Set_Acq_Blend_Enable(QorZELT_FuncEnable value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_Blend_Enable(QorZELT_FuncEnable* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_Blend_Enable(QorZELT_FuncEnable value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_Blend_Enable(QorZELT_FuncEnable* value, std::uint32_t timeoutMs);
    // Start source 0 or 1, end source 0 to 4 (10 above).
    QOR_Result QorZELT_Set_Acq_BlendStart_TrigSource(QorZELT_BlendTriggerStartSource value,
                                                     std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_BlendStart_TrigSource(QorZELT_BlendTriggerStartSource* value,
                                                     std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_BlendStart_TrigSource(QorZELT_BlendTriggerStartSource value,
                                                      std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_BlendStart_TrigSource(QorZELT_BlendTriggerStartSource* value,
                                                      std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_BlendEnd_TrigSource(QorZELT_BlendTriggerEndSource value,
                                                   std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_BlendEnd_TrigSource(QorZELT_BlendTriggerEndSource* value,
                                                   std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_BlendEnd_TrigSource(QorZELT_BlendTriggerEndSource value,
                                                    std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_BlendEnd_TrigSource(QorZELT_BlendTriggerEndSource* value,
                                                    std::uint32_t timeoutMs);
    // IO modes 0 to 3 (10 for another value, nothing written); the getters give 64 for
    // registers that hold none of the four codes (output unchanged).
    QOR_Result QorZELT_Set_Acq_BlendStart_IOMode(QorZELT_BlendTriggerIOMode value,
                                                 std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_BlendStart_IOMode(QorZELT_BlendTriggerIOMode* value,
                                                 std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_BlendStart_IOMode(QorZELT_BlendTriggerIOMode value,
                                                  std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_BlendStart_IOMode(QorZELT_BlendTriggerIOMode* value,
                                                  std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_BlendEnd_IOMode(QorZELT_BlendTriggerIOMode value,
                                               std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_BlendEnd_IOMode(QorZELT_BlendTriggerIOMode* value,
                                               std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_BlendEnd_IOMode(QorZELT_BlendTriggerIOMode value,
                                                std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_BlendEnd_IOMode(QorZELT_BlendTriggerIOMode* value,
                                                std::uint32_t timeoutMs);
    // Encoder width and trigger count that end a window (register words as given).
    QOR_Result QorZELT_Set_Acq_BlendEnd_EncoderWidth(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_BlendEnd_EncoderWidth(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_BlendEnd_EncoderWidth(std::uint32_t value,
                                                      std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_BlendEnd_EncoderWidth(std::uint32_t* value,
                                                      std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_BlendEnd_TriggerNum(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_BlendEnd_TriggerNum(std::uint32_t* value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_BlendEnd_TriggerNum(std::uint32_t value, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_BlendEnd_TriggerNum(std::uint32_t* value, std::uint32_t timeoutMs);
    // The time that ends a window, in milliseconds (5 ns ticks in the camera: 1.0 ms is
    // 200000); 10 for NaN, negative times or more than 21474.836475 ms.
    QOR_Result QorZELT_Set_Acq_BlendEnd_TimerMS(float milliseconds, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq_BlendEnd_TimerMS(float* milliseconds, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_BlendEnd_TimerMS(float milliseconds, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Acq2_BlendEnd_TimerMS(float* milliseconds, std::uint32_t timeoutMs);
    // Opens (start) or closes (end) a window by hand.
    QOR_Result QorZELT_Set_Acq_BlendStart_ManualStart(std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_BlendStart_ManualStart(std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq_BlendEnd_ManualEnd(std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Acq2_BlendEnd_ManualEnd(std::uint32_t timeoutMs);

    // ---- Configuration file ---------------------------------------------------------------
    // A ".qcf" text file of the camera's settings. The path is opened as given (relative to the
    // working directory); timeoutMs is the serial time-out of each register access. Application
    // thread only.

    // Writes the first station's settings, the blend-trigger sections from the last station
    // (which holds the blend trigger). An existing file is replaced only once the new one is
    // complete. 0; 26 not open; 10 null path or an extension other than ".qcf"; 14 the file
    // cannot be written; 60 a failed register read.
    QOR_Result QorZELT_Save_ConfigFile(const char* path, std::uint32_t timeoutMs);
    // Loads the file into every station, then applies the ROI, the LED selection and the blend
    // trigger across the stations again. 0; 26 not open; 11 a station acquiring (nothing
    // written); 10, 13, 15 the file (null path, wrong extension, malformed; unreadable; another
    // device type: nothing written); the failing station's code (61, ...; logged with the
    // station, later stations and the camera-wide settings left as they were); 52 the file
    // turns the ROI on together with whole rows with metadata (the ROI stays off).
    QOR_Result QorZELT_Load_ConfigFile(const char* path, std::uint32_t timeoutMs);

    // ---- Sensor offsets and gains ------------------------------------------------------------
    // One vector per station (station order), each with one value per sensor of the first
    // station's device type (N, 11 to 36; entry j is channel j % C of front end j / C). Offsets
    // are in the camera's offset steps (quarter steps on most models), gains are factors (1.0
    // unity). Front ends a station does not use are skipped (getters report 0 for them). No
    // time-out (each access waits at most 1000 ms), no info line; call from one application
    // thread and not while a correction or calibration runs.
    // Setters: 0; 26 no station; 10 fewer vectors than stations or any vector (also one beyond
    // the stations) shorter than N, nothing written; 1 a station failed (logged with its number;
    // earlier stations keep the new values, later ones are untouched). Values beyond N are
    // ignored; values that do not fit the registers are truncated and masked.
    QOR_Result QorZELT_Set_Sensor_Offset(const std::vector<std::vector<float>>& values);
    QOR_Result QorZELT_Set_Sensor_Dgain(const std::vector<std::vector<float>>& values);
    // Getters: values is replaced by one vector of N values per station. 0; 26 no station; 1 a
    // station failed (values then holds the stations before it).
    QOR_Result QorZELT_Get_Sensor_Offset(std::vector<std::vector<float>>& values);
    QOR_Result QorZELT_Get_Sensor_Dgain(std::vector<std::vector<float>>& values);

    // ---- Corrections -----------------------------------------------------------------------
    // Target grey values (0 to 255, only the low 8 bits of the argument are kept) of the dark,
    // bright and pixel corrections on every station. timeoutMs: serial time-out of each register
    // access (CameraLink). Setters: 0; 26 no station or a station not open; 61 a failed write
    // (earlier stations keep the target). Getters read the first station: 0; 26; 60 failed read;
    // 10 null output; on 26 and 60 the output still becomes (its previous value >> 2) & 0xFF.
    // The pixel target gives 56 on cameras with the flat-field function, before any log line.
    QOR_Result QorZELT_Set_Correct_Dark_TarVal(std::uint32_t target, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Correct_Dark_TarVal(std::uint32_t* target, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Correct_Bright_TarVal(std::uint32_t target, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Correct_Bright_TarVal(std::uint32_t* target, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Correct_Pix_TarVal(std::uint32_t target, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Correct_Pix_TarVal(std::uint32_t* target, std::uint32_t timeoutMs);
    // Correction requests. Every station must be acquiring (12) in LED trigger mode 1 or 4 (10;
    // the bright request gives 1). They block the calling thread until done: the camera's own
    // corrections poll its status for up to 40 rounds of 500 ms (dark, bright) or 1 s (each
    // pixel stage) and give 2 when a station does not finish; the software corrections of some
    // models capture frames from the running acquisition and give 2 when no frame arrives for
    // 10 s. The dark request and the pixel request's dark stage switch the lights off and
    // restore the first station's exposure on every station afterwards, on failures too.
    // errorBits (may be null) receives the first station's error bits after a camera-side
    // success, 0x1FFFFF after a time-out. Other results: 26 not open; 60 / 61 a failed register
    // access; 38 no memory for the capture; the target read's code when a software correction
    // cannot read its target; 1 a pixel correction whose width does not fit the channel layout.
    // Never call two requests, or a request and another setter, at the same time on one camera.
    QOR_Result QorZELT_Req_Dark_Correct(std::uint32_t timeoutMs, std::uint32_t* errorBits);
    QOR_Result QorZELT_Req_Bright_Correct(std::uint32_t timeoutMs, std::uint32_t* errorBits);
    // With device parameter 0x01070004 set, waits before each of its two stages until another
    // thread writes 0 to device parameter 0x01080004 (no time-out: the application decides);
    // closing the camera from another thread releases it with 26. 56 on flat-field cameras.
    QOR_Result QorZELT_Req_Correct_Pix(std::uint32_t timeoutMs);
    // Gamma curve on every station: entry i = trunc((i / 255)^gamma x 255), 0 for results of 0
    // or below (also NaN and infinities), low 8 bits kept. 0; 26 no station or a station not
    // open; 61 a failed write (that station keeps its former gamma). The getter gives the first
    // station's stored gamma (1.0 until set) without register access: 0; 26; 10 null output.
    QOR_Result QorZELT_Set_Gamma_Config(float gamma, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Gamma_Config(float* gamma, std::uint32_t timeoutMs);
    // Gamma and pixel-correction enables, global digital gain (a factor in 1/16 steps): setters
    // on every station (0; 26; 61, earlier stations keeping the value), getters from the first
    // station (0; 26; 60; 10 null output; the output is written only on success). The pixel
    // enable gives 56 on cameras with the flat-field function.
    QOR_Result QorZELT_Set_Gamma_Enable(QorZELT_FuncEnable enable, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Gamma_Enable(QorZELT_FuncEnable* enable, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Pix_Correct_Enable(QorZELT_FuncEnable enable, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Pix_Correct_Enable(QorZELT_FuncEnable* enable, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Set_Global_User_DGain(double gain, std::uint32_t timeoutMs);
    QOR_Result QorZELT_Get_Global_User_DGain(double* gain, std::uint32_t timeoutMs);

    // ---- Camera calibration ----------------------------------------------------------------
    // Calibrates a running camera in one call (typically tens of seconds, blocking the calling
    // thread): resets the per-sensor offsets and gains, switches to the internal trigger at the
    // model's fastest line rate, finds the exposure at which the mean grey value reaches
    // `target` (`backlightTarget` when the camera reports LED trigger mode 4), runs the bright,
    // dark (`darkTarget`) and pixel corrections with targets from the measured image, enables
    // the pixel correction, restores the trigger settings (acquisition 2 stays disabled) and
    // starts acquisition again. The third and fifth arguments are not used. 0; 26 not open; 12 a
    // station not acquiring; 10 an LED trigger mode other than 1 or 4 (mode 3 or 7 reported by
    // the camera: after a restart); 27 the register test failed; 32 the offsets or gains could
    // not be reset (nothing else changed); 34 the image stays too dark at the longest exposure;
    // 35 the exposure did not settle in time; 33 everything ran but the pixel target was 250 or
    // more; a correction request's result; the restart's result when only that failed. Do not
    // use other setters of the camera meanwhile.
    QOR_Result QorZELT_Calibrate_Camera(std::uint32_t target, std::uint32_t darkTarget,
                                        std::uint32_t unused1, std::uint32_t backlightTarget,
                                        std::uint32_t unused2);

private:
    QorZELTCamera_p* impl;
};

#endif
