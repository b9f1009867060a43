// The flat-field coefficient upload: every pixel's seven coefficient words into the camera's
// flat-field memory, group by group. The mono and segment uploads run one worker thread per
// network port, each writing only to its own station; the starter joins every worker before it
// returns, and the progress ends at 100 only when every worker finished its port, else -1. The
// colour upload writes everything to the first station on the calling thread.
//
// Locks: the progress mutex only to change the progress; the workers' shared state is atomic,
// so no thread ever holds two locks.
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <numeric>
#include <thread>
#include <vector>

#include "base/qor_zelt_log.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "processing/flat_field_code.h"
#include "processing/flat_field_correction.h"
#include "registers/qor_zelt_register_keys.h"
#include "registers/qor_zelt_register_type.h"

namespace {

constexpr std::uint32_t kUploadEnableRegister = 0x01090100;
constexpr std::uint32_t kGroupRegister = 0x01090104;
constexpr std::uint32_t kFrontEndSelectRegister = 0x01090108;
constexpr std::uint32_t kFirstBlockRegister = 0x01090200;
constexpr std::uint32_t kBlockStride = 0x100;
constexpr std::uint32_t kWriteTimeoutMs = 1000;
constexpr std::int32_t kGroupPixels = 8;
constexpr std::int32_t kColourGroupPixels = 9;
constexpr std::int32_t kFiller = -1;

// The seven words of one pixel: for each segment the codes of coefficients 2 and 1 and the
// 12-bit integer of coefficient 0, then the threshold's low 8 bits.
std::array<std::uint32_t, 7> wordsOf(const std::vector<std::vector<float>>& entry,
                                     std::int32_t threshold) {
    using qorzelt::flatfield::coefficientInteger12;
    using qorzelt::flatfield::floatToCoefficientCode;
    const auto& s0 = entry[0];
    const auto& s1 = entry[1];
    return {floatToCoefficientCode(s0[2]), floatToCoefficientCode(s0[1]),
            coefficientInteger12(s0[0]),   floatToCoefficientCode(s1[2]),
            floatToCoefficientCode(s1[1]), coefficientInteger12(s1[0]),
            static_cast<std::uint32_t>(threshold) & 0xFFu};
}

// Writes pixel `pixel`'s words to block `block`; false (with the error line naming the failed
// address) when a write fails.
bool writePixel(Operator& station, const FlatfieldCorrectBase& flat, std::size_t pixel,
                std::int32_t block) {
    const auto words = wordsOf(flat.polynomials[pixel], flat.polyThreshold[pixel]);
    const std::uint32_t base = kFirstBlockRegister + kBlockStride * static_cast<std::uint32_t>(block);
    for (std::uint32_t w = 0; w < words.size(); ++w) {
        const std::uint32_t address = base + 4 * w;
        if (station.WriteRegister(address, words[w], kWriteTimeoutMs) != QOR_SUCCESS) {
            QOR_OP_ERROR("addr {} write failed!", address);
            return false;
        }
    }
    return true;
}

bool writeWord(Operator& station, std::uint32_t address, std::uint32_t value) {
    if (station.WriteRegister(address, value, kWriteTimeoutMs) == QOR_SUCCESS) return true;
    QOR_OP_ERROR("addr {} write failed!", address);
    return false;
}

// The port geometry of a threaded upload: P network ports of the first station's map, port i
// being station i, and each port's width.
struct Ports {
    std::int32_t widthAll = 0;
    std::vector<std::int32_t> widths;
};

// P, W and the port widths; false (progress -1, an error line) when the ports do not match
// the open stations or do not add up to W.
bool portsOf(FlatfieldCorrectBase& flat, Ports& ports) {
    QorZELTCamera_p* camera = flat.camera;
    if (camera == nullptr || camera->stations.empty()) {
        flat.setProgress(-1.0F);
        return false;
    }
    Operator& first = *camera->stations.front();
    const auto count = static_cast<std::int32_t>(
        first.m_registerManager ? first.m_registerManager->getAddress(qorzelt::kKeyNetworkPorts)
                                : 0);
    std::int32_t open = 0;
    for (const auto& station : camera->stations) open += station->m_isOpen ? 1 : 0;
    if (count < 1 || count > open) {
        QOR_OP_ERROR("network ports {} do not match the {} open stations", count, open);
        flat.setProgress(-1.0F);
        return false;
    }
    ports.widthAll = first.GetDpiParam(Operator::kDpiWidthAll, -1);
    ports.widths.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        ports.widths.push_back(camera->stations[static_cast<std::size_t>(i)]->GetDpiParam(
            Operator::kDpiStationWidth, -1));
    }
    const std::int64_t sum =
        std::accumulate(ports.widths.begin(), ports.widths.end(), std::int64_t{0});
    if (sum != ports.widthAll) {
        QOR_OP_ERROR("width_all_ports_image：{} ！= accumulate： {}", ports.widthAll, sum);
        flat.setProgress(-1.0F);
        return false;
    }
    return true;
}

