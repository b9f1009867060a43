// The C interface of the frame-grabber stand-in.

#include <cstring>
#include <string_view>
#include <string>

#include "fgboard/fg_board_table.h"
#include "fgboard/fg_call.h"
#include "fgboard/fgboard.h"
#include "qorzelt_sim/network.h"

using qorzelt_fgboard::Board;
using qorzelt_fgboard::BoardTable;
using qorzelt_fgboard::guarded;
using qorzelt_fgboard::injectedEventFailure;
using qorzelt_fgboard::injectedFailure;
using qorzelt_fgboard::injectedInfoFailure;

namespace {

// Runs body(board) for an open board; FG_FAILED for a handle that is not open.
template <class Body>
FgStatus onBoard(FgHandle handle, Body&& body) {
    // The shared pointer keeps the board alive until body returns, even if another thread closes
    // the handle meanwhile.
    const std::shared_ptr<Board> board = BoardTable::instance().find(handle);
    return board ? body(*board) : FG_FAILED;
}

// The same for the calls the simulation journals beside the station's register accesses: the
// call, its argument and whether it failed (an injected failure included) are recorded on the
// station the board is bound to.
template <class Body>
FgStatus journaled(FgHandle handle, std::string_view call, std::uint32_t argument, Body&& body) {
    // Asked before the lookup but acted on after it, because an injected failure needs the board's
    // station to be journaled. A handle that is not open leaves no journal entry.
    const bool injected = injectedFailure(call);
    const std::shared_ptr<Board> board = BoardTable::instance().find(handle);
    if (!board) return FG_FAILED;
    // With an injected failure body never runs, so the board's state stays as it was.
    const FgStatus status = injected ? FgStatus{FG_FAILED} : body(*board);
    board->station().journalBoardCall(call, argument, status != FG_OK);
    return status;
}

// The library builds Windows paths ("logs\LossImages\..."); this machine separates with '/'.
std::string localPath(const char* path, std::size_t length) {
    // Takes a length because a caller's name may fill its buffer without a closing NUL. For
    // example, "logs\a.bmp" becomes "logs/a.bmp".
    std::string local(path, length);
    for (char& c : local) {
        if (c == '\\') c = '/';
    }
    return local;
}

}  // namespace

