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
    // Line rate of acquisition 1's internal timer in kHz (stored as 200000 / kHz ticks of 5 ns)
    // on every station. timeoutMs: serial time-out of each register access (CameraLink).
    QOR_Result QorZELT_Set_Acq_Intern_TrigPeriod(float kHz, std::uint32_t timeoutMs);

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

private:
    QorZELTCamera_p* impl;
};

#endif
