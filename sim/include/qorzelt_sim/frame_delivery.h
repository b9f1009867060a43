#ifndef QORZELT_SIM_FRAME_DELIVERY_H
#define QORZELT_SIM_FRAME_DELIVERY_H

// How frames reach the frame-grabber boards bound to simulated stations.
//
// Free-running (the default): each board's delivery thread makes frames on its own while lines
// flow, paced as the network's delivery asks ("line-period": one frame per height x line
// period; "fast": as soon as a buffer is empty).
//
// Step mode (tests): boards make frames only when asked. deliver(device, n) puts n frames on the
// board thread of every station of the device and returns once their handlers have returned.
// The step switch is process-wide and survives network resets; a test sets it before it starts
// grabbing.

#include <chrono>
#include <cstdint>
#include <memory>

namespace qorzelt_sim {

class Device;
class Station;

void setStepMode(bool on);
bool stepMode();

struct DeliveryReport {
    std::uint64_t framesOut = 0;   // frames put into a buffer and handed to the frame-ready handler
    std::uint64_t framesLost = 0;  // frames the camera sent that were reported lost instead
    DeliveryReport& operator+=(const DeliveryReport& other) {
        framesOut += other.framesOut;
        framesLost += other.framesLost;
        return *this;
    }
};

// Step mode only (otherwise nothing is done). Frames go out only on stations whose board grabs
// while the camera outputs lines; counts are summed over the stations. With remove_after_frames
// n, each station puts out at most n frames in all, and the device is removed when deliver()
// returns after one did. Must not be called from a board's own delivery thread (it would wait
// for itself): that call does nothing and says so on stderr. It gives up on a board that
// finishes no frame for kStepStallLimit (a handler that hangs).
inline constexpr std::chrono::seconds kStepStallLimit{30};
DeliveryReport deliver(Device& device, std::uint32_t frames);

// Frame faults of one station on top of its device's frame_lost_every: every n-th frame since
// the board's grab started is handed over as not full (half its bytes, status not full), as
// full but of the wrong size (one line short: its status reports width x (height - 1) bytes,
// and the line source moves on by a whole frame), or reported as a time-out instead (0 = never).
// A stall stops the station once it has put out stallAfterFrames frames since the faults were
// set: no frame, lost frame or time-out comes from it until its faults are set again (a step
// delivery returns without its frames). They apply from the next frame on, until set again or
// the network is reset.
struct FrameFaults {
    std::uint32_t notFullEvery = 0;
    std::uint32_t timeoutEvery = 0;
    std::uint32_t wrongSizeEvery = 0;
    std::uint32_t stallAfterFrames = 0;  // 0 = never
};
void setFrameFaults(Station& station, FrameFaults faults);
FrameFaults frameFaults(const Station& station);
// Whether a stall of the station's faults holds it now.
bool frameStalled(const Station& station);

// What the frame-grabber stand-in offers the step mode for one open board.
class FrameBoardPort {
public:
    struct Ticket {
        std::uint64_t target = 0;  // the board's step counter once these frames are done
        DeliveryReport before;     // the board's totals when they were posted
    };
    virtual ~FrameBoardPort() = default;
    // Asks the delivery thread for `frames` more frames.
    virtual Ticket postFrames(std::uint32_t frames) = 0;
    // Waits until the ticket's frames were handled (their handlers returned) or abandoned (no
    // grab, no lines, board closed); adds what went out and what was lost to report. false when
    // no frame finished for stallLimit.
    virtual bool waitFrames(const Ticket& ticket, std::chrono::nanoseconds stallLimit,
                            DeliveryReport& report) = 0;
    virtual bool onDeliveryThread() const = 0;
};

// The stand-in attaches a board when it opens it and detaches it when it closes it. One board
// per station; attaching replaces an earlier one. A network reset forgets every attachment.
void attachFrameBoard(Station& station, std::shared_ptr<FrameBoardPort> board);
void detachFrameBoard(Station& station, const FrameBoardPort* board);

}  // namespace qorzelt_sim

#endif
