/*
 * Turns the program's arguments into one run (the wizard, a batch, a discovery or a recovery), or
 * into help, the version or a refusal, and prepares the process for that run. One option table
 * feeds getopt_long, decides which run takes each option and lays out the help, so an entry added
 * there is parsed, checked and documented together. ParseCommandLine only builds a CommandLine and
 * prints nothing. PrepareFromCommandLine prints, installs the factory credentials, exports the
 * settings folder and starts a headless run, returning its exit status, or nothing when the window
 * is to open.
 */
#include "cli/CommandLine.h"

#include <getopt.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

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

// Given to getopt_long as argv[0], and put before every message printed to standard error.
constexpr const char* kProgram = "quor-upgrade";
constexpr const char* kTryHelp = "Try 'quor-upgrade --help' for more information.\n";
// The team's address, set by the build (QUOR_CONTACT), as the package names its maintainer.
constexpr const char* kReportTo = QUOR_CONTACT;
// Help lines are at most 80 columns wide. Option names fill the first 29, so each option's text
// wraps in the 51 columns that are left.
constexpr size_t kHelpWidth = 80;
constexpr size_t kHelpColumn = 29;

// The runs a command line may ask for; an option names the runs that take it.
enum Run : unsigned {
    // Each run is one bit, so an option's `runs` is a mask tested with &. The option that selects
    // a run carries exactly that run's bit.
    kWizardRun = 1,
    kBatchRun = 2,
    kDiscoverRun = 4,
    kRecoverRun = 8,
};

// Option ids beyond the short options' characters.
enum OptionId : int {
    kHelpOption = 'h',
    kVersionOption = 'V',
    // Long-only options are numbered from 256, above every character, so getopt_long's return
    // value names one option and never clashes with a short letter. UsageText shows a short form
    // only for ids below 256.
    kFactoryOption = 256,
    kBatchOption,
    kUserOption,
    kPasswordFileOption,
    kAskPasswordOption,
    kPasswordOption,
    kRetainOption,
    kBackupOption,
    kReportOption,
    kReportFormatOption,
    kSkipCurrentOption,
    kParallelOption,
    kDryRunOption,
    kProgressOption,
    kSettingsDirOption,
    kDiscoverOption,
    kFormatOption,
    kInterfaceOption,
    kRecoverOption,
};

// One option: how it is typed, which runs take it, and its help. The table drives the parser,
// the checks between options and the help text alike.
struct OptionSpec {
    const char* name;      // without "--"
    int id;                // its short letter when it has one
    const char* argument;  // the value's name in the help; null for an option without one
    unsigned runs;         // the runs that take it (the run an option selects: that run)
    const char* group;     // its group in the help; null: not shown
    const char* help;
};

constexpr const char* kGeneral = "Options";
constexpr const char* kBatchGroup = "Batch without a window";
constexpr const char* kDiscoverGroup = "Discovery without a window";
constexpr const char* kRecoverGroup = "After an upgrade that did not finish";
// An option of kAnyRun passes the run check whatever else is given. kUpgradeRuns leaves out only
// discovery.
constexpr unsigned kAnyRun = kWizardRun | kBatchRun | kDiscoverRun | kRecoverRun;
constexpr unsigned kUpgradeRuns = kWizardRun | kBatchRun | kRecoverRun;

