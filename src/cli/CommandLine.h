#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/Discover.h"
#include "cli/HeadlessBatch.h"
#include "cli/RecoveryRun.h"

namespace quor {

// What a build of the program holds: the executable made with Qt opens the wizard when asked;
// one made without Qt is the command line alone (batches, help, version).
enum class ProgramKind {
    WithWindow,
    WithoutWindow,
};

// What the command line asks of the program. Everything here is settled before the window or
// any socket is opened, so it works without a display.
struct CommandLine {
    enum class Action {
        Wizard,   // open the upgrade wizard
        Help,     // print the usage, exit 0
        Version,  // print the versions, exit 0
        Batch,    // upgrade the cameras of a list without a window
        Recover,  // recover the cameras of an upgrade run that did not finish
        Refused,  // print `error` and the usage, exit 2
        // Find the cameras of this segment and print them, without a window.
        Discover,
    };
    Action action = Action::Wizard;
    // --factory-credentials: the factory administrator's Basic credentials for this run.
    std::optional<std::string> factoryCredentials;
    // --batch and the options that go with it.
    BatchRequest batch;
    // --discover --format.
    DiscoverFormat discoverFormat = DiscoverFormat::Table;
    // --discover --interface: empty asks on every interface.
    std::string discoverInterface;
    // --recover and its --report.
    RecoverRequest recover;
    // What was wrong with a refused command line, as a sentence.
    std::string error;
};

// Reads the arguments after the program name, left to right: --help and --version act where
// they stand; an unknown option or a stray argument refuses the whole line, and so does a batch
// option without --batch, --batch without its user or password file, --backup without
// --retain, or a user name that the wizard would not take (empty, longer than 16 characters,
// or holding ":").
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage shown by --help and after a refused command line; a build without a window says
// that it has none.
std::string UsageText(ProgramKind kind);
// The program's version and the firmware version it carries.
std::string VersionText();

// When this build honours QUOR_TIME_SCALE and it is not 1: a sentence saying that every wait
// is shortened by that factor, which is for tests only. Empty otherwise.
std::string TimeScaleNotice();

// What main() does before the window: says so first on `err` when the time scale is in force
// (see TimeScaleNotice), reads the command line and the environment, prints what they ask for
// to `out` (help, version) or `err` (refusals), puts the factory credentials in force, and
// runs a batch without a window when asked. The exit status when the program ends here;
// nullopt to go on with the wizard. A program without a window refuses to open it (exit
// status 2, after the same checks), so it never gets nullopt.
std::optional<int> PrepareFromCommandLine(const std::vector<std::string>& args, std::FILE* out,
                                          std::FILE* err, ProgramKind kind);

}  // namespace quor
