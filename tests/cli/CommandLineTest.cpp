// The real executable's command line: answered before any window or socket exists, so it works
// without a display, and a refused line or setting ends the program with status 2.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"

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
    args.insert(args.begin(), QUOR_UPGRADE_EXECUTABLE);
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
    const ProcessResult v = RunTool({"--version"});
    EXPECT_EQ(v.exitCode, 0) << v.err;
    EXPECT_EQ(v.out,
              "quor-upgrade 2.0.2.1\n"
              "Quor ZEB-QK420 firmware upgrade tool\n"
              "Firmware carried: ZEB-QK420 version 1.11\n");
    EXPECT_EQ(v.err, "");
    // --help acts where it stands, even after a setting.
    EXPECT_EQ(RunTool({"--factory-credentials", "YWRtaW46cXVvcg==", "--help"}).exitCode, 0);
}

TEST(CommandLineTest, RefusedLinePrintsWhyAndTheUsageAndExitsWithTwo) {
    const struct {
        std::vector<std::string> args;
        const char* why;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x", "--help"}, "unknown option '-x'"},
        {{"cameras.csv"}, "unexpected argument 'cameras.csv'"},
        {{"--factory-credentials"}, "--factory-credentials needs a value"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.why << "\n" << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(std::string("quor-upgrade: ") + c.why + "\n", 0), 0u) << r.err;
        EXPECT_TRUE(Contains(r.err, "Usage: quor-upgrade")) << r.err;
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

}  // namespace
}  // namespace quor
