#ifndef QORZELT_PLATFORM_FGBOARD_H
#define QORZELT_PLATFORM_FGBOARD_H

// Stand-in for the frame-grabber library: boards bound to simulated stations, a ring of frame
// buffers per board and one delivery thread per board that calls the registered handlers. Calls
// return 1 on success; the two open calls return a board handle or -1.

#include <cstdint>

#include "camcore/camcore.h"

extern "C" {

typedef std::int32_t FgHandle;
typedef std::int32_t FgStatus;

enum : FgStatus { FG_OK = 1, FG_FAILED = 0 };
enum : FgHandle { FG_INVALID_HANDLE = -1 };

// Info ids of FgSetInfo/FgGetInfo.
enum : std::uint32_t {
    FG_INFO_WIDTH = 0x10000001,          // image width in bytes per line
    FG_INFO_HEIGHT = 0x10000002,         // image height in lines
    FG_INFO_DATA_FORMAT = 0x10000003,
    FG_INFO_TIMEOUT = 0x10000005,
    FG_INFO_SCAN_TYPE = 0x10000006,
    FG_INFO_IMAGE_TYPE = 0x1000000A,     // 1: three bytes per pixel
    FG_INFO_BUFFER_COUNT = 0x1000000B,
    FG_INFO_TRANSFER_MODE = 0x1000000C,
    FG_INFO_AUTO_CLEAR = 0x1000000D,
    FG_INFO_GRAB_MODE = 0x1000000E,
    FG_INFO_CURRENT_BUFFER = 0x10000077  // read only: the buffer of the running frame-ready call
};

// Events of FgRegisterCallback.
enum : std::int32_t {
    FG_EVENT_GRAB_START = 0,
    FG_EVENT_FRAME_READY = 1,
    FG_EVENT_GRAB_STOP = 2,
    FG_EVENT_FRAME_LOST = 3,
    FG_EVENT_TIMEOUT = 4
};

struct FgBufferStatus {
    std::int32_t full;        // 1 when the buffer holds a complete frame
    std::int32_t frameBytes;  // bytes of the frame in the buffer
    std::int32_t reserved[6];
};

typedef void (*FgEventHandler)(FgHandle board, void* context);

FgHandle FgOpenGVB(std::int32_t reserved, std::int32_t boardIndex, const CamBoardRecord* record);
FgHandle FgOpen(std::int32_t boardType, std::int32_t boardIndex);
FgStatus FgClose(FgHandle board);
FgStatus FgSetInfo(FgHandle board, std::uint32_t id, std::int64_t value);
FgStatus FgGetInfo(FgHandle board, std::uint32_t id, std::int64_t* value);
FgStatus FgRegisterCallback(FgHandle board, std::int32_t event, FgEventHandler handler,
                            void* context);
FgStatus FgClearGrab(FgHandle board);
// frames 0: grab until stopped.
FgStatus FgStartGrab(FgHandle board, std::int32_t frames);
FgStatus FgStopGrab(FgHandle board);
FgStatus FgReleaseBuffer(FgHandle board, std::int32_t bufferIndex);
FgStatus FgGetBufferStatusEx(FgHandle board, std::int32_t bufferIndex, FgBufferStatus* status);
FgStatus FgGetBufferAddress(FgHandle board, std::int32_t bufferIndex, void** address);
FgStatus FgSaveBuffer(FgHandle board, std::int32_t bufferIndex, const char* fileName,
                      std::int32_t nameLength);
FgStatus FgSaveConfigurationToFile(FgHandle board, const char* path);

}  // extern "C"

#endif
