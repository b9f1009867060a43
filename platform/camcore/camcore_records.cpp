/*
 * Turns a simulated station into the fixed-size C records that the manager's enumeration calls
 * hand out, with the network addresses computed from the board index alone.
 */
#include "camcore/camcore_records.h"

#include <cstdio>
#include <cstring>

#include "qorzelt_sim/device.h"
#include "qorzelt_sim/identity.h"

namespace qorzelt_camcore {

void fillDeviceRecord(const qorzelt_sim::Station& station, CamDeviceRecord& record) {
    // Clears fields that are not set below; snprintf then cuts long text to fit and still ends it
    // with a NUL.
    std::memset(&record, 0, sizeof record);
    std::snprintf(record.deviceClass, sizeof record.deviceClass, "%s",
                  qorzelt_sim::deviceClass(station).c_str());
    std::snprintf(record.deviceText, sizeof record.deviceText, "%s %s port %d",
                  station.device().modelName().c_str(), station.serial().c_str(),
                  station.position());
}

void fillBoardRecord(const qorzelt_sim::Station& station, CamBoardRecord& record) {
    std::memset(&record, 0, sizeof record);
    const std::uint32_t b = station.boardIndex();
    record.boardIndex = b;
    record.boardWord1 = 1;  // one camera behind the board
    std::snprintf(record.mac, sizeof record.mac, "02:51:5A:%02X:%02X:%02X", (b >> 16) & 0xFFu,
                  (b >> 8) & 0xFFu, b & 0xFFu);
    // Each block of 200 indices shares a subnet: index 250 gives subnet 101 and host 60, so
    // 192.168.101.60. Hosts run from 10 to 209 and never meet the gateway's 1.
    const unsigned subnet = 100 + (b / 200) % 150;
    std::snprintf(record.ip, sizeof record.ip, "192.168.%u.%u", subnet, 10 + b % 200);
    std::snprintf(record.subnet, sizeof record.subnet, "255.255.255.0");
    std::snprintf(record.gateway, sizeof record.gateway, "192.168.%u.1", subnet);
}

}  // namespace qorzelt_camcore
