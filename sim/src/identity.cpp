// The identity block of each simulated station behind its unlock word, the firmware words, and
// the device class the camera library reports.
#include "qorzelt_sim/identity.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "qorzelt_sim/device.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"

namespace qorzelt_sim {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> rawBytes(std::string_view text) {
    std::array<std::uint8_t, N> bytes{};
    std::copy_n(text.begin(), std::min(text.size(), N), bytes.begin());
    return bytes;
}

// Word k of a block, lowest byte first.
template <std::size_t N>
std::uint32_t blockWord(const std::array<std::uint8_t, N>& bytes, std::uint32_t k) {
    std::uint32_t word = 0;
    for (std::uint32_t b = 0; b < 4; ++b) {
        word |= std::uint32_t{bytes[4 * k + b]} << (8 * b);
    }
    return word;
}

std::uint32_t stationPortsWord(std::uint32_t position, std::uint32_t ports) {
    return (position & 0xFFFFu) << 16 | (ports & 0xFFFFu);
}

// One station's identity as its registers report it. Read by whatever thread reads the registers
// (a test, the camera library, the serial peer), changed by test settings. It lives in the hooks
// of the station's register file, so that file outlives it.
class StationIdentity {
public:
    explicit StationIdentity(Station& station)
        : registers_(station.registers()),
          model_(rawBytes<kModelStringBytes>(station.device().modelName())),
          serial_(rawBytes<kSerialNumberBytes>(station.serial())),
          stationPorts_(stationPortsWord(static_cast<std::uint32_t>(station.position()),
                                         static_cast<std::uint32_t>(station.portCount()))) {}

    std::uint32_t unlockReadBack(std::uint32_t stored) const {
        std::lock_guard lock(mutex_);
        return readBack_.value_or(stored);
    }
    // The identity words read 0 while the block is locked.
    std::uint32_t modelWord(std::uint32_t k) const {
        const bool open = unlocked();
        std::lock_guard lock(mutex_);
        return open ? blockWord(model_, k) : 0;
    }
    std::uint32_t serialWord(std::uint32_t k) const {
        const bool open = unlocked();
        std::lock_guard lock(mutex_);
        return open ? blockWord(serial_, k) : 0;
    }
    std::uint32_t stationPorts() const {
        const bool open = unlocked();
        std::lock_guard lock(mutex_);
        return open ? stationPorts_ : 0;
    }
    std::string deviceClass() const {
        std::lock_guard lock(mutex_);
        return deviceClass_;
    }

    void setModel(std::string_view bytes) {
        std::lock_guard lock(mutex_);
        model_ = rawBytes<kModelStringBytes>(bytes);
    }
    void setSerial(std::string_view bytes) {
        std::lock_guard lock(mutex_);
        serial_ = rawBytes<kSerialNumberBytes>(bytes);
    }
    void setStationPorts(std::uint32_t word) {
        std::lock_guard lock(mutex_);
        stationPorts_ = word;
    }
    void setUnlockReadBack(std::uint32_t value) {
        std::lock_guard lock(mutex_);
        readBack_ = value;
    }
    void setDeviceClass(std::string deviceClass) {
        std::lock_guard lock(mutex_);
        deviceClass_ = std::move(deviceClass);
    }

private:
    // The stored word counts, not what a read of it is made to return. Register hooks run
    // without the file's lock, so reading the word here is safe.
    bool unlocked() const {
        return registers_.peek(kIdentityUnlockRegister) == kIdentityUnlockWord;
    }