// One port's upload: groups of 8 pixels, then the remainder group (written also when it holds
// no pixel), the progress step after each; fillers are passed over. False at the first failed
// write (the upload enable then stays 1).
bool uploadPort(FlatfieldCorrectBase& flat, Operator& station, std::int32_t first,
                std::int32_t width, float step) {
    const std::int32_t groups = width / kGroupPixels;
    const std::int32_t rest = width % kGroupPixels;
    if (!writeWord(station, kUploadEnableRegister, 1)) return false;
    for (std::int32_t g = 0; g <= groups; ++g) {
        if (!writeWord(station, kGroupRegister, static_cast<std::uint32_t>(g))) return false;
        const std::int32_t pixels = g < groups ? kGroupPixels : rest;
        for (std::int32_t k = 0; k < pixels; ++k) {
            const auto pixel = static_cast<std::size_t>(first + kGroupPixels * g + k);
            if (flat.polyThreshold[pixel] == kFiller) continue;
            if (!writePixel(station, flat, pixel, k)) return false;
        }
        flat.addProgress(step);
    }
    return writeWord(station, kUploadEnableRegister, 0);
}

// One worker per port, all joined before the progress is settled.
void uploadPorts(FlatfieldCorrectBase& flat, const Ports& ports) {
    const std::size_t entries = flat.polyThreshold.size();
    const std::size_t groups = entries / kGroupPixels;
    const auto step = static_cast<float>(90.0 / static_cast<double>(groups + 1));
    QOR_OP_INFO("progress_step:{} = (90.0 / ({} + 1))", step, groups);

    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    std::int32_t first = 0;
    for (std::size_t i = 0; i < ports.widths.size(); ++i) {
        Operator& station = *flat.camera->stations[i];
        const std::int32_t width = ports.widths[i];
        try {
            workers.emplace_back([&flat, &station, &failed, first, width, step] {
                bool ok = false;
                try {
                    ok = uploadPort(flat, station, first, width, step);
                } catch (...) {
                    ok = false;  // nothing leaves a worker
                }
                if (!ok) {
                    failed.store(true);
                    flat.setProgress(-1.0F);
                }
            });
        } catch (const std::exception& error) {
            QOR_OP_ERROR("flat-field upload worker start failed: {}", error.what());
            failed.store(true);
            break;
        }
        first += width;
    }
    for (std::thread& worker : workers) worker.join();
    flat.setProgress(failed.load() ? -1.0F : 100.0F);
}

}  // namespace

void FlatfieldCorrectBase::enable_mono() {
    Ports ports;
    if (!portsOf(*this, ports)) return;
    if (static_cast<std::int64_t>(polyThreshold.size()) != ports.widthAll ||
        polynomials.size() != polyThreshold.size()) {
        QOR_OP_ERROR("width_all_ports_image：{} ！= polyThreshold： {}", ports.widthAll,
                     polyThreshold.size());
        setProgress(-1.0F);
        return;
    }
    uploadPorts(*this, ports);
}

void FlatfieldCorrectBase::enable_sensor(std::vector<std::int32_t> segmentWidths,
                                         const std::vector<std::int32_t>& segmentOffsets) {
    Ports ports;
    if (!portsOf(*this, ports)) return;
    const std::int32_t block = blockSize;
    const std::int64_t fitted =
        std::accumulate(segmentWidths.begin(), segmentWidths.end(), std::int64_t{0});
    bool fits = segmentWidths.size() == segmentOffsets.size() &&
                static_cast<std::int64_t>(polyThreshold.size()) == fitted &&
                polynomials.size() == polyThreshold.size();
    for (std::size_t s = 0; fits && s < segmentWidths.size(); ++s) {
        const std::int32_t o = segmentWidths[s];
        const std::int32_t v = segmentOffsets[s];
        fits = o >= 0 && v >= 0 && std::int64_t{o} + v <= block;
    }
    if (!fits) {
        QOR_OP_ERROR("width_all_ports_image：{} ！= polyThreshold： {}", ports.widthAll,
                     polyThreshold.size());
        setProgress(-1.0F);
        return;
    }
    // Each segment fills one block: its leading fillers, its entries, its trailing fillers.
    std::size_t q = 0;
    for (std::size_t s = 0; s < segmentWidths.size(); ++s) {
        const auto o = static_cast<std::size_t>(segmentWidths[s]);
        const auto v = static_cast<std::size_t>(segmentOffsets[s]);
        const auto b = static_cast<std::size_t>(block);
        const std::size_t trailing = b - o - v;
        polyThreshold.insert(polyThreshold.begin() + static_cast<std::ptrdiff_t>(q), v, kFiller);
        polynomials.insert(polynomials.begin() + static_cast<std::ptrdiff_t>(q), v, {});
        const std::size_t after = q + v + o;
        polyThreshold.insert(polyThreshold.begin() + static_cast<std::ptrdiff_t>(after), trailing,
                             kFiller);
        polynomials.insert(polynomials.begin() + static_cast<std::ptrdiff_t>(after), trailing, {});
        q += b;
    }
    if (static_cast<std::int64_t>(polyThreshold.size()) != ports.widthAll) {
        QOR_OP_ERROR("width_all_ports_image：{} ！= polyThreshold： {}", ports.widthAll,
                     polyThreshold.size());
        setProgress(-1.0F);
        return;
    }
    uploadPorts(*this, ports);
}

