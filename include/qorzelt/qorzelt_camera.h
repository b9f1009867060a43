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
