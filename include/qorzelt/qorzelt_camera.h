#ifndef QORZELT_CAMERA_H
#define QORZELT_CAMERA_H

#include <cstddef>
#include <cstdint>

#include "qorzelt/qor_result.h"
#include "qorzelt/qorzelt_export.h"
#include "qorzelt/qorzelt_image.h"
#include "qorzelt/qorzelt_records.h"

class QorZELTCamera_p;
class QorZELTCamera;

// An image callback: the camera (also the handle of the plain C interface), the callback
// thread's status and image buffer, and the user data given at registration. It runs on the
// callback thread, which waits for it to return: a slow callback delays the next acquisition,
// and the frames the stations deliver meanwhile overwrite the ring (see QorZELT_Buffer::Image).
// The status and buffer belong to the thread and are valid only during the call. From inside a
// callback the camera's calls may be made (Stop, Start, Close, AcquireError, Get_DevInfo,
// callback registration; even destroying the camera); an exception it throws is logged and
// otherwise ignored.
using QorZELTImageCallback = void (*)(QorZELTCamera* camera, CallbackStatus* status,
                                      QorZELT_Buffer* buffer, void* user);
// A device-removed callback: runs on the camera library's event thread with the user data, once
// per removed station, after that station was marked closed. It may stop or close the camera
// (no SDK lock is held while it runs).
using QorZELTDeviceRemoveCallback = void (*)(void* user);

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
// in QorZELT_AcquireImage meanwhile (Stop and Close release it). Different cameras are
// independent.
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
    // 38 no memory for the ring; a station's failing code (26, 60 or 61 clearing its image
    // counters or starting its line acquisitions, 41 handler registration, 1 a grabber or camera that
    // does not start, or a callback thread that cannot start), the stations started before it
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
    // 10 null buffer; 26 not open, or a station was closed (removed) while it waited; 58 the
    // fusion run failed (image fields filled, fusion fields empty).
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

    // ---- Acquisition and trigger commands ----------------------------------------------------
    // Line rate of acquisition 1's internal timer in kHz (stored as 200000 / |kHz| ticks of 5 ns,
    // truncated; 0 kHz or NaN store 0) on every station, in station order; the LED timing
    // follows. timeoutMs: serial time-out of each register access (CameraLink). Only while not
    // acquiring. 0; 26 not open (or a station closed); 11 acquiring (after Start, before Stop);
    // 61 the register write failed. The first failing station ends the loop, the stations
    // before it keep the new rate.
    QOR_Result QorZELT_Set_Acq_Intern_TrigPeriod(float kHz, std::uint32_t timeoutMs);

private:
    QorZELTCamera_p* impl;
};

#endif
