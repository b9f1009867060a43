// Correction commands of the camera: the dark, bright and pixel targets, the gamma curve, the
// gamma and pixel-correction enables and the global digital gain. The requests themselves are in
// qor_zelt_ctrl_correct_request.cpp.
#include <cmath>
#include <cstdint>

#include "base/qor_zelt_api_guard.h"
#include "base/qor_zelt_log.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_api_shapes.h"
#include "interface/qor_zelt_ctrl_correct.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"

namespace {

// Each command runs inside apiBoundary and works on the station list held by the private camera
// object. Setters pass a value, a conversion and a write callable to setEveryStation, while
// getters answer for the whole camera from its first station. Targets travel as a shifted 8-bit
// field in a register of their own. The gamma curve goes out as a table of words, and the value
// behind it is kept in the station's m_gamma, which is what the gamma getter returns. Pixel
// commands first ask flatFieldCamera and are refused where it says yes.
constexpr std::uint32_t kDarkTargetRegister = 0x01040000;
constexpr std::uint32_t kBrightTargetRegister = 0x01040004;
constexpr std::uint32_t kPixelTargetRegister = 0x01040054;
// All table words of uploadGamma go to this one address; the position of an entry is carried in
// the word itself, not in the address.
constexpr std::uint32_t kGammaPort = 0x01040020;

// Pixel leaves the switch through break and shares the final return, so a value outside the three
// enumerators also selects the pixel register.
std::uint32_t targetRegister(qorzelt::CorrectTarget which) {
    switch (which) {
        case qorzelt::CorrectTarget::Dark:
            return kDarkTargetRegister;
        case qorzelt::CorrectTarget::Bright:
            return kBrightTargetRegister;
        case qorzelt::CorrectTarget::Pixel:
            break;
    }
    return kPixelTargetRegister;
}

// The target occupies bits 2 to 9 of the word: 200 becomes 800. Higher bits are dropped rather
// than refused, so 300 is first cut to 44 and written as 176.
constexpr std::uint32_t targetWord(std::uint32_t target) { return (target & 0xFFu) << 2; }
// Inverse of targetWord for 0 to 255: 800 gives 200 again. Bits 0, 1 and those from 10 up are
// ignored.
constexpr std::uint32_t targetOf(std::uint32_t word) { return (word >> 2) & 0xFFu; }

// The target setters write inline: 26 not open or without handle, 61 failed write.
auto targetWriter(qorzelt::CorrectTarget which, std::uint32_t timeoutMs) {
    // Both values are captured by copy because the returned callable outlives this function's
    // parameters.
    return [which, timeoutMs](Operator& station, std::uint32_t word) {
        return station.WriteRegisterIfOpen(targetRegister(which), word, timeoutMs);
    };
}

// One gamma table entry: trunc(pow(i / 255, gamma) x 255) through 64 bits, where NaN, the
// infinities and values beyond 64 bits have no whole part; 0 or below gives 0; low 8 bits.
std::uint32_t gammaEntry(std::int32_t i, double gamma) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // With gamma 2, entry 128 is about 0.252 x 255 = 64.25 and is cut to 64. Entry 255 is 255 for
    // every gamma, since pow(1, y) is 1. A negative gamma makes entry 0 infinite, which the next
    // check turns into 0.
    const double x = std::pow(static_cast<double>(i) / 255.0, gamma) * 255.0;
    // The test is written as a negated range because NaN fails both comparisons and so lands here
    // too. The upper bound is exclusive, as 2^63 itself does not fit, and converting an
    // out-of-range double to an integer is undefined.
    if (!(x >= -kTwoTo63 && x < kTwoTo63)) return 0;
    const auto whole = static_cast<std::int64_t>(x);
    if (whole <= 0) return 0;
    // Values above 255 arise only with a negative gamma and wrap instead of saturating: gamma -1
    // at i = 100 gives 650, stored as 138.
    return static_cast<std::uint32_t>(whole) & 0xFFu;
}

// Uploads the table (i outer, k inner, then the closing 0), every write made even after one
// failed; 26 not open, 61 when any write failed (the stored gamma then stays), else 0.
QOR_Result uploadGamma(Operator& station, float gamma, std::uint32_t timeoutMs) {
    if (!station.m_isOpen) return QOR_NOT_OPEN;
    bool failed = false;
    for (std::int32_t i = 0; i < 256; ++i) {
        const std::uint32_t entry = gammaEntry(i, static_cast<double>(gamma));
        for (std::uint32_t k = 0; k < 4; ++k) {
            // The position is (i x 4 + k) x 0x1000, so each entry fills four consecutive slots
            // with the same value. An entry is at most 0xFF and cannot reach the position bits.
            // The last word, i = 255 and k = 3 with entry 255, is 0x113FF0FF.
            const std::uint32_t word =
                0x11000000u + static_cast<std::uint32_t>(i) * 0x4000u + k * 0x1000u + entry;
            // The |= operator does not short-circuit, so the write on its right still runs once
            // failed is true; a logical or would skip it. The time-out applies to each of the 1025
            // writes, not to the upload as a whole.
            failed |= station.WriteRegister(kGammaPort, word, timeoutMs) != QOR_SUCCESS;
        }
    }
    failed |= station.WriteRegister(kGammaPort, 0, timeoutMs) != QOR_SUCCESS;
    if (failed) return QOR_WRITE_FAILED;
    // Stored only after the closing word has gone out, because QorZELT_Get_Gamma_Config reports
    // this field as the current gamma.
    station.m_gamma = gamma;
    return QOR_SUCCESS;
}

