// The delivery thread of a board: turns the station's line output into frames, one buffer at a
// time, and calls the board's handlers. Every wait here is bounded (kIdlePoll) so that state the
// simulation changes without telling the board (line output, delivery mode) is seen promptly.

#include <algorithm>

#include "fgboard/fg_board.h"
#include "qorzelt_sim/device.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/station.h"

namespace qorzelt_fgboard {

namespace {

constexpr auto kIdlePoll = std::chrono::milliseconds(100);
constexpr auto kLinePoll = std::chrono::milliseconds(5);  // waiting for the camera's lines

bool every(std::uint32_t n, std::uint64_t frame) {
    return n != 0 && frame % n == 0;
}

// One frame at the programmed line period (5 ns ticks), at least one tick per line, at most an
// hour (a period nobody waits for).
std::chrono::nanoseconds frameTime(std::int64_t height, std::uint32_t periodTicks) {
    const double ns = static_cast<double>(height) * std::max<std::uint32_t>(periodTicks, 1) * 5.0;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(ns, 3.6e12)));
}

}  // namespace

void Board::run() {
    Lock lock(mutex_);
    while (!closing_) {
        if (stopPending_) {
            stopPending_ = false;
            dispatch(lock, FG_EVENT_GRAB_STOP);
            quiet_.notify_all();
        } else if (!grabbing_) {
            abandonSteps();
            wake_.wait_for(lock, kIdlePoll, [this] { return closing_ || grabbing_ || stopPending_; });
        } else if (startPending_) {
            beginGrab(lock);
        } else if (qorzelt_sim::stepMode()) {
            stepOnce(lock);
        } else {
            freeRunOnce(lock);
        }
    }
    abandonSteps();
}

void Board::beginGrab(Lock& lock) {
    startPending_ = false;
    lock.unlock();
    source_.restart();
    source_.prepare();  // the tape is built now, not in the first frame
    lock.lock();
    if (grabbing_ && !closing_) dispatch(lock, FG_EVENT_GRAB_START);
}

void Board::stepOnce(Lock& lock) {
    if (stepDone_ >= stepPosted_) {
        wake_.wait_for(lock, kIdlePoll, [this] {
            return closing_ || !grabbing_ || stopPending_ || startPending_ || stepDone_ < stepPosted_;
        });
        return;
    }
    const Outcome outcome = produceFrame(lock);
    if (outcome == Outcome::NoLines) {
        abandonSteps();
        return;
    }
    if (outcome == Outcome::Out) {
        ++stepTotals_.framesOut;
    } else {
        ++stepTotals_.framesLost;
    }
    if (stepDone_ < stepPosted_) ++stepDone_;
    if (stepDone_ == stepPosted_) stepped_.notify_all();
}

