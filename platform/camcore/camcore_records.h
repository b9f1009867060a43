#ifndef QORZELT_PLATFORM_CAMCORE_RECORDS_H
#define QORZELT_PLATFORM_CAMCORE_RECORDS_H

// The device and board records the camera library reports for a simulated GigE station.

#include "camcore/camcore.h"
#include "qorzelt_sim/station.h"

namespace qorzelt_camcore {

inline constexpr char kGigEVisionBoardClass[] = "GigEVisionBoard";

void fillDeviceRecord(const qorzelt_sim::Station& station, CamDeviceRecord& record);
// Board index = the station's board index; MAC and IP derive from it, so each station differs.
void fillBoardRecord(const qorzelt_sim::Station& station, CamBoardRecord& record);

}  // namespace qorzelt_camcore

#endif
