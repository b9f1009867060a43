/*
 * Reads back what was appended to a set of files since construction. The noted ends never move and
 * no file stays open, so each call reads again from the same mark and waitFor takes nothing away
 * from printLast.
 */
#include "demo_log_tail.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>
#include <thread>

namespace qorzelt_demo {
namespace {

std::uint64_t sizeOf(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // Any error counts as size 0, so a file created later is new from its first byte.
    return error ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

LogTail::LogTail(std::vector<std::string> paths) : paths_(std::move(paths)) {
    for (const auto& path : paths_) ends_.push_back(sizeOf(path));
}

std::vector<std::string> LogTail::newLines(std::size_t file) const {
    std::vector<std::string> lines;
    // Binary mode keeps offsets in bytes, matching file_size; a carriage return before the line
    // end stays in the line.
    std::ifstream in(paths_[file], std::ios::binary);
    if (!in) return lines;
    // A file smaller than noted was rotated: everything in it is new.
    if (sizeOf(paths_[file]) >= ends_[file]) in.seekg(static_cast<std::streamoff>(ends_[file]));
    std::string line;
    while (std::getline(in, line)) {
        if (in.eof()) break;  // a last line without its line end is still being written
        lines.push_back(line);
    }
    return lines;
}

// Scans before checking the deadline, so even a zero time-out looks once.
bool LogTail::waitFor(const std::string& marker, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (std::size_t file = 0; file < paths_.size(); ++file) {
            for (const auto& line : newLines(file)) {
                if (line.find(marker) != std::string::npos) return true;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void LogTail::printLast(std::ostream& out, std::size_t count) const {
    for (std::size_t file = 0; file < paths_.size(); ++file) {
        const auto lines = newLines(file);
        if (lines.empty()) continue;
        const std::size_t shown = std::min(count, lines.size());
        out << "last " << shown << " of " << lines.size() << " lines written to \"" << paths_[file]
            << "\":\n";
        // Of 10 lines with a count of 6, this starts at index 4.
        for (std::size_t i = lines.size() - shown; i < lines.size(); ++i) {
            out << "  " << lines[i] << '\n';
        }
    }
}

}  // namespace qorzelt_demo
