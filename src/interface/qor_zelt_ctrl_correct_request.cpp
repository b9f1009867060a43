// The dark, bright and pixel correction requests: in the camera (a register write starts it and
// the status registers are polled until every station reports it done) or, for the models the
// camera does not correct itself, through the software correction objects fed by the running
// acquisition. Every wait runs on the clock facility; the pixel request's confirmation waits for
// the application (or Close) by design.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "base/qor_zelt_api_guard.h"
#include "base/qor_zelt_clock.h"
#include "base/qor_zelt_log.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_correct.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "interface/qor_zelt_exposure_cache.h"
#include "interface/qor_zelt_led_selection.h"
#include "qorzelt/qorzelt_camera.h"
#include "registers/qor_zelt_register_keys.h"
#include "registers/qor_zelt_register_type.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kCorrectSelectRegister = 0x01040008;
constexpr std::uint32_t kCorrectStartRegister = 0x01040010;
constexpr std::uint32_t kPixelDarkStageRegister = 0x01040058;
constexpr std::uint32_t kPixelBrightStageRegister = 0x01040050;
constexpr std::uint32_t kSelectDark = 0;
constexpr std::uint32_t kSelectBright = 1;
constexpr std::uint32_t kTimedOutErrorBits = 0x1FFFFF;
constexpr std::uint32_t kStageTimeoutMs = 1000;

constexpr int kPollRounds = 40;
constexpr auto kStatusRound = 500ms;
constexpr auto kStageRound = 1s;
constexpr int kDarkPasses = 121;
constexpr std::int32_t kCaptureRows = 0xFFFF;

using Stations = std::vector<std::unique_ptr<Operator>>;

bool lightMode(std::int32_t mode) {
    return mode == LedSelection::kSingleBrightness || mode == LedSelection::kBacklightOnly;
}

// Every station acquiring (12) in LED trigger mode 1 or 4 (otherwise `badMode`).
QOR_Result checkStations(const Stations& stations, QOR_Result badMode) {
    for (const auto& station : stations) {
        if (station->m_stateWord.load() != qorzelt::kStationAcquiring) return QOR_NOT_ACQUIRING;
        if (!lightMode(station->m_param.m_ledTriggerMode)) return badMode;
    }
    return QOR_SUCCESS;
}

// Gives every station `count` ticks in the exposures its LED trigger mode lights, and lays out
// its light timing again: 26 not open, 10 another mode, or the timing's code.
QOR_Result setExposures(const Stations& stations, std::int32_t count) {
    for (const auto& element : stations) {
        Operator& station = *element;
        if (!station.m_isOpen) return QOR_NOT_OPEN;
        if (!qorzelt::cacheSingleExposure(station.m_param, count)) return QOR_INVALID_ARGUMENT;
        const QOR_Result timing = station.ProgramLedTiming();
        if (timing != QOR_SUCCESS) return timing;
    }
    return QOR_SUCCESS;
}

// The lights of a request: off for the dark work, back to the first station's exposure after.
// The read-back of a window is end - start + 1 ticks, one more than the count that made it.
class Lights {
public:
    explicit Lights(const Stations& stations) : stations_(stations) {}
    Lights(const Lights&) = delete;
    Lights& operator=(const Lights&) = delete;
    // Restores on every exit once the lights went off (best effort; the result stays).
    ~Lights() {
        if (off_) (void)restore();
    }

    QOR_Result save(std::uint32_t timeoutMs) {
        return stations_.front()->Op_QorZELT_Get_LED_ExposureTime1(saved_, timeoutMs);
    }
    QOR_Result switchOff() {
        off_ = true;
        return setExposures(stations_, 0);
    }
    QOR_Result restore() {
        off_ = false;
        const std::uint32_t count = std::max<std::uint32_t>(saved_, 1) - 1;
        return setExposures(stations_, static_cast<std::int32_t>(count));
    }

private:
    const Stations& stations_;
    std::uint32_t saved_ = 0;
    bool off_ = false;
};

// ---- Camera-side corrections ---------------------------------------------------------------

