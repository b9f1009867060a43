// Computer information: the processor name from the system information and the graphics cards
// from the graphics-card runtime, both through the platform's stand-ins.
#include "interface/qor_zelt_computer_info.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/qor_zelt_api_guard.h"
#include "gpu/gpu_runtime.h"
#include "gpu/system_info.h"
#include "qorzelt/qorzelt_camera.h"

namespace {

// The read allows 256 wide characters, the terminating zero included.
constexpr std::size_t kProcessorNameChars = 256;
constexpr char32_t kReplacement = 0xFFFD;

// Appends the UTF-8 form of a code point to out[used...] when it fits before limit; false when
// it does not (nothing written).
bool appendUtf8(char32_t code, char* out, std::size_t& used, std::size_t limit) {
    char bytes[4];
    std::size_t length = 0;
    if (code < 0x80) {
        bytes[length++] = static_cast<char>(code);
    } else if (code < 0x800) {
        bytes[length++] = static_cast<char>(0xC0 | (code >> 6));
        bytes[length++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes[length++] = static_cast<char>(0xE0 | (code >> 12));
        bytes[length++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        bytes[length++] = static_cast<char>(0xF0 | (code >> 18));
        bytes[length++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    if (used + length > limit) return false;
    std::memcpy(out + used, bytes, length);
    used += length;
    return true;
}

// UTF-16 to UTF-8 into out, at most limit bytes and then a zero byte; the text is cut before the
// first character that does not fit whole. A lone surrogate becomes U+FFFD.
void toUtf8(std::u16string_view text, char* out, std::size_t limit) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = kReplacement;
        }
        if (!appendUtf8(code, out, used, limit)) break;
    }
    out[used] = '\0';
}

}  // namespace

void get_cpu_name(char* name) noexcept {
    if (name == nullptr) return;
    SysInfoKey key = nullptr;
    if (SysInfoOpenKey(SYSINFO_PROCESSOR_KEY, &key) != SYSINFO_OK) return;
    char16_t text[kProcessorNameChars] = {};
    std::uint32_t size = sizeof text;
    if (SysInfoQueryText(key, SYSINFO_PROCESSOR_NAME, text, &size) == SYSINFO_OK) {
        // The value's length is what the read reported, up to its first zero: a stored value
        // need not end in one.
        const std::size_t reported = std::min<std::size_t>(size / sizeof(char16_t), kProcessorNameChars);
        const std::u16string_view value(text, std::find(text, text + reported, u'\0') - text);
        toUtf8(value, name, kComputerInfoTextBytes - 1);
    }
    SysInfoCloseKey(key);
}

std::int32_t get_gpu_info(char* name) noexcept {
    std::int32_t count = 0;
    if (GpuGetDeviceCount(&count) != GPU_SUCCESS || count < 0) count = 0;
    for (std::int32_t device = 0; device < count; ++device) {
        GpuDeviceProperties properties{};
        if (name == nullptr || GpuGetDeviceProperties(&properties, device) != GPU_SUCCESS) continue;
        // The runtime's name field need not end in a zero byte.
        const std::size_t length =
            strnlen(properties.name, std::min<std::size_t>(sizeof properties.name,
                                                           kComputerInfoTextBytes - 1));
        std::memcpy(name, properties.name, length);
        name[length] = '\0';
    }
    return count;
}

QOR_Result QorZELTCamera::QorZELT_Get_Computer_Info(char* cpuName, char* gpuName, bool* hasGpu) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (cpuName == nullptr || gpuName == nullptr || hasGpu == nullptr) {
            return QOR_INVALID_ARGUMENT;
        }
        get_cpu_name(cpuName);
        *hasGpu = get_gpu_info(gpuName) != 0;
        return QOR_SUCCESS;
    });
}
