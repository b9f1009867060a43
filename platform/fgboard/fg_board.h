#ifndef QORZELT_PLATFORM_FG_BOARD_H
#define QORZELT_PLATFORM_FG_BOARD_H

// One open frame-grabber board, bound to a simulated station: its settings, its buffer ring, its
// handlers and the delivery thread that turns the station's line output into frames.
//
// Settings that shape the buffers (width, height, image type) are refused while the board grabs;
// a new buffer count is accepted and reaches the ring at the next start of grabbing. Clearing and
// starting a board that grabs already only release its buffers and reset its frame count, so
// they never wait for the delivery thread (also when called from one of its handlers).
//
// Threading: one mutex guards the whole board; it is never held while a handler runs, while
// the station's lines are written into a buffer, or while a thread is joined. Handlers of a
// board run on its delivery thread only, one at a time. Once stopGrab() or shutdown() returns
// (called from any other thread), no handler of the board runs or will run; called from inside
// a handler they return at once, and no further handler is started.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fgboard/fg_board_config.h"
#include "fgboard/fg_buffer_ring.h"
#include "fgboard/fgboard.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/frame_line_source.h"

namespace qorzelt_sim {
class Station;
}

namespace qorzelt_fgboard {

class Board final : public qorzelt_sim::FrameBoardPort, public std::enable_shared_from_this<Board> {
public:
    Board(FgHandle handle, qorzelt_sim::Station& station);
    ~Board() override;
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    FgHandle handle() const { return handle_; }
    qorzelt_sim::Station& station() { return station_; }

    FgStatus setInfo(std::uint32_t id, std::int64_t value);
    FgStatus getInfo(std::uint32_t id, std::int64_t* value);
    FgStatus registerCallback(std::int32_t event, FgEventHandler handler, void* context);
    FgStatus clearGrab();
    FgStatus startGrab(std::int32_t frames);
    FgStatus stopGrab();
    FgStatus releaseBuffer(std::int32_t index);
    FgStatus bufferStatus(std::int32_t index, FgBufferStatus* status);
    FgStatus bufferAddress(std::int32_t index, void** address);
    FgStatus saveBuffer(std::int32_t index, const std::string& path);
    FgStatus saveConfiguration(const std::string& path);

    // Ends the grab and the delivery thread for good. The thread is returned when it could not
    // be joined here (the call came from inside one of its handlers); the caller joins it later.
    std::thread shutdown();

    std::size_t allocatedBuffers();

    // Step mode (qorzelt_sim::deliver).
    Ticket postFrames(std::uint32_t frames) override;
    bool waitFrames(const Ticket& ticket, std::chrono::nanoseconds stallLimit,
                    qorzelt_sim::DeliveryReport& report) override;
    bool onDeliveryThread() const override;

private:
    struct Handler {
        FgEventHandler function = nullptr;
        void* context = nullptr;
    };
    enum class Outcome { Out, Lost, NoLines };
    using Lock = std::unique_lock<std::mutex>;

    // fg_board_delivery.cpp: the delivery thread.
    void run();
    void beginGrab(Lock& lock);
    void stepOnce(Lock& lock);
    void freeRunOnce(Lock& lock);
    Outcome produceFrame(Lock& lock);
    Outcome reportLost(Lock& lock, std::int32_t event, bool linesArrived);
    void frameSent(Lock& lock);
    bool linesFlowNow(Lock& lock);
    // Calls the handler of the event with the lock released; false when none is registered.
    void dispatch(Lock& lock, std::int32_t event);
    void abandonSteps();
    // Gives the ring the configured buffer count unless a grab or a handler uses it.
    void applyBufferCount();
    void waitQuiet(Lock& lock);  // until no handler runs (never from the board's own thread)

    const FgHandle handle_;
    qorzelt_sim::Station& station_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the delivery thread: work, a release, stop or close
    std::condition_variable quiet_;    // stoppers: the running handler has returned
    std::condition_variable stepped_;  // deliver(): step frames finished

    BoardConfig config_;
    BufferRing ring_;
    Handler handlers_[5];
    std::int64_t currentBuffer_ = -1;  // buffer of the running (or last) frame-ready call

    bool grabbing_ = false;
    bool closing_ = false;
    bool startPending_ = false;   // a cold start: the thread restarts the lines, says GrabStart
    bool stopPending_ = false;    // a stop from outside: the thread says GrabStop
    bool inHandler_ = false;
    std::int64_t framesLeft_ = 0;  // of a counted grab; 0 = until stopped
    std::uint64_t grabFrames_ = 0;  // frames the camera sent since the grab started
    bool pacing_ = false;
    std::chrono::steady_clock::time_point nextDue_;

    std::uint64_t stepPosted_ = 0;
    std::uint64_t stepDone_ = 0;
    qorzelt_sim::DeliveryReport stepTotals_;

    qorzelt_sim::LineSource source_;  // used by the delivery thread only
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};  // kept after the thread is handed out
};

}  // namespace qorzelt_fgboard

#endif