// The callback writes straight into the caller's variable; out is dereferenced only when
// readFirstStation invokes it.
template <typename Value, typename Read>
QOR_Result readInto(QorZELTCamera_p* impl, Value* out, Read&& read) {
    if (impl == nullptr) return QOR_NOT_OPEN;
    return qorzelt::shapes::readFirstStation(
        impl->stations, [&](Operator& station) { return read(station, *out); }, out);
}

// The getter is a member pointer so that both enable queries share this path. Its noexcept is part
// of the pointer type, so a getter that may throw would not convert to it.
QOR_Result readEnable(QorZELTCamera_p* impl, QorZELT_FuncEnable* out,
                      QOR_Result (Operator::*getter)(std::int32_t&, std::uint32_t) noexcept,
                      std::uint32_t timeoutMs) {
    if (impl == nullptr) return QOR_NOT_OPEN;
    return qorzelt::shapes::readCodeOfFirstStation(
        impl->stations, out, [&](Operator& station, std::int32_t& value) {
            return (station.*getter)(value, timeoutMs);
        });
}

}  // namespace

namespace qorzelt {

// The pointer is tested first, so a camera without a flatfield object counts as not having the
// function.
bool flatFieldCamera(const QorZELTCamera_p& camera) {
    return camera.flatfield != nullptr && camera.flatfield->supported;
}

// Check the result before using target, which is read as well as written here: a variable holding
// 200 comes back as 50 after a failed read, because 200 >> 2 is 50. Give it a value before the
// call.
QOR_Result getCorrectTarget(QorZELTCamera_p& camera, CorrectTarget which, std::uint32_t& target,
                            std::uint32_t timeoutMs) {
    const QOR_Result read = shapes::readRegisterOfFirstStation(
        camera.stations, targetRegister(which), timeoutMs,
        [&target](std::uint32_t word) { target = targetOf(word); });
    // On failure the output is still rewritten as if it had been the register word.
    if (read != QOR_SUCCESS) target = targetOf(target);
    return read;
}

}  // namespace qorzelt

// No range check is made on the target; targetWord keeps its low 8 bits.
QOR_Result QorZELTCamera::QorZELT_Set_Correct_Dark_TarVal(std::uint32_t target,
                                                          std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return qorzelt::shapes::setEveryStation(
            impl->stations, "Set_Correct_Dark_TarVal:{}",
            "Station:{}, Set_Correct_Dark_TarVal({}) error, ret:{}", targetWord,
            targetWriter(qorzelt::CorrectTarget::Dark, timeoutMs), target);
    });
}

QOR_Result QorZELTCamera::QorZELT_Set_Correct_Bright_TarVal(std::uint32_t target,
                                                            std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return qorzelt::shapes::setEveryStation(
            impl->stations, "Set_Correct_Bright_TarVal:{}",
            "Station:{}, Set_Correct_Bright_TarVal({}) error, ret:{}", targetWord,
            targetWriter(qorzelt::CorrectTarget::Bright, timeoutMs), target);
    });
}

