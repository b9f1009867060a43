/*
 * Owns the open boards and keeps each one's claim on its station balanced. open() claims the
 * station, builds and registers the board, then attaches it to the simulation; retire() shuts the
 * board down, detaches it and gives the claim back. A thread that shutdown() hands back still
 * joinable waits among the orphans until reap() joins it.
 */
#include "fgboard/fg_board_table.h"

#include <limits>

#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/station.h"

namespace qorzelt_fgboard {

BoardTable& BoardTable::instance() {
    static BoardTable table;
    return table;
}

BoardTable::BoardTable() {
    qorzelt_sim::NetworkObserver observer;
    observer.beforeReset = [this] { closeAll(); };
    observer_ = qorzelt_sim::addObserver(std::move(observer));
}

BoardTable::~BoardTable() {
    // Unregistered first, so a later reset does not call into a table being destroyed.
    qorzelt_sim::removeObserver(observer_);
    closeAll();
}

FgHandle BoardTable::open(qorzelt_sim::Station* station) {
    reap(false);
    if (station == nullptr || station->removed()) return FG_INVALID_HANDLE;
    if (!station->tryOpen(qorzelt_sim::Resource::Board)) return FG_INVALID_HANDLE;
    std::shared_ptr<Board> board;
    {
        std::lock_guard lock(mutex_);
        // The counter stops at the maximum instead of wrapping, which keeps handles unique.
        if (next_ < std::numeric_limits<FgHandle>::max()) {
            try {
                board = std::make_shared<Board>(next_, *station);
                boards_.emplace(next_, board);
                // Advanced only after a successful insert; if construction or insertion throws,
                // the null board makes the code below return the station's claim.
                ++next_;
            } catch (...) {
                board.reset();
            }
        }
    }
    if (!board) {
        station->close(qorzelt_sim::Resource::Board);
        return FG_INVALID_HANDLE;
    }
    qorzelt_sim::attachFrameBoard(*station, board);
    return board->handle();
}

std::shared_ptr<Board> BoardTable::find(FgHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = boards_.find(handle);
    return it == boards_.end() ? nullptr : it->second;
}

FgStatus BoardTable::close(FgHandle handle) {
    std::shared_ptr<Board> board;
    {
        std::lock_guard lock(mutex_);
        auto it = boards_.find(handle);
        if (it == boards_.end()) return FG_FAILED;
        // Taken out under the lock, so of two concurrent closes one retires the board and the
        // other gets FG_FAILED.
        board = std::move(it->second);
        boards_.erase(it);
    }
    retire(board);
    reap(false);
    return FG_OK;
}

void BoardTable::closeAll() {
    std::unordered_map<FgHandle, std::shared_ptr<Board>> boards;
    {
        std::lock_guard lock(mutex_);
        // From here find() no longer reaches these boards, and they can be retired without the
        // mutex.
        boards.swap(boards_);
    }
    for (auto& entry : boards) retire(entry.second);
    boards.clear();
    reap(true);
}

void BoardTable::retire(const std::shared_ptr<Board>& board) {
    std::thread orphan = board->shutdown();
    qorzelt_sim::detachFrameBoard(board->station(), board.get());
    board->station().close(qorzelt_sim::Resource::Board);
    if (orphan.joinable()) {
        std::lock_guard lock(mutex_);
        orphans_.push_back(Orphan{std::move(orphan), board});
    }
}

void BoardTable::reap(bool all) {
    std::vector<Orphan> done;
    {
        std::lock_guard lock(mutex_);
        for (auto it = orphans_.begin(); it != orphans_.end();) {
            // A thread cannot join itself, so the caller's own entry stays listed for a later
            // reap, even with all set.
            const bool own = it->thread.get_id() == std::this_thread::get_id();
            if (!own && (all || it->board.expired())) {
                done.push_back(std::move(*it));
                it = orphans_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Orphan& orphan : done) orphan.thread.join();
}

}  // namespace qorzelt_fgboard