// Built once, on first use. Within each group, the help lists the entries in this order.
// --password has no group, so the help hides it, yet getopt_long still recognises it and the
// parser can refuse it with a reason instead of calling it unknown.
const std::vector<OptionSpec>& Options() {
    static const std::vector<OptionSpec> options = {
        {"factory-credentials", kFactoryOption, "TOKEN", kUpgradeRuns, kGeneral,
         "Basic credentials of the cameras' factory-default administrator (\"name:password\" in "
         "Base64, 16 characters), with which saved settings are written back after an upgrade; "
         "replaces the built-in value for this run"},
        {"settings-dir", kSettingsDirOption, "DIR", kUpgradeRuns, kGeneral,
         "keep the cameras' saved settings files in DIR (created 0700) instead of the data "
         "folder; the journal records each file's full path"},
        {"help", kHelpOption, nullptr, kAnyRun, kGeneral, "show this help and exit"},
        {"version", kVersionOption, nullptr, kAnyRun, kGeneral,
         "show the program's version and the firmware version it carries, and exit"},
        {"batch", kBatchOption, "LIST", kBatchRun, kBatchGroup,
         "upgrade the cameras of LIST (\"-\": standard input), one address a line: a.b.c.d, or "
         "a.b.c.d:PORT with the port after \":\", \",\" or a tab; \"#\" starts a comment, blank "
         "lines and a first line \"address\" are skipped. Prints \"<address> <status>\" at each "
         "status change, then a table of the results"},
        {"user", kUserOption, "NAME", kBatchRun, kBatchGroup,
         "the cameras' administrator (at most 16 characters)"},
        {"password-file", kPasswordFileOption, "FILE", kBatchRun, kBatchGroup,
         "the administrator's password: the first line of FILE (never given on the command "
         "line); \"-\" reads it from standard input (a pipe)"},
        {"ask-password", kAskPasswordOption, nullptr, kBatchRun, kBatchGroup,
         "ask for the password on the terminal, without echo"},
        {"password", kPasswordOption, "PASSWORD", kBatchRun, nullptr, ""},
        {"retain", kRetainOption, nullptr, kBatchRun, kBatchGroup,
         "save each camera's settings before the upgrade and write them back after it"},
        {"backup", kBackupOption, nullptr, kBatchRun, kBatchGroup,
         "with --retain: keep the saved settings files"},
        {"report", kReportOption, "FILE", kBatchRun | kRecoverRun, kBatchGroup,
         "write the results to FILE, replaced whole as the run goes (\"-\": standard output, "
         "the progress then goes to standard error; a FIFO or a device is written in place): "
         "CSV with address, serial, old version, new version, final status, explanation; "
         "with --recover, the recovery's results"},
        {"report-format", kReportFormatOption, "csv|json", kBatchRun, kBatchGroup,
         "the report's format; a FILE ending in \".json\" is written as JSON without it"},
        {"skip-current", kSkipCurrentOption, nullptr, kBatchRun, kBatchGroup,
         "leave out every camera that already reports the firmware version this tool carries "
         "(\"Skipped: already on VERSION\", which counts as done), so that a batch can be run "
         "again"},
        {"parallel", kParallelOption, "N", kBatchRun, kBatchGroup,
         "cameras in progress at once, 1 to 64 (default 2); their firmware uploads still go one "
         "at a time, and their first changes (the reboots) in list order"},
        {"dry-run", kDryRunOption, nullptr, kBatchRun, kBatchGroup,
         "only ask each camera who it is and check the login, and report what a batch would do "
         "(\"Would upgrade\", \"Would skip: ...\", \"Needs recovery\", ...); nothing is "
         "changed on any camera"},
        {"progress", kProgressOption, "text|json", kBatchRun, kBatchGroup,
         "text: \"<address> <status>\" lines, each after its UTC time when standard output is "
         "not a terminal (default); json: one JSON object a status change"},
        {"discover", kDiscoverOption, nullptr, kDiscoverRun, kDiscoverGroup,
         "ask the cameras of this network segment who they are (a broadcast, answered for 10 "
         "s) and print them; exit status 0 also when none answered"},
        {"format", kFormatOption, "table|list|json", kDiscoverRun, kDiscoverGroup,
         "table: MAC, address, port, DHCP, model, serial, version, aligned (default); list: a "
         "camera list for --batch, one address[:port] a line; json: one object a line"},
        {"interface", kInterfaceOption, "NAME", kDiscoverRun, kDiscoverGroup,
         "ask on the network interface NAME only (by default on every interface that is up, "
         "can broadcast and has an IPv4 address)"},
        {"recover", kRecoverOption, nullptr, kRecoverRun, kRecoverGroup,
         "write back the saved settings of the cameras that an upgrade run cut off (the PC lost "
         "power, the tool was killed) left on the new firmware; prints one line per camera and "
         "its result"},
    };
    return options;
}

