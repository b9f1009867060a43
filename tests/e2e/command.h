#pragma once

// Runs a shell command from a test and collects what it printed.

#include <string>

namespace qorzelt::e2e {

struct CommandResult {
    int exitCode = -1;   // -1 when the command did not exit normally
    std::string output;  // standard output and standard error, interleaved
};

CommandResult runCommand(const std::string& command);

// Quotes a path or argument for the shell.
std::string shellQuote(const std::string& text);

}  // namespace qorzelt::e2e