    const RegisterFile& registers_;
    mutable std::mutex mutex_;  // leaf
    std::array<std::uint8_t, kModelStringBytes> model_;
    std::array<std::uint8_t, kSerialNumberBytes> serial_;
    std::uint32_t stationPorts_;
    std::optional<std::uint32_t> readBack_;
    std::string deviceClass_{kGigEVisionBoardClass};
};

// The identity of each station, for the test settings and the camera library's device record.
// The register hooks own the identities, so one lives as long as its station; an entry of a
// station that is gone has expired, and a new station at the same address replaces it when its
// identity is installed.
struct IdentityTable {
    std::mutex mutex;  // leaf
    std::unordered_map<const Station*, std::weak_ptr<StationIdentity>> identities;
};

// Lives until process exit on purpose: a stand-in may look up a device class late.
IdentityTable& identityTable() {
    static IdentityTable* const table = new IdentityTable;
    return *table;
}

// A read-only word computed from the identity.
template <class Read>
RegisterHook identityWordHook(std::shared_ptr<StationIdentity> identity, Read read) {
    RegisterHook hook =
        computedHook([identity, read](std::uint32_t, std::uint32_t) { return read(*identity); });
    hook.writeMode = RegisterHook::WriteMode::Refuse;
    return hook;
}

void seedUnlessSeeded(RegisterFile& registers, std::uint32_t address, std::uint32_t value) {
    if (registers.peek(address) == 0) registers.poke(address, value);
}

std::shared_ptr<StationIdentity> install(Station& station) {
    RegisterFile& registers = station.registers();
    auto identity = std::make_shared<StationIdentity>(station);

    registers.setHook(kIdentityUnlockRegister,
                      computedHook([identity](std::uint32_t, std::uint32_t stored) {
                          return identity->unlockReadBack(stored);
                      }));

    for (std::uint32_t k = 0; k < kModelStringBytes / 4; ++k) {
        registers.setHook(kModelStringRegister + 4 * k,
                          identityWordHook(identity, [k](const StationIdentity& id) {
                              return id.modelWord(k);
                          }));
    }
    for (std::uint32_t k = 0; k < kSerialNumberBytes / 4; ++k) {
        registers.setHook(kSerialNumberRegister + 4 * k,
                          identityWordHook(identity, [k](const StationIdentity& id) {
                              return id.serialWord(k);
                          }));
    }
    registers.setHook(kStationPortsRegister,
                      identityWordHook(identity, [](const StationIdentity& id) {
                          return id.stationPorts();
                      }));

    seedUnlessSeeded(registers, kFirmwareVersionRegister, kDefaultFirmwareVersion);
    seedUnlessSeeded(registers, kFirmwareBuildRegister, kDefaultFirmwareBuild);
    seedUnlessSeeded(registers, kFirmwareDateRegister, kDefaultFirmwareDate);
    seedUnlessSeeded(registers, kFirmwareTimeRegister, kDefaultFirmwareTime);

    IdentityTable& table = identityTable();
    std::lock_guard lock(table.mutex);
    std::erase_if(table.identities, [](const auto& entry) { return entry.second.expired(); });
    table.identities[&station] = identity;
    return identity;
}

std::shared_ptr<StationIdentity> findIdentity(const Station& station) {
    IdentityTable& table = identityTable();
    std::lock_guard lock(table.mutex);
    auto it = table.identities.find(&station);
    return it == table.identities.end() ? nullptr : it->second.lock();
}

std::shared_ptr<StationIdentity> identityOf(Station& station) {
    if (auto identity = findIdentity(station)) return identity;
    return install(station);
}

}  // namespace

void installIdentityRegisters(Station& station) {
    install(station);
}

void setModelBytes(Station& station, std::string_view bytes) {
    identityOf(station)->setModel(bytes);
}

void setSerialBytes(Station& station, std::string_view bytes) {
    identityOf(station)->setSerial(bytes);
}

void setStationPorts(Station& station, std::uint32_t position, std::uint32_t ports) {
    identityOf(station)->setStationPorts(stationPortsWord(position, ports));
}

void setUnlockReadBack(Station& station, std::uint32_t value) {
    identityOf(station)->setUnlockReadBack(value);
}

void setDeviceClass(Station& station, std::string deviceClass) {
    identityOf(station)->setDeviceClass(std::move(deviceClass));
}

std::string deviceClass(const Station& station) {
    auto identity = findIdentity(station);
    return identity ? identity->deviceClass() : std::string(kGigEVisionBoardClass);
}

}  // namespace qorzelt_sim