// A linear search of the table by id. Returns null for an id that no option has.
const OptionSpec* FindOption(int id) {
    for (const OptionSpec& o : Options()) {
        if (o.id == id) return &o;
    }
    return nullptr;
}

std::string Dashed(const OptionSpec& o) { return std::string("--") + o.name; }

// The option an unknown word was meant to be: the options that begin with it (none, one when
// glibc refused its value, several when it is ambiguous).
std::vector<const OptionSpec*> OptionsBeginningWith(const std::string& word) {
    // A name matches when `word` is its prefix (rfind at position 0): "re" finds retain, report,
    // report-format and recover.
    std::vector<const OptionSpec*> found;
    for (const OptionSpec& o : Options()) {
        if (std::string(o.name).rfind(word, 0) == 0) found.push_back(&o);
    }
    return found;
}

// The parts of the usage that depend on whether this build has the window.
constexpr const char* kWhatItDoesWithWindow =
    "Without options it opens the upgrade wizard, which finds the cameras on this\n"
    "network segment or takes one by address, and upgrades them.\n";
constexpr const char* kWhatItDoesWithoutWindow =
    "This build has no window (it was built without Qt): it upgrades the cameras\n"
    "of a list with --batch and lists the cameras of this network segment with\n"
    "--discover; without one of them it refuses to start.\n";

// Only a build with the window shows the wizard's synopsis. The others follow in the same order in
// both builds.
std::vector<const char*> Synopses(ProgramKind kind) {
    std::vector<const char*> synopses;
    if (kind == ProgramKind::WithWindow)
        synopses.push_back("quor-upgrade [--factory-credentials TOKEN] [--settings-dir DIR]");
    synopses.push_back(
        "quor-upgrade --batch LIST --user NAME\n"
        "                    (--password-file FILE | --ask-password)\n"
        "                    [--retain [--backup]] [--report FILE] [--report-format FMT]\n"
        "                    [--skip-current] [--parallel N] [--dry-run]\n"
        "                    [--progress text|json] [--settings-dir DIR]");
    synopses.push_back("quor-upgrade --discover [--format table|list|json] [--interface NAME]");
    synopses.push_back("quor-upgrade --recover [--report FILE] [--settings-dir DIR]");
    synopses.push_back("quor-upgrade --help | --version");
    return synopses;
}

// `text` in lines of at most `width` columns, broken at blanks.
std::vector<std::string> Wrapped(const std::string& text, size_t width) {
    // Starts with one empty line, so an empty text still gives one line. Words are split at single
    // blanks, and a word wider than `width` stands alone, unbroken. A word moves to a new line
    // when the blank plus the word would pass `width`.
    std::vector<std::string> lines(1);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width)
            lines.emplace_back();
        if (!lines.back().empty()) lines.back() += ' ';
        lines.back() += word;
        // Steps past the blank. After the last word this is size()+1, which ends the loop.
        at = end + 1;
    }
    return lines;
}

// One entry of the help: the option (or variable) and its text, wrapped beside it.
std::string HelpEntry(const std::string& option, const std::string& text) {
    // An option that would reach column 29 goes alone on its line. "  --factory-credentials TOKEN"
    // is exactly 29 characters, so its text starts on the next line, indented 29. A shorter option
    // is padded out to column 29.
    std::string entry = "  " + option;
    if (entry.size() + 1 > kHelpColumn)
        entry += "\n";
    else
        entry.resize(kHelpColumn, ' ');
    // True when the first line of text shares the option's line and so needs no indent.
    bool first = entry.back() != '\n';
    for (const std::string& line : Wrapped(text, kHelpWidth - kHelpColumn)) {
        if (!first) entry += std::string(kHelpColumn, ' ');
        entry += line + "\n";
        first = false;
    }
    return entry;
}

