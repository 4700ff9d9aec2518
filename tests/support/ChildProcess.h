#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quor::test {

// How to start a program for a test.
struct ProcessOptions {
    // Changes to the inherited environment: a value sets the variable, nullopt removes it.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    // Folder to start in; empty keeps the test's own.
    std::string workingDirectory;
    // The program is killed when it has not ended by then (generous: the machine is loaded).
    int timeoutMs = 60000;
    // Standard input: these bytes, then its end; nullopt leaves it closed (/dev/null).
    std::optional<std::string> input;
    // Standard error closed before the program starts (it gets no descriptor 2).
    bool closedErr = false;
    // Standard output's reader ends once it has this many lines, as `| head -n N` does: later
    // writes of the program find the pipe closed. 0 reads to the end.
    int outLines = 0;
    // Called after each piece of output with everything written so far on both streams and the
    // program's process id (a test may send it signals from here).
    std::function<void(const std::string& out, const std::string& err, int pid)> onOutput;
};

// What a finished program left behind.
struct ProcessResult {
    int exitCode = -1;      // exit status; 128 + signal number when a signal ended it
    bool timedOut = false;  // killed at the time limit
    bool started = false;   // false when the program could not be run at all
    std::string out;        // everything written to standard output
    std::string err;        // everything written to standard error
};

// Runs `argv` (argv[0] found on PATH when it has no slash) with standard input closed (or fed
// from options.input), collects both output streams, and waits for it to end or for the time
// limit.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace quor::test
