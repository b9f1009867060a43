#ifndef QORZELT_CAMERA_H
#define QORZELT_CAMERA_H

#include <cstddef>
#include <cstdint>

#include "qorzelt/qor_result.h"
#include "qorzelt/qorzelt_export.h"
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

private:
    QorZELTCamera_p* impl;
};

#endif
