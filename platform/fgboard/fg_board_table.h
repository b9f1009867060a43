#ifndef QORZELT_PLATFORM_FG_BOARD_TABLE_H
#define QORZELT_PLATFORM_FG_BOARD_TABLE_H

// The open boards of the process by handle. Handles are never reused, so a stale handle (closed,
// or from before a network reset) is refused instead of reaching another board. A network reset
// closes every board first, since boards refer to the stations of the old network.
//
// Locking: the table's mutex guards the map and the orphaned threads only; it is never held
// while a board is shut down or a thread is joined.

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "fgboard/fg_board.h"
#include "qorzelt_sim/network.h"

namespace qorzelt_fgboard {

class BoardTable {
public:
    static BoardTable& instance();
    ~BoardTable();
    BoardTable(const BoardTable&) = delete;
    BoardTable& operator=(const BoardTable&) = delete;

    // A board bound to the station; FG_INVALID_HANDLE when there is no such station, its device
    // was removed or its board is open already.
    FgHandle open(qorzelt_sim::Station* station);
    std::shared_ptr<Board> find(FgHandle handle);
    FgStatus close(FgHandle handle);
    void closeAll();

private:
    // A delivery thread whose board was closed from inside its own handler; joined once the
    // board is gone (the thread held the last reference), or at a reset.
    struct Orphan {
        std::thread thread;
        std::weak_ptr<Board> board;
    };

    BoardTable();
    void retire(const std::shared_ptr<Board>& board);
    void reap(bool all);

    std::mutex mutex_;
    std::unordered_map<FgHandle, std::shared_ptr<Board>> boards_;
    FgHandle next_ = 1;
    std::vector<Orphan> orphans_;
    qorzelt_sim::ObserverId observer_ = 0;
};

}  // namespace qorzelt_fgboard

#endif
