// The bash completion that the package installs, loaded by bash-completion as an interactive
// shell would, and asked what it offers after what the user typed.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "ChildProcess.h"

namespace quor {
namespace {

using test::ProcessOptions;
using test::ProcessResult;
using test::RunProcess;

constexpr const char* kBashCompletion = "/usr/share/bash-completion/bash_completion";

// What the completion offers for the last word of `line` (words split at blanks; a line that
// ends in a blank asks for a new word), sorted, one per line.
std::string Offered(const std::string& line, const std::string& folder) {
    const std::string script = std::string("source ") + kBashCompletion + "\nsource " +
                               test::build::kCompletionScript + "\n" +
                               "read -r -a COMP_WORDS <<< \"$1\"\n"
                               "[[ $1 == *' ' ]] && COMP_WORDS+=('')\n"
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                               "COMP_LINE=$1 COMP_POINT=${#1}\n"
                               "_comp_quor_upgrade quor-upgrade \"${COMP_WORDS[COMP_CWORD]}\" "
                               "\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
                               "printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
    ProcessOptions options;
    options.workingDirectory = folder;
    const ProcessResult r = RunProcess({"bash", "-c", script, "bash", line}, options);
    EXPECT_EQ(r.exitCode, 0) << line << "\n" << r.err;
    return r.out;
}

// 1 to 64, one per line, sorted as text.
std::string ParallelRange() {
    std::vector<std::string> values;
    for (int n = 1; n <= 64; ++n) values.push_back(std::to_string(n));
    std::sort(values.begin(), values.end());
    std::string text;
    for (const std::string& v : values) text += v + "\n";
    return text;
}

TEST(CompletionTest, OffersTheValuesOfEachOptionAndFilesForItsPaths) {
    ASSERT_TRUE(std::filesystem::exists(kBashCompletion))
        << "bash-completion is missing (scripts/setup installs it)";
    char pattern[] = "/tmp/quor-completion-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::ofstream(folder + "/cameras.txt") << "10.0.0.5\n";
    std::ofstream(folder + "/camera-password") << "pw\n";
    const std::string parallelRange = ParallelRange();

    const struct {
        const char* line;
        const char* offered;
    } cases[] = {
        {"quor-upgrade --discover --format ", "json\nlist\ntable\n"},
        {"quor-upgrade --discover --format=", "json\nlist\ntable\n"},
        {"quor-upgrade --discover --format j", "json\n"},
        {"quor-upgrade --batch c.txt --report-format ", "csv\njson\n"},
        {"quor-upgrade --batch c.txt --parallel ", parallelRange.c_str()},
        {"quor-upgrade --batch c.txt --parallel 6", "6\n60\n61\n62\n63\n64\n"},
        // Paths: the files of the folder; "-" is standard input.
        {"quor-upgrade --batch cameras", "cameras.txt\n"},
        {"quor-upgrade --batch c.txt --password-file camera-", "camera-password\n"},
        // Once the way of running is chosen, only its options.
        {"quor-upgrade --recover --",
         "--factory-credentials\n--recover\n--report\n--settings-dir\n"},
        {"quor-upgrade --discover --", "--discover\n--format\n--interface\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Offered(c.line, folder), c.offered) << c.line;

    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quor
