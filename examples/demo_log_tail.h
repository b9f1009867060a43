#pragma once

// Shows what the SDK wrote to its log files during the demo: notes where each file ends at the
// start, and later prints the last of the lines that were appended since.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace qorzelt_demo {

class LogTail {
public:
    // Notes the current end of each file (a missing file counts as empty).
    explicit LogTail(std::vector<std::string> paths);

    // The SDK writes info lines to the file within about a second. Waits (at most timeoutMs)
    // until some file holds a new line containing marker, so the last step's lines are there.
    bool waitFor(const std::string& marker, int timeoutMs) const;

    // Prints, per file, the last `lines` complete lines appended since construction, under a
    // heading that names the file (the whole log stays in it).
    void printLast(std::ostream& out, std::size_t lines) const;

private:
    std::vector<std::string> newLines(std::size_t file) const;

    std::vector<std::string> paths_;
    std::vector<std::uint64_t> ends_;
};

}  // namespace qorzelt_demo
