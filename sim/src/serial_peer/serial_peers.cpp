// The running serial peers of the process: started on first use, stopped before a network reset
// and at exit, so no peer thread outlives the station it answers for.

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "qorzelt_sim/network.h"
#include "serial_peers.h"

namespace qorzelt_sim {
namespace {

class PeerSet {
public:
    static PeerSet& instance() {
        static PeerSet set;
        return set;
    }

    SerialPeer& peerOf(Station& station) {
        std::lock_guard lock(mutex_);
        return peerOfLocked(station);
    }

    SerialPeer* startForPort(std::uint32_t number) {
        std::lock_guard lock(mutex_);
        if (SerialPeer* running = findLocked(number)) return running;
        Station* station = cameraLinkStation(number);
        if (station == nullptr) return nullptr;
        try {
            return &peerOfLocked(*station);
        } catch (const std::exception&) {
            return nullptr;  // no pty: the port simply does not open
        }
    }

    // Runs f on the running peer of the port number, under the set's lock.
    template <typename F>
    void withPeer(std::uint32_t number, F f) {
        std::lock_guard lock(mutex_);
        if (SerialPeer* peer = findLocked(number)) f(*peer);
    }

    void stopAll() {
        std::map<Station*, std::unique_ptr<SerialPeer>> stopping;
        {
            std::lock_guard lock(mutex_);
            stopping.swap(peers_);
        }
        stopping.clear();  // joins each peer thread, outside the lock
    }

private:
    PeerSet() {
        // The network's holder must outlive this set, so that the peers stop at exit before the
        // stations they answer for go away: building it first makes it destroyed last.
        network();
        NetworkObserver observer;
        observer.beforeReset = [this] { stopAll(); };
        observer_ = addObserver(std::move(observer));
    }
    ~PeerSet() {
        removeObserver(observer_);
        stopAll();
    }

    SerialPeer& peerOfLocked(Station& station) {
        std::unique_ptr<SerialPeer>& peer = peers_[&station];
        if (!peer) {
            try {
                peer = std::make_unique<SerialPeer>(station);
            } catch (...) {
                peers_.erase(&station);
                throw;
            }
        }
        return *peer;
    }

    SerialPeer* findLocked(std::uint32_t number) {
        for (auto& [station, peer] : peers_) {
            if (peer->comNumber() == number) return peer.get();
        }
        return nullptr;
    }

    // The current network's CameraLink station with the port number, or null.
    static Station* cameraLinkStation(std::uint32_t number) {
        Network& net = network();
        for (std::size_t d = 0; d < net.deviceCount(); ++d) {
            Device& device = net.device(d);
            if (device.link() != Link::CameraLink) continue;
            for (int position = 1; position <= device.stationCount(); ++position) {
                Station& station = device.station(position);
                if (comPortNumber(station.serialPort()) == number) return &station;
            }
        }
        return nullptr;
    }

    std::mutex mutex_;  // guards peers_; taken before any network or station lock
    std::map<Station*, std::unique_ptr<SerialPeer>> peers_;
    ObserverId observer_ = 0;
};

}  // namespace

SerialPeer& serialPeer(Station& station) { return PeerSet::instance().peerOf(station); }

SerialPeer* startPeerForPort(std::uint32_t number) {
    return PeerSet::instance().startForPort(number);
}

void noteSerialPortOpened(std::uint32_t number) {
    PeerSet::instance().withPeer(number, [](SerialPeer& peer) {
        peer.station().tryOpen(Resource::SerialPort);
    });
}

void noteSerialPortClosed(std::uint32_t number) {
    PeerSet::instance().withPeer(number, [](SerialPeer& peer) {
        peer.station().close(Resource::SerialPort);
    });
}

}  // namespace qorzelt_sim
