// Raw register reads and writes behind the access code on a simulated three-station device: the
// order of the checks, which stations each form touches in which order, and what it reports
// when a station fails.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"
#include "support/sim/three_station_camera.h"
#include "support/watchdog.h"

namespace qorzelt::test {
namespace {

// The default code, which passes as long as no hash setting in the environment replaces it.
constexpr const char* kCode = "qz-factory-code-4b7e19d2a05c83f6";
// The text says that the password is wrong and the operation was refused. The log line must equal
// it exactly.
constexpr const char* kRefusal = "密码错误，操作被拒绝";
constexpr std::uint32_t kAddress = 0x01020014;

using Operation = qorzelt_sim::Operation;

// Every method of the family, called with the given code on station 1 (where it names one).
struct Method {
    const char* name;
    // When false, call ignores its station argument. Such a method has no number to check, so on a
    // camera that was never opened it answers QOR_NOT_OPEN where the others answer
    // QOR_INVALID_ARGUMENT.
    bool namesStation;
    std::function<QOR_Result(QorZELTCamera&, const char*, std::uint64_t station)> call;
};

// The lambdas run after this function has returned, so the variables they read into and write from
// are static. The local buffer holds only the address of the static block and is captured by
// value.
std::vector<Method> methods() {
    static std::uint32_t value = 0;
    static std::vector<std::uint32_t> values;
    static std::uint32_t block[4] = {};
    const auto buffer = reinterpret_cast<std::uint64_t>(block);
    // The argument types pick the overload: a vector or a missing station number addresses the
    // whole list, while a single value followed by a number addresses one station.
    return {
        {"ReadSingle", true,
         [](QorZELTCamera& c, const char* code, std::uint64_t s) {
             return c.Advanced_Permissions_Register_Read(code, kAddress, value, s);
         }},
        {"ReadAll", false,
         [](QorZELTCamera& c, const char* code, std::uint64_t) {
             return c.Advanced_Permissions_Register_Read(code, kAddress, values);
         }},
        {"WriteAll", false,
         [](QorZELTCamera& c, const char* code, std::uint64_t) {
             return c.Advanced_Permissions_Register_Write(code, kAddress, 1);
         }},
        {"WritePerStation", false,
         [](QorZELTCamera& c, const char* code, std::uint64_t) {
             return c.Advanced_Permissions_Register_Write(code, kAddress,
                                                          std::vector<std::uint32_t>{1, 2, 3});
         }},
        {"WriteSingle", true,
         [](QorZELTCamera& c, const char* code, std::uint64_t s) {
             return c.Advanced_Permissions_Register_Write(code, kAddress, 1, s);
         }},
        {"BlockRead", true,
         [buffer](QorZELTCamera& c, const char* code, std::uint64_t s) {
             // The size is 16 bytes, four whole register words, so the length is never the reason
             // for a refusal.
             return c.Advanced_Permissions_Block_Read(code, kAddress, buffer, sizeof block, s);
         }},
        {"BlockWrite", true,
         [buffer](QorZELTCamera& c, const char* code, std::uint64_t s) {
             return c.Advanced_Permissions_Block_Write(code, kAddress, buffer, sizeof block, s);
         }},
    };
}

class RegisterAccessTest : public ThreeStationCamera {
protected:
    // A fatal failure in the base SetUp returns only from that function, so it is tested for here
    // before the simulated registers are used. The start values tell the stations apart: 100, 200
    // and 300 for stations 1, 2 and 3.
    void SetUp() override {
        ThreeStationCamera::SetUp();
        if (HasFatalFailure()) return;
        for (int p = 1; p <= kStations; ++p) registers(p).poke(kAddress, 100 * p);
        restart();
    }
    // Accesses of the test address as (station, operation, value), in order.
    struct Access {
        int station;
        Operation operation;
        std::uint32_t value;
        bool operator==(const Access&) const = default;
    };
    // Filters the journal by the test address, so other traffic of the camera cannot disturb the
    // expected lists. A failed access stays in the list with value 0, whatever value was sent.
    std::vector<Access> accesses() {
        std::vector<Access> out;
        for (const auto& e : journal()) {
            if (e.address == kAddress) out.push_back({e.station, e.operation, e.failed ? 0 : e.value});
        }
        return out;
    }
    // The library's own view of a station that went away: it is no longer open.
    void stationGone(int position) { cameraPrivate().stations[position - 1]->m_isOpen = false; }
    // Undoes stationGone before the base class takes the camera down, so that it meets the
    // stations marked open as they were after SetUp. A station that the simulation really removed
    // keeps its closed mark.
    void TearDown() override {
        for (const auto& station : cameraPrivate().stations) {
            if (station->m_station != removed_) station->m_isOpen = true;
        }
        ThreeStationCamera::TearDown();
    }

