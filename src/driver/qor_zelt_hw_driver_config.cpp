// The station's ".qcf" configuration file: the save writes every section from the camera into a
// temporary file that replaces the target only once complete; the load reads and checks the
// whole file before it writes anything, then applies it and imports the station's parameters
// again.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "driver/fpga_roi_multi_ports.h"
#include "driver/qor_board_detail.h"
#include "driver/qor_zelt_config_file.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"
#include "registers/qor_zelt_register_type.h"

namespace {

using qorzelt::ConfigSectionKind;

constexpr std::string_view kConfigExtension = ".qcf";
// Far beyond any file the writer produces (about 2 KiB); what is longer is no configuration file
// and is refused rather than read into memory.
constexpr std::size_t kMaxConfigFileBytes = std::size_t{1} << 20;
// The ROI end a load leaves when the file has no ROI end: 2, not the last column.
constexpr std::int32_t kRoiEndWithoutSection = 2;

// The text after the last "." is exactly "qcf" (case-sensitive).
bool hasConfigExtension(std::string_view path) noexcept {
    const std::size_t dot = path.rfind('.');
    return dot != std::string_view::npos && path.substr(dot) == kConfigExtension;
}

// A file written next to its target under a name of its own, renamed onto the target only once
// everything is written and the file closed without error; removed otherwise. A file already at
// the target stays as it was until the rename.
class ReplacementFile {
public:
    explicit ReplacementFile(std::string target) : target_(std::move(target)) {}
    ~ReplacementFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
    }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file (with the permissions an ordinary new file gets).
    bool create() {
        static std::atomic<unsigned> serial{0};
        constexpr int kAttempts = 16;  // names taken by files of other processes are skipped
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            std::string name = target_ + ".tmp" + std::to_string(::getpid()) + "-" +
                               std::to_string(serial.fetch_add(1));
            fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                temporary_ = std::move(name);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    // Writes all of text, closes the file and renames it onto the target.
    bool commit(std::string_view text) noexcept {
        while (!text.empty()) {
            const ssize_t written = ::write(fd_, text.data(), text.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            text.remove_prefix(static_cast<std::size_t>(written));
        }
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) return false;
        committed_ = ::rename(temporary_.c_str(), target_.c_str()) == 0;
        return committed_;
    }

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

enum class FileRead { Ok, OpenFailed, ReadFailed, TooLarge };

// The whole file, at most kMaxConfigFileBytes.
FileRead readConfigFile(const char* path, std::string& text) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return FileRead::OpenFailed;
    FileRead result = FileRead::Ok;
    char chunk[4096];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (text.size() + got > kMaxConfigFileBytes) {
            result = FileRead::TooLarge;
            break;
        }
        text.append(chunk, got);
        if (got < sizeof chunk) {
            if (std::ferror(file) != 0) result = FileRead::ReadFailed;
            break;
        }
    }
    std::fclose(file);
    return result;
}

// The value the save stores for one section: a register read over the station's link, or a
// value the system keeps. 0, 26, 60.
QOR_Result sectionValue(Operator& station, std::int32_t number, std::uint32_t& value,
                        std::uint32_t timeoutMs) noexcept {
    const auto section = qorzelt::configSection(number);
    const RoiSettings& roi = station.m_camera->roi;
    switch (section->kind) {
    case ConfigSectionKind::Register:
        return station.ReadRegister(section->address, value, timeoutMs);
    case ConfigSectionKind::RoiEnable:
        value = roi.enable ? 1 : 0;
        return QOR_SUCCESS;
    case ConfigSectionKind::DpiCode: {
        std::uint32_t index = 0;
        const QOR_Result read = station.ReadRegister(section->address, index, timeoutMs);
        if (read != QOR_SUCCESS) return read;
        value = static_cast<std::uint32_t>(
            station.GetDpiParam(Operator::kDpiCode, static_cast<std::int32_t>(index)));
        return QOR_SUCCESS;
    }
    case ConfigSectionKind::MetaDataState:
        value = static_cast<std::uint32_t>(station.m_param.m_metaDataState);
        return QOR_SUCCESS;
    case ConfigSectionKind::RoiStart:
        value = static_cast<std::uint32_t>(roi.start);
        return QOR_SUCCESS;
    case ConfigSectionKind::RoiEnd:
        value = static_cast<std::uint32_t>(roi.end);
        return QOR_SUCCESS;
    }
    return QOR_FAILED;
}

}  // namespace

QOR_Result Operator::Op_Save_QorZELT_ConfigFile(const char* path, std::uint32_t timeoutMs,
                                                Operator* blendSource) noexcept {
    if (!m_isOpen) return QOR_NOT_OPEN;
    if (path == nullptr) {
        QOR_OP_ERROR("保存路径错误");
        return QOR_INVALID_ARGUMENT;
    }
    try {
        QOR_OP_INFO("save path:{}", path);
        if (!hasConfigExtension(path)) {
            QOR_OP_ERROR("保存路径错误");
            return QOR_INVALID_ARGUMENT;
        }
        std::string text;
        if (mTransLayerType == qorzelt::kTransLayerGigE) {
            text = qorzelt::configHeaderLine(
                qorzelt::board_detail::fieldText(m_devInfo.gige.DevTypeStr));
        }
        ReplacementFile file(path);
        if (!file.create()) {
            QOR_OP_ERROR("保存文件打开失败");
            return QOR_FILE_CREATE_FAILED;
        }
        for (std::int32_t number = 1; number <= qorzelt::kConfigSectionCount; ++number) {
            std::uint32_t value = 0;
            Operator& source = number >= qorzelt::kConfigFirstBlendSection && blendSource != nullptr
                                   ? *blendSource
                                   : *this;
            const QOR_Result read = sectionValue(source, number, value, timeoutMs);
            if (read != QOR_SUCCESS) return read;  // the temporary file goes, the target stays
            text += qorzelt::configSectionLine(number, value);
        }
        if (!file.commit(text)) {
            QOR_OP_ERROR("config file could not be written: {}", path);
            return QOR_FILE_CREATE_FAILED;
        }
        return QOR_SUCCESS;
    } catch (const std::bad_alloc&) {
        QOR_OP_ERROR("config file save: out of memory");
        return QOR_OUT_OF_MEMORY;
    } catch (...) {
        QOR_OP_ERROR("config file save failed");
        return QOR_FAILED;
    }
}

