// The camera calibration: offsets and gains reset, the camera switched to its internal trigger
// at the model's fastest line rate, a closed loop on the measured mean grey value that finds the
// exposure, then the bright, dark and pixel corrections with targets from the measured image, and
// finally the trigger settings restored and acquisition running again. It runs on the caller's
// thread; every wait goes through the clock facility. The grey statistics are the frame
// callbacks' atomics, read without a lock.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/qor_zelt_api_guard.h"
#include "base/qor_zelt_clock.h"
#include "base/qor_zelt_log.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_correct.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "interface/qor_zelt_exposure_cache.h"
#include "interface/qor_zelt_led_selection.h"
#include "qorzelt/qorzelt_camera.h"
#include "registers/qor_zelt_device_sets.h"
#include "registers/qor_zelt_register_keys.h"

namespace {

using namespace std::chrono_literals;
using Stations = std::vector<std::unique_ptr<Operator>>;

constexpr std::uint32_t kTimeoutMs = 1000;
constexpr double kTicksPerMicrosecond = 200.0;
constexpr double kStepLimitSeconds = 120.0;
constexpr double kMinimumSettleSeconds = 0.2;
constexpr double kConvergedWithin = 10.0;
constexpr std::int32_t kStallLowering = 20;
// Lowering a target of 200 in steps of 20 reaches 40 at the eighth step and is still allowed; the
// ninth gives 20, which is below 31 and fails the calibration.
constexpr std::int32_t kLowestTarget = 31;
constexpr std::int32_t kTooBrightPixelTarget = 250;

// The first station's trigger settings, restored at the end. Each starts from the station's
// cache, so a failed read restores what the library last knew.
struct TriggerSettings {
    std::int32_t source = 0;
    std::int32_t counts = 0;
    std::int32_t source2 = 0;
    std::int32_t counts2 = 0;
};

TriggerSettings saveTriggers(Operator& first) {
    // The initialiser is positional, so its order has to follow the fields of TriggerSettings:
    // source and count of the first acquisition, then those of the second.
    TriggerSettings saved{first.m_param.m_acqTrigSource, first.m_param.m_acqInternTrigNums,
                          first.m_param.m_acq2TrigSource, first.m_param.m_acq2InternTrigNums};
    (void)first.Op_QorZELT_Get_Acq_TrigSource(saved.source, kTimeoutMs);
    (void)first.Op_QorZELT_Get_Acq_Intern_TrigNums(saved.counts, kTimeoutMs);
    (void)first.Op_QorZELT_Get_Acq2_TrigSource(saved.source2, kTimeoutMs);
    (void)first.Op_QorZELT_Get_Acq2_Intern_TrigNums(saved.counts2, kTimeoutMs);
    return saved;
}

// A trigger setter on every station, its results not looked at.
template <typename Set>
void everyStation(const Stations& stations, Set&& set) {
    for (const auto& station : stations) (void)set(*station);
}

void applyTriggers(const Stations& stations, std::int32_t source, std::int32_t counts) {
    everyStation(stations, [&](Operator& s) { return s.Op_QorZELT_Set_Acq_TrigSource(source, kTimeoutMs); });
    everyStation(stations,
                 [&](Operator& s) { return s.Op_QorZELT_Set_Acq_Intern_TrigNums(counts, kTimeoutMs); });
}

void disableAcquisition2(const Stations& stations) {
    everyStation(stations, [](Operator& s) { return s.Op_QorZELT_Set_Acq2_Enable(0, kTimeoutMs); });
}

void setStatistics(const Stations& stations, bool on) {
    for (const auto& station : stations) station->m_statsEnabled.store(on);
}

// The maximum is cleared before the switch goes on, so statistics that were off start from 0 and
// not from an older, brighter image.
void resetMaxGrey(const Stations& stations) {
    for (const auto& station : stations) {
        station->m_maxGrey.store(0.0);
        station->m_statsEnabled.store(true);
    }
}

// The largest floor(max grey) + extra over the stations, 255 when any exceeds 255.
std::int32_t brightestTarget(const Stations& stations, double extra) {
    double best = 0.0;
    for (const auto& station : stations) {
        const double v = station->m_maxGrey.load() + extra;
        // Checked before rounding down, so 255.4 gives 255 at once. Otherwise a maximum of 243.7
        // with 5 extra is 248.7 and counts as 248.
        if (v > 255.0) return 255;
        best = std::max(best, std::floor(v));
    }
    return static_cast<std::int32_t>(best);
}

// The exposure in microseconds as cached counts of every open station's lit channels, then its
// light timing (whose result is not looked at).
void applyExposure(const Stations& stations, double microseconds) {
    const double ticks = microseconds * kTicksPerMicrosecond;
    // The clamp comes before the cast because converting a double outside the range of int32 is
    // undefined. At 200 counts per microsecond, 50 microseconds become 10000 counts, and the upper
    // bound is reached at about 10.7 seconds.
    const auto count = static_cast<std::int32_t>(
        std::clamp(ticks, 0.0, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
    for (const auto& element : stations) {
        Operator& station = *element;
        if (!station.m_isOpen) continue;
        (void)qorzelt::cacheSingleExposure(station.m_param, count);
        (void)station.ProgramLedTiming();
    }
}

void sleepSeconds(double seconds) {
    // Fractions of a millisecond are cut off: 0.75 s sleeps 750 ms, and anything below 1 ms does
    // not sleep.
    const auto ms = static_cast<std::int64_t>(seconds * 1000.0);
    if (ms > 0) qorzelt::sleepFor(std::chrono::milliseconds(ms));
}

// Holds one calibration from start to end. run() calls prepare(), which changes no trigger and may
// refuse, then switchToInternalTrigger(), the state machine and restore(). The steps do not call
// each other: each returns the number of the next state, or -1 to stop, and hands its findings on
// through n_, t_ and result_. The station list is held by reference and must stay non-empty and
// unchanged until run() returns, because several steps use its first element unchecked.
class Calibration {
public:
    Calibration(QorZELTCamera_p& camera, std::uint32_t target, std::uint32_t darkTarget,
                std::uint32_t backlightTarget)
        : camera_(camera),
          stations_(camera.stations),
          target_(target),
          darkTarget_(darkTarget),
          backlightTarget_(backlightTarget) {}

    QOR_Result run();

private:
    // Steps 1 to 5: checks and the reset; a result other than 0 ends the calibration untouched.
    QOR_Result prepare();
    // Steps 6 to 9: the internal trigger, the first exposure and the restart.
    void switchToInternalTrigger();
    void runStateMachine();
    // The exposure control loop: 1 when converged, -1 with 34 or 35.
    int exposureLoop();
    int brightStep();
    int darkStep();
    int pixelStep();
    QOR_Result restore();

    QorZELTCamera_p& camera_;
    const Stations& stations_;
    const std::uint32_t target_;
    const std::uint32_t darkTarget_;
    const std::uint32_t backlightTarget_;

    bool variant_ = false;
    double firstExposure_ = 0.0;
    TriggerSettings saved_;
    // Starts as target_ or backlightTarget_, may be lowered by the exposure loop, and then serves
    // as the bright correction's target. With variant_ set, the measured maximum replaces it
    // first.
    std::int32_t n_ = 0;    // target mean grey value
    // Stays 0 until the exposure loop runs; firstExposure_ is applied to the stations without
    // being stored here. After convergence it keeps the exposure that state 6 applies again.
    double t_ = 0.0;        // exposure, microseconds
    double longest_ = 0.0;  // D
    // Carries the outcome across the steps to restore(). A step that returns -1 sets it first,
    // whereas QOR_CALIB_TOO_BRIGHT is set without stopping the sequence.
    QOR_Result result_ = QOR_SUCCESS;
};

QOR_Result Calibration::prepare() {
    // All stations are checked before anything is read or written, so a closed or idle station in
    // last place still refuses the call before the first one is touched.
    for (const auto& station : stations_) {
        if (!station->m_isOpen) return QOR_NOT_OPEN;
        if (station->m_stateWord.load() != qorzelt::kStationAcquiring) return QOR_NOT_ACQUIRING;
        const std::int32_t mode = station->m_param.m_ledTriggerMode;
        if (mode != LedSelection::kSingleBrightness && mode != LedSelection::kBacklightOnly) {
            return QOR_INVALID_ARGUMENT;
        }
    }
    Operator& first = *stations_.front();
    firstExposure_ = first.GetDpiParam(Operator::kDpiCalibrationStart, -1);
    variant_ = qorzelt::hasSubType2(first.m_deviceType);
    saved_ = saveTriggers(first);
    for (const auto& station : stations_) {
        if (!station->m_isOpen || !station->m_registerManager) return QOR_INIT_FAILED;
        // The value read is dropped; only the success of the read matters, as proof that the
        // station answers before its sensor values are reset.
        std::uint32_t value = 0;
        const std::uint32_t address = station->m_registerManager->getAddress(qorzelt::kKeyTestRegRw);
        if (station->ReadRegister(address, value, kTimeoutMs) != QOR_SUCCESS) {
            return QOR_INIT_FAILED;
        }
    }
    // The reset comes last because it is the step here that alters the camera, and run() does not
    // call restore() when prepare() fails.
    return qorzelt::resetSensorValues(camera_) ? QOR_SUCCESS : QOR_SENSOR_WRITE_FAILED;
}

void Calibration::switchToInternalTrigger() {
    Operator& first = *stations_.front();
    (void)camera_.stopAcquisition();
    disableAcquisition2(stations_);
    if (camera_.owner != nullptr) {
        (void)camera_.owner->QorZELT_Set_Acq_Intern_TrigPeriod(
            static_cast<float>(first.GetDpiParam(Operator::kDpiMaxPeriod, -1)), kTimeoutMs);
    }
    applyTriggers(stations_, 0, 0);

    std::int32_t reported = 0;
    // The mode is asked from the device here, while prepare() judged the cached one, so a mode
    // refused there can still turn up.
    const bool read = first.Op_QorZELT_GetEnable_Multi_Trig(reported, kTimeoutMs) == QOR_SUCCESS;
    // A failed read counts as a mode without lights of its own: the exposures stay.
    const std::int32_t mode = read ? reported : -1;
    n_ = static_cast<std::int32_t>(target_);
    if (mode == LedSelection::kSingleBrightness || mode == LedSelection::kBacklightOnly) {
        applyExposure(stations_, firstExposure_);
        if (mode == LedSelection::kBacklightOnly) n_ = static_cast<std::int32_t>(backlightTarget_);
    } else if (mode == LedSelection::kSeparateTimedFlashing ||
               mode == LedSelection::kTripleIndependent) {
        // Only recorded, not returned: acquisition is still started below, and run() then skips
        // the state machine but goes through restore(), so the saved trigger settings are written
        // back.
        result_ = QOR_INVALID_ARGUMENT;
    }

    (void)camera_.startAcquisition();
    qorzelt::sleepFor(2s);
    for (const auto& station : stations_) {
        float longest = 0.0f;
        // Without a line period the loop has no room: D stays 0.
        longest_ = station->Op_QorZELT_Get_TimeLine_Max(longest) == QOR_SUCCESS ? longest : 0.0;
        // The exposure loop works on the mean grey values, so the statistics have to be on before
        // it starts. Pixel correction is off from here until pixelStep() has made the new one.
        station->m_statsEnabled.store(true);
        (void)station->Op_QorZELT_Set_Pix_Correct_Enable(0, kTimeoutMs);
    }
}

// A PID controller on the grey error, with one measurement, one correction and one wait per pass.
// The result 1 is also the number of the bright correction's state, and -1 ends the state machine.
int Calibration::exposureLoop() {
    Operator& first = *stations_.front();
    // The settling formula treats this value as thousands of lines per second: 10000 lines at 20
    // take 0.5 s, and one and a half frames 0.75 s.
    const double rate = first.GetDpiParam(Operator::kDpiMaxPeriod, -1);
    const bool slow = rate < 30.0;
    const double u = slow ? 2.0 : 1.0;
    const double ki = slow ? 0.001 : 0.01;
    // Settling time: one and a half frames, at least 0.2 s. In double, so a rate of 0 gives an
    // endless frame and a step limit of 0.
    double settle = static_cast<double>(first.m_height) / rate / 1000.0 * 1.5;
    // Written as a negated comparison so that NaN, from height 0 over rate 0, enters the branch
    // too. It is kept as NaN and refused by the equally negated limit test below; a raised 0.2
    // would hide it.
    if (!(settle >= kMinimumSettleSeconds)) {
        settle = std::isnan(settle) ? settle : kMinimumSettleSeconds;
    }
    const double wait = settle * u;
    // The number of passes that fit into 120 s of waiting. A settling time of 0.75 s on a slow
    // camera waits 1.5 s per pass and allows 80; the shortest wait, 0.2 s, allows 600.
    const double limit = kStepLimitSeconds / wait;
    // Stations of width 0 are left out of the average's divisor: means of 120, 100 and 0 with the
    // third station at width 0 give 110, not 73. With no width anywhere the division would be by
    // 0, so that case ends the loop here.
    const auto divisor = std::ranges::count_if(stations_, [](const auto& s) { return s->m_width != 0; });
    if (!(limit >= 1.0) || divisor == 0) {
        result_ = QOR_CALIB_TIMEOUT;
        return -1;
    }
    int stall = 0;
    double integral = 0.0;
    double previous = 0.0;
    for (int i = 1;; ++i) {
        double sum = 0.0;
        for (const auto& station : stations_) sum += station->m_meanGrey.load();
        const double measured = sum / static_cast<double>(divisor);
        // The first two passes never count as converged, so at least two corrections have been
        // applied and waited for before a value is accepted.
        if (std::fabs(measured - n_) < kConvergedWithin && i > 2) {
            setStatistics(stations_, false);
            sleepSeconds(wait);
            return 1;
        }
        // The exact comparison of doubles works because the clamp below assigns longest_ itself to
        // t_. The image is then too dark at the longest exposure, and only a lower target can
        // help. Passes in between do not clear the count.
        if (n_ > measured && t_ == longest_) {
            if (++stall == 3) {
                stall = 0;
                n_ -= kStallLowering;
                if (n_ < kLowestTarget) {
                    result_ = QOR_CALIB_EXPOSURE_FAILED;
                    return -1;
                }
            }
        }
        const double error = n_ - measured;
        integral += settle * error;
        const double derivative = (error - previous) / settle;
        previous = error;
        // The terms are added to the previous exposure. In a first pass with target 200, mean 100,
        // settling time 0.2 s and ki 0.01, the integral is 20 and the derivative 500, so t_ grows
        // by 0.2 + 0.1 + 0.5 = 0.8 microseconds, or 160 counts.
        t_ += ki * integral + 0.001 * error + 0.001 * derivative;
        t_ = std::max(0.0, std::min(t_, longest_));
        applyExposure(stations_, t_);
        sleepSeconds(wait);
        // Tested after the correction: with a limit of 80, pass 80 still sets its exposure and
        // waits, then the loop gives up.
        if (i + 1 > limit) {
            result_ = QOR_CALIB_TIMEOUT;
            return -1;
        }
    }
}

int Calibration::brightStep() {
    if (variant_) {
        // With variant_ set, the bright target is the brightest value seen during one second at
        // the exposure just found, not the requested mean. The statistics are stopped after the
        // target is read.
        resetMaxGrey(stations_);
        qorzelt::sleepFor(1s);
        n_ = brightestTarget(stations_, 0.0);
        setStatistics(stations_, false);
    }
    if (camera_.owner != nullptr) {
        (void)camera_.owner->QorZELT_Set_Correct_Bright_TarVal(static_cast<std::uint32_t>(n_),
                                                                kTimeoutMs);
    }
    const QOR_Result bright = qorzelt::requestBrightCorrect(camera_, kTimeoutMs, nullptr);
    if (bright != QOR_SUCCESS) {
        result_ = bright;
        return -1;
    }
    return variant_ ? 5 : 2;
}

int Calibration::darkStep() {
    if (camera_.owner != nullptr) {
        (void)camera_.owner->QorZELT_Set_Correct_Dark_TarVal(darkTarget_, kTimeoutMs);
    }
    const QOR_Result dark = qorzelt::requestDarkCorrect(camera_, kTimeoutMs, nullptr);
    if (dark != QOR_SUCCESS) {
        result_ = dark;
        return -1;
    }
    return variant_ ? 2 : 5;
}

int Calibration::pixelStep() {
    // Five levels above the maximum collected in states 6 and 7, so this step relies on them
    // having run. A maximum of 245 already gives 250 and with it the too-bright result below.
    const std::int32_t target = brightestTarget(stations_, 5.0);
    if (camera_.owner != nullptr) {
        (void)camera_.owner->QorZELT_Set_Correct_Pix_TarVal(static_cast<std::uint32_t>(target),
                                                             kTimeoutMs);
    }
    const QOR_Result pixel = qorzelt::requestPixelCorrect(camera_, kTimeoutMs);
    if (pixel != QOR_SUCCESS) {
        result_ = pixel;
        return -1;
    }
    if (camera_.owner != nullptr) {
        (void)camera_.owner->QorZELT_Set_Pix_Correct_Enable(QorZELT_Func_Enable, kTimeoutMs);
    }
    // The correction has been made and enabled by now. The result only reports it, and the
    // sequence goes on to its normal end.
    if (target >= kTooBrightPixelTarget) result_ = QOR_CALIB_TOO_BRIGHT;
    return 9;
}

void Calibration::runStateMachine() {
    // variant_ decides the order. Without it the states run 0, 1, 2, 4, 5: exposure, bright, dark.
    // With it they run 4, 2, 0, 1, 5: dark first, then exposure and bright. Both join at 5 for the
    // pixel correction, and state 2 is the pause between the two halves either way.
    int state = variant_ ? 4 : 0;
    while (true) {
        qorzelt::sleepFor(100ms);
        switch (state) {
            case 0:
                state = exposureLoop();
                break;
            case 1:
                state = brightStep();
                break;
            case 2:
                qorzelt::sleepFor(1s);
                state = variant_ ? 0 : 4;
                break;
            case 4:
                state = darkStep();
                break;
            case 5:
                qorzelt::sleepFor(1s);
                state = 6;
                break;
            case 6:
                qorzelt::sleepFor(100ms);
                applyExposure(stations_, t_);
                // Starts a new maximum under the final exposure, so that values from before the
                // corrections do not enter the pixel target.
                resetMaxGrey(stations_);
                state = 7;
                break;
            case 7: {
                qorzelt::sleepFor(1s);
                const std::int64_t deadline = qorzelt::deadlineAfter(10s);
                while (!qorzelt::deadlinePassed(deadline)) {
                    double sum = 0.0;
                    for (const auto& s : stations_) sum += s->m_meanGrey.load();
                    // Waits for an image that is not black, with an average above 1. Running into
                    // the 10 s deadline is no error: the pixel step then works with whatever
                    // maximum was collected.
                    if (sum / static_cast<double>(stations_.size()) > 1.0) break;
                    qorzelt::sleepFor(100ms);
                }
                setStatistics(stations_, false);
                state = 8;
                break;
            }
            case 8:
                state = pixelStep();
                break;
            case 9:
                qorzelt::sleepFor(1s);
                state = 10;
                break;
            default:  // 10 and -1
                // A failed exposure loop returns with the statistics still on, so they are
                // switched off here for the -1 exits too.
                setStatistics(stations_, false);
                return;
        }
    }
}

QOR_Result Calibration::restore() {
    (void)camera_.stopAcquisition();
    // The values come from the first station and go to every station, while acquisition is
    // stopped.
    applyTriggers(stations_, saved_.source, saved_.counts);
    disableAcquisition2(stations_);
    everyStation(stations_,
                 [&](Operator& s) { return s.Op_QorZELT_Set_Acq2_TrigSource(saved_.source2, kTimeoutMs); });
    everyStation(stations_, [&](Operator& s) {
        return s.Op_QorZELT_Set_Acq2_Intern_TrigNums(saved_.counts2, kTimeoutMs);
    });
    const QOR_Result restart = camera_.startAcquisition();
    // Needed here as well, since a refused trigger mode skips the state machine after the
    // statistics were switched on.
    setStatistics(stations_, false);
    // A calibration that worked but leaves the camera stopped has not worked.
    if (result_ == QOR_SUCCESS && restart != QOR_SUCCESS) return restart;
    return result_;
}

// From switchToInternalTrigger() on, every return path leads through restore(), whatever result_
// holds.
QOR_Result Calibration::run() {
    const QOR_Result prepared = prepare();
    if (prepared != QOR_SUCCESS) return prepared;
    switchToInternalTrigger();
    if (result_ == QOR_SUCCESS) runStateMachine();
    return restore();
}

}  // namespace

QOR_Result QorZELTCamera::QorZELT_Calibrate_Camera(std::uint32_t target, std::uint32_t darkTarget,
                                                   std::uint32_t, std::uint32_t backlightTarget,
                                                   std::uint32_t) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        // The empty list is refused here because Calibration takes the first station without
        // asking.
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        QOR_OP_INFO("Calibrate_Camera");
        return Calibration(*impl, target, darkTarget, backlightTarget).run();
    });
}
