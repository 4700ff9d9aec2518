// A site's list of a thousand cameras through the batch without a window: the real executable
// against a thousand fake cameras on their own loopback addresses, 64 in progress at once, with
// a scaled clock. Every camera is upgraded, each firmware upload alone on the wire, and the run's
// peak memory is printed.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "ChildProcess.h"
#include "FakeFleet.h"
#include "JournalFiles.h"
#include "ScopedTimeScale.h"
#include "ToolFolder.h"
#include "fakecam/FakeCamera.h"
#include "platform/Base64.h"

namespace quor {
namespace {

using test::ProcessOptions;
using test::ProcessResult;
using test::RunProcess;

constexpr int kCameras = 1000;
// 127.0.90.x to 127.0.93.x: addresses no other test uses.
constexpr int kFirstSubnet = 90;
constexpr int kPerSubnet = 250;

TEST(HeadlessFleetTest, AThousandCamerasSixtyFourAtOnceAreAllUpgraded) {
    // The cameras' own pace, as the tool's: a 20-s inquiry limit is 400 ms, room enough for a
    // loaded machine running a thousand cameras beside other tests, and the whole site takes
    // about 45 s instead of nearly two minutes.
    test::ScopedTimeScale scale(0.02);
    const std::string admin = Base64Encode(std::string("admin:quor"));
    test::ToolFolder dir("fleet", "quor");
    test::FakeFleet cameras;
    std::string list = "address\n";
    for (int k = 0; k < kCameras; ++k) {
        fakecam::Settings s;
        s.serial = "F" + std::to_string(100000 + k);
        s.administrator = admin;
        s.acceptedCredentials = {admin};
        s.openInquiries = {"inq=system"};
        s.progressSteps = 2;
        s.progressStepMs = 1000;
        s.rebootAwayMs = 2000;
        s.upgradeAwayMs = 2000;
        const std::string ip = "127.0." + std::to_string(kFirstSubnet + k / kPerSubnet) + "." +
                               std::to_string(1 + k % kPerSubnet);
        cameras.Add(ip, 80, s);
        list += ip + "\n";
    }
    const std::string listPath = dir.Path() + "/site.txt";
    std::ofstream(listPath) << list;

    ProcessOptions options;
    options.environment = dir.Environment("0.02");
    options.timeoutMs = 900000;
    const ProcessResult r = RunProcess(
        {test::build::kUpgradeExecutable, "--batch", listPath, "--user", "admin", "--password-file",
         dir.Password(), "--parallel", "64", "--report", dir.Path() + "/site.csv"},
        options);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err.substr(0, 4000);

    // The report has a line per camera, each completed.
    std::ifstream report(dir.Path() + "/site.csv");
    int completed = 0;
    int lines = 0;
    std::string others;
    for (std::string line; std::getline(report, line);) {
        ++lines;
        const bool done = line.find(",Completed,") != std::string::npos;
        completed += done;
        if (!done && lines > 1) others += line + "\n";
    }
    EXPECT_EQ(lines, kCameras + 1);  // and its header
    EXPECT_EQ(completed, kCameras) << others;

    // Every camera received its image once; no two uploads were on the wire at once.
    struct Span {
        Clock::TimePoint from, to;
    };
    std::vector<Span> uploads;
    for (size_t k = 0; k < cameras.size(); ++k) {
        const auto received = cameras[k]->RequestsTo("/command/versionup.cgi");
        ASSERT_EQ(received.size(), 1u) << k;
        EXPECT_TRUE(received[0].bodyComplete) << k;
        uploads.push_back({received[0].receivedAt, received[0].completedAt});
    }
    std::sort(uploads.begin(), uploads.end(),
              [](const Span& a, const Span& b) { return a.from < b.from; });
    for (size_t k = 1; k < uploads.size(); ++k)
        EXPECT_GE(uploads[k].from, uploads[k - 1].to) << "uploads overlap at " << k;

    // The run's journal names every row, the last ones included, with each step that went
    // out: a recovery could rely on it for any camera of the site.
    std::vector<std::filesystem::path> journals;
    for (const auto& entry : std::filesystem::directory_iterator(dir.State() + "/quor-upgrade")) {
        if (entry.path().extension() == ".journal") journals.push_back(entry.path());
    }
    ASSERT_EQ(journals.size(), 1u);
    const JournalContents journal = test::ReadJournalFile(journals[0].string());
    ASSERT_TRUE(journal.Trusted()) << journal.problem;
    ASSERT_EQ(journal.cameras.size(), static_cast<size_t>(kCameras));
    for (const JournalCamera& camera : journal.cameras) {
        EXPECT_TRUE(camera.rebootSent && camera.firmwareSent) << camera.row;
        EXPECT_EQ(camera.lastStatus, UpgradeStatus::kCompleted) << camera.row;
    }
    EXPECT_TRUE(journal.InterruptedCameras().empty());
    std::printf("journal of a %d-camera batch: %ju bytes\n", kCameras,
                static_cast<uintmax_t>(std::filesystem::file_size(journals[0])));

    // The child's peak memory: the only child this test process has waited for.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("peak memory of a %d-camera batch, 64 at once: %.1f MiB\n", kCameras,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
}

}  // namespace
}  // namespace quor
