#ifndef QORZELT_CAMERA_H
#define QORZELT_CAMERA_H

#include <cstddef>
#include <cstdint>

#include "qorzelt/qor_result.h"
#include "qorzelt/qorzelt_export.h"
#include "qorzelt/qorzelt_image.h"
#include "qorzelt/qorzelt_image_types.h"
#include "qorzelt/qorzelt_records.h"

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
    // Line rate of acquisition 1's internal timer in kHz (stored as 200000 / kHz ticks of 5 ns)
    // on every station. timeoutMs: serial time-out of each register access (CameraLink).
    QOR_Result QorZELT_Set_Acq_Intern_TrigPeriod(float kHz, std::uint32_t timeoutMs);

private:
    QorZELTCamera_p* impl;
};

#endif