QOR_Result writeEveryStation(const Stations& stations, std::uint32_t address,
                             std::uint32_t value, std::uint32_t timeoutMs) {
    for (const auto& station : stations) {
        const QOR_Result write = station->WriteRegisterIfOpen(address, value, timeoutMs);
        if (write != QOR_SUCCESS) return write;
    }
    return QOR_SUCCESS;
}

// Sticky done flags, one per station (index = station number - 1).
class DoneFlags {
public:
    explicit DoneFlags(const Stations& stations) {
        for (const auto& station : stations) {
            size_ = std::max<std::size_t>(size_, static_cast<std::size_t>(std::max(station->m_station, 1)));
        }
        flags_.assign(size_, false);
    }
    void clear() { std::fill(flags_.begin(), flags_.end(), false); }
    bool done(const Operator& station) const { return flags_[index(station)]; }
    void mark(const Operator& station) { flags_[index(station)] = true; }
    bool all(const Stations& stations) const {
        return std::ranges::all_of(stations, [this](const auto& s) { return done(*s); });
    }

private:
    std::size_t index(const Operator& station) const {
        return static_cast<std::size_t>(std::max(station.m_station, 1) - 1);
    }
    std::size_t size_ = 0;
    std::vector<bool> flags_;
};

struct StatusKeys {
    std::string_view status;
    std::string_view status2;
    std::string_view errorBits;
};
constexpr StatusKeys kDarkKeys{qorzelt::kKeyDarkCorrectStatus, qorzelt::kKeyDarkCorrectStatus2,
                               qorzelt::kKeyDarkCorrectErrBits};
constexpr StatusKeys kBrightKeys{qorzelt::kKeyBrightCorrectStatus,
                                 qorzelt::kKeyBrightCorrectStatus2,
                                 qorzelt::kKeyBrightCorrectErrBits};

std::uint32_t addressOf(const Operator& station, std::string_view key) {
    return station.m_registerManager ? station.m_registerManager->getAddress(key) : 0;
}

// One status look at a station: 0 with done set when its words read as finished. A station whose
// type has no expected words, or whose map has no status register, is never done.
QOR_Result readStatus(Operator& station, const StatusKeys& keys, std::uint32_t timeoutMs,
                      bool& done) {
    done = false;
    std::uint32_t expected = 0;
    std::uint32_t expected2 = 0;
    bool compare2 = false;
    const bool variant = station.m_registerManager && station.m_registerManager->variant != 0;
    const bool known = qorzelt::manager_calibrate_status_found(
        station.m_deviceType, station.m_station, variant, expected, expected2, compare2);
    const std::uint32_t address = addressOf(station, keys.status);
    const std::uint32_t address2 = addressOf(station, keys.status2);
    if (address == 0 || address2 == 0) return QOR_SUCCESS;
    std::uint32_t status = 0;
    std::uint32_t status2 = 0;
    QOR_Result read = station.ReadRegisterIfOpen(address, status, timeoutMs);
    if (read == QOR_SUCCESS) read = station.ReadRegisterIfOpen(address2, status2, timeoutMs);
    if (read != QOR_SUCCESS) return read;
    done = known && status == expected && (!compare2 || status2 == expected2);
    return QOR_SUCCESS;
}

// Up to 40 rounds of `round`, each asking look(station, done) of every station in order; done
// flags stay set. 0 when all are done, 2 when not, or the first look's failure.
template <typename Look>
QOR_Result pollStations(const Stations& stations, std::chrono::nanoseconds round, Look&& look) {
    DoneFlags flags(stations);
    for (int r = 0; r < kPollRounds; ++r) {
        qorzelt::sleepFor(round);
        for (const auto& element : stations) {
            Operator& station = *element;
            bool done = false;
            const QOR_Result read = look(station, done);
            if (read != QOR_SUCCESS) return read;
            if (done) flags.mark(station);
        }
        if (flags.all(stations)) return QOR_SUCCESS;
    }
    return QOR_CORRECT_TIMEOUT;
}

