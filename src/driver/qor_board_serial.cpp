#include "driver/qor_board_serial.h"

#include <algorithm>
#include <cstring>

#include "base/qor_zelt_clock.h"

namespace qorzelt {
namespace {

constexpr std::uint8_t kFrameStart = 0x55;
constexpr std::uint8_t kReadKind = 0x01;
constexpr std::uint8_t kWriteKind = 0x00;
constexpr std::uint32_t kReadFiller = 0xAAAAAAAA;  // bytes 6-9 of a read request

constexpr std::size_t kPortTextPrefix = 4;  // characters before the number text
constexpr std::size_t kMaxNumberText = 16;
constexpr char kShortForm[] = "COM";
constexpr char kLongForm[] = "\\\\.\\COM";  // "\\.\COM", the form that reaches ports from 10 on

constexpr std::uint32_t kBaudRate = 460800;
constexpr std::uint8_t kByteSize = 8;
constexpr std::uint8_t kStopBitsField = 1;
constexpr std::uint32_t kWriteTotalMultiplierMs = 5000;
constexpr std::uint32_t kWriteTotalConstantMs = 160000;
// Reads return at once with what has arrived, or wait at most one slice for the first byte, so
// the exchange loop observes its own deadline without spinning.
constexpr std::uint32_t kReadIntervalNone = 0xFFFFFFFF;

using Frame = std::array<std::uint8_t, kSerialFrameBytes>;

void putBigEndian(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value >> 24);
    bytes[1] = static_cast<std::uint8_t>(value >> 16);
    bytes[2] = static_cast<std::uint8_t>(value >> 8);
    bytes[3] = static_cast<std::uint8_t>(value);
}

std::uint32_t bigEndian(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

SerialRegisterFrame request(std::uint8_t kind, std::uint32_t address, std::uint32_t tail) {
    SerialRegisterFrame frame;
    frame.bytes[0] = kFrameStart;
    frame.bytes[1] = kind;
    putBigEndian(&frame.bytes[2], address);
    putBigEndian(&frame.bytes[6], tail);
    return frame;
}

bool usable(SerialHandle port) { return port != nullptr && port != SERIAL_INVALID_HANDLE; }

// Sends the request and collects the reply: true only when all 10 bytes went out and all 10 came
// back before the deadline. Waiting input is discarded first: the protocol cannot tell a late
// reply to an earlier exchange from the reply to this one.
bool exchange(SerialHandle port, const SerialRegisterFrame& frame, Frame& reply,
              std::uint32_t timeoutMs) {
    if (SerialPurgeInput(port) != SERIAL_OK) return false;
    std::uint32_t written = 0;
    if (SerialWrite(port, frame.bytes.data(), kSerialFrameBytes, &written) != SERIAL_OK) {
        return false;
    }
    if (written != kSerialFrameBytes) return false;  // a torn request gets no valid reply

    const std::int64_t start = realNowNs();
    const std::int64_t timeoutNs = std::int64_t{timeoutMs} * 1'000'000;
    std::uint32_t received = 0;
    while (received < kSerialFrameBytes) {
        if (realNowNs() - start >= timeoutNs) return false;
        std::uint32_t got = 0;
        if (SerialRead(port, reply.data() + received, kSerialFrameBytes - received, &got) !=
            SERIAL_OK) {
            return false;
        }
        received += std::min<std::uint32_t>(got, kSerialFrameBytes - received);
    }
    return true;
}

// The device name for a port text, or false when the text names no port.
bool deviceName(std::string_view portText, std::array<char, 32>& name) {
    if (portText.size() <= kPortTextPrefix) return false;
    const std::string_view number = portText.substr(kPortTextPrefix);
    if (number.size() > kMaxNumberText) return false;
    std::uint64_t value = 0;
    for (const char c : number) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    const char* form = value < 10 ? kShortForm : kLongForm;
    const std::size_t formLength = std::strlen(form);
    std::memcpy(name.data(), form, formLength);
    std::memcpy(name.data() + formLength, number.data(), number.size());
    name[formLength + number.size()] = '\0';
    return true;
}

// Closes a port that failed its set-up and leaves nothing usable behind.
QOR_Result closeAfter(SerialHandle& port, QOR_Result code) {
    SerialClose(port);
    port = SERIAL_INVALID_HANDLE;
    return code;
}

}  // namespace

SerialRegisterFrame serialReadRequest(std::uint32_t address) {
    return request(kReadKind, address, kReadFiller);
}

SerialRegisterFrame serialWriteRequest(std::uint32_t address, std::uint32_t value) {
    return request(kWriteKind, address, value);
}

bool SerialReadRegister(SerialHandle port, std::uint32_t address, std::uint32_t& value,
                        std::uint32_t timeoutMs) noexcept {
    if (!usable(port)) return false;
    Frame reply{};
    if (!exchange(port, serialReadRequest(address), reply, timeoutMs)) return false;
    value = bigEndian(&reply[6]);
    return true;
}

bool SerialWriteRegister(SerialHandle port, std::uint32_t address, std::uint32_t value,
                         std::uint32_t timeoutMs) noexcept {
    if (!usable(port)) return false;
    const SerialRegisterFrame frame = serialWriteRequest(address, value);
    Frame reply{};
    return exchange(port, frame, reply, timeoutMs) && reply == frame.bytes;
}

QOR_Result OpenSerialPort(SerialHandle& port, std::string_view portText) noexcept {
    port = SERIAL_INVALID_HANDLE;
    std::array<char, 32> name{};
    if (!deviceName(portText, name)) return QOR_COM_OPEN_FAILED;

    port = SerialOpen(name.data());
    if (!usable(port)) {
        port = SERIAL_INVALID_HANDLE;
        return QOR_COM_OPEN_FAILED;
    }

    SerialPortState state{};
    state.length = sizeof state;
    if (SerialGetState(port, &state) != SERIAL_OK) return closeAfter(port, QOR_INIT_FAILED);

    const SerialTimeouts timeouts{kReadIntervalNone, kReadIntervalNone, SERIAL_READ_SLICE_MS,
                                  kWriteTotalMultiplierMs, kWriteTotalConstantMs};
    if (SerialSetTimeouts(port, &timeouts) != SERIAL_OK) {
        return closeAfter(port, QOR_COM_TIMEOUTS_FAILED);
    }

    state.baudRate = kBaudRate;
    state.byteSize = kByteSize;
    state.parity = SERIAL_PARITY_NONE;
    state.stopBits = kStopBitsField;
    if (SerialSetState(port, &state) != SERIAL_OK) return closeAfter(port, QOR_INIT_FAILED);
    return QOR_SUCCESS;
}

}  // namespace qorzelt
