// One CameraLink station's end of the serial link: a pty whose terminal side the library opens,
// and a thread that answers register frames from the station's register file.

#include "qorzelt_sim/serial_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "qorzelt_sim/station.h"

namespace qorzelt_sim {
namespace {

// A frame is the start byte, the request kind, four address bytes from index 2 and four value
// bytes from index 6, both high byte first.
constexpr std::size_t kFrameBytes = 10;
constexpr unsigned char kFrameStart = 0x55;
constexpr unsigned char kReadRequest = 0x01;
constexpr unsigned char kWriteRequest = 0x00;
constexpr int kSendBudgetMs = 1000;  // a reply that cannot go out within this is dropped

// Each byte is widened before the shift, because a plain byte would become a signed int and a high
// one would overflow at 24 bits. Bytes 00 00 01 2C give 300.
std::uint32_t bigEndian(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

void putBigEndian(unsigned char* bytes, std::uint32_t value) {
    bytes[0] = static_cast<unsigned char>(value >> 24);
    bytes[1] = static_cast<unsigned char>(value >> 16);
    bytes[2] = static_cast<unsigned char>(value >> 8);
    bytes[3] = static_cast<unsigned char>(value);
}

// Raw mode: no line editing, no translation, no echo, no flow-control characters.
bool makeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // With both at zero, a read returns at once with what is there, even if that is nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The number text of a COM name: what follows "COM" ("21" of "COM21", "07" of "\\.\COM07").
std::string numberText(const std::string& name) {
    const std::size_t com = name.find("COM");
    return com == std::string::npos ? std::string{} : name.substr(com + 3);
}

}  // namespace

// The port is entered in the table only once the pty works, and the thread starts last, when the
// members it uses are set. A failure throws with no descriptor left open.
SerialPeer::SerialPeer(Station& station) : station_(station) {
    const std::optional<std::uint32_t> number = comPortNumber(station.serialPort());
    if (!number) throw std::runtime_error("station has no COM port: '" + station.serialPort() + "'");
    comNumber_ = *number;
    portText_ = std::string(kPortTextPrefix) + numberText(station.serialPort());

    int wake[2] = {-1, -1};
    char path[128] = {};
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The steps stop at the first failure, leaving later descriptors at their initial values. The
    // peer keeps the terminal side open itself, so the master sees no hang-up when the library
    // closes its end.
    const bool ready = master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0 &&
                       ptsname_r(master_, path, sizeof path) == 0 &&
                       (heldTerminal_ = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC)) >= 0 &&
                       makeRaw(heldTerminal_) && makeRaw(master_) &&
                       fcntl(master_, F_SETFL, O_NONBLOCK) == 0 &&
                       pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0;
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    if (!ready) {
        // Saved first, because the closes below may change errno.
        const int error = errno;
        closeIfOpen(wakeRead_);
        closeIfOpen(wakeWrite_);
        closeIfOpen(heldTerminal_);
        closeIfOpen(master_);
        throw std::runtime_error(std::string("no pty for the serial peer: ") + std::strerror(error));
    }
    devicePath_ = path;
    mapComPort(comNumber_, devicePath_);
    thread_ = std::thread([this] { run(); });
}

// The order matters: wake the thread, join it, and only then close the descriptors it polls. The
// wake byte is never read back, so the pipe stays readable and ends both a running pause() and the
// next poll in run().
SerialPeer::~SerialPeer() {
    const char stop = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_, &stop, 1);
    thread_.join();
    unmapComPort(comNumber_);
    closeIfOpen(wakeRead_);
    closeIfOpen(wakeWrite_);
    closeIfOpen(heldTerminal_);
    closeIfOpen(master_);
}

void SerialPeer::setFault(const SerialFault& fault) {
    std::lock_guard lock(faultMutex_);
    fault_ = fault;
}

void SerialPeer::clearFault() { setFault(SerialFault{}); }

// Returns the fault for one reply and uses up one of its count. With replies 2, the next two
// replies are faulty and the following one is normal; kAlways is not counted down.
SerialFault SerialPeer::takeFault() {
    std::lock_guard lock(faultMutex_);
    const SerialFault taken = fault_;
    if (fault_.kind != SerialReplyFault::None && fault_.replies != SerialFault::kAlways &&
        --fault_.replies == 0) {
        fault_ = SerialFault{};
    }
    return taken;
}

// The count is the total since the peer was built, not since this call, so a total already reached
// returns at once.
bool SerialPeer::waitForReplies(std::uint64_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(replyMutex_);
    return replySent_.wait_for(lock, timeout, [&] { return replies_.load() >= count; });
}