// The environment variables the program reads, and what for.
std::vector<std::pair<std::string, std::string>> EnvironmentHelp() {
    // Each row is printed as one help entry under Environment, in this order.
    std::vector<std::pair<std::string, std::string>> rows = {
        {kFactoryCredentialsVariable, "as --factory-credentials (the option wins)"},
        {kSettingsDirVariable, "as --settings-dir (the option wins)"},
        {"ProgramFiles, XDG_DATA_HOME",
         "without either of the above: the settings folder is under $ProgramFiles when set, "
         "else under $XDG_DATA_HOME (default ~/.local/share)"},
        {"XDG_STATE_HOME",
         "the journals are kept in $XDG_STATE_HOME/quor-upgrade (default "
         "~/.local/state/quor-upgrade)"},
        {"HOME", "the default folders above"},
    };
    // Only a build that honours the time scale (development and tests) names it.
    if (Clock::HonoursScaleVariable())
        rows.push_back({"QUOR_TIME_SCALE",
                        "multiplies every wait and timer (for tests; default 1); this build "
                        "honours it"});
    return rows;
}

std::string CarriedVersionText() {
    return Utf16ToUtf8(MessageCatalogue::StringTable(msg::kStrImageVersion));
}

// The catalogue's first model name, or empty when it has none.
std::string ModelName() {
    std::vector<std::string> names = MessageCatalogue::LoadModelNames(nullptr);
    return names.empty() ? std::string() : names.front();
}

void Print(std::FILE* to, const std::string& text) { std::fputs(text.c_str(), to); }

// The option that selects a run. Empty for the wizard, which no option selects.
const char* RunOption(unsigned run) {
    switch (run) {
        case kBatchRun:
            return "--batch";
        case kDiscoverRun:
            return "--discover";
        case kRecoverRun:
            return "--recover";
        default:
            return "";
    }
}

// Why an option given is not taken by the chosen run, as a sentence.
std::string NotTaken(const OptionSpec& o, unsigned run) {
    // The wizard is never named as a taker. `runs & (runs - 1)` is zero when at most one bit is
    // set. --report (batch and recover) given with --discover gives "--report is not taken with
    // --discover", while --user (batch only) gives "--user is only for --batch". With no selector
    // every taker is listed: "--report is only for --batch or --recover".
    const unsigned runs = o.runs & ~kWizardRun;
    const bool oneRun = (runs & (runs - 1)) == 0;
    if (run != kWizardRun && !oneRun) return Dashed(o) + " is not taken with " + RunOption(run);
    std::string takers;
    for (unsigned r : {kBatchRun, kDiscoverRun, kRecoverRun}) {
        if (runs & r) takers += (takers.empty() ? "" : " or ") + std::string(RunOption(r));
    }
    return Dashed(o) + " is only for " + takers;
}

}  // namespace

