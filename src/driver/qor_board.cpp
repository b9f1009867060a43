// Device discovery: one pass over the camera library's devices, grouping the stations into
// devices, then the caller's list and the process-wide list.
#include "driver/qor_board.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "driver/qor_board_detail.h"
#include "base/qor_zelt_api_guard.h"
#include "base/qor_zelt_log.h"

namespace qorzelt {

// Walks the camera library's device indexes once, opening each GigE vision port just long enough
// to read its identity, and builds two results in step. Discovery holds both: the caller's fixed
// list, and a working list where stations gather under a model type and serial number. A device
// enters the caller's list when its last expected station arrives, or at once as a one-port entry
// when its board does not open. After the pass, the working devices matching the caller's entries
// are picked out in that order and swapped into the process-wide list under its mutex. Differing
// list lengths make the result a failure.
std::vector<FoundDevice> g_foundDevices;
std::mutex g_foundDevicesMutex;

namespace {

using board_detail::copyRaw;
using board_detail::fieldText;
using board_detail::readWord;
using board_detail::storeText;
using board_detail::writeWord;

constexpr std::size_t kBoardTextBytes = 32;  // address texts of the board record
constexpr std::size_t kPortRecordBytes = sizeof(QorZELT_PortInfo);

// A board opened for reading one port's identity; closed at the latest when it goes out of scope.
class BoardHold {
public:
    explicit BoardHold(FgHandle board) : board_(board) {}
    ~BoardHold() { close(); }
    BoardHold(const BoardHold&) = delete;
    BoardHold& operator=(const BoardHold&) = delete;

    bool opened() const { return board_ != FG_INVALID_HANDLE; }
    // May be called repeatedly: the handle is replaced by the invalid value before FgClose
    // receives the old one, so the destructor does nothing after an explicit close.
    void close() {
        if (opened()) FgClose(std::exchange(board_, FG_INVALID_HANDLE));
    }

private:
    FgHandle board_;
};

// The same for the port's camera.
class CameraHold {
public:
    CameraHold() = default;
    ~CameraHold() { close(); }
    CameraHold(const CameraHold&) = delete;
    CameraHold& operator=(const CameraHold&) = delete;

    // For CamDevOpen to write into. Use it only while no camera is held, since a handle
    // overwritten through this pointer would not be closed.
    CamHandle* out() { return &camera_; }
    CamHandle get() const { return camera_; }
    void close() {
        if (camera_ != nullptr) CamDevClose(std::exchange(camera_, nullptr));
    }

private:
    CamHandle camera_ = nullptr;
};

// Ports is addressed by byte offset, so record n starts at n * kPortRecordBytes. The record is
// copied out whole, and the caller gets its own copy rather than a view into the entry.
QorZELT_PortInfo portRecordOf(const QorZELT_DeviceInfo& entry, std::size_t port) {
    QorZELT_PortInfo record;
    std::memcpy(&record, entry.Ports + kPortRecordBytes * port, sizeof record);
    return record;
}

void setPortRecord(QorZELT_DeviceInfo& entry, std::size_t port, const QorZELT_PortInfo& record) {
    std::memcpy(entry.Ports + kPortRecordBytes * port, &record, sizeof record);
}

// Compares all 32 bytes, including whatever follows a NUL. That works because an entry's port
// record is a byte copy of the station's own record.
bool sameAddresses(const QorZELT_PortInfo& a, const QorZELT_PortInfo& b) {
    return std::memcmp(a.MAC, b.MAC, kBoardTextBytes) == 0 &&
           std::memcmp(a.IP, b.IP, kBoardTextBytes) == 0;
}

// One discovery: the caller's list and the working list of devices.
class Discovery {
public:
    explicit Discovery(QorZELT_DeviceInfoList& list) : list_(list) {}

    void visit(std::uint32_t index);
    // The working devices that match the caller's entries, in the caller's order.
    std::vector<FoundDevice> listedDevices() const;

private:
    // A station whose board record is read: the GigE fields that come from the board alone.
    static StationRecord stationOf(std::uint32_t index, const CamBoardRecord& board);
    void listUnopenedBoard(StationRecord station, const CamDeviceRecord& device);
    static void readIdentity(CamHandle camera, StationRecord& station,
                             const CamDeviceRecord& device);
    // The working device the station belongs to, made when there is none yet; null when that
    // device is complete already (the station is surplus).
    FoundDevice* deviceFor(std::uint32_t index, const StationRecord& station);
    void readStationPorts(CamHandle camera, StationRecord& station, FoundDevice& device);
    void listIfComplete(FoundDevice& device);
    bool layoutFits(std::size_t deviceIndex, const FoundDevice& device) const;
    bool listHasRoom(std::string_view what, std::size_t deviceIndex) const;
    // Does no bounds check itself: call listHasRoom first, as both callers do, or the index can
    // run past the 16 entries.
    QorZELT_DeviceInfo& nextEntry() { return list_.Devices[list_.Count++]; }