QOR_Result cameraDarkOrBright(const Stations& stations, std::uint32_t select,
                              const StatusKeys& keys, std::uint32_t timeoutMs,
                              std::uint32_t* errorBits, Lights* lights) {
    QOR_Result result = writeEveryStation(stations, kCorrectSelectRegister, select, timeoutMs);
    if (result == QOR_SUCCESS) {
        result = writeEveryStation(stations, kCorrectStartRegister, 1, timeoutMs);
    }
    if (result == QOR_SUCCESS) {
        result = pollStations(stations, kStatusRound, [&](Operator& station, bool& done) {
            return readStatus(station, keys, timeoutMs, done);
        });
    }
    if (lights != nullptr) {
        const QOR_Result restored = lights->restore();
        if (result == QOR_SUCCESS || result == QOR_CORRECT_TIMEOUT) {
            if (restored != QOR_SUCCESS) return restored;
        }
    }
    if (result == QOR_CORRECT_TIMEOUT) {
        if (errorBits != nullptr) *errorBits = kTimedOutErrorBits;
        return result;
    }
    if (result != QOR_SUCCESS || errorBits == nullptr) return result;
    Operator& first = *stations.front();
    const std::uint32_t address = addressOf(first, keys.errorBits);
    if (address == 0) return QOR_READ_FAILED;
    return first.ReadRegisterIfOpen(address, *errorBits, timeoutMs);
}

// One stage of the camera's pixel correction: 1 to the stage register of every station, then
// rounds of 1 s until every station reads 0 there.
QOR_Result cameraPixelStage(const Stations& stations, std::uint32_t address,
                            std::uint32_t writeTimeoutMs, std::uint32_t readTimeoutMs) {
    const QOR_Result write = writeEveryStation(stations, address, 1, writeTimeoutMs);
    if (write != QOR_SUCCESS) return write;
    return pollStations(stations, kStageRound, [&](Operator& station, bool& done) {
        std::uint32_t value = 1;
        const QOR_Result read = station.ReadRegisterIfOpen(address, value, readTimeoutMs);
        done = read == QOR_SUCCESS && value == 0;
        return read;
    });
}

// ---- Software corrections ------------------------------------------------------------------

// The capture width: the first station's IMAGE_WIDTH at its DPI times the stations.
std::int32_t captureWidth(const QorZELTCamera_p& camera) {
    return camera.stations.front()->GetDpiParam(Operator::kDpiNominalWidth, -1) *
           static_cast<std::int32_t>(camera.stations.size());
}

// Prepares a correction for a request and drops its buffer on every way out.
class PreparedCorrection {
public:
    PreparedCorrection(QorZELTCamera_p& camera, BaseCorrect& correction, std::int32_t rows)
        : correction_(correction) {
        correction.passFailure = QOR_SUCCESS;
        correction._init(&camera, captureWidth(camera), rows, camera.colourMode, camera.roi.start,
                         camera.roi.end);
    }
    ~PreparedCorrection() { correction_.releaseBuffer(); }
    PreparedCorrection(const PreparedCorrection&) = delete;
    PreparedCorrection& operator=(const PreparedCorrection&) = delete;

private:
    BaseCorrect& correction_;
};

void sensorBlocks(BaseCorrect& correction) {
    correction.blockCount = correction.allChannelsALLPorts;
    correction.blockWidth = static_cast<std::int32_t>(correction._col);
}

QOR_Result softwareDark(QorZELTCamera_p& camera) {
    DarkCorrect& dark = *camera.darkCorrect;
    const PreparedCorrection prepared(camera, dark, camera.stations.front()->m_height - 1);
    sensorBlocks(dark);
    dark.writeCorrectEnable(0);
    dark.frameSkip.store(0);
    for (int pass = 0; pass < kDarkPasses; ++pass) {
        if (dark.run() || dark.passFailure != QOR_SUCCESS) break;
    }
    dark.writeCorrectEnable(1);
    // Unconverged passes still give 0; a capture time-out or an unread target does not.
    return dark.passFailure;
}

