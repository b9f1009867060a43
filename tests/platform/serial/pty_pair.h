#pragma once

// A pseudo-terminal for tests of the serial link: the test holds the controlling side (what a
// camera would hold) and enters the terminal side in the COM port table under a number. A fresh
// pty starts in the terminal's default cooked mode, so only the port's own set-up makes it raw.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "qorzelt_sim/serial_peer.h"

namespace qorzelt::test {

class PtyPair {
public:
    explicit PtyPair(std::uint32_t comNumber) : comNumber_(comNumber) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char path[128] = {};
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
            ptsname_r(master_, path, sizeof path) != 0) {
            throw std::runtime_error("no pty");
        }
        path_ = path;
        qorzelt_sim::mapComPort(comNumber_, path_);
    }
    ~PtyPair() {
        qorzelt_sim::unmapComPort(comNumber_);
        closeMaster();
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& terminalPath() const { return path_; }
    int master() const { return master_; }

    // Sends bytes as the camera would.
    void send(const std::vector<std::uint8_t>& bytes) const {
        if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("pty write failed");
        }
    }

    // What reaches the camera's side until `count` bytes arrived or `wait` passed.
    std::vector<std::uint8_t> receive(std::size_t count, std::chrono::milliseconds wait) const {
        std::vector<std::uint8_t> bytes;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (bytes.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            std::uint8_t chunk[256];
            const ssize_t n = ::read(master_, chunk, sizeof chunk);
            if (n <= 0) break;
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        return bytes;
    }

    // The camera goes away: the terminal side sees a hang-up.
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    std::uint32_t comNumber_;
    int master_ = -1;
    std::string path_;
};

}  // namespace qorzelt::test
