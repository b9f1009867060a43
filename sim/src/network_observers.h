#ifndef QORZELT_SIM_SRC_NETWORK_OBSERVERS_H
#define QORZELT_SIM_SRC_NETWORK_OBSERVERS_H

// Delivery of network events to the process-wide observers (network.h). Each call copies the
// observer list under its lock and runs the functions after releasing it.

namespace qorzelt_sim {

class Device;
class Station;

void notifyDeviceRemoved(Device& device);
void notifyStationRemoved(Station& station);
void notifyBeforeReset();

}  // namespace qorzelt_sim

#endif
