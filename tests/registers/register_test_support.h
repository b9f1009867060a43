#pragma once

// Helpers of the register-map tests: an in-memory "Operation Log" that records every line with
// its level, and access to the loaded register tables by name.

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/qor_zelt_log.h"
#include "registers/qor_zelt_register_tables.h"

namespace qorzelt::test {

struct RecordedLine {
    spdlog::level::level_enum level;
    std::string message;
};

// Registers "Operation Log" with a ring-buffer sink for its lifetime (replacing any logger of
// that name) and drops it again at the end.
class OperationLogRecorder {
public:
    static constexpr std::size_t kCapacity = 256;  // far more lines than one case writes

    OperationLogRecorder() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(kCapacity)) {
        spdlog::drop(QorZELT_SDK::kOperationLog);
        auto logger = std::make_shared<spdlog::logger>(QorZELT_SDK::kOperationLog, sink_);
        logger->set_level(spdlog::level::trace);
        spdlog::register_logger(logger);
    }
    ~OperationLogRecorder() { spdlog::drop(QorZELT_SDK::kOperationLog); }
    OperationLogRecorder(const OperationLogRecorder&) = delete;
    OperationLogRecorder& operator=(const OperationLogRecorder&) = delete;

    // Every line logged since construction (or the last take), oldest first.
    std::vector<RecordedLine> take() {
        std::vector<RecordedLine> lines;
        const auto raw = sink_->last_raw();
        for (std::size_t i = seen_; i < raw.size(); ++i) {
            lines.push_back(
                {raw[i].level, std::string(raw[i].payload.data(), raw[i].payload.size())});
        }
        EXPECT_LT(raw.size(), kCapacity) << "the recorder may have dropped lines";
        seen_ = raw.size();
        return lines;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    std::size_t seen_ = 0;
};

// Expects exactly one line, at the level, with exactly this text.
inline void expectOneLine(const std::vector<RecordedLine>& lines, spdlog::level::level_enum level,
                          std::string_view text) {
    ASSERT_EQ(lines.size(), 1u) << "expected only: " << text;
    EXPECT_EQ(lines[0].level, level) << lines[0].message;
    EXPECT_EQ(lines[0].message, text);
}

inline void expectNoLines(const std::vector<RecordedLine>& lines) {
    for (const RecordedLine& line : lines) ADD_FAILURE() << "unexpected log line: " << line.message;
}

// One warning with exactly this text when one is expected, else no line at all.
inline void expectWarningOrNothing(const std::vector<RecordedLine>& lines,
                                   const std::optional<std::string_view>& warning) {
    if (warning) {
        expectOneLine(lines, spdlog::level::warn, *warning);
    } else {
        expectNoLines(lines);
    }
}

// The loaded table of that name; fails the test when it does not exist.
inline const RegisterMap& registerTable(std::string_view name) {
    const RegisterMap* table = findRegisterTable(name);
    if (table == nullptr) {
        ADD_FAILURE() << "no register table " << name;
        static const RegisterMap empty;
        return empty;
    }
    return *table;
}

inline std::optional<std::uint32_t> valueOf(const RegisterMap& table, std::string_view key) {
    const auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

}  // namespace qorzelt::test