    QorZELT_DeviceInfoList& list_;
    std::vector<FoundDevice> working_;
};

// Model, serial number, version and date texts stay empty here. They need an open camera and are
// filled by readIdentity, so an unopened board's station has no serial number.
StationRecord Discovery::stationOf(std::uint32_t index, const CamBoardRecord& board) {
    StationRecord station;
    station.mTransLayerType = kTransLayerGigE;
    station.boardRecord = board;
    station.deviceIndex = index;
    station.info.BoardIndex = static_cast<std::int32_t>(board.boardIndex);
    station.info.BoardInfoWord1 = static_cast<std::int32_t>(board.boardWord1);
    copyRaw(station.info.MAC, board.mac, kBoardTextBytes);
    copyRaw(station.info.IP, board.ip, kBoardTextBytes);
    copyRaw(station.info.Subnet, board.subnet, kBoardTextBytes);
    copyRaw(station.info.Gateway, board.gateway, kBoardTextBytes);
    return station;
}

// Handles one library index from start to end. Ports of another class return before anything is
// opened, a board that fails to open still yields an entry, and a camera that fails to open yields
// none.
void Discovery::visit(std::uint32_t index) {
    QOR_LOAD_INFO("handle {}", index);
    CamDeviceRecord device{};
    CamManGetDeviceInfo(index, &device);
    if (fieldText(device.deviceClass) != kGigEVisionBoardClass) return;

    QOR_LOAD_INFO("find GigE device {}.", index);
    CamBoardRecord board{};
    CamManGetGVBDeviceInfo(index, &board);
    StationRecord station = stationOf(index, board);
    BoardHold boardHold(FgOpenGVB(0, station.info.BoardIndex, &board));
    if (!boardHold.opened()) {
        QOR_LOAD_ERROR("Unable to open Board = Ip:{},Mac:{}.", fieldText(station.info.IP),
                       fieldText(station.info.MAC));
        listUnopenedBoard(std::move(station), device);
        return;
    }

    QOR_LOAD_INFO("open board. Ip:{},Mac:{}.", fieldText(station.info.IP),
                  fieldText(station.info.MAC));
    CameraHold camera;
    const CamStatus opened = CamDevOpen(index, CAM_ACCESS_EXCLUSIVE, camera.out());
    Error_Outstream(0, opened, "DevOpen");
    if (opened != CAM_OK || camera.get() == nullptr) {
        // Taken before the holds are closed, because close() resets the stored handle and the log
        // line below would then show 0.
        const auto handle = reinterpret_cast<std::uintptr_t>(camera.get());
        boardHold.close();
        camera.close();
        QOR_LOAD_ERROR("Open device {} error, hCamera = {:x}, ret = {}.", index, handle, opened);
        return;
    }

    QOR_LOAD_INFO("open device {}", index);
    readIdentity(camera.get(), station, device);
    // The pointer refers to an element of working_. It stays valid to the end of this visit only
    // because nothing is added to working_ after this call.
    FoundDevice* found = deviceFor(index, station);
    if (found != nullptr) {
        readStationPorts(camera.get(), station, *found);
        // Comes after readStationPorts, which writes the position into station; once moved, the
        // local record must not be used again.
        found->stations.push_back(std::move(station));
    }
    // Closed by hand so that both are shut before the listing step. Leaving it to the destructors
    // would close the camera first, then the board.
    boardHold.close();
    camera.close();
    QOR_LOAD_INFO("close current device and board = {}", index);
    if (found != nullptr) listIfComplete(*found);
}

void Discovery::listUnopenedBoard(StationRecord station, const CamDeviceRecord& device) {
    // Checked before either list is touched, so a station dropped for lack of room is missing from
    // both and their counts still agree.
    if (!listHasRoom("port", station.deviceIndex)) return;
    QorZELT_PortInfo& port = station.info;
    storeText(port.DevTypeStr, kDeviceConnectedText);
    copyRaw(port.DeviceInfoText, device.deviceText, kBoardTextBytes);
    QorZELT_DeviceInfo& entry = nextEntry();
    entry.DeviceType = 0;
    entry.mTransLayerType = kTransLayerGigE;
    entry.PortCount = 1;
    // port is a reference into station, so its record has to be written to the entry before
    // station is moved away below.
    setPortRecord(entry, 0, port);

    FoundDevice unopened;
    unopened.type = 0;
    unopened.stations.push_back(std::move(station));
    working_.push_back(std::move(unopened));
}

void Discovery::readIdentity(CamHandle camera, StationRecord& station,
                             const CamDeviceRecord& device) {
    QorZELT_PortInfo& port = station.info;
    ReadDevTypeStr(camera, port.DevTypeStr);
    ReadDevSN(camera, port.DevSN);
    ReadSoftVersion(camera, port.SoftVersion);
    ReadVerDate(camera, port.VerDate);
    copyRaw(port.DeviceInfoText, device.deviceText, sizeof device.deviceText);
}

// Groups by type code and the first 11 serial bytes: with the same type, "ABCDEFGHIJK1" and
// "ABCDEFGHIJK2" fall into one device. Models with an unknown type are grouped by serial number in
// the same way.
FoundDevice* Discovery::deviceFor(std::uint32_t index, const StationRecord& station) {
    DeviceTypeCode type = kUnknownDeviceType;
    manager_get_device_type_from_str(type, std::string(fieldText(station.info.DevTypeStr)));

    const auto match = std::find_if(working_.begin(), working_.end(), [&](const FoundDevice& d) {
        return d.type == type &&
               std::memcmp(d.serialPrefix, station.info.DevSN, kSerialCompareBytes) == 0;
    });
    if (match != working_.end()) {
        const auto matched = static_cast<std::size_t>(match - working_.begin());
        QOR_LOAD_INFO("found device {}", matched);
        // A complete device stays findable on purpose: a surplus station matches it and is
        // dropped, instead of starting a second device with the same key.
        if (match->complete) {
            QOR_LOAD_ERROR("device {} has all its {} stations already, station of device {} "
                           "dropped",
                           matched, match->ports, index);
            return nullptr;
        }
        return &*match;
    }

    FoundDevice& added = working_.emplace_back();
    added.type = type;
    std::memcpy(added.serialPrefix, station.info.DevSN, kSerialPrefixBytes);
    QOR_LOAD_INFO("not find and add to {}", working_.size() - 1);
    return &added;
}

void Discovery::readStationPorts(CamHandle camera, StationRecord& station, FoundDevice& device) {
    writeWord(camera, kIdentityUnlockRegister, kIdentityUnlockWord);
    const std::optional<std::uint32_t> value = readWord(camera, kStationPortsRegister);
    // Locks the block again before the result is examined, so a failed read does not leave it
    // unlocked.
    writeWord(camera, kIdentityUnlockRegister, 0);
    if (!value) return;  // no position, and the port count stays as it was
    // For example 0x00020003 gives position 2 of 3 ports. After a failed read the station is still
    // added with position 0, which layoutFits later refuses.
    station.position = *value >> 16;
    device.ports = *value & 0xFFFFu;
    QOR_LOAD_INFO("device station = {}, ports = {}", station.position, device.ports);
}

bool Discovery::listHasRoom(std::string_view what, std::size_t deviceIndex) const {
    if (static_cast<std::size_t>(list_.Count) < kMaxListedDevices) return true;
    QOR_LOAD_ERROR("device list is full with {} devices, {} {} dropped", kMaxListedDevices, what,
                   deviceIndex);
    return false;
}

// Runs only when the station count equals device.ports, so N is the same for both checks.
// Positions 3, 1, 2 pass; 1, 1, 3 fail on the repeat, and 0, 1, 2 fail on the zero.
bool Discovery::layoutFits(std::size_t deviceIndex, const FoundDevice& device) const {
    if (device.ports > kMaxDevicePorts) {
        QOR_LOAD_ERROR("device {} left out: {} ports, a device has at most {}", deviceIndex,
                       device.ports, kMaxDevicePorts);
        return false;
    }
    std::vector<std::uint32_t> positions;
    for (const StationRecord& s : device.stations) positions.push_back(s.position);
    if (!board_detail::numberedOneToN(positions)) {
        QOR_LOAD_ERROR("device {} left out: its station positions are not 1 to {}, each once",
                       deviceIndex, device.ports);
        return false;
    }
    return true;
}

// Called after each station that joins a device. With three ports announced, the first two calls
// return early and the third lists the device.
void Discovery::listIfComplete(FoundDevice& device) {
    if (device.ports == 0 || device.stations.size() != device.ports) {
        QOR_LOAD_INFO("not find all");
        return;
    }
    QOR_LOAD_INFO("find all");
    // Set before the layout and room checks, so a device refused by them stays closed to further
    // stations and is not tried again.
    device.complete = true;
    std::stable_sort(device.stations.begin(), device.stations.end(),
                     [](const StationRecord& a, const StationRecord& b) {
                         // Highest position first, so stations found as 1, 3, 2 become 3, 2, 1 and
                         // port 0 of the entry is station 3. listedDevices relies on this order
                         // when it compares the front station with port 0.
                         return a.position > b.position;
                     });
    // The index comes from pointer arithmetic, so device must be an element of working_ and not a
    // copy.
    const auto deviceIndex = static_cast<std::size_t>(&device - working_.data());
    if (!layoutFits(deviceIndex, device) || !listHasRoom("device", deviceIndex)) return;

    QorZELT_DeviceInfo& entry = nextEntry();
    entry.DeviceType = device.type;
    entry.mTransLayerType = kTransLayerGigE;
    entry.PortCount = static_cast<std::int32_t>(device.ports);
    for (std::size_t port = 0; port < device.stations.size(); ++port) {
        setPortRecord(entry, port, device.stations[port].info);
    }
    QOR_LOAD_INFO("end for");
}

std::vector<FoundDevice> Discovery::listedDevices() const {
    std::vector<FoundDevice> listed;
    // The outer loop follows the caller's entries, which gives the result their order. Unfinished
    // or refused devices have no entry of their own and are normally left out here.
    for (std::int32_t n = 0; n < list_.Count; ++n) {
        const QorZELT_DeviceInfo& entry = list_.Devices[n];
        const QorZELT_PortInfo port0 = portRecordOf(entry, 0);
        for (const FoundDevice& device : working_) {
            if (device.stations.empty()) continue;
            const StationRecord& first = device.stations.front();
            if (first.mTransLayerType != kTransLayerGigE || !sameAddresses(first.info, port0)) {
                continue;
            }
            // The search does not stop at the first match. Two listed devices with equal front
            // addresses would give four results for two entries, which the count comparison in
            // findDevices reports.
            listed.push_back(device);
            QOR_LOAD_INFO("static find: IP:{} MAC:{} Type:{}", fieldText(port0.IP),
                          fieldText(port0.MAC), fieldText(port0.DevTypeStr));
        }
    }
    return listed;
}

QOR_Result findDevices(QorZELT_DeviceInfoList& list) {
    QorZELT_SDK::QorZELTLogger::initLoadLogger();
    std::uint32_t count = 0;
    // A failed count is treated as no devices, so it returns QOR_NO_DEVICE. The list is zeroed
    // before that return, and the caller then sees a Count of 0 rather than old entries.
    if (CamManGetDeviceCount(&count) != CAM_OK) count = 0;
    std::memset(&list, 0, sizeof list);
    if (count == 0) {
        QOR_LOAD_WARN("not find any device.");
        return QOR_NO_DEVICE;
    }

    QOR_LOAD_INFO("find device count = {}.", count);
    Discovery discovery(list);
    for (std::uint32_t index = 0; index < count; ++index) discovery.visit(index);

    // Built aside and then swapped in, so the process-wide list is never left half made.
    std::vector<FoundDevice> listed = discovery.listedDevices();
    std::size_t kept = 0;
    {
        // An opening on another thread copies its records under the same lock.
        std::lock_guard lock(g_foundDevicesMutex);
        g_foundDevices.swap(listed);
        // Counted while the lock is held, because another thread may change g_foundDevices as soon
        // as it is released.
        kept = g_foundDevices.size();
    }
    // The old list goes here, outside the lock.
    listed.clear();
    // The swap has already happened at this point, so a QOR_FAILED from here leaves the new
    // process-wide list in place.
    if (static_cast<std::size_t>(list.Count) != kept) {
        QOR_LOAD_ERROR("find结果不对等");
        return QOR_FAILED;
    }
    return QOR_SUCCESS;
}

}  // namespace

QOR_Result FindDevice(QorZELT_DeviceInfoList* list) noexcept {
    if (list == nullptr) return QOR_INVALID_ARGUMENT;
    // The work allocates and may throw, while this function is noexcept, so it runs inside
    // apiBoundary with QOR_FAILED as the code passed along.
    return apiBoundary(QOR_FAILED, [list] { return findDevices(*list); });
}

}  // namespace qorzelt
