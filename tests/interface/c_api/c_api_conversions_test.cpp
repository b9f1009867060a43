// What the plain C functions do beyond passing their arguments on, on an open three-station
// simulated camera whose object is the handle: int32 station numbers and sizes sign-extended,
// negative sizes refused, the methods' lists copied into the caller's arrays and back, and an
// allocation failure inside such a conversion stopped at the boundary.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt/qorzelt_c.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/clock_registers.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/station.h"
#include "support/allocation_counter.h"
#include "support/sim/three_station_camera.h"

namespace qorzelt::test {
namespace {

// The tests call the C functions with the address of the fixture's own C++ camera, so state can be
// prepared or checked through the camera's methods, or directly in the simulated stations'
// registers, while the C side is exercised. The journal is cleared just before the calls whose
// traffic matters, and an empty journal then shows that a refusal came before any station was
// contacted. Output arrays are filled with a marker first, so a refused or failed call that wrote
// even one element is noticed.
constexpr std::uint32_t kTimeout = 100;
constexpr const char* kCode = "qz-factory-code-4b7e19d2a05c83f6";
constexpr std::uint32_t kSensorDataBase = 0x010F0200;  // the four words of Sensor_Data
constexpr std::uint32_t kSpareRegister = 0x01F00100;   // a word no behaviour of the camera uses
// The marker differs from the values the stations hold in these tests, 10 to 13 and 101 to 103, so
// a word that still equals it was not written.
constexpr std::uint32_t kGuard = 0xEEEEEEEE;

// The block read takes its destination as a 64-bit number instead of a pointer; the buffer must
// outlive the call.
std::uint64_t addressOf(const void* buffer) { return reinterpret_cast<std::uint64_t>(buffer); }

class CConversionsTest : public ThreeStationCamera {
protected:
    QorZELTCamera* handle() { return &camera(); }
    // The stations the journal saw since the last clear.
    std::vector<int> stationsSeen() {
        std::vector<int> out;
        for (const auto& e : journal()) out.push_back(e.station);
        return out;
    }
};

TEST_F(CConversionsTest, StationNumbersAreSignExtendedSoOnlyOneToTheCountNameAStation) {
    std::uint32_t block[1] = {};
    // Each row fixes the other arguments, so the station number alone decides between refusal and
    // success. The lambdas hold block by reference, which is why it is declared before them.
    const std::vector<std::pair<const char*, std::function<QOR_Result(std::int32_t)>>> calls = {
        {"FPGA_Temperature",
         [&](std::int32_t s) {
             float celsius = 0;
             return QorZELT_Get_FPGA_Temperature(handle(), s, &celsius, kTimeout);
         }},
        {"Device_RTC",
         [&](std::int32_t s) {
             std::uint64_t ticks = 0;
             return QorZELT_Get_Device_RTC(handle(), s, &ticks, kTimeout);
         }},
        {"ImgCntr_Trigger",
         [&](std::int32_t s) {
             std::uint32_t value = 0;
             return QorZELT_Get_ImgCntr_Trigger(handle(), s, &value, kTimeout);
         }},
        {"Block_Read",
         [&](std::int32_t s) {
             return Advanced_Permissions_Block_Read(handle(), kCode, kSpareRegister,
                                                    addressOf(block), sizeof block, s);
         }},
    };
    for (const auto& [name, call] : calls) {
        for (const std::int32_t station : {-1, 0, kStations + 1}) {
            network().journal().clear();
            EXPECT_EQ(call(station), QOR_INVALID_ARGUMENT) << name << " station " << station;
            EXPECT_TRUE(journal().empty()) << name << " station " << station;
        }
        network().journal().clear();
        EXPECT_EQ(call(kStations), QOR_SUCCESS) << name;
        const std::vector<int> seen = stationsSeen();
        // Without this check an empty journal would pass the next line, which compares seen with a
        // list of its own length; two accesses, for example, must give {3, 3}.
        EXPECT_FALSE(seen.empty()) << name;
        EXPECT_EQ(seen, std::vector<int>(seen.size(), kStations)) << name;
    }
}

TEST_F(CConversionsTest, ClockTextSizesBelowTheTextWriteNothing) {
    // 1 h 1 min 1 s and 5 us.
    qorzelt_sim::holdClock(device_->station(2), (3661ULL * 1000000 + 5) * 200);
    // The held count is (3661 * 1000000 + 5) us * 200 = 732200001000 ticks, 200 per microsecond.
    // Hours, minutes and seconds are printed without padding, the microseconds with six digits.
    const std::string expected = "1:1:1.000005";
    const auto length = static_cast<std::int32_t>(expected.size());
    // The text has 12 characters, so a size of 12 is still one short: the terminating zero needs a
    // 13th byte. The -1 must be refused as negative and not be taken for a huge unsigned size.
    for (const std::int32_t size : {-1, 0, length}) {
        std::array<char, 32> guard;
        guard.fill('#');
        EXPECT_EQ(QorZELT_Get_Device_RTC_Str(handle(), 2, guard.data(), size, kTimeout),
                  QOR_BUFFER_TOO_SMALL)
            << size;
        EXPECT_EQ(std::string(guard.data(), guard.size()), std::string(guard.size(), '#')) << size;
    }
    std::array<char, 32> fits;
    fits.fill('#');
    EXPECT_EQ(QorZELT_Get_Device_RTC_Str(handle(), 2, fits.data(), length + 1, kTimeout),
              QOR_SUCCESS);
    EXPECT_EQ(std::string(fits.data()), expected);
    // Index 13 is the first byte beyond the 13 the call was given: 12 characters and the zero at
    // index 12.
    EXPECT_EQ(fits[expected.size() + 1], '#');
    network().journal().clear();
    EXPECT_EQ(QorZELT_Get_Device_RTC_Str(handle(), 2, nullptr, 16, kTimeout),
              QOR_INVALID_ARGUMENT);
    EXPECT_TRUE(journal().empty());
}

TEST_F(CConversionsTest, AFourWordCounterFillsTheArrayOnlyWhenItFitsAndTheReadsPass) {
    for (std::uint32_t i = 0; i < 4; ++i) registers(2).poke(kSensorDataBase + 4 * i, 10 + i);
    std::array<std::uint32_t, 5> words;
    const auto untouched = [&] {
        for (std::uint32_t w : words) {
            if (w != kGuard) return false;
        }
        return true;
    };
    // Even with room for three of the four words, none is delivered: the result is complete or
    // absent.
    for (const std::int32_t capacity : {-1, 0, 3}) {
        words.fill(kGuard);
        EXPECT_EQ(QorZELT_Get_ImgCntr_Sensor_Data(handle(), 2, words.data(), capacity, kTimeout),
                  QOR_ARRAY_TOO_SMALL)
            << capacity;
        EXPECT_TRUE(untouched()) << capacity;
    }
    words.fill(kGuard);
    EXPECT_EQ(QorZELT_Get_ImgCntr_Sensor_Data(handle(), 2, words.data(), 4, kTimeout),
              QOR_SUCCESS);
    EXPECT_EQ(words, (std::array<std::uint32_t, 5>{10, 11, 12, 13, kGuard}));

    network().journal().clear();
    EXPECT_EQ(QorZELT_Get_ImgCntr_Sensor_Data(handle(), 2, nullptr, 4, kTimeout),
              QOR_INVALID_ARGUMENT);
    EXPECT_TRUE(journal().empty());

    // The third of the four reads fails, at 0x010F0208, while the capacity of 5 is ample. The
    // first two words may have been read by then, yet the array must stay untouched, so a copy can
    // start only after the whole list is there.
    registers(2).failReads(kSensorDataBase + 8);
    words.fill(kGuard);
    EXPECT_EQ(QorZELT_Get_ImgCntr_Sensor_Data(handle(), 2, words.data(), 5, kTimeout),
              QOR_READ_FAILED);
    EXPECT_TRUE(untouched());
}

TEST_F(CConversionsTest, RegisterReadOfEveryStationNeedsRoomForOneValuePerStation) {
    for (int s = 1; s <= kStations; ++s) {
        registers(s).poke(kSpareRegister, 100 + static_cast<std::uint32_t>(s));
    }
    std::array<std::uint32_t, 4> words;
    words.fill(kGuard);
    EXPECT_EQ(Advanced_Permissions_Register_Read_Multiple(handle(), kCode, kSpareRegister,
                                                          words.data(), kStations - 1),
              QOR_ARRAY_TOO_SMALL);
    EXPECT_EQ(words, (std::array<std::uint32_t, 4>{kGuard, kGuard, kGuard, kGuard}));
    EXPECT_EQ(Advanced_Permissions_Register_Read_Multiple(handle(), kCode, kSpareRegister,
                                                          words.data(), kStations),
              QOR_SUCCESS);
    EXPECT_EQ(words, (std::array<std::uint32_t, 4>{101, 102, 103, kGuard}));
    EXPECT_EQ(Advanced_Permissions_Register_Read_Multiple(handle(), kCode, kSpareRegister,
                                                          nullptr, kStations),
              QOR_INVALID_ARGUMENT);
}

TEST_F(CConversionsTest, RegisterWriteOfOneValuePerStationTakesTheFirstCountValues) {
    const std::uint32_t values[kStations] = {7, 8, 9};
    // A negative count must be caught as such, since as an unsigned size it would be enormous; 0
    // is refused as well, and both before a station is written.
    for (const std::int32_t count : {0, -1}) {
        network().journal().clear();
        EXPECT_EQ(Advanced_Permissions_Register_Write_Multiple(handle(), kCode, kSpareRegister,
                                                               values, count),
                  QOR_INVALID_ARGUMENT)
            << count;
        EXPECT_TRUE(journal().empty()) << count;
    }
    EXPECT_EQ(Advanced_Permissions_Register_Write_Multiple(handle(), kCode, kSpareRegister,
                                                           nullptr, kStations),
              QOR_INVALID_ARGUMENT);
    EXPECT_EQ(Advanced_Permissions_Register_Write_Multiple(handle(), kCode, kSpareRegister,
                                                           values, kStations),
              QOR_SUCCESS);
    // Station s must hold values[s - 1]: 7, 8 and 9 for stations 1, 2 and 3. peek looks at the
    // simulated register itself, without a call on the camera.
    for (int s = 1; s <= kStations; ++s) {
        EXPECT_EQ(registers(s).peek(kSpareRegister), values[s - 1]) << s;
    }
}

// The setters take `lists` rows of `perList` values; values beyond a model's sensors are not used,
// so rows of 36 fit every model.
TEST_F(CConversionsTest, SensorGainsGoRowByRowToTheStationsAndComeBackPerStation) {
    constexpr std::int32_t kPerList = 36;
    std::vector<float> flat(kStations * kPerList);
    for (std::size_t i = 0; i < flat.size(); ++i) {
        // Steps of 1/64 from 1.0 to 2.5 are exact in a float, so the values read back can be
        // compared for equality. The rows begin with different gains, 1.0 at index 0, 1.5625 at
        // index 36 and 2.125 at index 72, so a row sent to the wrong station is seen.
        flat[i] = 1.0f + static_cast<float>(i % 97) / 64.0f;
    }
    ASSERT_EQ(QorZELT_Set_Sensor_Dgain(handle(), flat.data(), kStations, kPerList), QOR_SUCCESS);
    std::vector<std::vector<float>> lists;
    ASSERT_EQ(camera().QorZELT_Get_Sensor_Dgain(lists), QOR_SUCCESS);
    ASSERT_EQ(lists.size(), static_cast<std::size_t>(kStations));
    const auto sensors = static_cast<std::int32_t>(lists[0].size());
    ASSERT_GT(sensors, 0);
    // The last station of the default model leaves front ends unused, read back as 0.
    for (int s = 0; s < kStations; ++s) {
        const auto& got = lists[static_cast<std::size_t>(s)];
        ASSERT_EQ(got.size(), static_cast<std::size_t>(sensors));
        // The first gain is checked without the exception for 0 made in the loop, so a last
        // station that read back only zeros would still fail.
        EXPECT_EQ(got[0], flat[static_cast<std::size_t>(s * kPerList)]) << "station " << s + 1;
        for (std::int32_t j = 0; j < sensors; ++j) {
            const float sent = flat[static_cast<std::size_t>(s * kPerList + j)];
            if (s + 1 < kStations || got[j] != 0.0f) {
                EXPECT_EQ(got[j], sent) << "station " << s + 1 << " sensor " << j;
            }
        }
    }

    // -7 lies outside the gains sent, and the extra element at the end shows a write beyond the
    // capacity.
    std::vector<float> out(static_cast<std::size_t>(sensors) + 1, -7.0f);
    for (const std::int32_t station : {-1, 0, kStations + 1}) {
        EXPECT_EQ(QorZELT_Get_Sensor_Dgain(handle(), out.data(), sensors, station),
                  QOR_INVALID_ARGUMENT)
            << station;
    }
    EXPECT_EQ(QorZELT_Get_Sensor_Dgain(handle(), out.data(), sensors - 1, 2), QOR_ARRAY_TOO_SMALL);
    EXPECT_EQ(out, std::vector<float>(out.size(), -7.0f));
    EXPECT_EQ(QorZELT_Get_Sensor_Dgain(handle(), out.data(), sensors, 2), QOR_SUCCESS);
    EXPECT_TRUE(std::equal(lists[1].begin(), lists[1].end(), out.begin()));
    EXPECT_EQ(out.back(), -7.0f);

    // Too few rows for the stations: the method's 10, nothing written.
    network().journal().clear();
    EXPECT_EQ(QorZELT_Set_Sensor_Dgain(handle(), flat.data(), kStations - 1, kPerList),
              QOR_INVALID_ARGUMENT);
    EXPECT_EQ(QorZELT_Set_Sensor_Dgain(handle(), nullptr, kStations, kPerList),
              QOR_INVALID_ARGUMENT);
    EXPECT_TRUE(journal().empty());
}

// The list a conversion allocates cannot be had: 38, nothing read or written, one error line
// naming the function, and the camera goes on working.
TEST_F(CConversionsTest, AnAllocationFailureInAConversionGivesOutOfMemoryAndOneLine) {
    const std::uint32_t values[kStations] = {7, 8, 9};
    std::array<std::uint32_t, 4> words;
    const std::vector<std::pair<const char*, std::function<QOR_Result()>>> calls = {
        {"QorZELT_Get_ImgCntr_Sensor_Data",
         [&] {
             return QorZELT_Get_ImgCntr_Sensor_Data(handle(), 1, words.data(), 4, kTimeout);
         }},
        {"Advanced_Permissions_Register_Write_Multiple",
         [&] {
             return Advanced_Permissions_Register_Write_Multiple(handle(), kCode, kSpareRegister,
                                                                 values, kStations);
         }},
    };
    for (const auto& [name, call] : calls) {
        words.fill(kGuard);
        network().journal().clear();
        LogCapture log;
        // Armed last, after the marker, the journal and the log capture are ready, so that the
        // first allocation to fail belongs to the call and not to the test.
        t_failNextAllocation = true;
        EXPECT_EQ(call(), QOR_OUT_OF_MEMORY) << name;
        // Disarmed at once: had the call allocated nothing, the pending failure would hit the
        // test's own vectors below.
        t_failNextAllocation = false;
        EXPECT_EQ(words, (std::array<std::uint32_t, 4>{kGuard, kGuard, kGuard, kGuard})) << name;
        EXPECT_TRUE(journal().empty()) << name;
        const std::vector<LogLine> lines = log.newLines(LogFile::Operation);
        ASSERT_EQ(lines.size(), 1u) << name;
        EXPECT_EQ(lines[0].level, "error");
        EXPECT_NE(lines[0].raw.find(name), std::string::npos) << lines[0].raw;
        // The same call without the failure succeeds, so the refusal above came from the
        // allocation and not from the arguments.
        EXPECT_EQ(call(), QOR_SUCCESS) << name;
    }
}

}  // namespace
}  // namespace qorzelt::test