// Parses in three passes. getopt_long collects the options and their values in order; the values
// are stored and checked one by one; then the run is chosen and each option is checked against it.
// The first problem found ends the parse as Refused, with a one-sentence reason.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    // Returns a copy of `line`, so every refusal is a single `return refuse(...)`.
    auto refuse = [&line](std::string why) {
        line.action = CommandLine::Action::Refused;
        line.error = std::move(why);
        return line;
    };
    // getopt_long reads argv as C strings and may reorder it: it is given copies.
    std::vector<std::string> words = args;
    // getopt_long treats argv[0] as the program name and starts at argv[1].
    words.insert(words.begin(), kProgram);
    std::vector<char*> argv;
    // The pointers point into `words`, which is neither resized nor destroyed before the parse
    // ends.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<option> longOptions;
    for (const OptionSpec& o : Options())
        longOptions.push_back(
            {o.name, o.argument ? required_argument : no_argument, nullptr, o.id});
    // The all-zero entry ends the list for getopt_long.
    longOptions.push_back({nullptr, 0, nullptr, 0});

    std::vector<const OptionSpec*> given;  // in the order given
    std::vector<std::pair<int, std::string>> values;
    // With opterr at zero getopt_long prints nothing, and every error message is built here.
    opterr = 0;
    optind = 0;  // a fresh scan: each parse starts from the first argument
    const int argc = static_cast<int>(words.size());
    for (;;) {
        // The index of the word getopt_long is about to read, taken before optind moves. On the
        // first call optind is still 0, and that word is the first argument.
        const int at = optind == 0 ? 1 : optind;
        // The leading ':' makes a missing value return ':' rather than '?', so the two errors can
        // be told apart.
        const int c = getopt_long(argc, argv.data(), ":hV", longOptions.data(), nullptr);
        if (c == -1) break;
        // The word the option was read from ("--report=x", "--rep", "-h").
        const std::string word = at < argc ? words[at] : std::string();
        // '?' means an unknown option, or a value given to an option that takes none. ':' means a
        // value is missing at the end of the line.
        if (c == '?' || c == ':') {
            const OptionSpec* known = optopt != 0 ? FindOption(optopt) : nullptr;
            if (c == ':' && known) return refuse(Dashed(*known) + " needs a value");
            // A known long option that gave '?' carried a value it does not take, as in
            // "--retain=yes".
            if (known && word.rfind("--", 0) == 0)
                return refuse(Dashed(*known) + " takes no value");
            // A short word such as "-x": optopt holds the unknown letter.
            if (word.rfind("--", 0) != 0) {
                const std::string letter =
                    optopt != 0 ? std::string(1, static_cast<char>(optopt)) : word.substr(1);
                return refuse("unknown option '-" + letter + "'");
            }
            // The name between "--" and any "=". Without an "=" the length is huge and substr
            // takes the rest. "--re=1" gives "re", which matches several options and is refused as
            // ambiguous, listing them. Otherwise the word is reported as unknown, with its value
            // stripped.
            const std::string name = word.substr(2, word.find('=') - 2);
            const std::vector<const OptionSpec*> matches = OptionsBeginningWith(name);
            if (matches.size() > 1) {
                std::string names;
                for (const OptionSpec* m : matches) names += " " + Dashed(*m);
                return refuse("option '--" + name + "' is ambiguous; it may be:" + names);
            }
            return refuse("unknown option '" + word.substr(0, word.find('=')) + "'");
        }
        // Help and version end the parse at once, and the words after them are not examined.
        if (c == kHelpOption) {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (c == kVersionOption) {
            line.action = CommandLine::Action::Version;
            return line;
        }
        // Every other value getopt_long returns here is an id from the table, so `o` is found.
        const OptionSpec* o = FindOption(c);
        // --password is known to getopt_long but hidden from the help, so the refusal can say why
        // it is refused and where the password belongs instead.
        if (c == kPasswordOption) {
            return refuse(
                "--password is not taken: a password on the command line is seen by "
                "every user of this computer; give it with --password-file FILE or "
                "--ask-password");
        }
        given.push_back(o);
        // optarg is null for an option without a value. Values are kept in order, so the last
        // value of a repeated option wins below: "--user a --user b" gives b.
        values.emplace_back(c, optarg ? optarg : "");
    }
    // A word left over after the options refuses the line, since no run takes a bare argument.
    if (optind < argc) return refuse("unexpected argument '" + words[optind] + "'");

    // Optional, so an option given with an empty value ("--user=") can be told apart from one
    // never given.
    std::optional<std::string> user, passwordFile, reportFormat;
    std::optional<std::string> reportPath;
    for (const auto& [id, value] : values) {
        switch (id) {
            case kFactoryOption:
                line.factoryCredentials = value;
                break;
            case kSettingsDirOption:
                // getopt_long hands "--settings-dir=" over as an empty value, which is refused
                // here. --report and --interface are checked the same way.
                if (value.empty()) return refuse("--settings-dir needs a value");
                line.settingsDir = value;
                break;
            case kBatchOption:
                line.batch.listPath = value;
                break;
            case kUserOption:
                user = value;
                break;
            case kPasswordFileOption:
                passwordFile = value;
                break;
            case kAskPasswordOption:
                line.batch.askPassword = true;
                break;
            case kRetainOption:
                line.batch.retain = true;
                break;
            case kBackupOption:
                line.batch.backup = true;
                break;
            case kReportOption:
                if (value.empty()) return refuse("--report needs a value");
                reportPath = value;
                break;
            case kReportFormatOption:
                if (value != "csv" && value != "json")
                    return refuse("--report-format takes csv or json, not '" + value + "'");
                reportFormat = value;
                break;
            case kSkipCurrentOption:
                line.batch.skipCurrent = true;
                break;
            case kParallelOption: {
                // At most two digits, so stoi cannot overflow, and signs, blanks or "007" are
                // refused. A value that passes is then held to 1..kMaxParallel.
                const bool digits = !value.empty() && value.size() <= 2 &&
                                    value.find_first_not_of("0123456789") == std::string::npos;
                const int n = digits ? std::stoi(value) : 0;
                if (n < 1 || n > kMaxParallel)
                    return refuse("--parallel takes a number of cameras from 1 to " +
                                  std::to_string(kMaxParallel) + ", not '" + value + "'");
                line.batch.parallel = n;
                break;
            }
            case kDryRunOption:
                line.batch.dryRun = true;
                break;
            case kProgressOption:
                if (value != "text" && value != "json")
                    return refuse("--progress takes text or json, not '" + value + "'");
                // Only "json" selects JSON progress. "text" leaves it off.
                line.batch.progressJson = value == "json";
                break;
            case kFormatOption: {
                // ParseDiscoverFormat reads the word, and a word it does not know refuses the
                // line.
                const std::optional<DiscoverFormat> format = ParseDiscoverFormat(value);
                if (!format)
                    return refuse("--format takes table, list or json, not '" + value + "'");
                line.discover.format = *format;
                break;
            }
            case kInterfaceOption:
                if (value.empty()) return refuse("--interface needs a value");
                line.discover.interfaceName = value;
                break;
            // The selectors and the hidden --password carry no value to store. The run is chosen
            // from `given` below.
            default:
                break;
        }
    }

    // The run: the one option that selects one, or the wizard.
    unsigned run = kWizardRun;
    // Repeating one selector is allowed and keeps its last value; two different selectors refuse
    // the line. `run` takes the selector's own bit, which is the single run it names.
    const OptionSpec* selector = nullptr;
    for (const OptionSpec* o : given) {
        if (o->id != kBatchOption && o->id != kDiscoverOption && o->id != kRecoverOption) continue;
        if (selector && selector->id != o->id)
            return refuse(Dashed(*selector) + " and " + Dashed(*o) + " do not go together");
        selector = o;
        run = o->runs;
    }
    // Each option given must take the chosen run. --retain with no selector is a wizard run, and
    // gets "--retain is only for --batch".
    for (const OptionSpec* o : given) {
        if (!(o->runs & run)) return refuse(NotTaken(*o, run));
    }

    // Discovery needs nothing more, since its format and interface were stored above.
    if (run == kDiscoverRun) {
        line.action = CommandLine::Action::Discover;
        return line;
    }
    // Only the report path goes to the recovery. The run check has already refused
    // --report-format, which is for batches only.
    if (run == kRecoverRun) {
        line.recover.reportPath = reportPath;
        line.action = CommandLine::Action::Recover;
        return line;
    }
    // With no selector the line goes back as built, holding only the general options.
    if (run == kWizardRun) return line;

    // "--batch=" arrives here as an empty list path.
    if (line.batch.listPath.empty()) return refuse("--batch needs a value");
    if (!user) return refuse("--batch needs --user NAME");
    if (passwordFile && line.batch.askPassword)
        return refuse("--password-file and --ask-password do not go together");
    // An empty --password-file value counts as none.
    if (!line.batch.askPassword && (!passwordFile || passwordFile->empty()))
        return refuse("--batch needs --password-file FILE or --ask-password");
    // A list and a password cannot both be read from one standard input.
    if (line.batch.listPath == "-" && passwordFile && *passwordFile == "-")
        return refuse("--batch - and --password-file - cannot both read standard input");
    if (reportFormat && !reportPath) return refuse("--report-format needs --report FILE");
    line.batch.reportPath = reportPath;
    // An explicit --report-format wins. Otherwise the report path decides through
    // IsJsonReportPath, and without a report the flag is false. "--report out.json" writes JSON,
    // while adding "--report-format csv" writes CSV.
    line.batch.jsonReport =
        reportFormat ? *reportFormat == "json" : reportPath && IsJsonReportPath(*reportPath);
    if (line.batch.backup && !line.batch.retain)
        return refuse("--backup keeps the settings that --retain saves: give it with --retain");
    // The name's length is counted in UTF-16 code units. A name that does not come back unchanged
    // from UTF-16 is refused as not UTF-8.
    const std::u16string name16 = Utf8ToUtf16(*user);
    if (name16.empty()) return refuse("--user needs a value");
    if (Utf16ToUtf8(name16) != *user) return refuse("--user: the name is not UTF-8 text");
    if (name16.size() > static_cast<size_t>(kMaxCredentialLength))
        return refuse("--user: the name is longer than " + std::to_string(kMaxCredentialLength) +
                      " characters");
    // In Basic credentials the first ":" ends the name, so a name that holds one could not log in
    // as given.
    if (name16.find(u':') != std::u16string::npos)
        return refuse("--user: a name cannot hold \":\" (it ends the name in the login)");
    line.batch.user = *user;
    line.batch.passwordFile = passwordFile.value_or("");
    line.action = CommandLine::Action::Batch;
    return line;
}

