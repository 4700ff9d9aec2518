/*
 * Turns the arguments after the program name into one action and carries it out before any window
 * or socket exists. PrepareFromCommandLine calls ParseCommandLine first. For help or version it
 * prints UsageText or VersionText and ends with status 0. For a refused line it prints the reason
 * and the usage and ends with 2. Otherwise it hands the option's value and the environment
 * variable to ChooseFactoryCredentials and SetFactoryCredentials. The help layout comes from two
 * static tables, so a new option needs a row in OptionGroups as well as a branch in the parser.
 */
#include "app/CommandLine.h"

#include <algorithm>

#include "camera/FactoryCredentials.h"
#include "platform/Env.h"
#include "resources/MessageCatalogue.h"
#include "resources/TextCodec.h"

namespace quor {
namespace {

constexpr const char* kProgram = "quor-upgrade";
constexpr const char* kFactoryOption = "--factory-credentials";
// Must agree with the exit status paragraph at the end of UsageText, which states 2 in its own
// words.
constexpr int kUsageStatus = 2;

// One line of the options table: the option as typed and what it does (continued lines of a
// long description are separate entries with an empty option).
struct OptionHelp {
    // Empty for a continuation row; UsageText still pads it to the description column, so the
    // continued text lines up under the first line.
    const char* option;
    const char* text;
};

// The ways to call the program and the options, by group. A new way of running (a batch
// without a window, for instance) adds its synopsis and its own group here.
const std::vector<const char*>& Synopses() {
    // Function-local statics are built once, on the first call, and shared by every later call.
    static const std::vector<const char*> synopses = {
        "quor-upgrade [--factory-credentials TOKEN]",
        "quor-upgrade --help | --version",
    };
    return synopses;
}

// Each pair is a heading and its rows; UsageText prints the groups and rows in this order.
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
        {"Environment",
         {
             {kFactoryCredentialsVariable, "as --factory-credentials (the option wins)"},
             {"QUOR_TIME_SCALE", "multiplies every wait and timer (for tests;"},
             {"", "default 1)"},
         }},
    };
    return groups;
}

// Shared by the usage and the version text, so both always name the same firmware version.
std::string FirmwareVersion() { return Utf16ToUtf8(MessageCatalogue::StringTable(128)); }

std::string ModelName() {
    std::vector<std::string> names = MessageCatalogue::LoadModelNames(nullptr);
    // An empty model list gives an empty name, and the printed sentences then just have a gap
    // where the model would be.
    return names.empty() ? std::string() : names.front();
}

void Print(std::FILE* to, const std::string& text) { std::fputs(text.c_str(), to); }

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    // Returns a copy of `line` marked Refused, so `return refuse(...)` ends the parse with the
    // first fault found.
    auto refuse = [&line](std::string why) {
        line.action = CommandLine::Action::Refused;
        line.error = std::move(why);
        return line;
    };
    // Accepts both "--factory-credentials TOKEN" and "--factory-credentials=TOKEN". A repeated
    // option overwrites the value, so the last one wins: {"--factory-credentials=a",
    // "--factory-credentials", "b"} gives "b".
    const std::string factoryPrefix = std::string(kFactoryOption) + "=";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help and version return at once, so nothing after them is examined. {"--help",
        // "--bogus"} gives Help, but {"--bogus", "--help"} is refused.
        if (a == "-h" || a == "--help") {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (a == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        }
        if (a == kFactoryOption) {
            // `++i` takes the next argument as the value whatever it looks like:
            // {"--factory-credentials", "--help"} sets the credentials to "--help".
            if (i + 1 >= args.size()) return refuse(std::string(kFactoryOption) + " needs a value");
            line.factoryCredentials = args[++i];
        } else if (a.rfind(factoryPrefix, 0) == 0) {
            line.factoryCredentials = a.substr(factoryPrefix.size());
        } else if (!a.empty() && a[0] == '-') {
            return refuse("unknown option '" + a + "'");
        } else {
            return refuse("unexpected argument '" + a + "'");
        }
    }
    return line;
}

std::string UsageText() {
    std::string text;
    // Only the first synopsis gets "Usage: "; later ones are indented by the same seven characters
    // so that they align.
    const char* lead = "Usage: ";
    for (const char* synopsis : Synopses()) {
        text += std::string(lead) + synopsis + "\n";
        lead = "       ";
    }
    text += "\nUpgrades the firmware of " + ModelName() + " network cameras to version " +
            FirmwareVersion() +
            ".\nWithout options it opens the upgrade wizard, which finds the cameras on this\n"
            "network segment or takes one by address, and upgrades them.\n";
    // Each option is padded to 31 characters plus a space, so descriptions start at column 32. "
    // --factory-credentials TOKEN" is 29 characters and fits. An indented option of 32 characters
    // or more gets a line break, and its description starts below at the same column.
    constexpr size_t kColumn = 32;
    for (const auto& [group, rows] : OptionGroups()) {
        text += "\n" + std::string(group) + ":\n";
        for (const OptionHelp& row : rows) {
            std::string option = std::string("  ") + row.option;
            // An option too long for its column gets the description on the next line.
            if (option.size() + 1 > kColumn) option += "\n" + std::string(kColumn - 1, ' ');
            option.resize(std::max(option.size(), kColumn - 1), ' ');
            text += option + " " + row.text + "\n";
        }
    }
    // The 2 stated here is kUsageStatus.
    text +=
        "\nExit status: 0 when the wizard closes; 2 for a command line or a setting that\n"
        "is refused (nothing is then sent to any camera).\n";
    return text;
}

std::string VersionText() {
    return std::string(kProgram) + " " + MessageCatalogue::FileVersion() + "\n" +
           Utf16ToUtf8(MessageCatalogue::FileDescription()) + "\n" +
           "Firmware carried: " + ModelName() + " version " + FirmwareVersion() + "\n";
}

std::optional<int> PrepareFromCommandLine(const std::vector<std::string>& args, std::FILE* out,
                                          std::FILE* err) {
    const CommandLine line = ParseCommandLine(args);
    switch (line.action) {
        case CommandLine::Action::Help:
            Print(out, UsageText());
            return 0;
        case CommandLine::Action::Version:
            Print(out, VersionText());
            return 0;
        case CommandLine::Action::Refused:
            Print(err, std::string(kProgram) + ": " + line.error + "\n\n" + UsageText());
            return kUsageStatus;
        case CommandLine::Action::Wizard:
            break;
    }
    // Both sources are passed as they are; which one applies is ChooseFactoryCredentials'
    // decision.
    const FactoryCredentialsChoice factory =
        ChooseFactoryCredentials(line.factoryCredentials, GetEnv(kFactoryCredentialsVariable));
    // A choice with an error, or a token that SetFactoryCredentials does not take, both end here
    // with status 2 before any camera is contacted.
    if (!factory.error.empty() || !SetFactoryCredentials(factory.token)) {
        Print(err, std::string(kProgram) + ": " + factory.error +
                       "\nNothing was sent to any camera. See " + kProgram + " --help.\n");
        return kUsageStatus;
    }
    // No exit status: main goes on to the upgrade wizard with the credentials in force.
    return std::nullopt;
}

}  // namespace quor
