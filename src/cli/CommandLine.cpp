#include "cli/CommandLine.h"

#include <algorithm>
#include <cstdio>

#include "camera/FactoryCredentials.h"
#include "lists/BatchScheduler.h"
#include "lists/CameraEntry.h"
#include "lists/JsonReport.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "resources/MessageCatalogue.h"
#include "resources/MessageIds.h"
#include "resources/TextCodec.h"

namespace quor {
namespace {

constexpr const char* kProgram = "quor-upgrade";
constexpr const char* kFactoryOption = "--factory-credentials";
constexpr int kUsageStatus = 2;
constexpr const char* kWizardSynopsis = "quor-upgrade [--factory-credentials TOKEN]";

// The parts of the usage that depend on whether this build has the window.
constexpr const char* kWhatItDoesWithWindow =
    "Without options it opens the upgrade wizard, which finds the cameras on this\n"
    "network segment or takes one by address, and upgrades them.\n";
constexpr const char* kWhatItDoesWithoutWindow =
    "This build has no window (it was built without Qt): it upgrades the cameras\n"
    "of a list with --batch and lists the cameras of this network segment with\n"
    "--discover; without one of them it refuses to start.\n";
constexpr const char* kExitStatusWithWindow =
    "\nExit status: 0 when the wizard closes, or when every camera of a batch completed;\n"
    "1 when a camera of a batch did not complete (or its report could not be written);\n"
    "2 for a command line, a setting or a file that is refused (nothing is then sent to\n"
    "any camera).\n";
constexpr const char* kExitStatusWithoutWindow =
    "\nExit status: 0 when every camera of a batch completed; 1 when a camera of a\n"
    "batch did not complete (or its report could not be written); 2 for a command\n"
    "line, a setting or a file that is refused, and when the window is asked for\n"
    "(nothing is then sent to any camera).\n";

// One line of the options table: the option as typed and what it does (continued lines of a
// long description are separate entries with an empty option).
struct OptionHelp {
    const char* option;
    const char* text;
};

// The ways to call the program and the options, by group. A new way of running (a batch
// without a window, for instance) adds its synopsis and its own group here.
std::vector<const char*> Synopses(ProgramKind kind) {
    std::vector<const char*> synopses;
    if (kind == ProgramKind::WithWindow) synopses.push_back(kWizardSynopsis);
    synopses.push_back(
        "quor-upgrade --batch LIST --user NAME --password-file FILE [--retain [--backup]]\n"
        "                    [--report FILE] [--factory-credentials TOKEN]");
    synopses.push_back(
        "quor-upgrade --batch LIST ... [--skip-current] [--parallel N]\n"
        "                    [--report FILE.json | --report FILE --report-format json]");
    synopses.push_back("quor-upgrade --discover [--format table|list|json] [--interface NAME]");
    synopses.push_back("quor-upgrade --recover [--report FILE] [--factory-credentials TOKEN]");
    synopses.push_back("quor-upgrade --help | --version");
    return synopses;
}

const std::vector<std::pair<const char*, std::vector<OptionHelp>>>& OptionGroups() {
    static const std::vector<std::pair<const char*, std::vector<OptionHelp>>> groups = {
        {"Options",
         {
             {"--factory-credentials TOKEN", "Basic credentials of the cameras' factory-"},
             {"", "default administrator (\"name:password\" in"},
             {"", "Base64, 16 characters), with which saved"},
             {"", "settings are written back after an upgrade;"},
             {"", "replaces the built-in value for this run"},
             {"-h, --help", "show this help and exit"},
             {"--version", "show the program's version and the firmware"},
             {"", "version it carries, and exit"},
         }},
        {"Batch without a window",
         {
             {"--batch LIST", "upgrade the cameras of LIST, a text file with"},
             {"", "one address per line (a.b.c.d, or a.b.c.d:PORT"},
             {"", "with the port after \":\", \",\" or a tab), two at"},
             {"", "a time; prints \"<address> <status>\" at each"},
             {"", "status change, then a table of the results"},
             {"--user NAME", "the cameras' administrator (at most 16"},
             {"", "characters)"},
             {"--password-file FILE", "the administrator's password: the first line"},
             {"", "of FILE (never given on the command line);"},
             {"", "\"-\" reads it from standard input (a pipe)"},
             {"--retain", "save each camera's settings before the upgrade"},
             {"", "and write them back after it"},
             {"--backup", "with --retain: keep the saved settings files"},
             {"--report FILE", "write the results to FILE as CSV: address,"},
             {"", "serial, old version, new version, final status,"},
             {"", "explanation (replaced whole as the batch goes)"},
             {"--report-format csv|json", "the report's format; a FILE ending in \".json\""},
             {"", "is written as JSON without it: the run (tool"},
             {"", "and firmware versions, times, options) and one"},
             {"", "object per camera"},
             {"--skip-current", "leave out every camera that already reports"},
             {"", "the firmware version this tool carries"},
             {"", "(\"Skipped: already on VERSION\", which counts"},
             {"", "as done), so that a batch can be run again"},
             {"--parallel N", "cameras in progress at once, 1 to 8 (default"},
             {"", "2); their firmware uploads still go one at a"},
             {"", "time"},
         }},
        {"Discovery without a window",
         {
             {"--discover", "ask the cameras of this network segment who"},
             {"", "they are (a broadcast, answered for 10 s) and"},
             {"", "print them; exit status 0 also when none"},
             {"", "answered"},
             {"--format table|list|json", "table: MAC, address, port, DHCP, model, serial,"},
             {"", "version, aligned (default); list: a camera"},
             {"", "list for --batch, one address[:port] a line;"},
             {"", "json: one object a line"},
             {"--interface NAME", "ask on the network interface NAME only (by"},
             {"", "default on every interface that is up and can"},
             {"", "broadcast)"},
         }},
        {"After an upgrade that did not finish",
         {
             {"--recover", "write back the saved settings of the cameras"},
             {"", "that an upgrade run cut off (the PC lost power,"},
             {"", "the tool was killed) left on the new firmware;"},
             {"", "prints one line per camera and its result"},
             {"--report FILE", "with --recover: the results as CSV, as a batch"},
             {"", "writes them"},
         }},
        {"Environment",
         {
             {kFactoryCredentialsVariable, "as --factory-credentials (the option wins)"},
         }},
    };
    return groups;
}

// Only a build that honours the time scale (development and tests) names it.
const std::vector<OptionHelp>& TimeScaleHelp() {
    static const std::vector<OptionHelp> rows = {
        {"QUOR_TIME_SCALE", "multiplies every wait and timer (for tests;"},
        {"", "default 1); this build honours it"},
    };
    static const std::vector<OptionHelp> none;
    return Clock::HonoursScaleVariable() ? rows : none;
}

std::string FirmwareVersion() {
    return Utf16ToUtf8(MessageCatalogue::StringTable(msg::kStrImageVersion));
}

std::string ModelName() {
    std::vector<std::string> names = MessageCatalogue::LoadModelNames(nullptr);
    return names.empty() ? std::string() : names.front();
}

void Print(std::FILE* to, const std::string& text) { std::fputs(text.c_str(), to); }

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    auto refuse = [&line](std::string why) {
        line.action = CommandLine::Action::Refused;
        line.error = std::move(why);
        return line;
    };
    bool batch = false;
    bool discover = false, formatGiven = false, interfaceGiven = false, recover = false;
    std::string reportFormat;   // as given with --report-format; empty when not
    std::string batchOnly;      // the first option given that belongs to a batch
    std::string notForRecover;  // the first batch option that a recovery does not take
    std::optional<std::string> user, passwordFile;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (a == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        }
        // "--name VALUE" or "--name=VALUE".
        const std::string name = a.substr(0, a.find('='));
        std::string value;
        auto takeValue = [&]() -> bool {
            if (name.size() < a.size()) {
                value = a.substr(name.size() + 1);
                return true;
            }
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };
        const bool valued = name == kFactoryOption || name == "--batch" || name == "--user" ||
                            name == "--password-file" || name == "--report" ||
                            name == "--report-format" || name == "--parallel" ||
                            name == "--format" || name == "--interface";
        if (valued) {
            if (!takeValue()) return refuse(name + " needs a value");
        } else if (a == "--recover") {
            recover = true;
            continue;
        } else if ((a == "--retain" || a == "--backup" || a == "--skip-current") && name == a) {
        } else if (a == "--discover" && name == a) {
        } else if (name == "--password") {
            return refuse(
                "--password is not taken: a password on the command line is seen by "
                "every user of this computer; give it with --password-file FILE");
        } else if (!a.empty() && a[0] == '-') {
            return refuse("unknown option '" + a + "'");
        } else {
            return refuse("unexpected argument '" + a + "'");
        }
        if (name == "--discover" || name == "--format" || name == "--interface") {
            if (name == "--discover") discover = true;
            if (name == "--interface") {
                if (value.empty()) return refuse("--interface needs a value");
                line.discoverInterface = value;
                interfaceGiven = true;
            }
            if (name == "--format") {
                const std::optional<DiscoverFormat> format = ParseDiscoverFormat(value);
                if (!format)
                    return refuse("--format takes table, list or json, not '" + value + "'");
                line.discoverFormat = *format;
                formatGiven = true;
            }
            continue;
        }
        if (name != kFactoryOption && name != "--batch" && batchOnly.empty()) batchOnly = name;
        if (name != kFactoryOption && name != "--report" && notForRecover.empty())
            notForRecover = name;
        if (name == kFactoryOption) {
            line.factoryCredentials = value;
        } else if (name == "--batch") {
            batch = true;
            line.batch.listPath = value;
        } else if (name == "--user") {
            user = value;
        } else if (name == "--password-file") {
            passwordFile = value;
        } else if (name == "--report") {
            line.batch.reportPath = value;
        } else if (name == "--retain") {
            line.batch.retain = true;
        } else if (name == "--backup") {
            line.batch.backup = true;
        } else if (name == "--skip-current") {
            line.batch.skipCurrent = true;
        } else if (name == "--report-format") {
            if (value != "csv" && value != "json")
                return refuse("--report-format takes csv or json, not '" + value + "'");
            reportFormat = value;
        } else if (name == "--parallel") {
            const bool digits = !value.empty() && value.size() <= 2 &&
                                value.find_first_not_of("0123456789") == std::string::npos;
            const int n = digits ? std::stoi(value) : 0;
            if (n < 1 || n > kMaxParallel)
                return refuse("--parallel takes a number of cameras from 1 to " +
                              std::to_string(kMaxParallel) + ", not '" + value + "'");
            line.batch.parallel = n;
        }
    }
    if (discover) {
        if (batch) return refuse("--discover and --batch do not go together");
        if (recover) return refuse("--discover and --recover do not go together");
        if (!batchOnly.empty()) return refuse(batchOnly + " is only for --batch");
        line.action = CommandLine::Action::Discover;
        return line;
    }
    if (formatGiven) return refuse("--format is only for --discover");
    if (interfaceGiven) return refuse("--interface is only for --discover");
    if (recover) {
        if (!notForRecover.empty()) return refuse(notForRecover + " is not taken with --recover");
        if (line.batch.reportPath && line.batch.reportPath->empty())
            return refuse("--report needs a value");
        line.recover.reportPath = line.batch.reportPath;
        line.batch.reportPath.reset();
        line.action = CommandLine::Action::Recover;
        return line;
    }
    if (!batch) {
        if (!batchOnly.empty()) return refuse(batchOnly + " is only for --batch");
        return line;
    }
    if (line.batch.listPath.empty()) return refuse("--batch needs a value");
    if (!user) return refuse("--batch needs --user NAME");
    if (!passwordFile || passwordFile->empty()) return refuse("--batch needs --password-file FILE");
    if (line.batch.reportPath && line.batch.reportPath->empty())
        return refuse("--report needs a value");
    if (!reportFormat.empty() && !line.batch.reportPath)
        return refuse("--report-format needs --report FILE");
    line.batch.jsonReport = reportFormat.empty()
                                ? line.batch.reportPath && IsJsonReportPath(*line.batch.reportPath)
                                : reportFormat == "json";
    if (line.batch.backup && !line.batch.retain)
        return refuse("--backup keeps the settings that --retain saves: give it with --retain");
    const std::u16string name16 = Utf8ToUtf16(*user);
    if (name16.empty()) return refuse("--user needs a value");
    if (Utf16ToUtf8(name16) != *user) return refuse("--user: the name is not UTF-8 text");
    if (name16.size() > static_cast<size_t>(kMaxCredentialLength))
        return refuse("--user: the name is longer than " + std::to_string(kMaxCredentialLength) +
                      " characters");
    if (name16.find(u':') != std::u16string::npos)
        return refuse("--user: a name cannot hold \":\" (it ends the name in the login)");
    line.batch.user = *user;
    line.batch.passwordFile = *passwordFile;
    line.action = CommandLine::Action::Batch;
    return line;
}

