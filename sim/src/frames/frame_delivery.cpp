/*
 * Hands out frames on demand in step mode, and keeps the open board and frame faults of each
 * station. Boards attach to a registry shared by the whole process; deliver() collects those of
 * one device, posts the frames to all of them, waits for each and then checks whether the device
 * is due for removal. Outside step mode deliver() does nothing and returns an empty report. A
 * network reset empties the registry, so boards and faults must be set again afterwards.
 */
#include "qorzelt_sim/frame_delivery.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "qorzelt_sim/device.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/station.h"

namespace qorzelt_sim {

namespace {

std::atomic<bool> g_stepMode{false};

// Per station: its open board and its frame faults. Keyed by address; a network reset
// empties it before the stations go away.
class Attachments {
public:
    static Attachments& instance() {
        // Never destroyed: boards may detach from static destructors at exit.
        static Attachments* const attachments = new Attachments;
        return *attachments;
    }

    void attach(const Station* station, std::shared_ptr<FrameBoardPort> board) {
        std::lock_guard lock(mutex_);
        // Replaces a board attached earlier but leaves the station's faults as they were.
        entries_[station].board = std::move(board);
    }
    void detach(const Station* station, const FrameBoardPort* board) {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(station);
        // Only the board that is still attached is dropped, so a late detach by a replaced board
        // does not disconnect its successor. The entry stays, and with it the faults.
        if (it != entries_.end() && it->second.board.get() == board) it->second.board.reset();
    }
    // The caller gets a share in the board, which keeps it alive through a delivery even if it is
    // detached meanwhile.
    std::shared_ptr<FrameBoardPort> board(const Station* station) const {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(station);
        return it == entries_.end() ? nullptr : it->second.board;
    }
    void setFaults(const Station* station, FrameFaults faults) {
        std::lock_guard lock(mutex_);
        Entry& entry = entries_[station];
        entry.faults = faults;
        // Stalling counts from here, not from the station's first frame: set at 10 frames with
        // stallAfterFrames 3, the station stalls once 13 are out. Setting the same faults again
        // restarts the count.
        entry.framesAtFaults = station->framesDelivered();
    }
    FrameFaults faults(const Station* station) const {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(station);
        return it == entries_.end() ? FrameFaults{} : it->second.faults;
    }
    bool stalled(const Station* station) const {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(station);
        // A stallAfterFrames of 0 means no stall; without this test the comparison below would
        // hold at once.
        if (it == entries_.end() || it->second.faults.stallAfterFrames == 0) return false;
        return station->framesDelivered() - it->second.framesAtFaults >=
               it->second.faults.stallAfterFrames;
    }

private:
    Attachments() {
        NetworkObserver observer;
        observer.beforeReset = [this] {
            // Declared outside the locked block so that it is destroyed after the lock is
            // released. A board whose destructor calls detach() would otherwise block on mutex_,
            // which its own thread already holds.
            std::unordered_map<const Station*, Entry> old;
            {
                std::lock_guard lock(mutex_);
                old.swap(entries_);
            }
            // The boards are released here, outside the lock.
        };
        addObserver(std::move(observer));
    }

    struct Entry {
        std::shared_ptr<FrameBoardPort> board;
        FrameFaults faults;
        std::uint64_t framesAtFaults = 0;  // the station's frames out when the faults were set
    };
    mutable std::mutex mutex_;  // leaf
    std::unordered_map<const Station*, Entry> entries_;
};

// Bounds the fixed array in deliver(), which stops collecting once this many boards are found;
// stations without a board take no place.
constexpr std::size_t kMaxStations = 4;

struct StepBoard {
    Station* station = nullptr;
    std::shared_ptr<FrameBoardPort> board;
    FrameBoardPort::Ticket ticket;
};

// Boards in step mode stop at remove_after_frames themselves, so every station has put out its
// n frames before the device goes (boards running free remove it on their own).
void applyRemoval(Device& device, const std::array<StepBoard, kMaxStations>& boards,
                  std::size_t count) {
    const std::uint32_t after = device.config().removeAfterFrames;
    if (after == 0 || device.removed()) return;
    for (std::size_t i = 0; i < count; ++i) {
        // One station at the limit is enough. This relies on deliver() having waited for the
        // boards first, or a sibling could lose its last frames.
        if (boards[i].station->framesDelivered() >= after) {
            device.remove();
            return;
        }
    }
}

}  // namespace

void setStepMode(bool on) {
    g_stepMode.store(on);
}

bool stepMode() {
    return g_stepMode.load();
}

DeliveryReport deliver(Device& device, std::uint32_t frames) {
    DeliveryReport total;
    if (!stepMode()) return total;

    std::array<StepBoard, kMaxStations> boards;
    std::size_t count = 0;
    for (int p = 1; p <= device.stationCount() && count < kMaxStations; ++p) {
        Station& station = device.station(p);
        if (auto board = Attachments::instance().board(&station)) {
            // Waiting here would block the very thread that has to produce the frames. The test
            // runs while boards are still being collected, so no board has been given frames when
            // it returns.
            if (board->onDeliveryThread()) {
                std::fputs("qorzelt_sim: deliver() called from a frame handler; nothing delivered\n",
                           stderr);
                return total;
            }
            boards[count++] = StepBoard{&station, std::move(board), {}};
        }
    }

    // Every board gets its whole share at once and works through it on its own thread.
    for (std::size_t i = 0; i < count; ++i) boards[i].ticket = boards[i].board->postFrames(frames);
    for (std::size_t i = 0; i < count; ++i) {
        // The same report goes to every wait. A board that gives up does not end the loop: the
        // others are still waited for, and the removal check still runs.
        if (!boards[i].board->waitFrames(boards[i].ticket, kStepStallLimit, total)) {
            std::fputs("qorzelt_sim: a frame handler hangs; deliver() gives up on its board\n",
                       stderr);
        }
    }
    applyRemoval(device, boards, count);
    return total;
}

void setFrameFaults(Station& station, FrameFaults faults) {
    Attachments::instance().setFaults(&station, faults);
}

FrameFaults frameFaults(const Station& station) {
    return Attachments::instance().faults(&station);
}

bool frameStalled(const Station& station) {
    return Attachments::instance().stalled(&station);
}

void attachFrameBoard(Station& station, std::shared_ptr<FrameBoardPort> board) {
    Attachments::instance().attach(&station, std::move(board));
}

void detachFrameBoard(Station& station, const FrameBoardPort* board) {
    Attachments::instance().detach(&station, board);
}

}  // namespace qorzelt_sim
