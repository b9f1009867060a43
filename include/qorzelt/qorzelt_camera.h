#ifndef QORZELT_CAMERA_H
#define QORZELT_CAMERA_H

#include <cstddef>
#include <cstdint>

#include "qorzelt/qor_result.h"
#include "qorzelt/qorzelt_enable.h"
#include "qorzelt/qorzelt_export.h"
#include "qorzelt/qorzelt_handle.h"
#include "qorzelt/qorzelt_image.h"
#include "qorzelt/qorzelt_records.h"

class QorZELTCamera_p;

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

private:
    QorZELTCamera_p* impl;
};

#endif