// Builds the usage lines, a description, each option group, the environment variables, the notes
// on signals and journals, and the exit statuses. The text differs only where `kind` says whether
// the window exists.
std::string UsageText(ProgramKind kind) {
    const bool window = kind == ProgramKind::WithWindow;
    std::string text;
    const char* lead = "Usage: ";
    for (const char* synopsis : Synopses(kind)) {
        text += std::string(lead) + synopsis + "\n";
        // Later synopses are indented to line up under the first, past "Usage: ".
        lead = "       ";
    }
    text += "\nUpgrades the firmware of " + ModelName() + " network cameras to version " +
            CarriedVersionText() + ".\n";
    text += window ? kWhatItDoesWithWindow : kWhatItDoesWithoutWindow;
    for (const char* group : {kGeneral, kBatchGroup, kDiscoverGroup, kRecoverGroup}) {
        text += "\n" + std::string(group) + ":\n";
        for (const OptionSpec& o : Options()) {
            // Groups are matched by pointer, because every entry uses the same constants. The null
            // group of --password matches none, so it stays hidden.
            if (o.group != group) continue;
            // Only -h and -V have short forms, as they are the only ids below 256.
            std::string option =
                o.id < 256 ? std::string("-") + static_cast<char>(o.id) + ", " : std::string();
            option += Dashed(o);
            if (o.argument) option += std::string(" ") + o.argument;
            text += HelpEntry(option, o.help);
        }
    }
    text += "\nEnvironment:\n";
    for (const auto& [variable, help] : EnvironmentHelp()) text += HelpEntry(variable, help);
    text +=
        "\nIn a batch, Ctrl-C (or SIGTERM, or SIGHUP when the terminal or the ssh session\n"
        "goes away) starts no further camera and lets those in progress finish; a second\n"
        "one stops them at once. A batch survives a closed terminal or pipe: it stops\n"
        "printing there and goes on, and its report is still written. To keep a long\n"
        "batch apart from its terminal, start it with nohup or systemd-run.\n"
        "\nEvery upgrade run keeps a journal. When a run is cut off (a power loss, a\n"
        "kill), --recover, or the window at its next start, finds the cameras it left\n"
        "behind and writes their saved settings back.\n";
    // Only the texts for statuses 0 and 2 differ between the two builds.
    text += "\nExit status:\n";
    text += HelpEntry("0", window ? "the wizard closed; every camera of a batch completed, was "
                                    "skipped, or (--dry-run) would be upgraded or skipped; "
                                    "every interrupted camera is settled; discovery ran"
                                  : "every camera of a batch completed, was skipped, or "
                                    "(--dry-run) would be upgraded or skipped; every "
                                    "interrupted camera is settled; discovery ran");
    text += HelpEntry("1",
                      "a camera failed or needs recovery, a report could not be written, "
                      "or discovery could not run");
    text += HelpEntry("2", window ? "a command line, a setting or a file that is refused: "
                                    "nothing is then sent to any camera"
                                  : "a command line, a setting or a file that is refused, or "
                                    "the window asked for: nothing is then sent to any camera");
    text += HelpEntry("3", "a stop signal ended the batch before its end");
    text += "\nReport problems to <" + std::string(kReportTo) + ">.\n";
    return text;
}

