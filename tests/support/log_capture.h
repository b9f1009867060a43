#pragma once

// Reads what the SDK loggers wrote during a test. Construction notes where each log file ends;
// newLines() flushes every registered logger and returns the lines written since then (or since
// the last mark()), parsed into level, source location and message.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorzelt::test {

// The two files the SDK writes, relative to the working directory. "Load" and "Operation Log"
// share the operation file.
enum class LogFile { Operation, Image };

inline constexpr const char* kOperationLogPath = "logs/CIS Operation Log.txt";
inline constexpr const char* kImageLogPath = "logs/CIS Image Log.txt";

const char* logFilePath(LogFile file);

// One parsed line: "[date time.ms] [t <thread>] [<level>] [<file>:<line>] <message>".
struct LogLine {
    std::string timestamp;  // "YYYY-MM-DD HH:MM:SS.mmm"
    std::uint64_t thread = 0;
    std::string level;      // spdlog's level name: "info", "warning", "error"
    std::string file;       // short source file name, e.g. "qor_zelt_ctrl.cpp"
    int line = 0;           // source line of the log site
    std::string message;    // the formatted message
    std::string raw;        // the whole line as written

    std::string location() const { return file + ":" + std::to_string(line); }
};

// The line pattern as a regular expression (ECMAScript); groups: 1 timestamp, 2 thread, 3 level,
// 4 file, 5 line, 6 message. A line that does not match is returned with an empty level and the
// raw text as its message.
extern const char* const kLogLineRegex;

std::optional<LogLine> parseLogLine(std::string_view text);

// Flushes every logger in spdlog's registry (so info lines are on disk without waiting for the
// periodic flusher).
void flushLoggers();

// Every complete line of a log file as it stands on disk, parsed; nothing is flushed first, so a
// test can see what the loggers themselves have written out. A missing file gives no lines.
std::vector<LogLine> readLogFile(LogFile file);
// The same for any path, e.g. a rotated file ("logs/CIS Operation Log.1.txt").
std::vector<LogLine> readLogPath(const std::string& path);

class LogCapture {
public:
    // Notes the current end of both files (a missing file counts as empty).
    LogCapture();

    // Notes the current ends again, so later newLines() calls return only what follows.
    void mark();

    // Flushes the loggers and returns the complete lines appended to the file since the last
    // mark (construction). If the file was rotated or truncated meanwhile, reads it from its start.
    std::vector<LogLine> newLines(LogFile file = LogFile::Operation);

    // The new lines whose message contains text.
    std::vector<LogLine> newLinesContaining(std::string_view text,
                                            LogFile file = LogFile::Operation);

private:
    std::uint64_t operationEnd_ = 0;
    std::uint64_t imageEnd_ = 0;
};

}  // namespace qorzelt::test
