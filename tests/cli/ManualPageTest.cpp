// The manual page that the package installs: man renders it without a warning, and it names
// every option that the executable's --help names, so that neither can gain an option the
// other does not tell.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "ChildProcess.h"

namespace quor {
namespace {

using test::ProcessOptions;
using test::ProcessResult;
using test::RunProcess;

ProcessOptions ManOptions(const std::string& width) {
    ProcessOptions options;
    // Plain text, wide enough that no option is broken over two lines, in UTF-8 whatever the
    // machine's locale; no pager.
    options.environment = {{"LC_ALL", "C.UTF-8"}, {"MANWIDTH", width},
                           {"MANPAGER", "cat"},   {"PAGER", "cat"},
                           {"GROFF_NO_SGR", "1"}, {"MAN_KEEP_FORMATTING", std::nullopt},
                           {"MANROFFSEQ", ""}};
    return options;
}

// The rendered page as plain ASCII text: overstrikes (bold, underline) taken out, and the
// hyphen and minus signs that groff may print for "-" made "-" again.
std::string PlainText(const std::string& rendered) {
    std::string text;
    for (size_t i = 0; i < rendered.size(); ++i) {
        if (rendered[i] == '\b') {
            if (!text.empty()) text.pop_back();
            continue;
        }
        text += rendered[i];
    }
    for (const char* dash : {"\u2010", "\u2011", "\u2212"}) {
        for (size_t at; (at = text.find(dash)) != std::string::npos;)
            text.replace(at, std::string(dash).size(), "-");
    }
    return text;
}

// The options that --help names: the leading column of each row of its option tables and
// every option of its usage lines. Other programs' options in its prose (nohup, systemd-run)
// are not ours and are left out.
std::set<std::string> HelpOptions(const std::string& help) {
    std::set<std::string> options;
    const std::regex option(R"((^|[\s,\[(|])(--?[A-Za-z][A-Za-z0-9-]*))");
    auto collect = [&](const std::string& part) {
        for (std::sregex_iterator it(part.begin(), part.end(), option), end; it != end; ++it)
            options.insert((*it)[2].str());
    };
    std::istringstream lines(help);
    bool usage = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Usage:", 0) == 0) usage = true;
        if (usage && line.empty()) usage = false;
        if (usage) {
            collect(line);
            continue;
        }
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || start == 0 || line[start] != '-') continue;
        // The option column ends where two blanks lead to the description.
        collect(line.substr(0, line.find("  ", start)));
    }
    return options;
}

// The environment variables that --help lists: the first word of each row of its
// "Environment" table (a row starts near the margin; its continued lines are indented far).
std::set<std::string> HelpVariables(const std::string& help) {
    std::set<std::string> variables;
    const std::regex row(R"(^ {1,4}([A-Za-z_][A-Za-z0-9_]*)( |$))");
    std::istringstream lines(help);
    bool table = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != ' ') table = line.rfind("Environment", 0) == 0;
        std::smatch m;
        if (table && std::regex_search(line, m, row)) variables.insert(m[1].str());
    }
    return variables;
}

TEST(ManualPageTest, RendersWithoutWarningsAndNamesEveryOptionOfTheHelp) {
    // As lintian checks a manual page: every groff warning counts.
    const ProcessResult checked = RunProcess(
        {"man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", test::build::kManualPage},
        ManOptions("80"));
    ASSERT_TRUE(checked.started) << "man is missing (scripts/setup installs man-db)";
    EXPECT_EQ(checked.exitCode, 0) << checked.err;
    EXPECT_EQ(checked.err, "") << "warnings count as faults";

    const ProcessResult rendered =
        RunProcess({"man", "-l", test::build::kManualPage}, ManOptions("250"));
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
    const std::string page = PlainText(rendered.out);
    for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                "ENVIRONMENT", "FILES", "EXAMPLES"}) {
        EXPECT_NE(page.find("\n" + std::string(heading) + "\n"), std::string::npos) << heading;
    }

    const ProcessResult help = RunProcess({test::build::kUpgradeExecutable, "--help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    const std::set<std::string> options = HelpOptions(help.out);
    // What the help is known to name, so that a reading that finds nothing cannot pass.
    for (const char* known : {"--batch", "--discover", "--recover", "--help", "--format"})
        EXPECT_EQ(options.count(known), 1u) << known << " not found in --help:\n" << help.out;
    // Each option as a word of its own: "--report" is not found inside "--report-format".
    for (const std::string& option : options) {
        const std::regex word("(^|[^A-Za-z0-9-])" + option + "($|[^A-Za-z0-9-])");
        EXPECT_TRUE(std::regex_search(page, word))
            << "the manual page does not name " << option << ", which --help names";
    }
    const std::set<std::string> variables = HelpVariables(help.out);
    EXPECT_EQ(variables.count("QUOR_FACTORY_CREDENTIALS"), 1u) << help.out;
    for (const std::string& variable : variables) {
        // A tag of the ENVIRONMENT list: on a line of its own, or before its text when short.
        const std::regex tag("\n {7}" + variable + "(\n| {2,})");
        EXPECT_TRUE(std::regex_search(page, tag))
            << "the manual page's ENVIRONMENT does not name " << variable << ", which --help names";
    }
}

}  // namespace
}  // namespace quor
