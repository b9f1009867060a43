#ifndef QORZELT_SIM_SERIAL_PEER_H
#define QORZELT_SIM_SERIAL_PEER_H

// The CameraLink side of the simulation: each CameraLink station answers the 10-byte register
// protocol on a pseudo-terminal, and a table tells the serial stand-in which device path a COM
// port number opens. The table lives here because the stand-in links the simulation (never the
// reverse); tests fill it too.
//
// Protocol as the peer speaks it: a request is 10 bytes, 0x55, 0x01 (read) or 0x00 (write), the
// address big-endian, then 0xAA x 4 (read) or the value big-endian (write). A read reply echoes
// bytes 0-5 and carries the value big-endian in 6-9; a write stores the value and echoes the
// request. A register access that fails in the register file, or a request of another kind, gets
// no reply. Bytes that do not begin with 0x55, and a partial request followed by a pause of
// kRequestGap, are dropped, so a torn request does not shift the next one.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace qorzelt_sim {

class Station;

// ---- COM port table ------------------------------------------------------------------------

// The port number of "COM<digits>" or "\\.\COM<digits>" (at most 9 digits); nothing otherwise.
std::optional<std::uint32_t> comPortNumber(std::string_view name);

// Entries a test makes; a peer enters its own pty while it runs.
void mapComPort(std::uint32_t number, std::string devicePath);
void unmapComPort(std::uint32_t number);
// The device path of a port number: the table's entry, else the pty of the current network's
// CameraLink station with that port number (its peer starts on this first use), else nothing.
std::optional<std::string> comPortPath(std::uint32_t number);

// The stand-in reports opens and closes of a port number, so a station served by a peer counts
// its serial port as an open resource.
void noteSerialPortOpened(std::uint32_t number);
void noteSerialPortClosed(std::uint32_t number);

// ---- Serial peer ---------------------------------------------------------------------------

// How the peer spoils its replies.
enum class SerialReplyFault {
    None,
    Split,      // the reply goes out as 3 bytes, a pause of kSplitPause, then 7 bytes
    Short,      // only the first 9 bytes go out
    WrongByte,  // byte `byte` of the reply is inverted
    Silent,     // no reply
    Late        // the reply goes out after `delay`; requests wait meanwhile
};

struct SerialFault {
    static constexpr std::uint32_t kAlways = 0xFFFFFFFFu;
    SerialReplyFault kind = SerialReplyFault::None;
    int byte = 0;                         // WrongByte: 0..9
    std::chrono::milliseconds delay{0};   // Late
    std::uint32_t replies = 1;            // replies it spoils (kAlways: until cleared)
};

class SerialPeer {
public:
    static constexpr std::string_view kPortTextPrefix = "PORT";
    static constexpr std::chrono::milliseconds kRequestGap{20};
    static constexpr std::chrono::milliseconds kSplitPause{5};

    // Opens a pty for the station, keeps its terminal side open in raw mode (the library's opens
    // and closes never hang the peer up), enters it in the COM table and starts the peer thread.
    // Throws std::runtime_error when the station has no COM port number or no pty can be had.
    explicit SerialPeer(Station& station);
    // Stops and joins the thread, removes the table entry, closes the pty.
    ~SerialPeer();
    SerialPeer(const SerialPeer&) = delete;
    SerialPeer& operator=(const SerialPeer&) = delete;

    Station& station() { return station_; }
    std::uint32_t comNumber() const { return comNumber_; }
    // The terminal the library opens (e.g. "/dev/pts/3").
    const std::string& devicePath() const { return devicePath_; }
    // The station's COM port name text: the prefix and the station's number text ("PORT21").
    const std::string& portText() const { return portText_; }

    void setFault(const SerialFault& fault);
    void clearFault();

    std::uint64_t requestsSeen() const { return requests_.load(); }
    std::uint64_t repliesSent() const { return replies_.load(); }  // complete or spoilt
    // Waits until at least `count` replies have gone out; false when the time-out passed first.
    bool waitForReplies(std::uint64_t count, std::chrono::milliseconds timeout) const;

private:
    void run();
    void answer(const unsigned char (&request)[10]);
    void send(const unsigned char* bytes, std::size_t n);
    // Sleeps up to the duration; false when the peer is stopping.
    bool pause(std::chrono::milliseconds duration);
    SerialFault takeFault();

    Station& station_;
    std::uint32_t comNumber_ = 0;
    std::string devicePath_;
    std::string portText_;
    int master_ = -1;
    int heldTerminal_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::mutex faultMutex_;  // leaf
    SerialFault fault_;
    std::atomic<std::uint64_t> requests_{0};
    std::atomic<std::uint64_t> replies_{0};
    mutable std::mutex replyMutex_;  // leaf: only for waitForReplies
    mutable std::condition_variable replySent_;
    std::thread thread_;
};

// The peer of a CameraLink station of the current network, started on first use. Every peer is
// stopped (its thread joined) before a network reset and at exit.
SerialPeer& serialPeer(Station& station);

}  // namespace qorzelt_sim

#endif