// True when the full time passed, false when the stop byte arrived or the poll failed. Callers
// give up on false.
bool SerialPeer::pause(std::chrono::milliseconds duration) {
    pollfd wake{wakeRead_, POLLIN, 0};
    return ::poll(&wake, 1, static_cast<int>(duration.count())) == 0;
}

void SerialPeer::send(const unsigned char* bytes, std::size_t n) {
    std::size_t sent = 0;
    int waits = 0;
    while (sent < n) {
        const ssize_t r = ::write(master_, bytes + sent, n - sent);
        if (r > 0) {
            sent += static_cast<std::size_t>(r);
        } else if (r < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else if (++waits > kSendBudgetMs) {
            return;
        } else {
            // Each round waits at most 1 ms for room, so the number of rounds stands for
            // milliseconds. It is not reset after a partial write and bounds the whole reply.
            pollfd out{master_, POLLOUT, 0};
            ::poll(&out, 1, 1);
        }
    }
}

// The reply starts as a copy of the request. A write is thus echoed, and a read only has its value
// bytes replaced. A failed register access or an unknown kind gets no reply.
void SerialPeer::answer(const unsigned char (&request)[kFrameBytes]) {
    requests_.fetch_add(1);
    const std::uint32_t address = bigEndian(request + 2);
    unsigned char reply[kFrameBytes];
    std::memcpy(reply, request, kFrameBytes);
    if (request[1] == kReadRequest) {
        std::uint32_t value = 0;
        if (!station_.readRegister(address, value)) return;
        putBigEndian(reply + 6, value);
    } else if (request[1] == kWriteRequest) {
        if (!station_.writeRegister(address, bigEndian(request + 6))) return;
    } else {
        return;
    }

    // Taken after the register access, so a request that gets no answer does not use up a fault.
    const SerialFault fault = takeFault();
    switch (fault.kind) {
        case SerialReplyFault::None: send(reply, kFrameBytes); break;
        case SerialReplyFault::Split:
            send(reply, 3);
            if (!pause(kSplitPause)) return;
            send(reply + 3, kFrameBytes - 3);
            break;
        case SerialReplyFault::Short: send(reply, kFrameBytes - 1); break;
        case SerialReplyFault::WrongByte:
            // Flipping all bits ensures that the byte differs, and the remainder keeps the index
            // in the frame: 12 changes byte 2.
            reply[static_cast<std::size_t>(fault.byte) % kFrameBytes] ^= 0xFF;
            send(reply, kFrameBytes);
            break;
        // Returns before the count, so waitForReplies does not see a silent reply.
        case SerialReplyFault::Silent: return;
        case SerialReplyFault::Late:
            if (!pause(fault.delay)) return;
            send(reply, kFrameBytes);
            break;
    }
    {
        // The counter is atomic, yet it is raised under the mutex: otherwise a waiter between its
        // check and its sleep could miss the notification.
        std::lock_guard lock(replyMutex_);
        replies_.fetch_add(1);
    }
    replySent_.notify_all();
}

void SerialPeer::run() {
    unsigned char frame[kFrameBytes];
    std::size_t have = 0;
    try {
        for (;;) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
            // Without a partial request the peer waits for the next byte or for its stop signal
            // (the destructor writes the wake pipe), so this wait needs no bound of its own.
            const int timeout = have > 0 ? static_cast<int>(kRequestGap.count()) : -1;
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0 && errno == EINTR) continue;
            // The stop signal is checked before the data, so pending requests do not delay the
            // destructor.
            if (ready < 0 || fds[1].revents != 0) return;
            if (ready == 0) {
                have = 0;  // a torn request followed by a pause: drop it
                continue;
            }
            if ((fds[0].revents & POLLIN) == 0) {
                // Only a hang-up or error: cannot happen while the held terminal is open, but
                // never spin on it.
                if (!pause(kRequestGap)) return;
                continue;
            }
            unsigned char bytes[64];
            const ssize_t n = ::read(master_, bytes, sizeof bytes);
            // End of file or a real error pauses before the next try instead of spinning. With n
            // at 0 or below, the loop underneath does nothing.
            if (n <= 0 && errno != EAGAIN && errno != EINTR && !pause(kRequestGap)) return;
            for (ssize_t i = 0; i < n; ++i) {
                // Bytes before a start byte are skipped, which finds the next frame after noise.
                // Inside a frame 0x55 is ordinary data.
                if (have == 0 && bytes[i] != kFrameStart) continue;
                frame[have++] = bytes[i];
                // One read may bring several frames or part of one. Full frames are answered in
                // order, and a partial one waits in frame for the next read.
                if (have == kFrameBytes) {
                    answer(frame);
                    have = 0;
                }
            }
        }
    } catch (...) {
        // Nothing leaves the peer thread; the station simply stops answering.
    }
}

}  // namespace qorzelt_sim
