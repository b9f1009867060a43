// The common shapes of the parameter methods, driven with fixture stations.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "interface/qor_zelt_api_shapes.h"
#include "base/qor_zelt_log.h"
#include "support/log_capture.h"

namespace {

using qorzelt::test::LogCapture;
using qorzelt::test::LogLine;
namespace shapes = qorzelt::shapes;

// A station as the shapes see it: its number, an open flag, a link handle and one register, plus
// a value that the setters write and a result each operation can be told to give.
struct FixtureStation {
    // The fixture sets 4, 5 and 6, so a test can tell this number from the list index (0 to 2) and
    // from the one-based position (1 to 3).
    int m_station = 0;
    bool m_isOpen = true;
    bool handle = true;

    std::int64_t value = 0;
    // Counts refused attempts too, so 0 proves that the station was never reached.
    int setCalls = 0;
    QOR_Result setResult = QOR_SUCCESS;

    std::uint32_t registerValue = 0;
    QOR_Result readResult = QOR_SUCCESS;
    // Gets one entry per read, failed reads included; an empty list proves that a request ended
    // before it reached the station.
    std::vector<std::uint32_t> readAddresses;
    std::uint32_t lastTimeoutMs = 0;

    // A refused set still counts as a call but leaves value as it was, so the tests can tell
    // "asked and failed" from "never asked".
    QOR_Result set(std::int64_t newValue) {
        ++setCalls;
        if (setResult != QOR_SUCCESS) return setResult;
        value = newValue;
        return QOR_SUCCESS;
    }
    // Records the address and the timeout before it decides on the result. On a failure out is
    // left alone, as nothing was read.
    QOR_Result ReadRegister(std::uint32_t address, std::uint32_t& out, std::uint32_t timeoutMs) {
        readAddresses.push_back(address);
        lastTimeoutMs = timeoutMs;
        if (readResult != QOR_SUCCESS) return readResult;
        out = registerValue;
        return QOR_SUCCESS;
    }
};

// A free function in the same namespace as FixtureStation, so that a template can find it by
// argument-dependent lookup.
bool linkHandlePresent(const FixtureStation& station) { return station.handle; }

// Gives each test a fresh set of three open stations that succeed in everything; a test then
// breaks the one station or result it is about.
class ApiShapes : public ::testing::Test {
protected:
    void SetUp() override {
        QorZELT_SDK::QorZELTLogger::init("HANDLE1");
        // Marked after init, so that a line written by init would not count as one of the test's
        // own.
        capture.mark();
        stations.resize(3);
        for (int i = 0; i < 3; ++i) stations[i].m_station = 4 + i;
        // The pointers are taken only after the resize: growing stations later would move its
        // elements and leave list dangling.
        for (auto& station : stations) list.push_back(&station);
    }

    // The setter of a value given in microseconds and stored in 5 ns ticks, as the timing
    // families do it.
    QOR_Result setExposure(const std::vector<FixtureStation*>& target, double microseconds) {
        // The first format belongs to the info line and takes only the caller's argument. The
        // second belongs to the error line and takes the station number before the argument and
        // the result after it. The argument passes through the conversion before the setter sees
        // it, so the log shows microseconds while the station gets ticks.
        return shapes::setEveryStation(
            target, "Set_Test_Exposure:{}", "Station:{}, Set_Test_Exposure({}) error, ret:{}",
            [](double us) { return static_cast<std::int64_t>(us * 200); },
            [](FixtureStation& station, std::int64_t ticks) { return station.set(ticks); },
            microseconds);
    }

    LogCapture capture;
    std::vector<FixtureStation> stations;
    std::vector<FixtureStation*> list;
    const std::vector<FixtureStation*> none;
};

TEST_F(ApiShapes, SetterWithoutStationsGives26AndLogsNothing) {
    EXPECT_EQ(setExposure(none, 2.5), QOR_NOT_OPEN);
    EXPECT_TRUE(capture.newLines().empty());
}

TEST_F(ApiShapes, SetterLogsTheCallersValueAndSetsEveryStation) {
    // The line number of the call below, kept as an upper bound for the line that the log reports.
    const int callLine = __LINE__ + 1;
    EXPECT_EQ(setExposure(list, 2.5), QOR_SUCCESS);

    for (const auto& station : stations) EXPECT_EQ(station.value, 500);
    const std::vector<LogLine> lines = capture.newLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "info");
    // The text holds the 2.5 that was passed in, not the 500 ticks that each station received.
    EXPECT_EQ(lines[0].message, "Set_Test_Exposure:2.5");
    // The line names the method that used the shape, not the shape's own header.
    EXPECT_EQ(lines[0].file, "api_shapes_test.cpp");
    EXPECT_GT(lines[0].line, 0);
    EXPECT_LT(lines[0].line, callLine);  // inside setExposure, above this test
}

