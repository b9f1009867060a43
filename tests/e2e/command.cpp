/*
 * Runs commands through the shell with popen, gathering output until end of file before reaping
 * the child for its exit code.
 */
#include "command.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace qorzelt::e2e {

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    const std::string withErrors = command + " 2>&1";
    FILE* pipe = ::popen(withErrors.c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> chunk{};
    while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) {
        result.output += chunk.data();
    }
    const int status = ::pclose(pipe);
    // The wait status must be unpacked; a command the shell cannot find gives 127, not -1.
    if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

}  // namespace qorzelt::e2e