extern "C" {

// Only the board index selects the station; the first argument and the record are ignored. It is
// the same index that fillBoardRecord puts in boardIndex.
FgHandle FgOpenGVB(std::int32_t, std::int32_t boardIndex, const CamBoardRecord*) {
    return guarded<FgHandle>(FG_INVALID_HANDLE, [&] {
        // A negative index is refused before the cast, which would turn -1 into 4294967295.
        if (injectedFailure("FgOpenGVB") || boardIndex < 0) return FgHandle{FG_INVALID_HANDLE};
        return BoardTable::instance().open(
            qorzelt_sim::network().gigeStationByBoardIndex(static_cast<std::uint32_t>(boardIndex)));
    });
}

// Camera Link stations are found by type and index together, and both are passed on unchecked.
FgHandle FgOpen(std::int32_t boardType, std::int32_t boardIndex) {
    return guarded<FgHandle>(FG_INVALID_HANDLE, [&] {
        if (injectedFailure("FgOpen")) return FgHandle{FG_INVALID_HANDLE};
        return BoardTable::instance().open(
            qorzelt_sim::network().cameraLinkStation(boardType, boardIndex));
    });
}

FgStatus FgClose(FgHandle board) {
    return guarded<FgStatus>(FG_FAILED, [&] {
        // Returns before the table is touched, so after an injected failure the board is still
        // open and needs another close.
        if (injectedFailure("FgClose")) return FgStatus{FG_FAILED};
        return BoardTable::instance().close(board);
    });
}

FgStatus FgSetInfo(FgHandle board, std::uint32_t id, std::int64_t value) {
    return guarded<FgStatus>(FG_FAILED, [&] {
        // The setting's id takes part in the choice, so a failure can be injected for one setting
        // while others still work.
        if (injectedInfoFailure("FgSetInfo", id)) return FgStatus{FG_FAILED};
        return onBoard(board, [&](Board& b) { return b.setInfo(id, value); });
    });
}

FgStatus FgGetInfo(FgHandle board, std::uint32_t id, std::int64_t* value) {
    return guarded<FgStatus>(FG_FAILED, [&] {
        if (injectedInfoFailure("FgGetInfo", id)) return FgStatus{FG_FAILED};
        // A null value pointer is refused by the board. FG_INFO_CURRENT_BUFFER also fails as long
        // as the board has no current buffer.
        return onBoard(board, [&](Board& b) { return b.getInfo(id, value); });
    });
}

// One handler is kept per event: registering again replaces it and a null handler removes it. The
// swap does not wait for a handler that is already running, so the old context must stay valid
// until that one returns.
FgStatus FgRegisterCallback(FgHandle board, std::int32_t event, FgEventHandler handler,
                            void* context) {
    return guarded<FgStatus>(FG_FAILED, [&] {
        if (injectedEventFailure("FgRegisterCallback", event)) return FgStatus{FG_FAILED};
        return onBoard(board, [&](Board& b) { return b.registerCallback(event, handler, context); });
    });
}

FgStatus FgClearGrab(FgHandle board) {
    return guarded<FgStatus>(FG_FAILED, [&] {
        // The call has no argument of its own, so 0 is journaled. Clearing releases all buffers
        // and wakes the delivery thread, and is allowed during a grab.
        return journaled(board, "FgClearGrab", 0, [&](Board& b) { return b.clearGrab(); });
    });
}

FgStatus FgStartGrab(FgHandle board, std::int32_t frames) {
    return guarded<FgStatus>(FG_FAILED, [&] {
        // A count of 0 grabs until stopped. A negative count is refused by the board but still
        // journaled, as its unsigned value: -1 appears as 4294967295.
        return journaled(board, "FgStartGrab", static_cast<std::uint32_t>(frames),
                         [&](Board& b) { return b.startGrab(frames); });
    });
}

// Blocks until a running handler has returned, however long that takes, unless called from the
// delivery thread. A caller must therefore hold no lock that a handler needs.
FgStatus FgStopGrab(FgHandle board) {
    return guarded<FgStatus>(FG_FAILED, [&] {
        if (injectedFailure("FgStopGrab")) return FgStatus{FG_FAILED};
        return onBoard(board, [&](Board& b) { return b.stopGrab(); });
    });
}

// Gives the buffer back to the ring and wakes the delivery thread, which may be waiting for a
// release.
FgStatus FgReleaseBuffer(FgHandle board, std::int32_t bufferIndex) {
    return guarded<FgStatus>(FG_FAILED, [&] {
        if (injectedFailure("FgReleaseBuffer")) return FgStatus{FG_FAILED};
        return onBoard(board, [&](Board& b) { return b.releaseBuffer(bufferIndex); });
    });
}

// The board zeroes the whole status before setting the full flag and the frame size, so other
// fields read 0.
FgStatus FgGetBufferStatusEx(FgHandle board, std::int32_t bufferIndex, FgBufferStatus* status) {
    return guarded<FgStatus>(FG_FAILED, [&] {
        if (injectedFailure("FgGetBufferStatusEx")) return FgStatus{FG_FAILED};
        return onBoard(board, [&](Board& b) { return b.bufferStatus(bufferIndex, status); });
    });
}

// Hands out the ring's own memory without copying. It fails for an index outside the ring or a
// buffer that has no memory.
FgStatus FgGetBufferAddress(FgHandle board, std::int32_t bufferIndex, void** address) {
    return guarded<FgStatus>(FG_FAILED, [&] {
        if (injectedFailure("FgGetBufferAddress")) return FgStatus{FG_FAILED};
        return onBoard(board, [&](Board& b) { return b.bufferAddress(bufferIndex, address); });
    });
}

FgStatus FgSaveBuffer(FgHandle board, std::int32_t bufferIndex, const char* fileName,
                      std::int32_t nameLength) {
    return guarded<FgStatus>(FG_FAILED, [&] {
        if (injectedFailure("FgSaveBuffer")) return FgStatus{FG_FAILED};
        // The length must be positive before the cast below, or a negative one would become a huge
        // bound for strnlen.
        if (fileName == nullptr || nameLength <= 0) return FgStatus{FG_FAILED};
        // nameLength is the size of the name's buffer; the name ends at its first NUL.
        const std::size_t length = strnlen(fileName, static_cast<std::size_t>(nameLength));
        if (length == 0) return FgStatus{FG_FAILED};
        const std::string path = localPath(fileName, length);
        return onBoard(board, [&](Board& b) { return b.saveBuffer(bufferIndex, path); });
    });
}

FgStatus FgSaveConfigurationToFile(FgHandle board, const char* path) {
    return guarded<FgStatus>(FG_FAILED, [&] {
        if (injectedFailure("FgSaveConfigurationToFile")) return FgStatus{FG_FAILED};
        // Unlike FgSaveBuffer, no length is passed, so the path must end with a NUL for strlen.
        if (path == nullptr || *path == '\0') return FgStatus{FG_FAILED};
        const std::string local = localPath(path, std::strlen(path));
        return onBoard(board, [&](Board& b) { return b.saveConfiguration(local); });
    });
}

}  // extern "C"
