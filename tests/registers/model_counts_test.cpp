// Model-dependent counts, HOST_INIT masks and correction status values: one model of every count
// row, the defaults of unknown codes with their error lines, every HOST_INIT pair, and the status
// rows with their station rules.

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <bit>
#include <cstdint>
#include <string>

#include "register_test_support.h"
#include "registers/qor_zelt_register_tables.h"
#include "registers/qor_zelt_register_type.h"

namespace qorzelt::test {
namespace {

// Expected answers for one device type: sensors, AFEs, channels of each AFE, and Ethernet ports.
struct CountCase {
    DeviceTypeCode code;
    std::int32_t sensors, afes, channels, ports;
};

TEST(ModelCounts, OneModelOfEveryRow) {
    const CountCase cases[] = {
        {0x12121, 21, 3, 9, 1},  {0x11122, 24, 4, 6, 1},  {0x22111, 32, 4, 9, 1},
        {0x21112, 18, 3, 6, 2},  {0x31121, 27, 3, 9, 2},  {0x31122, 18, 3, 6, 3},
        {0x42121, 36, 4, 9, 2},  {0x52111, 27, 3, 9, 3},  {0x51122, 24, 4, 6, 4},
        {0x61112, 36, 4, 9, 3},  {0x61122, 36, 4, 9, 3},  {0x62121, 36, 4, 9, 3},
        {0x72131, 20, 3, 9, 1},  {0x81112, 18, 3, 6, 1},  {0x91121, 11, 4, 9, 1},
        {0xA1111, 14, 4, 9, 1},  {0xB1121, 36, 4, 9, 3},  {0xC1112, 18, 3, 6, 2},
        {0xD1221, 27, 3, 9, 1},  {0xE1211, 27, 3, 9, 1},  {0xF1121, 36, 4, 9, 2},
        {0x101111, 36, 4, 9, 3}, {0x1001153, 4, 4, 1, 1}, {0x3001243, 4, 4, 1, 1},
        {0x2001143, 4, 4, 1, 2}, {0x3001143, 4, 4, 1, 2}, {0x3001153, 4, 4, 1, 2},
    };
    // One recorder spans the whole loop, so the check at the end covers every call for every case.
    OperationLogRecorder log;
    for (const CountCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "0x" << std::hex << c.code);
        // None of the counts is -7, so an output that was not written fails the comparison.
        std::int32_t sensors = -7, afes = -7, channels = -7;
        manager_get_sensor_num(c.code, sensors);
        manager_get_afe_num(c.code, afes);
        manager_get_channel_num(c.code, channels);
        EXPECT_EQ(sensors, c.sensors);
        EXPECT_EQ(afes, c.afes);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(manager_get_ethernet_ports(c.code), c.ports);
        // The sensors must fit on the available channels but need not fill them: 0x11122 uses all
        // 4 * 6 = 24, while 0x91121 has 11 sensors for 4 * 9 = 36.
        EXPECT_LE(sensors, afes * channels);
        EXPECT_LE(afes * channels, 36);
    }
    expectNoLines(log.take());
}

TEST(ModelCounts, UnknownCodesGiveTheDefaultsWithOneErrorEach) {
    struct Unknown {
        DeviceTypeCode code;
        const char* text;
    };
    // The code is printed in hex without a prefix and as a signed number, so -1 appears as "-1"
    // and not as ffffffff.
    for (const Unknown& u :
         {Unknown{0, "device type error: 0"}, Unknown{-1, "device type error: -1"},
          Unknown{0x11114, "device type error: 11114"},
          Unknown{0x7FFFFFFF, "device type error: 7fffffff"}}) {
        SCOPED_TRACE(u.text);
        OperationLogRecorder log;
        std::int32_t value = -7;
        manager_get_sensor_num(u.code, value);
        // The defaults are separate fallbacks and do not fit together like a table row: 36 sensors
        // against 3 * 3 = 9 channels.
        EXPECT_EQ(value, 36);
        // The log is taken after each call, so every function has to write its own single line.
        expectOneLine(log.take(), spdlog::level::err, u.text);
        manager_get_afe_num(u.code, value);
        EXPECT_EQ(value, 3);
        expectOneLine(log.take(), spdlog::level::err, u.text);
        manager_get_channel_num(u.code, value);
        EXPECT_EQ(value, 3);
        expectOneLine(log.take(), spdlog::level::err, u.text);
        EXPECT_EQ(manager_get_ethernet_ports(u.code), 1);
        expectOneLine(log.take(), spdlog::level::err, u.text);

        // Unlike the counts, the status function has no defaults. On an unknown code it leaves all
        // three outputs as they were, so a caller must set them beforehand.
        std::uint32_t status = 0xAAAA, status2 = 0xBBBB;
        bool compare = true;
        manager_calibrate_status_value(u.code, 1, false, status, status2, compare);
        EXPECT_EQ(status, 0xAAAAu);
        EXPECT_EQ(status2, 0xBBBBu);
        EXPECT_TRUE(compare);
        expectOneLine(log.take(), spdlog::level::err, u.text);

        std::int32_t mask = -7;
        // Most models have no such mask, so a miss is an ordinary answer here: false, the output
        // untouched and no error line, even for an unknown code.
        EXPECT_FALSE(manager_get_host_init_value(u.code, 1, mask));
        EXPECT_EQ(mask, -7);
        expectNoLines(log.take());
    }
}

TEST(ModelCounts, CountsWithoutOperationLogStillAnswer) {
    // Takes the logger out of spdlog's registry, so the error paths below run with no logger to be
    // found under that name. They must still return their defaults.
    spdlog::drop(QorZELT_SDK::kOperationLog);
    std::int32_t sensors = 0;
    manager_get_sensor_num(-1, sensors);
    EXPECT_EQ(sensors, 36);
    EXPECT_EQ(manager_get_ethernet_ports(0), 1);
    std::uint32_t status = 5, status2 = 6;
    bool compare = false;
    // 0xE1221 is a code of the model table, but without a status row, so this call also goes
    // through the error path and leaves status at 5.
    manager_calibrate_status_value(0xE1221, 1, false, status, status2, compare);
    EXPECT_EQ(status, 5u);
}

// mask is the expected answer; afesInUse is used to work out the same mask a second way.
struct HostInitCase {
    DeviceTypeCode code;
    std::int32_t station;
    std::int32_t mask;
    std::int32_t afesInUse;
};

const HostInitCase kHostInitPairs[] = {
    {0x51112, 4, 14, 1}, {0x51122, 4, 14, 1}, {0x61111, 3, 12, 2}, {0x61121, 3, 12, 2},
    {0x62111, 3, 12, 2}, {0x62121, 3, 12, 2}, {0x91111, 1, 12, 2}, {0x91121, 1, 12, 2},
    {0xA1111, 1, 12, 2}, {0xA1121, 1, 12, 2}, {0xB1111, 3, 12, 2}, {0xB1121, 3, 12, 2},
    {0xE1211, 1, 6, 1},  {0xE1221, 1, 6, 1},  {0xF1111, 2, 12, 2}, {0xF1121, 2, 12, 2},
    {0x101111, 3, 8, 3}, {0x101121, 3, 8, 3},
};

TEST(ModelCounts, HostInitMasksOfTheEighteenPairs) {
    OperationLogRecorder log;
    for (const HostInitCase& c : kHostInitPairs) {
        SCOPED_TRACE(testing::Message() << "0x" << std::hex << c.code << " station " << c.station);
        std::int32_t mask = -7;
        // ASSERT, because without a mask the checks below would work on the -7.
        ASSERT_TRUE(manager_get_host_init_value(c.code, c.station, mask));
        EXPECT_EQ(mask, c.mask);
        // The mask sets exactly the bits of the AFEs from the in-use count up to the last one.
        std::int32_t afes = 0;
        manager_get_afe_num(c.code, afes);
        // For 0x51112 with 4 AFEs and 1 in use: 0b1111 without 0b0001 is 14. For 0xE1211 with 3
        // AFEs and 1 in use: 0b111 without 0b001 is 6. For 0x101111 with 3 of 4 in use, 8 is left.
        const std::uint32_t unused = ((1u << afes) - 1) & ~((1u << c.afesInUse) - 1);
        EXPECT_EQ(static_cast<std::uint32_t>(mask), unused);
        // The lowest set bit is the first unused AFE, so its position equals the number in use: 12
        // is 0b1100 and gives 2.
        EXPECT_EQ(std::countr_zero(static_cast<std::uint32_t>(mask)), c.afesInUse);

        // The mask belongs to one station of the model. Every other number, also negative or huge,
        // must give false and leave the output alone.
        for (std::int32_t other : {-1, 0, 1, 2, 3, 4, 5, 13, 0x7FFFFFFF}) {
            if (other == c.station) continue;
            std::int32_t untouched = -7;
            EXPECT_FALSE(manager_get_host_init_value(c.code, other, untouched))
                << "station " << other;
            EXPECT_EQ(untouched, -7);
        }
    }
    std::size_t rowPairs = 0;
    for (const HostInitRow& row : hostInitRows()) rowPairs += row.codes.size();
    // The loop above finds each listed pair in the table; equal totals show that the table holds
    // no further ones. A pair added to the table needs an entry in kHostInitPairs too.
    EXPECT_EQ(rowPairs, std::size(kHostInitPairs));
    expectNoLines(log.take());
}

TEST(ModelCounts, NoHostInitMaskForOtherModels) {
    // Close neighbours of listed codes: 0x61111 has a mask at station 3, 0x61112 does not; 0xE1211
    // has one, 0xD1211 does not.
    for (DeviceTypeCode code : {0x61112, 0x61122, 0x51111, 0x11111, 0x3001143, 0xD1211}) {
        for (std::int32_t station = 0; station <= 5; ++station) {
            std::int32_t mask = -7;
            EXPECT_FALSE(manager_get_host_init_value(code, station, mask))
                << std::hex << code << " station " << station;
            EXPECT_EQ(mask, -7);
        }
    }
}

struct StatusCase {
    DeviceTypeCode code;
    // 64 bits wide like the function's parameter, which the last two cases of the table need.
    std::int64_t station;
    bool variant;
    std::uint32_t status, status2;
    bool compare;
};

TEST(ModelCounts, CorrectionStatusWhenFinished) {
    // The values are runs of low set bits: 0x3F is 6, 0x3FFFF is 18, 0x1FFFFF is 21 and 0x7FFFFFF
    // is 27 bits. 36 bits need both words, 32 in status and 4 in status2. The variant matters for
    // 0x11111, which goes from 21 to 27 bits. compare can't be derived from status2: 0x91111 has
    // it true with status2 at 0.
    const StatusCase cases[] = {
        {0x11111, 1, false, 0x1FFFFF, 0, false},
        {0x11111, 1, true, 0x7FFFFFF, 0, false},
        {0x12121, 1, true, 0x7FFFFFF, 0, false},
        {0x11112, 1, false, 0xFFFFFFFF, 0xF, true},
        {0x22121, 1, true, 0xFFFFFFFF, 0xF, true},
        {0x42111, 2, false, 0xFFFFFFFF, 0xF, true},
        {0x61111, 3, false, 0x3FFFF, 0, false},
        {0x61112, 3, false, 0x3FFFF, 0, false},
        {0x61122, 1, false, 0xFFFFFFFF, 0xF, true},
        {0x62121, 0, false, 0xFFFFFFFF, 0xF, true},
        {0xB1111, 3, false, 0xFFF, 0, false},
        {0xB1121, 5, false, 0xFFFFFFFF, 0xF, true},
        {0xF1111, 1, false, 0xFFFFFFFF, 0xF, true},
        {0xF1121, 2, false, 0xFFFFFFFF, 0xF, true},
        {0x101111, 3, false, 0xFFF, 0, false},
        {0x101121, 2, false, 0xFFFFFFFF, 0xF, true},
        {0x21112, 2, false, 0x3FFFF, 0, false},
        {0xC1122, 1, false, 0x3FFFF, 0, false},
        {0xD1221, 1, false, 0x3FFFF, 0, false},
        {0x51112, 4, false, 0x3F, 0, false},
        {0x51122, 3, false, 0x3FFFF, 0, false},
        {0x52121, 3, false, 0x7FFFFFF, 0, false},
        {0x72131, 1, true, 0x7FFFFFF, 0, false},
        {0x91111, 1, false, 0x3FFFF, 0, true},
        {0xA1121, 1, false, 0x3FFFF, 0, true},
        {0x3001253, 1, false, 0xFFFF, 0, false},
        {0x2001143, 2, true, 0xFFFF, 0, false},
        // A 64-bit station number is compared whole, never truncated to 3 or 4.
        {0x61111, 3 + (std::int64_t{1} << 32), false, 0xFFFFFFFF, 0xF, true},
        {0x51112, 4 + (std::int64_t{1} << 32), false, 0x3FFFF, 0, false},
    };
    OperationLogRecorder log;
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "0x" << std::hex << c.code << " station " << std::dec << c.station);
        std::uint32_t status = 0x5555, status2 = 0x6666;
        // Starts as the opposite of the expected value, so a flag that is not written fails.
        bool compare = !c.compare;
        manager_calibrate_status_value(c.code, c.station, c.variant, status, status2, compare);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(status2, c.status2);
        EXPECT_EQ(compare, c.compare);
    }
    expectNoLines(log.take());
}