std::string VersionText() {
    return std::string(kProgram) + " " + MessageCatalogue::FileVersion() + "\n" +
           Utf16ToUtf8(MessageCatalogue::FileDescription()) + "\n" +
           "Firmware carried: " + ModelName() + " version " + CarriedVersionText() + "\n" +
           "Copyright (C) 2026 Quor Corporation.\n"
           "Licence: the Quor end-user licence agreement, shown by the wizard before any\n"
           "upgrade. There is NO WARRANTY, to the extent permitted by law.\n";
}

// Empty when the environment sets no time scale. With a scale of 0.1 it reads
// "QUOR_TIME_SCALE=0.1: every wait for a camera lasts 0.1 times its length..." and so on.
std::string TimeScaleNotice() {
    const std::optional<double> scale = Clock::ScaleFromEnvironment();
    if (!scale) return {};
    // %g keeps the number short, well within 32 characters.
    char value[32];
    std::snprintf(value, sizeof value, "%g", *scale);
    return std::string("QUOR_TIME_SCALE=") + value + ": every wait for a camera lasts " + value +
           " times its length. For tests only: a real camera needs the whole of every wait.";
}

// Works in this order: the time-scale notice, parsing, then help, version or refusal, the factory
// credentials, the settings folder, and finally the run. A status is returned whenever the program
// is to end here; nothing means the caller opens the window.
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
            Print(err, std::string(kProgram) + ": " + line.error + "\n" + kTryHelp);
            return kUsageExitStatus;
        case CommandLine::Action::Wizard:
        case CommandLine::Action::Batch:
        case CommandLine::Action::Discover:
        case CommandLine::Action::Recover:
            break;
    }
    // The credentials are chosen and installed before any run, so a bad token ends the program
    // with the usage status before any camera is contacted. The error names where the token came
    // from, never its value.
    const FactoryCredentialsChoice factory =
        ChooseFactoryCredentials(line.factoryCredentials, GetEnv(kFactoryCredentialsVariable));
    // SetFactoryCredentials repeats the check that ChooseFactoryCredentials made, so it succeeds
    // whenever the error is empty.
    if (!factory.error.empty() || !SetFactoryCredentials(factory.token)) {
        Print(err, std::string(kProgram) + ": " + factory.error +
                       "\nNothing was sent to any camera. See " + kProgram + " --help.\n");
        return kUsageExitStatus;
    }
    if (line.settingsDir) {
        // The option wins over the variable, and reaches every part of the run through it
        // (the backups of a batch, the wizard's, the recovery's look for saved files).
        std::error_code ec;
        // A relative DIR is made absolute against the current folder, and the text is kept as
        // given if that fails. lexically_normal drops "." and ".." parts, so "./cfg/../saved" run
        // from /home/u becomes /home/u/saved.
        std::filesystem::path dir = std::filesystem::absolute(*line.settingsDir, ec);
        if (ec) dir = *line.settingsDir;
        ::setenv(kSettingsDirVariable, dir.lexically_normal().c_str(), 1);
    }
    // Each headless run returns its own exit status.
    if (line.action == CommandLine::Action::Batch) return RunHeadlessBatch(line.batch, out, err);
    if (line.action == CommandLine::Action::Discover) return RunDiscover(line.discover, out, err);
    if (line.action == CommandLine::Action::Recover) return RunRecovery(line.recover, out, err);
    // A build without the window cannot run the wizard, so a line with no selector is refused
    // there.
    if (kind == ProgramKind::WithoutWindow) {
        Print(err, std::string(kProgram) +
                       ": this build has no window (it was built without Qt); it upgrades the "
                       "cameras of a list: --batch LIST --user NAME --password-file FILE\n" +
                       kTryHelp);
        return kUsageExitStatus;
    }
    // Tells the caller to open the wizard's window.
    return std::nullopt;
}

}  // namespace quor