    // Positions start at 1, so 0 matches no station and TearDown then reopens the whole list.
    int removed_ = 0;  // a station the simulation took away
};

TEST_F(RegisterAccessTest, WrongOrNullCodeIsRefusedWithOneLineAndTouchesNothing) {
    for (const auto& m : methods()) {
        // The cast gives the three elements one type. A bare nullptr beside string literals would
        // leave the type of the braced list impossible to deduce.
        for (const char* code : {"wrong", static_cast<const char*>(nullptr), ""}) {
            SCOPED_TRACE(std::string(m.name) + (code ? std::string(" \"") + code + "\"" : " null"));
            log_.mark();
            // Station 1 exists and the camera is open, so the code is the only reason left to
            // refuse.
            EXPECT_EQ(m.call(camera(), code, 1), QOR_FAILED);
            const auto lines = log_.newLines();
            ASSERT_EQ(lines.size(), 1U);
            EXPECT_EQ(lines[0].level, "error");
            EXPECT_EQ(lines[0].message, kRefusal);
            EXPECT_TRUE(journal().empty());
        }
    }
}

// Wrong arguments are combined with a wrong code, so the result tells which check came first:
// QOR_FAILED here would mean that the code was looked at too early.
TEST_F(RegisterAccessTest, TheStationNumberIsCheckedFirstAndTheListBeforeTheCode) {
    QorZELTCamera neverOpened;
    log_.mark();
    for (const auto& m : methods()) {
        SCOPED_TRACE(m.name);
        if (m.namesStation) {
            // A camera that was never opened has no stations, so even number 1 is out of range and
            // the answer is not QOR_NOT_OPEN.
            for (const std::uint64_t number : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{5}}) {
                EXPECT_EQ(m.call(neverOpened, "wrong", number), QOR_INVALID_ARGUMENT) << number;
            }
            EXPECT_EQ(m.call(camera(), "wrong", 0), QOR_INVALID_ARGUMENT);
            EXPECT_EQ(m.call(camera(), "wrong", kStations + 1), QOR_INVALID_ARGUMENT);
            // The largest 64-bit number becomes -1 if it is narrowed to a signed type, and would
            // then pass a check of the upper bound alone.
            EXPECT_EQ(m.call(camera(), "wrong", ~std::uint64_t{0}), QOR_INVALID_ARGUMENT);
        } else {
            EXPECT_EQ(m.call(neverOpened, "wrong", 1), QOR_NOT_OPEN);
        }
    }
    // A refused code writes one error line, so an empty log confirms that no call got as far as
    // the code.
    EXPECT_TRUE(log_.newLines().empty());
    EXPECT_TRUE(journal().empty());
}

TEST_F(RegisterAccessTest, SingleReadAndWriteReachTheNumberedStation) {
    std::uint32_t value = 0;
    EXPECT_EQ(camera().Advanced_Permissions_Register_Read(kCode, kAddress, value, kStations),
              QOR_SUCCESS);
    EXPECT_EQ(value, 300U);
    EXPECT_EQ(camera().Advanced_Permissions_Register_Write(kCode, kAddress, 7, 2), QOR_SUCCESS);
    EXPECT_EQ(accesses(), (std::vector<Access>{{3, Operation::Read, 300}, {2, Operation::Write, 7}}));

    registers(1).failReads(kAddress);
    // The 9 is a marker: a failed single read must leave the caller's variable alone, unlike the
    // read of all stations, which stores 0 for a failed one.
    value = 9;
    EXPECT_EQ(camera().Advanced_Permissions_Register_Read(kCode, kAddress, value, 1), QOR_READ_FAILED);
    EXPECT_EQ(value, 9U);
    registers(1).failWrites(kAddress);
    EXPECT_EQ(camera().Advanced_Permissions_Register_Write(kCode, kAddress, 7, 1), QOR_WRITE_FAILED);
    stationGone(2);
    // Cleared after the failed accesses above, so the empty journal below shows that a closed
    // station is refused before its registers are reached.
    network().journal().clear();
    EXPECT_EQ(camera().Advanced_Permissions_Register_Read(kCode, kAddress, value, 2), QOR_NOT_OPEN);
    EXPECT_EQ(camera().Advanced_Permissions_Register_Write(kCode, kAddress, 7, 2), QOR_NOT_OPEN);
    EXPECT_TRUE(journal().empty());
    EXPECT_TRUE(log_.newLines().empty());  // only refusals are logged
}

TEST_F(RegisterAccessTest, WriteAllGoesFromTheLastStationToTheFirst) {
    EXPECT_EQ(camera().Advanced_Permissions_Register_Write(kCode, kAddress, 5), QOR_SUCCESS);
    EXPECT_EQ(accesses(), (std::vector<Access>{
                              {3, Operation::Write, 5}, {2, Operation::Write, 5}, {1, Operation::Write, 5}}));

    // Station 2 goes away; its removal event marks it closed in the library.
    std::atomic<int> removals{0};
    // The lambda captures nothing so that it converts to a plain function pointer; the counter
    // reaches it through the user argument. It is atomic because the event may come from another
    // thread than the one waiting below.
    ASSERT_EQ(camera().QorZELT_RegisterCallback_DeviceRemove(
                  [](void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }, &removals),
              QOR_SUCCESS);
    device_->station(2).remove();
    ASSERT_TRUE(waitUntil([&] { return removals.load() == 1; }, std::chrono::seconds(10)));
    // Tells TearDown to leave this station closed.
    removed_ = 2;
    network().journal().clear();
    // The closed station 2 sets the result but does not end the loop: station 1, which comes after
    // it, still gets its 6.
    EXPECT_EQ(camera().Advanced_Permissions_Register_Write(kCode, kAddress, 6), QOR_NOT_OPEN);
    EXPECT_EQ(accesses(), (std::vector<Access>{{3, Operation::Write, 6}, {1, Operation::Write, 6}}));

    // Two failures: the one first in the list is reported.
    network().journal().clear();
    registers(3).failWrites(kAddress);
    registers(1).failWrites(kAddress);
    EXPECT_EQ(camera().Advanced_Permissions_Register_Write(kCode, kAddress, 8), QOR_WRITE_FAILED);
    // The refused writes on stations 3 and 1 are journalled as attempts, while the closed station
    // 2 leaves no entry.
    EXPECT_EQ(accesses().size(), 2U);
}

TEST_F(RegisterAccessTest, WritePerStationNeedsOneValueEachAndVisitsEveryStation) {
    // Two values are too few for three stations and four are too many. Both are refused before the
    // first write, so no station is left changed.
    EXPECT_EQ(camera().Advanced_Permissions_Register_Write(kCode, kAddress,
                                                           std::vector<std::uint32_t>{1, 2}),
              QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().Advanced_Permissions_Register_Write(kCode, kAddress,
                                                           std::vector<std::uint32_t>{1, 2, 3, 4}),
              QOR_INVALID_ARGUMENT);
    EXPECT_TRUE(journal().empty());

    // The fault sits in the middle so that the visit to station 3 proves the loop goes on. The
    // order here is 1, 2, 3, the reverse of writing one value to all.
    registers(2).failWrites(kAddress);
    EXPECT_EQ(camera().Advanced_Permissions_Register_Write(kCode, kAddress,
                                                           std::vector<std::uint32_t>{11, 12, 13}),
              QOR_WRITE_FAILED);
    // The 0 for station 2 marks the failed access; the value sent was 12.
    EXPECT_EQ(accesses(), (std::vector<Access>{
                              {1, Operation::Write, 11}, {2, Operation::Write, 0}, {3, Operation::Write, 13}}));
    EXPECT_EQ(registers(1).peek(kAddress), 11U);
    EXPECT_EQ(registers(2).peek(kAddress), 200U);
    EXPECT_EQ(registers(3).peek(kAddress), 13U);
}

TEST_F(RegisterAccessTest, ReadAllGivesOneEntryPerStationAndTheFirstFailure) {
    // Five old entries, more than there are stations, show that the result replaces the vector's
    // contents and its length instead of filling the front.
    std::vector<std::uint32_t> values = {9, 9, 9, 9, 9};
    EXPECT_EQ(camera().Advanced_Permissions_Register_Read(kCode, kAddress, values), QOR_SUCCESS);
    EXPECT_EQ(values, (std::vector<std::uint32_t>{100, 200, 300}));

    registers(2).failReads(kAddress);
    EXPECT_EQ(camera().Advanced_Permissions_Register_Read(kCode, kAddress, values), QOR_READ_FAILED);
    EXPECT_EQ(values, (std::vector<std::uint32_t>{100, 0, 300}));

    // Stations 1 and 3 now fail in different ways, and the code of station 1 is the one returned.
    // Station 2 reads 200 again because its fault was used up by the read before.
    stationGone(1);
    registers(3).failReads(kAddress);
    EXPECT_EQ(camera().Advanced_Permissions_Register_Read(kCode, kAddress, values), QOR_NOT_OPEN);
    EXPECT_EQ(values, (std::vector<std::uint32_t>{0, 200, 0}));
}

}  // namespace
}  // namespace qorzelt::test