QOR_Result softwareBright(QorZELTCamera_p& camera) {
    BrightCorrect& bright = *camera.brightCorrect;
    const PreparedCorrection prepared(camera, bright, kCaptureRows);
    sensorBlocks(bright);
    (void)bright.run();
    return bright.passFailure;
}

// ---- Pixel confirmation --------------------------------------------------------------------

// Marks a pixel request that may wait for confirmations, so that Close can release it and wait
// until it has returned.
class PixelRequestScope {
public:
    explicit PixelRequestScope(QorZELTCamera_p& camera) : camera_(camera) {
        const std::lock_guard lock(camera_.pixelStepMutex);
        ++camera_.pixelStepRequests;
    }
    ~PixelRequestScope() {
        {
            const std::lock_guard lock(camera_.pixelStepMutex);
            --camera_.pixelStepRequests;
            camera_.pixelStep = 0;
        }
        camera_.pixelStepChanged.notify_all();
    }
    PixelRequestScope(const PixelRequestScope&) = delete;
    PixelRequestScope& operator=(const PixelRequestScope&) = delete;

    // Waits for the application's confirmation of `step` (pixelStep back at 0): true, or false
    // when Close cancelled the wait. No time-out: the application decides when to go on.
    bool confirm(std::int32_t step) {
        if (!camera_.pixelStepWait) return true;
        std::unique_lock lock(camera_.pixelStepMutex);
        camera_.pixelStep = step;
        camera_.pixelStepChanged.notify_all();
        camera_.pixelStepChanged.wait(
            lock, [this] { return camera_.pixelStep == 0 || camera_.pixelStepCancel; });
        return !camera_.pixelStepCancel;
    }

private:
    QorZELTCamera_p& camera_;
};

QOR_Result pixelRequest(QorZELTCamera_p& camera, std::uint32_t timeoutMs) {
    const Stations& stations = camera.stations;
    PixelRequestScope confirmation(camera);
    Lights lights(stations);
    QOR_Result result = lights.save(timeoutMs);
    if (result != QOR_SUCCESS) return result;
    result = lights.switchOff();
    if (result != QOR_SUCCESS) return result;
    if (!confirmation.confirm(1)) return QOR_NOT_OPEN;

    PixelCorrect& pixel = *camera.pixelCorrect;
    std::optional<PreparedCorrection> prepared;
    QOR_Result darkStage = QOR_SUCCESS;
    if (camera.softwareCorrect) {
        pixel.darkPhase = false;
        pixel.brightPhase = false;
        prepared.emplace(camera, pixel, kCaptureRows);
        pixel.blockCount = static_cast<std::int32_t>(pixel.w);
        pixel.blockWidth = 1;
        pixel.darkPhase = true;
        (void)pixel.run();
        darkStage = pixel.passFailure;
    } else {
        darkStage = cameraPixelStage(stations, kPixelDarkStageRegister, timeoutMs, kStageTimeoutMs);
    }
    const bool stageFailed = darkStage != QOR_SUCCESS && darkStage != QOR_CORRECT_TIMEOUT;
    if (stageFailed || (camera.softwareCorrect && darkStage != QOR_SUCCESS)) return darkStage;
    result = lights.restore();
    if (result != QOR_SUCCESS) return result;
    if (!confirmation.confirm(2)) return QOR_NOT_OPEN;

    if (camera.softwareCorrect) {
        pixel.darkPhase = false;
        pixel.brightPhase = true;
        (void)pixel.run();
        return pixel.passFailure;
    }
    if (darkStage != QOR_SUCCESS) return darkStage;
    return cameraPixelStage(stations, kPixelBrightStageRegister, timeoutMs, timeoutMs);
}

bool firstStationOpen(const QorZELTCamera_p& camera) {
    return !camera.stations.empty() && camera.stations.front()->m_isOpen;
}

}  // namespace

