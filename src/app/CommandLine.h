#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace quor {

// What the command line asks of the program. Everything here is settled before the window or
// any socket is opened, so it works without a display.
struct CommandLine {
    enum class Action {
        Wizard,   // open the upgrade wizard
        Help,     // print the usage, exit 0
        Version,  // print the versions, exit 0
        Refused,  // print `error` and the usage, exit 2
    };
    Action action = Action::Wizard;
    // --factory-credentials: the factory administrator's Basic credentials for this run.
    std::optional<std::string> factoryCredentials;
    // What was wrong with a refused command line, as a sentence.
    std::string error;
};

// Reads the arguments after the program name, left to right: --help and --version act where
// they stand; an unknown option or a stray argument refuses the whole line.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage shown by --help and after a refused command line.
std::string UsageText();
// The program's version and the firmware version it carries.
std::string VersionText();

// What main() does before the window: reads the command line and the environment, prints what
// they ask for to `out` (help, version) or `err` (refusals), and puts the factory credentials
// in force. The exit status when the program ends here; nullopt to go on with the wizard.
std::optional<int> PrepareFromCommandLine(const std::vector<std::string>& args, std::FILE* out,
                                          std::FILE* err);

}  // namespace quor