std::string UsageText(ProgramKind kind) {
    const bool window = kind == ProgramKind::WithWindow;
    std::string text;
    const char* lead = "Usage: ";
    for (const char* synopsis : Synopses(kind)) {
        text += std::string(lead) + synopsis + "\n";
        lead = "       ";
    }
    text += "\nUpgrades the firmware of " + ModelName() + " network cameras to version " +
            FirmwareVersion() + ".\n";
    text += window ? kWhatItDoesWithWindow : kWhatItDoesWithoutWindow;
    constexpr size_t kColumn = 32;
    for (const auto& [group, groupRows] : OptionGroups()) {
        text += "\n" + std::string(group) + ":\n";
        std::vector<OptionHelp> rows = groupRows;
        if (std::string(group) == "Environment")
            rows.insert(rows.end(), TimeScaleHelp().begin(), TimeScaleHelp().end());
        for (const OptionHelp& row : rows) {
            std::string option = std::string("  ") + row.option;
            // An option too long for its column gets the description on the next line.
            if (option.size() + 1 > kColumn) option += "\n" + std::string(kColumn - 1, ' ');
            option.resize(std::max(option.size(), kColumn - 1), ' ');
            text += option + " " + row.text + "\n";
        }
    }
    text +=
        "\nIn a batch, Ctrl-C (or SIGTERM, or SIGHUP when the terminal or the ssh session\n"
        "goes away) starts no further camera and lets those in progress finish; a second\n"
        "one stops them at once. A batch survives a closed terminal or pipe: it stops\n"
        "printing there and goes on, and its report is still written. To keep a long\n"
        "batch apart from its terminal, start it with nohup (nohup quor-upgrade --batch\n"
        "... &) or systemd-run (systemd-run --user --unit NAME quor-upgrade --batch ...,\n"
        "then journalctl --user -u NAME).\n"
        "\nEvery upgrade run keeps a journal in $XDG_STATE_HOME/quor-upgrade (or\n"
        "~/.local/state/quor-upgrade). When a run is cut off (a power loss, a kill),\n"
        "--recover, or the window at its next start, finds the cameras it left behind\n"
        "and writes their saved settings back. Exit status of --recover: 0 when every\n"
        "interrupted camera is settled (or nothing was interrupted), 1 when any is not.\n";
    text += window ? kExitStatusWithWindow : kExitStatusWithoutWindow;
    text +=
        "With --discover: 0 when discovery ran, whether or not a camera answered; 1 when\n"
        "it could not run (its socket); 2 for a refused command line.\n";
    return text;
}

