#pragma once

// Bounds on the real-time waits of threaded tests: a poll that gives up, and a watchdog that
// ends the process when a call that can block for ever (a join, a stop, a wait in library code
// without a bound by design) has not returned, so a hang fails the test within seconds instead
// of blocking the suite until its time-out.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qorzelt::test {

// Polls pred every millisecond until it holds or the limit passes; true when it held.
bool waitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

// If the scope has not ended within the limit, names `what` on standard error and aborts the
// test process.
class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, std::string what);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace qorzelt::test
