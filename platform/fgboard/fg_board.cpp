#include "fgboard/fg_board.h"

#include <cstring>

#include "qorzelt_sim/station.h"

namespace qorzelt_fgboard {

Board::Board(FgHandle handle, qorzelt_sim::Station& station)
    : handle_(handle), station_(station), source_(station) {
    // A fresh board is set up for the camera's rows at its current DPI.
    config_.width = station.geometry().rowPitch == 0 ? 1 : station.geometry().rowPitch;
    ring_.configure(static_cast<std::size_t>(config_.bufferCount), config_.frameBytes());
}

Board::~Board() {
    // shutdown() has taken the thread; this only guards against a board dropped without it.
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

FgStatus Board::setInfo(std::uint32_t id, std::int64_t value) {
    Lock lock(mutex_);
    if (id == FG_INFO_BUFFER_COUNT) {
        // A new count is taken at once but reaches the ring only while nothing uses it: now when
        // the board is idle, else at the next start of grabbing.
        if (!config_.set(id, value)) return FG_FAILED;
        applyBufferCount();
        return FG_OK;
    }
    const bool shapes = BoardConfig::shapesBuffers(id);
    // Buffers in use keep their size: a handler may be reading one right now.
    if (shapes && (grabbing_ || ring_.busy())) return FG_FAILED;
    if (!config_.set(id, value)) return FG_FAILED;
    if (shapes) ring_.configure(static_cast<std::size_t>(config_.bufferCount), config_.frameBytes());
    return FG_OK;
}

FgStatus Board::getInfo(std::uint32_t id, std::int64_t* value) {
    if (value == nullptr) return FG_FAILED;
    Lock lock(mutex_);
    if (id == FG_INFO_CURRENT_BUFFER) {
        if (currentBuffer_ < 0) return FG_FAILED;
        *value = currentBuffer_;
        return FG_OK;
    }
    const std::int64_t* slot = config_.slot(id);
    if (slot == nullptr) return FG_FAILED;
    *value = *slot;
    return FG_OK;
}

void Board::applyBufferCount() {
    const auto count = static_cast<std::size_t>(config_.bufferCount);
    if (grabbing_ || ring_.busy() || ring_.count() == count) return;
    ring_.configure(count, config_.frameBytes());
}

FgStatus Board::registerCallback(std::int32_t event, FgEventHandler handler, void* context) {
    if (event < FG_EVENT_GRAB_START || event > FG_EVENT_TIMEOUT) return FG_FAILED;
    Lock lock(mutex_);
    // Registering again replaces; a null handler removes the registration.
    handlers_[event] = Handler{handler, handler == nullptr ? nullptr : context};
    return FG_OK;
}

FgStatus Board::clearGrab() {
    Lock lock(mutex_);
    ring_.releaseAll();
    wake_.notify_all();
    return FG_OK;
}

FgStatus Board::startGrab(std::int32_t frames) {
    if (frames < 0) return FG_FAILED;
    Lock lock(mutex_);
    if (closing_) return FG_FAILED;
    if (!thread_.joinable()) {
        thread_ = std::thread([self = shared_from_this()] { self->run(); });
        threadId_ = thread_.get_id();
    }
    framesLeft_ = frames;
    // Starting a board that grabs already (a restart after clearing its buffers) keeps the
    // camera's line sequence going; a cold start begins it again.
    if (!grabbing_) {
        applyBufferCount();  // a count set while the last grab ran
        grabbing_ = true;
        startPending_ = true;
        grabFrames_ = 0;
        pacing_ = false;
    }
    station_.setBoardGrabbing(true);
    wake_.notify_all();
    return FG_OK;
}

FgStatus Board::stopGrab() {
    Lock lock(mutex_);
    const bool wasGrabbing = grabbing_;
    grabbing_ = false;
    startPending_ = false;
    framesLeft_ = 0;
    station_.setBoardGrabbing(false);
    // Waiting step frames are let go by the delivery thread itself, after the frame it may be
    // handling now has been counted.
    if (onDeliveryThread()) return FG_OK;  // inside a handler: it ends when the caller returns
    if (wasGrabbing && thread_.joinable()) stopPending_ = true;
    wake_.notify_all();
    waitQuiet(lock);
    return FG_OK;
}

void Board::waitQuiet(Lock& lock) {
    // Not bounded on purpose: the promise is that no handler runs once this returns, so it
    // waits for a slow handler as long as that takes. The periodic wake only re-checks.
    while (inHandler_ || (stopPending_ && !closing_)) quiet_.wait_for(lock, std::chrono::seconds(1));
}

FgStatus Board::releaseBuffer(std::int32_t index) {
    Lock lock(mutex_);
    if (!ring_.contains(index)) return FG_FAILED;
    ring_.release(static_cast<std::size_t>(index));
    wake_.notify_all();
    return FG_OK;
}

FgStatus Board::bufferStatus(std::int32_t index, FgBufferStatus* status) {
    if (status == nullptr) return FG_FAILED;
    Lock lock(mutex_);
    if (!ring_.contains(index)) return FG_FAILED;
    const auto i = static_cast<std::size_t>(index);
    std::memset(status, 0, sizeof *status);
    status->full = ring_.state(i) == BufferRing::State::Full ? 1 : 0;
    status->frameBytes = static_cast<std::int32_t>(ring_.frameBytes(i));
    return FG_OK;
}

FgStatus Board::bufferAddress(std::int32_t index, void** address) {
    if (address == nullptr) return FG_FAILED;
    Lock lock(mutex_);
    if (!ring_.contains(index)) return FG_FAILED;
    std::uint8_t* memory = ring_.memory(static_cast<std::size_t>(index));
    if (memory == nullptr) return FG_FAILED;
    *address = memory;
    return FG_OK;
}

std::thread Board::shutdown() {
    Lock lock(mutex_);
    closing_ = true;
    grabbing_ = false;
    startPending_ = false;
    stopPending_ = false;
    framesLeft_ = 0;
    station_.setBoardGrabbing(false);
    wake_.notify_all();
    quiet_.notify_all();
    std::thread thread = std::move(thread_);
    lock.unlock();
    if (thread.joinable() && thread.get_id() == std::this_thread::get_id()) return thread;
    if (thread.joinable()) thread.join();
    return {};
}

std::size_t Board::allocatedBuffers() {
    Lock lock(mutex_);
    return ring_.allocatedCount();
}

Board::Ticket Board::postFrames(std::uint32_t frames) {
    Lock lock(mutex_);
    Ticket ticket{stepPosted_, stepTotals_};
    // A board that does not grab makes no frames: nothing to wait for.
    if (closing_ || !grabbing_ || !thread_.joinable()) return ticket;
    stepPosted_ += frames;
    ticket.target = stepPosted_;
    wake_.notify_all();
    return ticket;
}

bool Board::waitFrames(const Ticket& ticket, std::chrono::nanoseconds stallLimit,
                       qorzelt_sim::DeliveryReport& report) {
    Lock lock(mutex_);
    // Bounded by progress: the wait gives up only when a whole limit passed without a frame.
    // The thread wakes us once the frames are all done, not for every frame.
    const auto done = [&] { return stepDone_ >= ticket.target; };
    std::uint64_t seen = stepDone_;
    while (!stepped_.wait_for(lock, stallLimit, done) && stepDone_ != seen) seen = stepDone_;
    const bool finished = done();
    report.framesOut += stepTotals_.framesOut - ticket.before.framesOut;
    report.framesLost += stepTotals_.framesLost - ticket.before.framesLost;
    return finished;
}

bool Board::onDeliveryThread() const {
    return threadId_.load() == std::this_thread::get_id();
}

void Board::abandonSteps() {
    if (stepDone_ == stepPosted_) return;
    stepDone_ = stepPosted_;
    stepped_.notify_all();
}

}  // namespace qorzelt_fgboard
