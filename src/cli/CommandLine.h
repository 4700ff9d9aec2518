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
        Refused,  // print `error` and where to find the usage, exit 2
        // Find the cameras of this segment and print them, without a window.
        Discover,
    };
    Action action = Action::Wizard;
    // --factory-credentials: the factory administrator's Basic credentials for this run.
    std::optional<std::string> factoryCredentials;
    // --batch and the options that go with it.
    BatchRequest batch;
    // --discover and its --format and --interface.
    DiscoverOptions discover;
    // --recover and its --report.
    RecoverRequest recover;
    // --settings-dir: where settings files are kept (any run that keeps them).
    std::optional<std::string> settingsDir;
    // What was wrong with a refused command line, as a sentence.
    std::string error;
};

// The environment variable that names the settings folder (--settings-dir wins).
constexpr const char* kSettingsDirVariable = "QUOR_SETTINGS_DIR";
// Exit status of a command line, an option or a setting that is refused.
constexpr int kUsageExitStatus = 2;

// Reads the arguments after the program name with getopt_long, left to right: "--" ends the
// options, "--name=value" and "--name value" are the same, an unambiguous beginning of a long
// option names it; --help (-h) and --version (-V) act where they stand. An unknown or ambiguous
// option or a stray argument refuses the whole line, and so does an option that the chosen run
// does not take, --batch without its user or password, --backup without --retain, or a user
// name that the wizard would not take (empty, longer than 16 characters, or holding ":").
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage shown by --help, at most 80 columns wide; a build without a window says that it has
// none.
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
