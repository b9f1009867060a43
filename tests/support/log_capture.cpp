#include "support/log_capture.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <system_error>

#include <spdlog/spdlog.h>

namespace qorzelt::test {
namespace {

std::uint64_t fileSize(const char* path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

// The complete lines of the file from byte offset on; a partial last line is left out, since
// the logger may still be writing it.
std::vector<LogLine> readFrom(const char* path, std::uint64_t offset) {
    std::vector<LogLine> lines;
    std::ifstream in(path, std::ios::binary);
    if (!in) return lines;
    in.seekg(0, std::ios::end);
    const std::streamoff fileEnd = in.tellg();
    const auto from = static_cast<std::streamoff>(offset);
    if (fileEnd <= from) return lines;
    std::string text(static_cast<std::size_t>(fileEnd - from), '\0');
    in.seekg(from);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
        std::string_view raw(text.data() + start, end - start);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        if (auto parsed = parseLogLine(raw)) {
            lines.push_back(std::move(*parsed));
        } else {
            LogLine unparsed;
            unparsed.message = std::string(raw);
            unparsed.raw = std::string(raw);
            lines.push_back(std::move(unparsed));
        }
    }
    return lines;
}

}  // namespace

// Everything up to the message; the message is the rest of the line. Matching the prefix alone
// and taking the rest is what the full expression does, several times faster on long lines.
#define QORZELT_LOG_LINE_PREFIX                                                         \
    R"(^\[(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})\] \[t (\d+)\] \[([a-z]+)\] )" \
    R"(\[([^\]:]+):(\d+)\] )"

const char* const kLogLineRegex = QORZELT_LOG_LINE_PREFIX R"((.*)$)";

const char* logFilePath(LogFile file) {
    return file == LogFile::Image ? kImageLogPath : kOperationLogPath;
}

std::optional<LogLine> parseLogLine(std::string_view text) {
    static const std::regex prefix(QORZELT_LOG_LINE_PREFIX);
    // The message may hold anything but a line end.
    if (text.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(text.begin(), text.end(), match, prefix,
                           std::regex_constants::match_continuous)) {
        return std::nullopt;
    }
    LogLine line;
    line.timestamp = match[1].str();
    line.thread = std::stoull(match[2].str());
    line.level = match[3].str();
    line.file = match[4].str();
    line.line = std::stoi(match[5].str());
    line.message = std::string(match[0].second, text.end());
    line.raw = std::string(text);
    return line;
}

void flushLoggers() {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
}

std::vector<LogLine> readLogFile(LogFile file) { return readFrom(logFilePath(file), 0); }

std::vector<LogLine> readLogPath(const std::string& path) { return readFrom(path.c_str(), 0); }

LogCapture::LogCapture() { mark(); }

void LogCapture::mark() {
    flushLoggers();
    operationEnd_ = fileSize(kOperationLogPath);
    imageEnd_ = fileSize(kImageLogPath);
}

std::vector<LogLine> LogCapture::newLines(LogFile file) {
    flushLoggers();
    const char* path = logFilePath(file);
    std::uint64_t offset = file == LogFile::Image ? imageEnd_ : operationEnd_;
    if (fileSize(path) < offset) offset = 0;  // rotated or truncated since the mark
    return readFrom(path, offset);
}

std::vector<LogLine> LogCapture::newLinesContaining(std::string_view text, LogFile file) {
    std::vector<LogLine> matching;
    for (auto& line : newLines(file)) {
        if (line.message.find(text) != std::string::npos) matching.push_back(std::move(line));
    }
    return matching;
}

}  // namespace qorzelt::test
