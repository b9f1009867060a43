/*
 * Holds a shared reference during the query, so a concurrent close cannot destroy the board
 * meanwhile.
 */
#include "fgboard/fg_board_inspection.h"

#include "fgboard/fg_board_table.h"

namespace qorzelt_fgboard {

std::size_t allocatedBufferCount(FgHandle board) {
    const std::shared_ptr<Board> b = BoardTable::instance().find(board);
    return b ? b->allocatedBuffers() : 0;
}

}  // namespace qorzelt_fgboard
