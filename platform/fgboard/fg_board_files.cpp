// The files a board writes: a buffer as a PNG image, and its settings as "id=value" lines.

#include <fstream>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "fgboard/fg_board.h"

namespace qorzelt_fgboard {

namespace {

bool writeFile(const std::string& path, const char* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data, static_cast<std::streamsize>(size));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

FgStatus Board::saveBuffer(std::int32_t index, const std::string& path) {
    Lock lock(mutex_);
    if (!ring_.contains(index)) return FG_FAILED;
    const auto slot = static_cast<std::size_t>(index);
    std::uint8_t* memory = ring_.existingMemory(slot);
    if (memory == nullptr || ring_.state(slot) == BufferRing::State::Filling) return FG_FAILED;
    const int rows = static_cast<int>(config_.height);
    const int cols = static_cast<int>(config_.width);
    const int type = config_.imageType == 1 ? CV_8UC3 : CV_8UC1;
    // Pinned: not refilled and not freed while it is encoded without the lock.
    ring_.pin(slot);
    lock.unlock();

    bool ok = false;
    try {
        // Always PNG, whatever the name ends with.
        const cv::Mat image(rows, cols, type, memory);
        std::vector<unsigned char> png;
        ok = cv::imencode(".png", image, png) &&
             writeFile(path, reinterpret_cast<const char*>(png.data()), png.size());
    } catch (...) {
        ok = false;
    }

    lock.lock();
    ring_.unpin(slot);
    wake_.notify_all();
    return ok ? FG_OK : FG_FAILED;
}

FgStatus Board::saveConfiguration(const std::string& path) {
    std::string text;
    {
        Lock lock(mutex_);
        text = config_.fileText();
    }
    return writeFile(path, text.data(), text.size()) ? FG_OK : FG_FAILED;
}

}  // namespace qorzelt_fgboard
