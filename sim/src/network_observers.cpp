/*
 * Keeps the process-wide list of observers and calls them when a device or station is removed and
 * before the network is replaced. The notify functions work from a snapshot, in order of
 * registration, so an observer may add or remove observers while it runs. One removed during a
 * round can still be called in that round, and one added waits for the next.
 */
#include "network_observers.h"

#include <mutex>
#include <utility>
#include <vector>

#include "qorzelt_sim/network.h"

namespace qorzelt_sim {

namespace {

struct Observers {
    std::mutex mutex;
    // Ids count up and removal does not give one back, so an old id does not match a later
    // observer.
    ObserverId nextId = 1;
    std::vector<std::pair<ObserverId, NetworkObserver>> list;
};

// Lives until process exit on purpose: a stand-in's static state may remove its observer while
// the process exits, after this library's own statics would have been destroyed.
Observers& observers() {
    static Observers* const instance = new Observers;
    return *instance;
}

std::vector<NetworkObserver> snapshot() {
    Observers& o = observers();
    std::lock_guard lock(o.mutex);
    std::vector<NetworkObserver> copy;
    copy.reserve(o.list.size());
    for (const auto& entry : o.list) copy.push_back(entry.second);
    return copy;
}

}  // namespace

ObserverId addObserver(NetworkObserver observer) {
    Observers& o = observers();
    std::lock_guard lock(o.mutex);
    const ObserverId id = o.nextId++;
    o.list.emplace_back(id, std::move(observer));
    return id;
}

// An id that is not in the list changes nothing.
void removeObserver(ObserverId id) {
    Observers& o = observers();
    std::lock_guard lock(o.mutex);
    std::erase_if(o.list, [id](const auto& entry) { return entry.first == id; });
}

void notifyDeviceRemoved(Device& device) {
    for (const NetworkObserver& observer : snapshot()) {
        if (observer.deviceRemoved) observer.deviceRemoved(device);
    }
}

void notifyStationRemoved(Station& station) {
    for (const NetworkObserver& observer : snapshot()) {
        if (observer.stationRemoved) observer.stationRemoved(station);
    }
}

void notifyBeforeReset() {
    for (const NetworkObserver& observer : snapshot()) {
        if (observer.beforeReset) observer.beforeReset();
    }
}

}  // namespace qorzelt_sim