std::string VersionText() {
    return std::string(kProgram) + " " + MessageCatalogue::FileVersion() + "\n" +
           Utf16ToUtf8(MessageCatalogue::FileDescription()) + "\n" +
           "Firmware carried: " + ModelName() + " version " + FirmwareVersion() + "\n";
}

std::string TimeScaleNotice() {
    const std::optional<double> scale = Clock::ScaleFromEnvironment();
    if (!scale) return {};
    char value[32];
    std::snprintf(value, sizeof value, "%g", *scale);
    return std::string("QUOR_TIME_SCALE=") + value + ": every wait for a camera lasts " + value +
           " times its length. For tests only: a real camera needs the whole of every wait.";
}

std::optional<int> PrepareFromCommandLine(const std::vector<std::string>& args, std::FILE* out,
                                          std::FILE* err, ProgramKind kind) {
    // First, whatever the run: a scale left over from testing must never go unnoticed.
    if (const std::string notice = TimeScaleNotice(); !notice.empty())
        Print(err, std::string(kProgram) + ": " + notice + "\n");
    const CommandLine line = ParseCommandLine(args);
    switch (line.action) {
        case CommandLine::Action::Help:
            Print(out, UsageText(kind));
            return 0;
        case CommandLine::Action::Version:
            Print(out, VersionText());
            return 0;
        case CommandLine::Action::Refused:
            Print(err, std::string(kProgram) + ": " + line.error + "\n\n" + UsageText(kind));
            return kUsageStatus;
        case CommandLine::Action::Wizard:
        case CommandLine::Action::Batch:
        case CommandLine::Action::Discover:
        case CommandLine::Action::Recover:
            break;
    }
    const FactoryCredentialsChoice factory =
        ChooseFactoryCredentials(line.factoryCredentials, GetEnv(kFactoryCredentialsVariable));
    if (!factory.error.empty() || !SetFactoryCredentials(factory.token)) {
        Print(err, std::string(kProgram) + ": " + factory.error +
                       "\nNothing was sent to any camera. See " + kProgram + " --help.\n");
        return kUsageStatus;
    }
    if (line.action == CommandLine::Action::Batch) return RunHeadlessBatch(line.batch, out, err);
    if (line.action == CommandLine::Action::Discover)
        return RunDiscover({line.discoverFormat, line.discoverInterface}, out, err);
    if (line.action == CommandLine::Action::Recover) return RunRecovery(line.recover, out, err);
    if (kind == ProgramKind::WithoutWindow) {
        Print(err, std::string(kProgram) +
                       ": this build has no window (it was built without Qt); it upgrades the "
                       "cameras of a list: --batch LIST --user NAME --password-file FILE\n\n" +
                       UsageText(kind));
        return kUsageStatus;
    }
    return std::nullopt;
}

}  // namespace quor
