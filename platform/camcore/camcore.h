#ifndef QORZELT_PLATFORM_CAMCORE_H
#define QORZELT_PLATFORM_CAMCORE_H

// Stand-in for the camera-control library: device manager, device and board records, camera
// access (registers, commands, events). Every call returns 0 on success. The cameras it reaches
// are the simulated GigE stations of sim/.

#include <cstddef>
#include <cstdint>

extern "C" {

typedef std::int32_t CamStatus;
typedef void* CamHandle;  // opaque, never null once opened

enum : CamStatus {
    CAM_OK = 0,
    CAM_ERR_NOT_INITIALIZED = -1,
    CAM_ERR_INVALID_ARGUMENT = -2,
    CAM_ERR_BUSY = -3,           // device already open
    CAM_ERR_IO = -4,             // register or command failure
    CAM_ERR_NOT_FOUND = -5,
    CAM_ERR_INJECTED = -6        // failure requested by a test
};

// Access modes of CamDevOpen; the library opens with exclusive control.
enum : std::int32_t { CAM_ACCESS_EXCLUSIVE = 4 };

// Device record of CamManGetDeviceInfo. The class text names what kind of device the entry is
// ("GigEVisionBoard" for a GigE vision board); bytes 128..191 are the device text.
struct CamDeviceRecord {
    char deviceClass[64];
    char reserved0[64];
    char deviceText[64];
    char reserved1[64];
};
static_assert(sizeof(CamDeviceRecord) == 256);
static_assert(offsetof(CamDeviceRecord, deviceText) == 128);

// Board record of CamManGetGVBDeviceInfo, 296 bytes.
struct CamBoardRecord {
    std::uint32_t boardIndex;  // board index for the frame-grabber library
    std::uint32_t boardWord1;
    char mac[32];
    char ip[32];
    char subnet[32];
    char gateway[32];
    char reserved[160];
};
static_assert(sizeof(CamBoardRecord) == 296);
static_assert(offsetof(CamBoardRecord, mac) == 8);
static_assert(offsetof(CamBoardRecord, ip) == 40);
static_assert(offsetof(CamBoardRecord, subnet) == 72);
static_assert(offsetof(CamBoardRecord, gateway) == 104);

typedef void (*CamEventHandler)(void* context);

CamStatus CamManInitialize(void);
CamStatus CamManTerminate(void);
CamStatus CamManGetDeviceCount(std::uint32_t* count);
CamStatus CamManGetDeviceInfo(std::uint32_t index, CamDeviceRecord* record);
CamStatus CamManGetGVBDeviceInfo(std::uint32_t index, CamBoardRecord* record);

CamStatus CamDevOpen(std::uint32_t index, std::int32_t accessMode, CamHandle* handle);
CamStatus CamDevClose(CamHandle handle);
// length 4 is one 32-bit register in host byte order; longer multiples of 4 are consecutive
// registers from address on; other lengths fail.
CamStatus CamDevPortRead(CamHandle handle, void* buffer, std::uint32_t address, std::size_t length);
CamStatus CamDevPortWrite(CamHandle handle, const void* buffer, std::uint32_t address,
                          std::size_t length);
// "AcquisitionStart" or "AcquisitionStop".
CamStatus CamDevExecuteCommand(CamHandle handle, const char* command);
// Event "DeviceRemove": the handler runs on the library's event thread when the camera goes away.
CamStatus CamDevRegisterCallback(CamHandle handle, const char* event, CamEventHandler handler,
                                 void* context);
CamStatus CamDevUnregisterCallback(CamHandle handle, const char* event);

}  // extern "C"

#endif