void Board::freeRunOnce(Lock& lock) {
    abandonSteps();  // step requests mean nothing while the board runs free
    if (!station_.linesFlow() || qorzelt_sim::frameStalled(station_)) {
        pacing_ = false;
        wake_.wait_for(lock, kLinePoll);
        return;
    }
    if (qorzelt_sim::network().delivery() == qorzelt_sim::Delivery::Fast) {
        // As fast as the library gives buffers back.
        if (ring_.lowestEmpty() < 0) {
            wake_.wait_for(lock, kIdlePoll);
            return;
        }
        produceFrame(lock);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto period = frameTime(config_.height, station_.linePeriodTicks());
    if (!pacing_) {
        pacing_ = true;
        nextDue_ = now + period;
    }
    if (now < nextDue_) {
        wake_.wait_until(lock, std::min(nextDue_, now + kIdlePoll));
        return;
    }
    // After a long stall (slow handlers) the camera's lines were dropped, not queued.
    nextDue_ = std::max(nextDue_ + period, now - 4 * period);
    produceFrame(lock);
}

Board::Outcome Board::produceFrame(Lock& lock) {
    qorzelt_sim::Device& device = station_.device();
    const std::uint32_t removeAfter = device.config().removeAfterFrames;
    if (removeAfter != 0 && !device.removed() && station_.framesDelivered() >= removeAfter) {
        // In step mode deliver() removes the device once every station is done.
        if (qorzelt_sim::stepMode()) return Outcome::NoLines;
        lock.unlock();
        device.remove();  // its observers run here, without the board's lock
        lock.lock();
        return Outcome::NoLines;
    }
    if (!station_.linesFlow() || !grabbing_ || closing_) return Outcome::NoLines;
    // A stalled station sends nothing at all; a step delivery gives up on it at once.
    if (qorzelt_sim::frameStalled(station_)) return Outcome::NoLines;

    const std::uint64_t frame = ++grabFrames_;
    const qorzelt_sim::FrameFaults faults = qorzelt_sim::frameFaults(station_);
    if (every(faults.timeoutEvery, frame)) return reportLost(lock, FG_EVENT_TIMEOUT, false);
    const bool lost = every(device.config().frameLostEvery, frame);
    const int index = lost ? -1 : ring_.lowestEmpty();
    std::uint8_t* memory = index < 0 ? nullptr : ring_.memory(static_cast<std::size_t>(index));
    if (memory == nullptr) return reportLost(lock, FG_EVENT_FRAME_LOST, true);

    const auto slot = static_cast<std::size_t>(index);
    const std::size_t bytes = config_.frameBytes();
    const bool notFull = every(faults.notFullEvery, frame);
    const bool wrongSize = !notFull && every(faults.wrongSizeEvery, frame);
    const qorzelt_sim::ContentTag held = ring_.tag(slot);
    ring_.beginFill(slot);
    lock.unlock();
    qorzelt_sim::ContentTag tag;
    std::size_t written = bytes;
    if (notFull || wrongSize) {
        // Not full: the frame broke off half way. Wrong size: it came one line short and the
        // board calls it complete. Either way the rest of its lines are gone.
        written = notFull ? bytes / 2 : bytes - std::min(bytes, config_.rowBytes());
        source_.fill(memory, written);
        source_.skip(bytes - written);
    } else {
        tag = source_.fill(memory, bytes, held);
    }
    lock.lock();
    ring_.endFill(slot, written, !notFull, tag);  // a wrong-size frame reads as full
    if (!grabbing_ || closing_) {
        ring_.release(slot);  // stopped while the frame came in: it is dropped
        return Outcome::NoLines;
    }
    currentBuffer_ = index;
    ring_.pin(slot);
    dispatch(lock, FG_EVENT_FRAME_READY);
    ring_.unpin(slot);
    if (config_.autoClear == 1) ring_.release(slot);
    station_.noteFrameDelivered();
    frameSent(lock);
    return Outcome::Out;
}

Board::Outcome Board::reportLost(Lock& lock, std::int32_t event, bool linesArrived) {
    if (linesArrived) {
        // The camera sent the frame and the board had nowhere to put it.
        const std::size_t bytes = config_.frameBytes();
        lock.unlock();
        source_.skip(bytes);
        lock.lock();
    }
    if (!grabbing_ || closing_) return Outcome::NoLines;
    station_.noteFrameLost();
    dispatch(lock, event);
    frameSent(lock);
    return Outcome::Lost;
}

void Board::frameSent(Lock& lock) {
    // A counted grab ends by itself after its last frame.
    if (framesLeft_ == 0 || --framesLeft_ != 0) return;
    grabbing_ = false;
    station_.setBoardGrabbing(false);
    dispatch(lock, FG_EVENT_GRAB_STOP);
}

void Board::dispatch(Lock& lock, std::int32_t event) {
    const Handler handler = handlers_[event];
    if (handler.function == nullptr) return;
    inHandler_ = true;
    lock.unlock();
    try {
        handler.function(handle_, handler.context);
    } catch (...) {
        // A handler's exception must not end the delivery thread.
    }
    lock.lock();
    inHandler_ = false;
    quiet_.notify_all();
}

}  // namespace qorzelt_fgboard
