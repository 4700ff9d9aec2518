// The real executable's command line: answered before any window or socket exists, so it works
// without a display, and a refused line or setting ends the program with status 2. A build
// without Qt is the command line alone and says so.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "ChildProcess.h"
#include "cli/CommandLine.h"

namespace quor {
namespace {

using test::ProcessOptions;
using test::ProcessResult;
using test::RunProcess;

// No display at all: a program that opened a window here would fail or hang, not answer.
ProcessResult RunTool(std::vector<std::string> args,
                      std::vector<std::pair<std::string, std::optional<std::string>>> env = {}) {
    ProcessOptions options;
    options.environment = {{"DISPLAY", std::nullopt},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"QT_QPA_PLATFORM", std::nullopt},
                           {"QUOR_FACTORY_CREDENTIALS", std::nullopt}};
    options.environment.insert(options.environment.end(), env.begin(), env.end());
    options.timeoutMs = 30000;
    args.insert(args.begin(), test::build::kUpgradeExecutable);
    return RunProcess(args, options);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(CommandLineTest, HelpAndVersionAnswerOnStandardOutputWithoutADisplay) {
    for (const char* help : {"--help", "-h"}) {
        const ProcessResult r = RunTool({help});
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, 0) << help << "\n" << r.err;
        EXPECT_EQ(r.out.rfind("Usage: quor-upgrade", 0), 0u) << r.out;
        EXPECT_TRUE(Contains(r.out, "--factory-credentials TOKEN")) << r.out;
        EXPECT_TRUE(Contains(r.out, "QUOR_FACTORY_CREDENTIALS")) << r.out;
        EXPECT_EQ(r.err, "");
    }
    for (const char* version : {"--version", "-V", "--vers"}) {
        const ProcessResult v = RunTool({version});
        EXPECT_EQ(v.exitCode, 0) << v.err;
        EXPECT_EQ(v.out.rfind("quor-upgrade 2.0.2.1\n"
                              "Quor ZEB-QK420 firmware upgrade tool\n"
                              "Firmware carried: ZEB-QK420 version 1.11\n"
                              "Copyright (C) 2026 Quor Corporation.\n"
                              "Licence: ",
                              0),
                  0u)
            << v.out;
        EXPECT_EQ(v.err, "");
    }
    // --help acts where it stands, even after a setting.
    EXPECT_EQ(RunTool({"--factory-credentials", "YWRtaW46cXVvcg==", "--help"}).exitCode, 0);
}

// The help as a terminal shows it: within 80 columns, each option once, every variable the
// program reads, the exit statuses, and where to report problems.
TEST(CommandLineTest, TheHelpFitsEightyColumnsAndSaysWhatTheProgramReads) {
    const ProcessResult r = RunTool({"--help"});
    ASSERT_EQ(r.exitCode, 0);
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    for (const char* option : {"--report FILE", "--batch LIST", "--dry-run", "--ask-password",
                               "--settings-dir DIR", "--progress text|json", "--interface NAME"}) {
        const size_t first = r.out.find(std::string("  ") + option);
        EXPECT_NE(first, std::string::npos) << option;
        EXPECT_EQ(r.out.find(std::string("  ") + option, first + 1), std::string::npos) << option;
    }
    for (const char* variable : {"QUOR_FACTORY_CREDENTIALS", "QUOR_SETTINGS_DIR", "ProgramFiles",
                                 "XDG_DATA_HOME", "XDG_STATE_HOME", "QUOR_TIME_SCALE"})
        EXPECT_TRUE(Contains(r.out, variable)) << variable;
    EXPECT_TRUE(Contains(r.out, "\nExit status:\n  0 ")) << r.out;
    EXPECT_TRUE(Contains(r.out, std::string("\n  3") + std::string(26, ' ') + "a stop signal"))
        << r.out;
    EXPECT_FALSE(Contains(r.out, "two at")) << "the batch takes --parallel N";
    // The last line says where to report problems: an address, never a placeholder domain.
    const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    EXPECT_TRUE(std::regex_match(last, std::regex("Report problems to <[^@ <>]+@[^@ <>]+>\\.\n")))
        << last;
    EXPECT_FALSE(Contains(last, ".invalid>")) << last;
}

// The parser as GNU tools read their command lines: "--" ends the options, "--name=value",
// and an unambiguous beginning of a long option names it.
TEST(CommandLineTest, OptionsAreReadAsGnuToolsReadThem) {
    const struct {
        std::vector<std::string> args;
        CommandLine::Action action;
        const char* why;  // for a refused line
    } cases[] = {
        {{"--batch=l", "--user=a", "--password-file=p", "--parallel=4"},
         CommandLine::Action::Batch,
         ""},
        {{"--bat", "l", "--us", "a", "--password-f", "p", "--ret", "--back"},
         CommandLine::Action::Batch,
         ""},
        {{"--batch", "l", "--user", "a", "--password-file", "p", "--"},
         CommandLine::Action::Batch,
         ""},
        {{"--batch", "-", "--user", "a", "--ask-password", "--dry"},
         CommandLine::Action::Batch,
         ""},
        {{"--disc", "--form=json", "--interface", "eth1"}, CommandLine::Action::Discover, ""},
        {{"--rec"}, CommandLine::Action::Recover, ""},
        {{"--", "--help"}, CommandLine::Action::Refused, "unexpected argument '--help'"},
        {{"--re"},
         CommandLine::Action::Refused,
         "option '--re' is ambiguous; it may be: --retain --report --report-format --recover"},
        {{"--pass=x"},
         CommandLine::Action::Refused,
         "option '--pass' is ambiguous; it may be: --password-file --password"},
        {{"--retain=yes"}, CommandLine::Action::Refused, "--retain takes no value"},
        {{"--batch"}, CommandLine::Action::Refused, "--batch needs a value"},
        {{"--bogus=1"}, CommandLine::Action::Refused, "unknown option '--bogus'"},
        {{"-q"}, CommandLine::Action::Refused, "unknown option '-q'"},
        {{"--report", "r.csv"},
         CommandLine::Action::Refused,
         "--report is only for --batch or --recover"},
        {{"--recover", "--retain"}, CommandLine::Action::Refused, "--retain is only for --batch"},
        {{"--discover", "--settings-dir", "d"},
         CommandLine::Action::Refused,
         "--settings-dir is not taken with --discover"},
        {{"--batch", "l", "--user", "a", "--password-file", "p", "--ask-password"},
         CommandLine::Action::Refused,
         "--password-file and --ask-password do not go together"},
        {{"--batch", "-", "--user", "a", "--password-file", "-"},
         CommandLine::Action::Refused,
         "--batch - and --password-file - cannot both read standard input"},
        {{"--batch", "l", "--user", "a", "--password-file", "p", "--progress", "xml"},
         CommandLine::Action::Refused,
         "--progress takes text or json, not 'xml'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action) << line.error;
        EXPECT_EQ(line.error, c.why);
    }
    const CommandLine batch =
        ParseCommandLine({"--bat=l", "--user", "a", "--password-file", "p", "--parallel=4",
                          "--report", "-", "--progress=json", "--settings-dir", "d"});
    EXPECT_EQ(batch.batch.listPath, "l");
    EXPECT_EQ(batch.batch.parallel, 4);
    EXPECT_EQ(batch.batch.reportPath, "-");
    EXPECT_TRUE(batch.batch.progressJson);
    EXPECT_EQ(batch.settingsDir, "d");
    EXPECT_EQ(ParseCommandLine({"--discover", "--interface=eth1"}).discover.interfaceName, "eth1");

    // A refused line is one line, then where the help is: never the whole usage.
    const ProcessResult r = RunTool({"--re"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "quor-upgrade: option '--re' is ambiguous; it may be: --retain --report "
              "--report-format --recover\nTry 'quor-upgrade --help' for more information.\n");
}

TEST(CommandLineTest, ARefusedLineSaysWhyInOneLineAndExitsWithTwo) {
    const struct {
        std::vector<std::string> args;
        const char* why;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x", "--help"}, "unknown option '-x'"},
        {{"cameras.csv"}, "unexpected argument 'cameras.csv'"},
        {{"--factory-credentials"}, "--factory-credentials needs a value"},
        {{"--parallel", "65"}, "--parallel takes a number of cameras from 1 to 64, not '65'"},
        {{"--parallel=0"}, "--parallel takes a number of cameras from 1 to 64, not '0'"},
        {{"--skip-current"}, "--skip-current is only for --batch"},
        {{"--format", "list"}, "--format is only for --discover"},
        {{"--interface", "eth1"}, "--interface is only for --discover"},
        {{"--batch", "l", "--user", "a", "--password-file", "p", "--report-format", "json"},
         "--report-format needs --report FILE"},
        {{"--report-format", "xml"}, "--report-format takes csv or json, not 'xml'"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.why << "\n" << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("quor-upgrade: ") + c.why +
                             "\nTry 'quor-upgrade --help' for more information.\n");
    }
}

TEST(CommandLineTest, MalformedFactoryCredentialsAreRefusedBeforeAnyWindow) {
    // Without a display, a program that started its window first would end on the platform's
    // failure instead; status 2 and the message show the check came first.
    const std::string secret = "c2VjcmV0c2VjcmV0";  // Base64 of a text without a colon
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> environment;
        const char* named;
    } cases[] = {
        {{"--factory-credentials", "YWRtaW46cXVvcg="}, std::nullopt, "--factory-credentials"},
        {{"--factory-credentials=" + secret}, std::nullopt, "--factory-credentials"},
        {{}, secret, "QUOR_FACTORY_CREDENTIALS"},
        {{}, "YWRtaW46cXVvcg==\n", "QUOR_FACTORY_CREDENTIALS"},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::optional<std::string>>> env;
        if (c.environment) env.push_back({"QUOR_FACTORY_CREDENTIALS", c.environment});
        const ProcessResult r = RunTool(c.args, env);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.err.rfind(std::string("quor-upgrade: ") + c.named + ": not a 16-character", 0),
                  0u)
            << r.err;
        EXPECT_TRUE(Contains(r.err, "Nothing was sent to any camera.")) << r.err;
        EXPECT_FALSE(Contains(r.err, secret)) << "the refused value is a password";
    }
}

// The fleet options of a batch: the report's format by its extension unless given, the cameras
// at once (two unless given), the cameras already upgraded left out only when asked.
TEST(CommandLineTest, TheReportFormatFollowsTheExtensionUnlessItIsGiven) {
    const std::vector<std::string> batch = {"--batch", "l", "--user", "a", "--password-file", "p"};
    const struct {
        std::vector<std::string> more;
        bool json;
        int parallel;
        bool skipCurrent;
    } cases[] = {
        {{}, false, 2, false},
        {{"--report", "site.json"}, true, 2, false},
        {{"--report", "SITE.JSON", "--parallel", "8"}, true, 8, false},
        {{"--report", "site.json", "--report-format", "csv"}, false, 2, false},
        {{"--report", "site.txt", "--report-format=json", "--skip-current"}, true, 2, true},
        {{"--parallel=1", "--report", "site.csv"}, false, 1, false},
        {{"--parallel", "64"}, false, 64, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = batch;
        args.insert(args.end(), c.more.begin(), c.more.end());
        const CommandLine line = ParseCommandLine(args);
        SCOPED_TRACE(testing::PrintToString(c.more));
        ASSERT_EQ(line.action, CommandLine::Action::Batch) << line.error;
        EXPECT_EQ(line.batch.jsonReport, c.json);
        EXPECT_EQ(line.batch.parallel, c.parallel);
        EXPECT_EQ(line.batch.skipCurrent, c.skipCurrent);
    }
}

// What PrepareFromCommandLine printed and returned, in this process.
struct Prepared {
    std::optional<int> status;
    std::string out;
    std::string err;  // without the time-scale notice that a scaled run begins with
};

Prepared Prepare(const std::vector<std::string>& args, ProgramKind kind) {
    ::unsetenv("QUOR_FACTORY_CREDENTIALS");
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0, errSize = 0;
    FILE* out = ::open_memstream(&outText, &outSize);
    FILE* err = ::open_memstream(&errText, &errSize);
    Prepared p;
    p.status = PrepareFromCommandLine(args, out, err, kind);
    std::fclose(out);
    std::fclose(err);
    p.out.assign(outText, outSize);
    p.err.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    if (const std::string notice = TimeScaleNotice(); !notice.empty())
        p.err.erase(0, p.err.find('\n') + 1);
    return p;
}

const char* const kNoWindow =
    "quor-upgrade: this build has no window (it was built without Qt); it upgrades the cameras of "
    "a list: --batch LIST --user NAME --password-file FILE\nTry 'quor-upgrade --help' for more "
    "information.\n";

// With a window, everything that is not a batch or an answer goes on to the wizard; without
// one, the same command lines are refused with status 2 after the same checks, and the help
// tells which program this is.
TEST(CommandLineTest, ABuildWithoutAWindowRefusesTheWizardAndItsHelpSaysSo) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--factory-credentials", "YWRtaW46cXVvcg=="}}) {
        const Prepared window = Prepare(args, ProgramKind::WithWindow);
        EXPECT_EQ(window.status, std::nullopt);
        EXPECT_EQ(window.out + window.err, "");
        const Prepared none = Prepare(args, ProgramKind::WithoutWindow);
        EXPECT_EQ(none.status, 2);
        EXPECT_EQ(none.out, "");
        EXPECT_EQ(none.err.rfind(kNoWindow, 0), 0u) << none.err;
    }
    // A malformed setting is still told as such.
    const Prepared bad = Prepare({"--factory-credentials", "x"}, ProgramKind::WithoutWindow);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.rfind("quor-upgrade: --factory-credentials: not a 16-character", 0), 0u)
        << bad.err;

    const Prepared withHelp = Prepare({"--help"}, ProgramKind::WithWindow);
    const Prepared withoutHelp = Prepare({"--help"}, ProgramKind::WithoutWindow);
    EXPECT_EQ(withHelp.status, 0);
    EXPECT_EQ(withoutHelp.status, 0);
    EXPECT_EQ(withHelp.out.rfind(
                  "Usage: quor-upgrade [--factory-credentials TOKEN] [--settings-dir DIR]\n", 0),
              0u);
    EXPECT_EQ(withoutHelp.out.rfind("Usage: quor-upgrade --batch LIST", 0), 0u) << withoutHelp.out;
    EXPECT_TRUE(Contains(withHelp.out, "Without options it opens the upgrade wizard"));
    EXPECT_FALSE(Contains(withoutHelp.out, "wizard")) << withoutHelp.out;
    EXPECT_TRUE(Contains(withoutHelp.out, "This build has no window")) << withoutHelp.out;
    EXPECT_TRUE(Contains(withoutHelp.out, "--password-file FILE")) << withoutHelp.out;

    // The executable of this build tells which one it is.
    const ProcessResult help = RunTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, QUOR_UPGRADE_HAS_WINDOW ? withHelp.out : withoutHelp.out);
#if !QUOR_UPGRADE_HAS_WINDOW
    const ProcessResult wizard = RunTool({});
    EXPECT_EQ(wizard.exitCode, 2);
    EXPECT_EQ(wizard.out, "");
    EXPECT_EQ(wizard.err.rfind(kNoWindow, 0), 0u) << wizard.err;
#endif
}

}  // namespace
}  // namespace quor