QOR_Result Operator::Op_Load_QorZELT_ConfigFile(const char* path,
                                                std::uint32_t timeoutMs) noexcept {
    if (!m_isOpen) return QOR_NOT_OPEN;
    if (path == nullptr) {
        QOR_OP_ERROR("保存路径错误,文件后缀不是 .qcf");
        return QOR_INVALID_ARGUMENT;
    }
    // The import at the end refuses a running station after the file was already applied to
    // it: refuse before anything is written instead.
    if (m_stateWord.load() == qorzelt::kStationAcquiring) {
        QOR_OP_ERROR("config file not loaded: the station is acquiring");
        return QOR_ACQUISITION_RUNNING;
    }
    try {
        QOR_OP_INFO("load path:{}", path);
        if (!hasConfigExtension(path)) {
            QOR_OP_ERROR("保存路径错误,文件后缀不是 .qcf");
            return QOR_INVALID_ARGUMENT;
        }
        std::string text;
        const FileRead read = readConfigFile(path, text);
        if (read == FileRead::TooLarge) {
            QOR_OP_ERROR("config file larger than {} bytes", kMaxConfigFileBytes);
            return QOR_INVALID_ARGUMENT;
        }
        if (read != FileRead::Ok) {
            QOR_OP_ERROR("文件打开失败");
            return QOR_FILE_OPEN_FAILED;
        }

        // Everything is checked before the first write, so a refused file changes nothing.
        const qorzelt::ParsedConfigFile parsed = qorzelt::parseConfigFile(text);
        qorzelt::DeviceTypeCode type = qorzelt::kUnknownDeviceType;
        if (parsed.headerModel) {
            qorzelt::manager_get_device_type_from_str(type, *parsed.headerModel);
        }
        if (type != m_deviceType) return QOR_FILE_TYPE_MISMATCH;
        // A value its section cannot hold is refused like a malformed line.
        const std::size_t refusedLine = parsed.malformedLine != 0
                                            ? parsed.malformedLine
                                            : qorzelt::firstRefusedValueLine(parsed);
        if (refusedLine != 0) {
            QOR_OP_ERROR("config file line {} malformed", refusedLine);
            return QOR_INVALID_ARGUMENT;
        }

        RoiSettings& roi = m_camera->roi;
        bool roiEndSeen = false;
        QOR_Result written = QOR_SUCCESS;
        for (const qorzelt::ConfigEntry& entry : parsed.entries) {
            const auto section = qorzelt::configSection(entry.section);
            switch (section->kind) {
            case ConfigSectionKind::Register:
                written = WriteRegister(section->address, entry.value, timeoutMs);
                break;
            case ConfigSectionKind::RoiEnable:
                roi.enable = entry.value != 0;
                written = WriteRegister(section->address, entry.value, timeoutMs);
                break;
            case ConfigSectionKind::MetaDataState:
                m_param.m_metaDataState = static_cast<std::int32_t>(entry.value);
                break;
            case ConfigSectionKind::RoiStart:
                roi.start = static_cast<std::int32_t>(entry.value);
                break;
            case ConfigSectionKind::RoiEnd:
                roi.end = static_cast<std::int32_t>(entry.value);
                roiEndSeen = true;
                break;
            case ConfigSectionKind::DpiCode:
                break;  // the parser leaves it out: it is not restored
            }
            if (written != QOR_SUCCESS) break;
        }

        // The cache follows the camera again, also after a failed write (the registers before
        // it keep their new values). The import marks the station not open at its end.
        const QOR_Result imported = QorZELT_DeviceParam_Import(timeoutMs);
        m_camera->initFlip();
        if (written != QOR_SUCCESS) {
            m_isOpen = true;
            return written;
        }
        QOR_Result roiOff = QOR_SUCCESS;
        if (!roiEndSeen) {
            roi.enable = false;
            roiOff = WriteRegister(qorzelt::kRoiEnableRegister, 0, timeoutMs);
            fpga_roi_multi_ports::reset_roi(roi, *m_camera);
            roi.start = 0;
            roi.end = kRoiEndWithoutSection;
        }
        m_isOpen = true;
        return imported != QOR_SUCCESS ? imported : roiOff;
    } catch (const std::bad_alloc&) {
        QOR_OP_ERROR("config file load: out of memory");
        return QOR_OUT_OF_MEMORY;
    } catch (...) {
        QOR_OP_ERROR("config file load failed");
        return QOR_FAILED;
    }
}
