// The Debian package, made by CPack from this build into a folder of its own: what it holds,
// what it depends on, and that what it installs works (desktop entry valid, icons of the sizes
// their folders name, the executable runs). The package as released (hardened, and checked by
// lintian) is scripts/package's, tested by tests/packages/.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "ChildProcess.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using test::ProcessOptions;
using test::ProcessResult;
using test::RunProcess;

// Only these four sizes have their pixel dimensions checked; the contents test also expects 16 and
// 32 folders, whose images are not opened.
const char* const kIconSizes[] = {"48", "64", "128", "256"};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Width and height from a PNG file's header chunk; {0, 0} when it is no PNG.
std::pair<uint32_t, uint32_t> PngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[24] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return {0, 0};
    if (std::string(reinterpret_cast<char*>(head), 8) != "\x89PNG\r\n\x1a\n") return {0, 0};
    // Big-endian read of four bytes: 00 00 01 00 gives 256.
    auto be32 = [&](int at) {
        return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 |
               uint32_t(head[at + 2]) << 8 | uint32_t(head[at + 3]);
    };
    return {be32(16), be32(20)};
}

class PackageTest : public ::testing::Test {
  protected:
    // Runs once for the whole suite: one CPack run, a five-minute limit, then the package unpacked
    // under the temporary folder. A failed ASSERT returns from this function early, leaving
    // package_ empty, which SetUp turns into a skip for every test.
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/quor-package-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ProcessOptions options;
        options.timeoutMs = 300000;
        const ProcessResult made = RunProcess({test::build::kCpackCommand, "-G", "DEB", "--config",
                                               test::build::kCpackConfig, "-B", dir_.string()},
                                              options);
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            // If several .deb files are present, the last one the iterator yields is kept.
            if (entry.path().extension() == ".deb") package_ = entry.path();
        }
        ASSERT_FALSE(package_.empty()) << made.out;
        root_ = dir_ / "root";
        const ProcessResult extracted =
            RunProcess({"dpkg-deb", "-x", package_.string(), root_.string()});
        ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        // Removes the package and the unpacked tree together; errors are ignored so a failed
        // cleanup never fails the suite.
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }

    void SetUp() override {
        if (package_.empty()) GTEST_SKIP() << "no package was made (see the first failure)";
    }

    // dpkg-deb -f prints the field's value followed by a newline, which is why the expectations
    // end in "\n". The output is returned even when the command failed, after the failure is
    // recorded.
    static std::string Field(const std::string& name) {
        ProcessResult r = RunProcess({"dpkg-deb", "-f", package_.string(), name});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }

    static inline fs::path dir_;
    static inline fs::path package_;
    static inline fs::path root_;
};

TEST_F(PackageTest, NamedAfterTheToolItsVersionAndTheArchitecture) {
    const ProcessResult arch = RunProcess({"dpkg", "--print-architecture"});
    ASSERT_EQ(arch.exitCode, 0);
    // Only the first line of the architecture output is used, with its newline dropped, e.g.
    // "amd64".
    const std::string expected =
        "quor-upgrade_2.0.2.1_" + arch.out.substr(0, arch.out.find('\n')) + ".deb";
    EXPECT_EQ(package_.filename().string(), expected);
    EXPECT_EQ(Field("Package"), "quor-upgrade\n");
    EXPECT_EQ(Field("Version"), "2.0.2.1\n");
}

TEST_F(PackageTest, HoldsTheExecutableItsDocumentsTheDesktopEntryAndTheIconsAndNothingElse) {
    const ProcessResult listing = RunProcess({"dpkg-deb", "--contents", package_.string()});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    // Files only ("-rwxr-xr-x root/root  SIZE DATE TIME ./usr/bin/quor-upgrade"): mode,
    // owner and path; folders are left out.
    std::set<std::string> files;
    std::istringstream lines(listing.out);
    for (std::string l; std::getline(lines, l);) {
        std::istringstream fields(l);
        std::string mode, owner, size, date, time, path;
        // Size, date and time are read only to reach the path and are then dropped, so the
        // comparison does not depend on them.
        fields >> mode >> owner >> size >> date >> time >> path;
        // A mode beginning with '-' marks a regular file; folders ('d') and links ('l') are left
        // out of the set.
        if (!mode.empty() && mode[0] == '-') files.insert(mode + " " + owner + " " + path);
    }
    std::set<std::string> expected = {
        "-rwxr-xr-x root/root ./usr/bin/quor-upgrade",
        "-rw-r--r-- root/root ./usr/share/applications/quor-upgrade.desktop",
        "-rw-r--r-- root/root ./usr/share/man/man1/quor-upgrade.1.gz",
        "-rw-r--r-- root/root ./usr/share/bash-completion/completions/quor-upgrade",
        "-rw-r--r-- root/root ./usr/share/doc/quor-upgrade/copyright",
        "-rw-r--r-- root/root ./usr/share/doc/quor-upgrade/changelog.gz",
        "-rw-r--r-- root/root ./usr/share/lintian/overrides/quor-upgrade",
    };
    for (const char* size : {"16", "32", "48", "64", "128", "256"}) {
        expected.insert(std::string("-rw-r--r-- root/root ./usr/share/icons/hicolor/") + size +
                        "x" + size + "/apps/quor-upgrade.png");
    }
    // Comparing whole sets means any extra, missing or differently owned or moded file fails the
    // test.
    EXPECT_EQ(files, expected) << listing.out;
}

TEST_F(PackageTest, DependsOnTheRuntimePackagesOfTheLinkedLibraries) {
    const std::string depends = Field("Depends");
    for (const char* runtime :
         {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libcurl4", "libc6"}) {
        // Each library must appear with a lower version bound, as in "libc6 (>= …)", not merely by
        // name.
        EXPECT_TRUE(Contains(depends, std::string(runtime) + " (>= "))
            << runtime << ": " << depends;
    }
    // Only libraries the executable links: none of the test or build dependencies.
    for (const char* unwanted : {"-dev", "libssl", "libgtest", "qt6-base"}) {
        EXPECT_FALSE(Contains(depends, unwanted)) << unwanted << ": " << depends;
    }
}

TEST_F(PackageTest, InstalledFilesWork) {
    const fs::path entry = root_ / "usr/share/applications/quor-upgrade.desktop";
    const ProcessResult valid = RunProcess({"desktop-file-validate", entry.string()});
    // started is false when the validator could not be launched at all, so this message is shown
    // instead of a bare exit-code mismatch.
    EXPECT_TRUE(valid.started) << "desktop-file-validate is missing (scripts/setup installs it)";
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    EXPECT_EQ(valid.out + valid.err, "") << "warnings count as faults";
    std::ifstream in(entry);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The newline on each side requires the whole line, so a value with arguments, such as one
    // ending in " %f", would not match.
    EXPECT_TRUE(Contains(text, "\nExec=quor-upgrade\n")) << text;
    EXPECT_TRUE(Contains(text, "\nIcon=quor-upgrade\n")) << text;

    for (const char* size : kIconSizes) {
        // The folder name gives the side: "48" becomes 48 and the image must be 48 by 48.
        const uint32_t side = static_cast<uint32_t>(std::stoul(size));
        const fs::path icon = root_ / "usr/share/icons/hicolor" / (std::string(size) + "x" + size) /
                              "apps/quor-upgrade.png";
        EXPECT_EQ(PngSize(icon), std::make_pair(side, side)) << icon;
    }

    const ProcessResult version =
        RunProcess({(root_ / "usr/bin/quor-upgrade").string(), "--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_TRUE(Contains(version.out, "version 1.11")) << version.out;
}

}  // namespace
}  // namespace quor