QOR_Result QorZELTCamera::QorZELT_Set_Correct_Pix_TarVal(std::uint32_t target,
                                                         std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        // The empty list is tested before the flat-field question, so a camera without stations
        // reports QOR_NOT_OPEN whatever its flat-field state.
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        if (qorzelt::flatFieldCamera(*impl)) return QOR_FUNCTION_UNSUPPORTED;
        return qorzelt::shapes::setEveryStation(
            impl->stations, "Set_Correct_Pix_TarVal:{}",
            "Station:{}, Set_Correct_Pix_TarVal({}) error, ret:{}", targetWord,
            targetWriter(qorzelt::CorrectTarget::Pixel, timeoutMs), target);
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_Correct_Dark_TarVal(std::uint32_t* target,
                                                          std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        // Must precede the call below, which turns the pointer into a reference.
        if (target == nullptr) return QOR_INVALID_ARGUMENT;
        return qorzelt::getCorrectTarget(*impl, qorzelt::CorrectTarget::Dark, *target, timeoutMs);
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_Correct_Bright_TarVal(std::uint32_t* target,
                                                            std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        if (target == nullptr) return QOR_INVALID_ARGUMENT;
        return qorzelt::getCorrectTarget(*impl, qorzelt::CorrectTarget::Bright, *target,
                                         timeoutMs);
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_Correct_Pix_TarVal(std::uint32_t* target,
                                                         std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        if (qorzelt::flatFieldCamera(*impl)) return QOR_FUNCTION_UNSUPPORTED;
        // Tested last, so a null pointer on a flat-field camera yields QOR_FUNCTION_UNSUPPORTED,
        // not QOR_INVALID_ARGUMENT.
        if (target == nullptr) return QOR_INVALID_ARGUMENT;
        return qorzelt::getCorrectTarget(*impl, qorzelt::CorrectTarget::Pixel, *target,
                                         timeoutMs);
    });
}

// Any float is accepted. Gamma 0, for example, sets all 256 entries to 255, since pow(x, 0) is 1
// even for x = 0.
QOR_Result QorZELTCamera::QorZELT_Set_Gamma_Config(float gamma, std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return qorzelt::shapes::setEveryStation(
            impl->stations, "Set_Gamma_Config:{}", "Station:{}, Set_Gamma_Config({}) error, ret:{}",
            qorzelt::shapes::asGiven,
            [timeoutMs](Operator& station, float g) { return uploadGamma(station, g, timeoutMs); },
            gamma);
    });
}

// The time-out is unnamed because no register is read: the answer is the m_gamma that the last
// complete upload left in the station object.
QOR_Result QorZELTCamera::QorZELT_Get_Gamma_Config(float* gamma, std::uint32_t) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return readInto(impl, gamma, [](Operator& station, float& out) {
            if (!station.m_isOpen) return QOR_NOT_OPEN;
            out = station.m_gamma;
            return QOR_SUCCESS;
        });
    });
}

// The enumerator is cast to a plain 32-bit code, the type the station method takes; no check for a
// known enumerator is made here.
QOR_Result QorZELTCamera::QorZELT_Set_Gamma_Enable(QorZELT_FuncEnable enable,
                                                   std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return qorzelt::shapes::setEveryStation(
            impl->stations, "Set_Gamma_Enable:{}", "Station:{}, Set_Gamma_Enable({}) error, ret:{}",
            qorzelt::shapes::asGiven,
            [timeoutMs](Operator& station, std::int32_t value) {
                return station.Op_QorZELT_Set_Gamma_Enable(value, timeoutMs);
            },
            static_cast<std::int32_t>(enable));
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_Gamma_Enable(QorZELT_FuncEnable* enable,
                                                   std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return readEnable(impl, enable, &Operator::Op_QorZELT_Get_Gamma_Enable, timeoutMs);
    });
}

QOR_Result QorZELTCamera::QorZELT_Set_Pix_Correct_Enable(QorZELT_FuncEnable enable,
                                                         std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        // Refused before setEveryStation is reached, so no station's pixel-correction enable is
        // touched on such a camera.
        if (qorzelt::flatFieldCamera(*impl)) return QOR_FUNCTION_UNSUPPORTED;
        return qorzelt::shapes::setEveryStation(
            impl->stations, "Set_Pix_Correct_Enable:{}",
            "Station:{}, Set_Pix_Correct_Enable({}) error, ret:{}", qorzelt::shapes::asGiven,
            [timeoutMs](Operator& station, std::int32_t value) {
                return station.Op_QorZELT_Set_Pix_Correct_Enable(value, timeoutMs);
            },
            static_cast<std::int32_t>(enable));
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_Pix_Correct_Enable(QorZELT_FuncEnable* enable,
                                                         std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        if (qorzelt::flatFieldCamera(*impl)) return QOR_FUNCTION_UNSUPPORTED;
        // The earlier checks are specific to the pixel correction; readEnable repeats only the
        // null test on impl, which the gamma query relies on.
        return readEnable(impl, enable, &Operator::Op_QorZELT_Get_Pix_Correct_Enable, timeoutMs);
    });
}

// The gain is handed to the station method as a double, with no limit or rounding applied here.
QOR_Result QorZELTCamera::QorZELT_Set_Global_User_DGain(double gain, std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return qorzelt::shapes::setEveryStation(
            impl->stations, "Set_Global_User_DGain:{}",
            "Station:{}, Set_Global_User_DGain({}) error, ret:{}", qorzelt::shapes::asGiven,
            [timeoutMs](Operator& station, double g) {
                return station.Op_QorZELT_Set_Global_User_DGain(g, timeoutMs);
            },
            gain);
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_Global_User_DGain(double* gain, std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        // Unlike the gamma getter, this one calls a station method that takes the time-out, hence
        // the capture.
        return readInto(impl, gain, [timeoutMs](Operator& station, double& out) {
            return station.Op_QorZELT_Get_Global_User_DGain(out, timeoutMs);
        });
    });
}
