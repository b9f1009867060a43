// The request frames as they leave the port.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "driver/qor_board_serial.h"
#include "platform/serial/pty_pair.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct RequestCase {
    const char* label;
    // Picks the driver function to call, and shows on the wire as the second byte: 0x00 for a
    // write, 0x01 for a read.
    bool write;
    std::uint32_t address;
    // Not used by read cases, whose last four wire bytes are 0xAA filler.
    std::uint32_t value;
    // Start byte 0x55, direction, four address bytes and four data bytes, each group with its
    // highest byte first.
    Bytes wire;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.label; }

class SerialRequests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(SerialRequests, GoOutAsTenBytes) {
    const RequestCase& c = GetParam();
    qorzelt::test::PtyPair pty{4};
    SerialHandle port = SERIAL_INVALID_HANDLE;
    ASSERT_EQ(qorzelt::OpenSerialPort(port, "PORT4"), QOR_SUCCESS);
    std::uint32_t value = 0;
    // A 0 ms exchange sends its request and gives up at once: only the request is of interest.
    if (c.write) {
        EXPECT_FALSE(qorzelt::SerialWriteRegister(port, c.address, c.value, 0));
    } else {
        EXPECT_FALSE(qorzelt::SerialReadRegister(port, c.address, value, 0));
    }
    // Asks for 11 bytes although 10 are expected, so a stray extra byte would show up as a
    // mismatch.
    EXPECT_EQ(pty.receive(11, std::chrono::milliseconds(100)), c.wire);
    SerialClose(port);
}

// Address 0x1020050 goes out as 01 02 00 50. The rows whose bytes all differ would reveal a
// swapped byte order that repeated zeros could hide.
INSTANTIATE_TEST_SUITE_P(
    Table, SerialRequests,
    ::testing::Values(
        RequestCase{"Read", false, 0x1020050, 0,
                    {0x55, 0x01, 0x01, 0x02, 0x00, 0x50, 0xAA, 0xAA, 0xAA, 0xAA}},
        RequestCase{"WriteOne", true, 0x1020050, 1,
                    {0x55, 0x00, 0x01, 0x02, 0x00, 0x50, 0x00, 0x00, 0x00, 0x01}},
        RequestCase{"ReadDistinctBytes", false, 0xA1B2C3D4, 0,
                    {0x55, 0x01, 0xA1, 0xB2, 0xC3, 0xD4, 0xAA, 0xAA, 0xAA, 0xAA}},
        RequestCase{"WriteDistinctBytes", true, 0xA1B2C3D4, 0x01234567,
                    {0x55, 0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0x01, 0x23, 0x45, 0x67}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
