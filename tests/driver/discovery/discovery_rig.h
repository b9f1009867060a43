#pragma once

// What the discovery tests share: a fresh simulated network with the camera library initialised,
// a list that is heap-allocated on its own (so AddressSanitizer sees a write past it), single
// station devices that report whatever position and port count a case needs, and readers of the
// records and the "Load" lines.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/qor_board.h"
#include "qorzelt_sim/device.h"
#include "qorzelt_sim/station.h"
#include "support/log_capture.h"
#include "support/sim/sim_network_fixture.h"

namespace qorzelt::test {

inline constexpr std::string_view kDefaultModelName = "QOR-ZELT-1590-10GM-AA";
inline constexpr DeviceTypeCode kDefaultModelType = 0x61111;

// One station as a case describes it: the serial it reports, and the position and port count of
// its register 0x3000230.
struct StationSpec {
    std::string serial;
    std::uint32_t position = 1;
    std::uint32_t ports = 1;
    std::string model{kDefaultModelName};  // raw model bytes it reports
};

class DiscoveryTest : public SimNetworkTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A one-station device of the default model that reports the given identity.
    qorzelt_sim::Station& addStation(const StationSpec& spec);
    std::vector<qorzelt_sim::Station*> addStations(const std::vector<StationSpec>& specs);

    // Runs discovery on the list (filled with a marker byte first, so zeroing shows).
    QOR_Result find();

    QorZELT_DeviceInfoList& list() { return *list_; }
    const QorZELT_DeviceInfo& entry(std::size_t n) { return list_->Devices[n]; }

    LogCapture logs;

private:
    std::unique_ptr<QorZELT_DeviceInfoList> list_ = std::make_unique<QorZELT_DeviceInfoList>();
};

// Port record i of an entry, copied out of its ports area.
QorZELT_PortInfo portOf(const QorZELT_DeviceInfo& entry, std::size_t port);
// A text field up to its NUL.
template <std::size_t N>
std::string text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// The camera library's records of an enumeration index, as discovery sees them.
CamBoardRecord boardRecordAt(std::uint32_t index);
CamDeviceRecord deviceRecordAt(std::uint32_t index);

// The messages of the lines, in order.
std::vector<std::string> messages(const std::vector<LogLine>& lines);
// The messages of the lines at the level ("info", "warning", "error").
std::vector<std::string> messagesAt(const std::vector<LogLine>& lines, std::string_view level);

// True when every byte from offset on is zero.
bool zeroFrom(const void* record, std::size_t size, std::size_t offset);

}  // namespace qorzelt::test