void FlatfieldCorrectBase::enable_color() {
    if (camera == nullptr || camera->stations.empty()) {
        setProgress(-1.0F);
        return;
    }
    Operator& station = *camera->stations.front();
    if (polyThreshold.empty()) {
        QOR_OP_ERROR("polyThreshold is empty!");
        setProgress(-1.0F);
        return;
    }
    const std::int32_t width = station.GetDpiParam(Operator::kDpiWidthAll, -1);
    if (static_cast<std::int64_t>(polyThreshold.size()) != width ||
        polynomials.size() != polyThreshold.size()) {
        QOR_OP_ERROR("polyThreshold error!");
        setProgress(-1.0F);
        return;
    }
    std::int32_t channels = 0;
    std::int32_t frontEnds = 0;
    qorzelt::manager_get_channel_num(station.m_deviceType, channels);
    if (station.m_deviceType == 0xE1211 || station.m_deviceType == 0xE1221) {
        frontEnds = 1;
    } else {
        qorzelt::manager_get_afe_num(station.m_deviceType, frontEnds);
    }
    const std::int32_t b = blockSize;
    const std::int32_t groups = b / kColourGroupPixels;
    const std::int32_t rest = b % kColourGroupPixels;
    const float x = static_cast<float>(b * frontEnds * channels) / 9.0F;
    const auto step = static_cast<float>(90.0 / static_cast<double>(x));
    const std::size_t entries = polyThreshold.size();

    const auto fail = [&](std::int64_t pixel, std::uint32_t address) {
        QOR_OP_ERROR("Number {} addr {} write failed!", pixel, address);
        setProgress(-1.0F);
    };
    const auto write = [&](std::int64_t pixel, std::uint32_t address, std::uint32_t value) {
        if (station.WriteRegister(address, value, kWriteTimeoutMs) == QOR_SUCCESS) return true;
        fail(pixel, address);
        return false;
    };
    // The words of the pixels of one group that exist; false at a failed write.
    const auto sendGroup = [&](std::int64_t firstPixel, std::int32_t pixels) {
        for (std::int32_t k = 0; k < pixels; ++k) {
            const std::int64_t p = firstPixel + k;
            if (p < 0 || static_cast<std::size_t>(p) >= entries) continue;
            QOR_OP_INFO("NOW:{}", p);
            const auto words = wordsOf(polynomials[static_cast<std::size_t>(p)],
                                       polyThreshold[static_cast<std::size_t>(p)]);
            const std::uint32_t base =
                kFirstBlockRegister + kBlockStride * static_cast<std::uint32_t>(k);
            for (std::uint32_t w = 0; w < words.size(); ++w) {
                if (!write(p, base + 4 * w, words[w])) return false;
            }
        }
        return true;
    };

    if (!write(-1, kUploadEnableRegister, 1)) return;
    for (std::int32_t a = 0; a < frontEnds; ++a) {
        if (!write(-1, kFrontEndSelectRegister, 1u << a)) return;
        std::uint32_t group = 0;
        for (std::int32_t c = 0; c < 3; ++c) {
            for (std::int32_t m = 0; m < 3; ++m) {
                const std::int64_t base = std::int64_t{9} * b * a + std::int64_t{b} * c +
                                          std::int64_t{3} * b * m;
                for (std::int32_t g = 0; g <= groups; ++g) {
                    if (!write(-1, kGroupRegister, group++)) return;
                    const std::int32_t pixels = g < groups ? kColourGroupPixels : rest;
                    if (!sendGroup(base + std::int64_t{kColourGroupPixels} * g, pixels)) return;
                    addProgress(step);
                }
            }
        }
    }
    if (!write(-1, kUploadEnableRegister, 0)) return;
    setProgress(100.0F);
}
