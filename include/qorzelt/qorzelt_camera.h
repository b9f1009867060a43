#ifndef QORZELT_CAMERA_H
#define QORZELT_CAMERA_H

#include <cstddef>
#include <cstdint>
#include <vector>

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
    // application thread; calls on one camera are not serialised with each other, only each
    // station's link is.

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

private:
    QorZELTCamera_p* impl;
};

#endif