TEST(ModelCounts, CorrectionStatusCoversEveryCodeButTheSoftwareCorrectedColour58) {
    for (const ModelTypePair& p : modelTypePairs()) {
        SCOPED_TRACE(std::string(p.model));
        OperationLogRecorder log;
        // The marker is nonzero in status2 as well, because 0 is a regular result there and has to
        // count as written.
        std::uint32_t status = 0x5A5A5A5A, status2 = 0x5A5A5A5A;
        bool compare = true;
        manager_calibrate_status_value(p.code, 1, false, status, status2, compare);
        // These two codes are in the model table and have counts, but no status row, so they
        // behave like unknown codes: one error line and untouched outputs.
        if (p.code == 0xE1211 || p.code == 0xE1221) {
            EXPECT_EQ(status, 0x5A5A5A5Au);
            EXPECT_EQ(status2, 0x5A5A5A5Au);
            EXPECT_TRUE(compare);
            expectOneLine(
                log.take(), spdlog::level::err,
                p.code == 0xE1211 ? "device type error: e1211" : "device type error: e1221");
        } else {
            // compare is not checked here: it starts as true, and a bool has no spare value to
            // tell a written true from an untouched one.
            EXPECT_NE(status, 0x5A5A5A5Au);
            EXPECT_NE(status2, 0x5A5A5A5Au);
            expectNoLines(log.take());
        }
    }
}

}  // namespace
}  // namespace qorzelt::test
