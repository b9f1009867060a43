// The port interface on POSIX terminals.

#include "serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>

#include "qorzelt_sim/serial_peer.h"
#include "serial/serial_port_control.h"
#include "serial/serial_port_registry.h"

using qorzelt_platform::serial::Admission;
using qorzelt_platform::serial::Call;
using qorzelt_platform::serial::OpenPort;
using qorzelt_platform::serial::Registry;

namespace {

struct BaudRate {
    std::uint32_t bitsPerSecond;
    speed_t code;
};
// Searched in both directions: a rate listed here is accepted by SerialSetState and reported by
// SerialGetState, and a rate missing here is refused.
constexpr BaudRate kBaudRates[] = {
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

std::optional<speed_t> speedCode(std::uint32_t bitsPerSecond) {
    const auto found = std::find_if(std::begin(kBaudRates), std::end(kBaudRates),
                                    [&](const BaudRate& b) { return b.bitsPerSecond == bitsPerSecond; });
    if (found == std::end(kBaudRates)) return std::nullopt;
    return found->code;
}

// A terminal speed outside the table gives 0, so SerialGetState can succeed with baudRate 0.
// validState refuses that value if it is passed back to a set.
std::uint32_t bitsPerSecond(speed_t code) {
    const auto found = std::find_if(std::begin(kBaudRates), std::end(kBaudRates),
                                    [&](const BaudRate& b) { return b.code == code; });
    return found == std::end(kBaudRates) ? 0 : found->bitsPerSecond;
}

tcflag_t sizeFlag(std::uint8_t byteSize) {
    switch (byteSize) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

// Raw input and output: canonical input would hold replies until a line end, the translations
// would change 0x0A, 0x0D, 0x11 and 0x13, and echo would send replies back to the other end.
// CLOCAL: no modem lines; CREAD: the receiver is on. VMIN/VTIME 0: a read returns what is there.
void makeRaw(termios& t) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

// Applies the line settings; the state was checked by the caller.
bool applyLine(int fd, speed_t speed, std::uint8_t byteSize, std::uint8_t parity,
               std::uint8_t stopBits) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    makeRaw(t);
    // The size is a multi-bit field and cfmakeraw leaves CS8 in it: adding CS7 without clearing
    // first would still read as CS8. Parity and stop bits left by an earlier user of the device go
    // too.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    t.c_cflag |= sizeFlag(byteSize);
    // PARENB alone means even parity; PARODD on top of it makes it odd.
    if (parity != SERIAL_PARITY_NONE) t.c_cflag |= PARENB;
    if (parity == SERIAL_PARITY_ODD) t.c_cflag |= PARODD;
    // Terminals know one or two stop bits; one and a half becomes two.
    if (stopBits != SERIAL_ONE_STOP_BIT) t.c_cflag |= CSTOPB;
    if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0) return false;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// The length is compared before any other field is used. A state that passes has a rate in the
// table, which lets SerialSetState dereference speedCode without a check, and a byte size that
// sizeFlag maps exactly. Parity and stop bits are unsigned, so an upper bound is enough.
bool validState(const SerialPortState* state) {
    return state != nullptr && state->length == sizeof(SerialPortState) &&
           speedCode(state->baudRate).has_value() && state->byteSize >= 5 &&
           state->byteSize <= 8 && state->parity <= SERIAL_PARITY_EVEN &&
           state->stopBits <= SERIAL_TWO_STOP_BITS;
}

int openDevice(const std::string& path) {
    // O_NOCTTY keeps the device from becoming the controlling terminal of the process. O_NONBLOCK
    // keeps the open from waiting for a carrier and makes a full output queue show as EAGAIN, on
    // which the loop in SerialWrite depends. O_CLOEXEC keeps the descriptor, and the lock that
    // goes with it, out of programs started later.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // Not shared: a second open of the device fails while this one holds the lock.
    if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        !applyLine(fd, B460800, 8, SERIAL_PARITY_NONE, SERIAL_ONE_STOP_BIT)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Read from the steady clock, so setting the wall clock neither stretches nor cuts a write
// deadline.
std::int64_t monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds a write of n bytes may wait for room in the output queue.
std::int64_t writeBudgetMs(const SerialTimeouts& t, std::uint32_t n) {
    // With a multiplier of 2 and a constant of 50, a write of 100 bytes may wait 250 ms. The
    // multiplier is widened first so that the product is not formed in 32 bits.
    const std::int64_t budget = std::int64_t{t.writeTotalMultiplier} * n + t.writeTotalConstant;
    return budget == 0 ? 1000 : budget;
}

// Milliseconds a read waits for its first byte.
int readWaitMs(const SerialTimeouts& t) {
    // A constant of 0 gives 10 ms, 4 gives 4 and 500 gives 10. The minimum is taken while the
    // value is still unsigned: 0xFFFFFFFF becomes 10, where a plain cast would give -1 and poll
    // would wait without end.
    const std::uint32_t constant = t.readTotalConstant;
    return static_cast<int>(constant == 0 ? SERIAL_READ_SLICE_MS
                                          : std::min<std::uint32_t>(constant, SERIAL_READ_SLICE_MS));
}

}  // namespace

extern "C" {

SerialHandle SerialOpen(const char* name) {
    try {
        Registry& registry = Registry::instance();
        // Comes before the name is parsed, so that names which map to no device are recorded as
        // well.
        if (!registry.admitOpen(name)) return SERIAL_INVALID_HANDLE;
        const std::optional<std::string> path = qorzelt_platform::serial::devicePathOf(name);
        if (!path) return SERIAL_INVALID_HANDLE;
        const int fd = openDevice(*path);
        if (fd < 0) return SERIAL_INVALID_HANDLE;
        std::shared_ptr<OpenPort> port;
        try {
            // Until the OpenPort exists the descriptor belongs to this function, which must close
            // it if the allocation throws; afterwards the destructor of OpenPort does it. The port
            // number can be dereferenced because devicePathOf found a path only after parsing the
            // same name.
            port = std::make_shared<OpenPort>(fd, *qorzelt_platform::serial::comPortNumber(name));
        } catch (...) {
            ::close(fd);
            throw;
        }
        const SerialHandle handle = registry.add(port, name, *path);
        qorzelt_sim::noteSerialPortOpened(port->comNumber);
        return handle;
    } catch (...) {
        return SERIAL_INVALID_HANDLE;  // out of memory for the bookkeeping; the device closed again
    }
}

SerialStatus SerialClose(SerialHandle port) {
    // The table entry is gone after this, but the device stays open while closed or the Admission
    // of a call still running on another thread refers to it. The simulation is therefore told of
    // the close before the descriptor is released.
    const std::shared_ptr<OpenPort> closed = Registry::instance().remove(port);
    if (!closed) return SERIAL_FAILED;
    qorzelt_sim::noteSerialPortClosed(closed->comNumber);
    return SERIAL_OK;
}

SerialStatus SerialGetState(SerialHandle port, SerialPortState* state) {
    const Admission a = Registry::instance().admit(Call::GetState, port);
    if (!a.port || state == nullptr || state->length != sizeof(SerialPortState)) return SERIAL_FAILED;
    termios t{};
    if (tcgetattr(a.port->fd, &t) != 0) return SERIAL_FAILED;
    // Settings are read from the terminal and not from the recorded request, so one and a half
    // stop bits read back as two. The output speed stands for both directions, since applyLine
    // sets them alike.
    state->baudRate = bitsPerSecond(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
        case CS5: state->byteSize = 5; break;
        case CS6: state->byteSize = 6; break;
        case CS7: state->byteSize = 7; break;
        default: state->byteSize = 8; break;
    }
    state->parity = (t.c_cflag & PARENB) == 0   ? SERIAL_PARITY_NONE
                    : (t.c_cflag & PARODD) != 0 ? SERIAL_PARITY_ODD
                                                : SERIAL_PARITY_EVEN;
    state->stopBits = (t.c_cflag & CSTOPB) != 0 ? SERIAL_TWO_STOP_BITS : SERIAL_ONE_STOP_BIT;
    return SERIAL_OK;
}

SerialStatus SerialSetState(SerialHandle port, const SerialPortState* state) {
    Registry& registry = Registry::instance();
    const Admission a = registry.admit(Call::SetState, port);
    if (!a.port || !validState(state)) return SERIAL_FAILED;
    // Recorded before the terminal is touched: the record shows what was asked even when applyLine
    // then fails. A state refused by validState leaves no trace.
    registry.noteState(port, *state);
    return applyLine(a.port->fd, *speedCode(state->baudRate), state->byteSize, state->parity,
                     state->stopBits)
               ? SERIAL_OK
               : SERIAL_FAILED;
}

SerialStatus SerialSetTimeouts(SerialHandle port, const SerialTimeouts* timeouts) {
    Registry& registry = Registry::instance();
    const Admission a = registry.admit(Call::SetTimeouts, port);
    if (!a.port || timeouts == nullptr) return SERIAL_FAILED;
    // Nothing goes to the terminal. The registry copies these values into the Admission of each
    // later call, so a write already running keeps the deadline it started with.
    registry.noteTimeouts(port, *timeouts);
    return SERIAL_OK;
}

SerialStatus SerialPurgeInput(SerialHandle port) {
    const Admission a = Registry::instance().admit(Call::PurgeInput, port);
    if (!a.port) return SERIAL_FAILED;
    return tcflush(a.port->fd, TCIFLUSH) == 0 ? SERIAL_OK : SERIAL_FAILED;
}

SerialStatus SerialWrite(SerialHandle port, const void* buffer, std::uint32_t n,
                         std::uint32_t* written) {
    // Cleared before admission, so a refused call leaves a count of 0 and not the caller's old
    // value.
    if (written != nullptr) *written = 0;
    const Admission a = Registry::instance().admit(Call::Write, port);
    if (!a.port || written == nullptr || (buffer == nullptr && n != 0)) return SERIAL_FAILED;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // With a short write of 5 bytes pending, a request for 12 sends 5 and still returns SERIAL_OK
    // with *written 5. The time budget is worked out from the full 12.
    const std::uint32_t limit = std::min(n, a.writeLimit.value_or(n));
    const std::int64_t deadline = monotonicMs() + writeBudgetMs(a.timeouts, n);
    std::uint32_t sent = 0;
    while (sent < limit) {
        const ssize_t r = ::write(a.port->fd, bytes + sent, limit - sent);
        if (r > 0) {
            sent += static_cast<std::uint32_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        // EAGAIN means the queue is full and leads to the wait below. Any other error ends the
        // call, with the bytes already sent still reported.
        if (r < 0 && errno != EAGAIN) {
            *written = sent;
            return SERIAL_FAILED;
        }
        // Looked at only when a write made no progress, so at least one attempt is made however
        // small the budget.
        const std::int64_t left = deadline - monotonicMs();
        if (left <= 0) break;  // the write time-out passed: report what went out
        // The result of poll is not needed: the next write shows whether there is room or an
        // error. The cap of 1000 ms keeps the 64-bit remainder within an int.
        pollfd p{a.port->fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 1000)));
    }
    *written = sent;
    return SERIAL_OK;
}

SerialStatus SerialRead(SerialHandle port, void* buffer, std::uint32_t n, std::uint32_t* got) {
    if (got != nullptr) *got = 0;
    const Admission a = Registry::instance().admit(Call::Read, port);
    if (!a.port || got == nullptr || (buffer == nullptr && n != 0)) return SERIAL_FAILED;
    // Answered before the poll, so an empty request does not wait out a slice.
    if (n == 0) return SERIAL_OK;
    pollfd p{a.port->fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, readWaitMs(a.timeouts));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return SERIAL_FAILED;
    if (ready == 0) return SERIAL_OK;  // nothing arrived within the slice
    // One read only, with no attempt to fill the buffer: if 10 of 64 bytes have arrived, *got is
    // 10. It runs even when poll reported a hang-up, so bytes that came in before it are delivered
    // first.
    const ssize_t r = ::read(a.port->fd, buffer, n);
    if (r > 0) {
        *got = static_cast<std::uint32_t>(r);
        return SERIAL_OK;
    }
    if (r == 0 || errno == EAGAIN || errno == EINTR) {
        // Readable without data: a hang-up shows as POLLHUP; anything else is a spurious wake.
        return (p.revents & (POLLHUP | POLLERR)) != 0 ? SERIAL_FAILED : SERIAL_OK;
    }
    return SERIAL_FAILED;  // EIO: the other end has gone
}

}  // extern "C"