namespace qorzelt {

QOR_Result requestDarkCorrect(QorZELTCamera_p& camera, std::uint32_t timeoutMs,
                              std::uint32_t* errorBits) {
    if (camera.stations.empty()) return QOR_NOT_OPEN;
    QOR_OP_INFO("Req_Dark_Correct");
    if (!firstStationOpen(camera)) return QOR_NOT_OPEN;
    QOR_Result result = checkStations(camera.stations, QOR_INVALID_ARGUMENT);
    if (result != QOR_SUCCESS) return result;
    Lights lights(camera.stations);
    result = lights.save(timeoutMs);
    if (result != QOR_SUCCESS) return result;
    result = lights.switchOff();
    if (result != QOR_SUCCESS) return result;
    if (!camera.softwareCorrect) {
        return cameraDarkOrBright(camera.stations, kSelectDark, kDarkKeys, timeoutMs, errorBits,
                                  &lights);
    }
    try {
        result = softwareDark(camera);
    } catch (const std::bad_alloc&) {
        result = QOR_OUT_OF_MEMORY;
    }
    const QOR_Result restored = lights.restore();
    return result != QOR_SUCCESS ? result : restored;
}

QOR_Result requestBrightCorrect(QorZELTCamera_p& camera, std::uint32_t timeoutMs,
                                std::uint32_t* errorBits) {
    if (camera.stations.empty()) return QOR_NOT_OPEN;
    QOR_OP_INFO("Req_Bright_Correct");
    if (!firstStationOpen(camera)) return QOR_NOT_OPEN;
    const QOR_Result checked = checkStations(camera.stations, QOR_FAILED);
    if (checked != QOR_SUCCESS) return checked;
    if (!camera.softwareCorrect) {
        return cameraDarkOrBright(camera.stations, kSelectBright, kBrightKeys, timeoutMs,
                                  errorBits, nullptr);
    }
    try {
        return softwareBright(camera);
    } catch (const std::bad_alloc&) {
        return QOR_OUT_OF_MEMORY;
    }
}

QOR_Result requestPixelCorrect(QorZELTCamera_p& camera, std::uint32_t timeoutMs) {
    if (camera.stations.empty()) return QOR_NOT_OPEN;
    if (flatFieldCamera(camera)) return QOR_FUNCTION_UNSUPPORTED;
    QOR_OP_INFO("Req_Correct_Pix");
    if (!firstStationOpen(camera)) return QOR_NOT_OPEN;
    const QOR_Result checked = checkStations(camera.stations, QOR_INVALID_ARGUMENT);
    if (checked != QOR_SUCCESS) return checked;
    try {
        return pixelRequest(camera, timeoutMs);
    } catch (const std::bad_alloc&) {
        return QOR_OUT_OF_MEMORY;
    }
}

void cancelPixelStepWait(QorZELTCamera_p& camera) {
    std::unique_lock lock(camera.pixelStepMutex);
    if (camera.pixelStepRequests == 0) return;
    camera.pixelStepCancel = true;
    camera.pixelStepChanged.notify_all();
    // The released request restores the exposures (bounded register accesses) and returns.
    camera.pixelStepChanged.wait(lock, [&camera] { return camera.pixelStepRequests == 0; });
    camera.pixelStepCancel = false;
}

}  // namespace qorzelt

QOR_Result QorZELTCamera::QorZELT_Req_Dark_Correct(std::uint32_t timeoutMs,
                                                   std::uint32_t* errorBits) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return impl == nullptr ? QOR_NOT_OPEN
                               : qorzelt::requestDarkCorrect(*impl, timeoutMs, errorBits);
    });
}

QOR_Result QorZELTCamera::QorZELT_Req_Bright_Correct(std::uint32_t timeoutMs,
                                                     std::uint32_t* errorBits) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return impl == nullptr ? QOR_NOT_OPEN
                               : qorzelt::requestBrightCorrect(*impl, timeoutMs, errorBits);
    });
}

QOR_Result QorZELTCamera::QorZELT_Req_Correct_Pix(std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return impl == nullptr ? QOR_NOT_OPEN : qorzelt::requestPixelCorrect(*impl, timeoutMs);
    });
}
