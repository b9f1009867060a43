#pragma once

// The handlers the frame grabber and the camera library call for a station while it acquires:
// the frame-ready handler (lost-line check, line rate, statistics, correction capture, the copy
// into the composite ring and the hand-over of the slot), the frame-lost and time-out handlers,
// the empty grab start/stop handler, and the device-removed handler. Every handler takes the
// station's Operator as its context, catches everything and returns nothing to its caller.
//
// Registered by Operator::CallBackRegister (qor_zelt_hw_driver_frame.cpp) at every start.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "fgboard/fgboard.h"

class Operator;

// FrameReady (event 1). Runs on the station's grabber thread, one call at a time per station.
void OnFrameReadyInit(FgHandle board, void* station) noexcept;
// FrameReady of the segmented device types (qor_zelt_hw_driver_frame_segments.cpp): the common
// handler's checks, trailers and hand-over, with the rows assembled segment by segment by the
// station's segment layout.
void OnFrameReadyInit_Test_1800(FgHandle board, void* station) noexcept;
// FrameLost (event 3): counts the frame's rows as lost, logs, and notes the frame for the
// callback thread while a frame-lost callback is registered.
void OnFrameLost(FgHandle board, void* station) noexcept;
// TimeOut (event 4): counts, and notes the frame while a time-out callback is registered.
void OnTimeOut(FgHandle board, void* station) noexcept;
// GrabStart and GrabStop (events 0 and 2): nothing to do.
void OnGrabEvent(FgHandle board, void* station) noexcept;

// "DeviceRemove" of the camera library, on its event thread: logs (GigE), marks the station not
// open, wakes the waiting acquisitions (which then return 26) and calls the application's removal
// callback. Returns nothing, as the library expects.
void removalCallbackFunction(void* station) noexcept;

// The local time as the name of a lost-line image takes it: the C library's calendar text
// without its newline, blanks and colons made underscores ("Thu_Nov__7_14_03_05_2024").
// Thread-safe. Empty when the time cannot be converted.
std::string GetLossTimeString();
std::string GetLossTimeString(std::time_t when);

namespace qorzelt {

// The pieces of the frame-ready handler that stand on their own.

// Gives the frame's rows to the software correction that captures this station now, if any:
// bright, dark and pixel are asked in that order; one armed for the station whose gate is not 1
// yet counts the frame and is passed over, the first whose gate is 1 takes it. Each row is
// claimed with the correction's row count, so rows never exceed the buffer; the copy starts
// sourceSkip bytes into the grabbed row and takes the nominal image width less the skip, never
// past the row, nor past the buffer row. Once the buffer is full the station's pending flag is
// cleared and the correction notified, under its run mutex. The frame holds the station's
// height x row pitch bytes.
void captureCorrectionRows(Operator& station, const std::uint8_t* frame,
                           std::int64_t sourceSkip) noexcept;

// "logs/LossImages/station<station>_number<frame>_lost_<timeText>.png", with this platform's
// separator.
std::string lossImagePath(std::int32_t station, std::uint64_t frame, std::string_view timeText);

// Saves grabber buffer `bufferIndex` of a frame with lost lines under lossImagePath, the
// directory made first; returns when the file is written. A directory that cannot be made is
// logged (once per frame) and nothing is saved; a failed save reports nothing.
void saveLostImage(const Operator& station, FgHandle board, std::int32_t bufferIndex,
                   std::uint64_t frame) noexcept;

}  // namespace qorzelt
