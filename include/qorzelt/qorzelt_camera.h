#ifndef QORZELT_CAMERA_H
#define QORZELT_CAMERA_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qorzelt/qor_result.h"
#include "qorzelt/qorzelt_correct.h"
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