TEST_F(ApiShapes, SetterStopsAtTheFirstFailingStation) {
    // The middle station refuses, which shows both sides of the stop: the station before it keeps
    // its new value, as nothing is rolled back, and the one after it is not called.
    stations[1].setResult = QOR_WRITE_FAILED;

    EXPECT_EQ(setExposure(list, -1.5), QOR_WRITE_FAILED);

    EXPECT_EQ(stations[0].value, -300);
    EXPECT_EQ(stations[1].value, 0);
    EXPECT_EQ(stations[2].setCalls, 0);
    const std::vector<LogLine> lines = capture.newLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "Set_Test_Exposure:-1.5");
    EXPECT_EQ(lines[1].level, "error");
    // The number is m_station, 5, and not the index 1. The value is again the caller's -1.5, not
    // the -300 ticks that were refused, and 61 is the number of QOR_WRITE_FAILED.
    EXPECT_EQ(lines[1].message, "Station:5, Set_Test_Exposure(-1.5) error, ret:61");
}

TEST_F(ApiShapes, SetterWithSeveralArgumentsPassesThemOnAsGiven) {
    // The setter callback gets several arguments as one tuple, while the formats take them one by
    // one.
    std::vector<std::tuple<int, std::string>> received;
    const auto result = shapes::setEveryStation(
        list, "Set_Test_Pair:{},{}", "Station:{}, Set_Test_Pair({},{}) error, ret:{}",
        shapes::asGiven,
        [&](FixtureStation& station, const std::tuple<int, std::string>& both) {
            received.push_back(both);
            // Only the last station refuses, so all three are called before the result comes back,
            // and received ends with three entries.
            return station.m_station == 6 ? QOR_ACQUISITION_RUNNING : QOR_SUCCESS;
        },
        7, std::string("seven"));

    EXPECT_EQ(result, QOR_ACQUISITION_RUNNING);
    EXPECT_EQ(received.size(), 3u);
    EXPECT_EQ(received.front(), std::make_tuple(7, std::string("seven")));
    const auto errors = capture.newLinesContaining("error, ret:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "Station:6, Set_Test_Pair(7,seven) error, ret:11");
}

TEST_F(ApiShapes, GetterReadsTheFirstStationOnly) {
    // No station has the number -1, so the value shows whether the callback ran.
    std::int64_t out = -1;
    const auto read = [&](FixtureStation& station) {
        out = station.m_station;
        return station.readResult;
    };

    EXPECT_EQ(shapes::readFirstStation(none, read), QOR_NOT_OPEN);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(shapes::readFirstStation(list, read), QOR_SUCCESS);
    EXPECT_EQ(out, 4);
    // The callback's own result is handed back as it is, and a failed read adds no log line.
    stations[0].readResult = QOR_READ_FAILED;
    EXPECT_EQ(shapes::readFirstStation(list, read), QOR_READ_FAILED);
    EXPECT_TRUE(capture.newLines().empty());
}

TEST_F(ApiShapes, NumberedStationIsOneBased) {
    struct Case {
        std::int64_t number;
        // Passed apart from the list, so the two can disagree. A number must fit both: 4 of a
        // claimed 5 is still refused with three stations in the list.
        std::int64_t stationCount;
        QOR_Result expected;
        int stationReached;  // m_station of the station worked on, 0 for none
    };
    const Case cases[] = {
        {0, 3, QOR_INVALID_ARGUMENT, 0}, {-1, 3, QOR_INVALID_ARGUMENT, 0},
        {4, 3, QOR_INVALID_ARGUMENT, 0}, {1, 3, QOR_SUCCESS, 4},
        {3, 3, QOR_SUCCESS, 6},
        // A count that ran ahead of the list never indexes past the list.
        {4, 5, QOR_INVALID_ARGUMENT, 0},
    };
    for (const Case& c : cases) {
        // Reset for each case, because a refused number must leave it at 0 and a value from the
        // case before would hide that.
        int reached = 0;
        const auto result = shapes::onNumberedStation(list, c.stationCount, c.number,
                                                      [&](FixtureStation& station) {
                                                          reached = station.m_station;
                                                          return QOR_SUCCESS;
                                                      });
        EXPECT_EQ(result, c.expected) << "station number " << c.number;
        EXPECT_EQ(reached, c.stationReached) << "station number " << c.number;
    }
    int calls = 0;
    // The callback would return 1 if it ran, so the result and the counter both show that an empty
    // list ends the call first.
    EXPECT_EQ(shapes::onNumberedStation(none, 0, 1, [&](FixtureStation&) { return ++calls; }),
              QOR_NOT_OPEN);
    EXPECT_EQ(calls, 0);
    stations[1].setResult = QOR_WRITE_FAILED;
    // Number 2 is stations[1], whose failure comes back unchanged.
    EXPECT_EQ(shapes::onNumberedStation(list, 3, 2,
                                        [](FixtureStation& station) { return station.set(9); }),
              QOR_WRITE_FAILED);
}

TEST_F(ApiShapes, SelfReadingGetterChecksTheFirstStationBeforeReading) {
    stations[0].registerValue = 0x2710;  // 10000 ticks
    stations[0].readResult = QOR_SUCCESS;
    // Builds a conversion that returns nothing, so a successful read is a success as a whole. It
    // keeps a reference to out, which must outlive the call.
    const auto deliverInto = [](std::optional<double>& out) {
        return [&out](std::uint32_t raw) { out = raw / 200.0; };
    };
    std::optional<double> out;

    EXPECT_EQ(shapes::readRegisterOfFirstStation(none, 0x1020014, 1000, deliverInto(out)),
              QOR_NOT_OPEN);

    // The open flag and the link handle are switched off one at a time, so each is shown to be
    // enough for a refusal on its own.
    stations[0].m_isOpen = false;
    EXPECT_EQ(shapes::readRegisterOfFirstStation(list, 0x1020014, 1000, deliverInto(out)),
              QOR_NOT_OPEN);
    stations[0].m_isOpen = true;
    stations[0].handle = false;
    EXPECT_EQ(shapes::readRegisterOfFirstStation(list, 0x1020014, 1000, deliverInto(out)),
              QOR_NOT_OPEN);
    EXPECT_TRUE(stations[0].readAddresses.empty());
    stations[0].handle = true;

    stations[0].readResult = QOR_READ_FAILED;
    EXPECT_EQ(shapes::readRegisterOfFirstStation(list, 0x1020014, 1000, deliverInto(out)),
              QOR_READ_FAILED);
    // The conversion does not run after a failed read, so out still holds nothing.
    EXPECT_FALSE(out.has_value());

    stations[0].readResult = QOR_SUCCESS;
    // A timeout other than the 1000 used above, to show that the caller's value reaches
    // ReadRegister.
    EXPECT_EQ(shapes::readRegisterOfFirstStation(list, 0x1020014, 250, deliverInto(out)),
              QOR_SUCCESS);
    ASSERT_TRUE(out.has_value());
    // 0x2710 is 10000 ticks, and 10000 / 200.0 gives 50.
    EXPECT_DOUBLE_EQ(*out, 50.0);
    // Two entries for five calls: the failed read and the successful one. The three calls that
    // were refused left no trace.
    EXPECT_EQ(stations[0].readAddresses,
              (std::vector<std::uint32_t>{0x1020014, 0x1020014}));
    EXPECT_EQ(stations[0].lastTimeoutMs, 250u);
    EXPECT_TRUE(stations[1].readAddresses.empty());

    // A conversion that rejects the value reports its own result.
    EXPECT_EQ(shapes::readRegisterOfFirstStation(list, 0x10F0000, 1000,
                                                 [](std::uint32_t raw) {
                                                     // The register still holds 10000, which is above
                                                     // 4095, so the read succeeds and the conversion
                                                     // turns the call into QOR_FAILED.
                                                     return raw > 4095 ? QOR_FAILED : QOR_SUCCESS;
                                                 }),
              QOR_FAILED);
    EXPECT_TRUE(capture.newLines().empty());
}

// A null output pointer gives 10 once stations exist (26 still comes first), and no station is
// asked; several outputs are checked together.
TEST_F(ApiShapes, GettersRefuseANullOutputBeforeAskingAStation) {
    int reads = 0;
    const auto read = [&](FixtureStation&) {
        ++reads;
        return QOR_SUCCESS;
    };
    double value = 0;
    float other = 0;
    // A null pointer with a type, as the outputs are passed as typed pointers. The trailing
    // underscore keeps it apart from the empty station list none.
    const double* none_ = nullptr;
    EXPECT_EQ(shapes::readFirstStation(none, read, none_), QOR_NOT_OPEN);
    EXPECT_EQ(shapes::readFirstStation(list, read, none_), QOR_INVALID_ARGUMENT);
    // One valid pointer does not help: a single null among the outputs refuses the whole call.
    EXPECT_EQ(shapes::readFirstStation(list, read, &value, static_cast<float*>(nullptr)),
              QOR_INVALID_ARGUMENT);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(shapes::readFirstStation(list, read, &value, &other), QOR_SUCCESS);
    EXPECT_EQ(reads, 1);

    const auto deliver = [](std::uint32_t) {};
    EXPECT_EQ(shapes::readRegisterOfFirstStation(none, 0x1020014, 1000, deliver, none_),
              QOR_NOT_OPEN);
    EXPECT_EQ(shapes::readRegisterOfFirstStation(list, 0x1020014, 1000, deliver, none_),
              QOR_INVALID_ARGUMENT);
    EXPECT_TRUE(stations[0].readAddresses.empty());
}

// The refusing setter logs its info line, then ends with the refusal before any station; the
// silent setter logs only a failure.
TEST_F(ApiShapes, RefusingAndSilentSetters) {
    const auto set = [](FixtureStation& station, int v) { return station.set(v); };
    // The check below captures this by reference, so the same refusingSet can be run again after
    // the value has changed.
    QOR_Result refusal = QOR_FUSION_CONFLICT;
    const auto refusingSet = [&] {
        return shapes::setEveryStationUnless(
            list, "Set_Test_Mode:{}", "Station:{}, Set_Test_Mode({}) error, ret:{}",
            [&] { return refusal; }, shapes::asGiven, set, 3);
    };
    EXPECT_EQ(refusingSet(), QOR_FUSION_CONFLICT);
    for (const auto& station : stations) EXPECT_EQ(station.setCalls, 0);
    auto lines = capture.newLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "Set_Test_Mode:3");
    // QOR_SUCCESS from the check means no refusal, and the setter goes on to write 3 to every
    // station.
    refusal = QOR_SUCCESS;
    EXPECT_EQ(refusingSet(), QOR_SUCCESS);
    for (const auto& station : stations) EXPECT_EQ(station.value, 3);
    // Leaves the info line of the second call behind, so that the silent setter starts with no new
    // lines.
    capture.mark();

    // Takes one format less than the other setters, since it has no info line; the error line
    // keeps its usual shape.
    const auto silentSet = [&](int v) {
        return shapes::setEveryStationSilently(list, "Station:{}, Set_Test_Raw({}) error, ret:{}",
                                               shapes::asGiven, set, v);
    };
    EXPECT_EQ(shapes::setEveryStationSilently(none, "Station:{}, Set_Test_Raw({}) error, ret:{}",
                                              shapes::asGiven, set, 1),
              QOR_NOT_OPEN);
    EXPECT_EQ(silentSet(8), QOR_SUCCESS);
    EXPECT_TRUE(capture.newLines().empty());
    stations[2].setResult = QOR_WRITE_FAILED;
    EXPECT_EQ(silentSet(9), QOR_WRITE_FAILED);
    lines = capture.newLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "Station:6, Set_Test_Raw(9) error, ret:61");
}

}  // namespace
