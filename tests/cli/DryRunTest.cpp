// --dry-run through the real executable, against fake cameras in each state a batch meets (and
// a camera that an unfinished run left half done): what a batch would do to each, reported as a
// batch reports, with the cameras asked nothing but inquiries.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "ChildProcess.h"
#include "FakeFleet.h"
#include "JsonSchema.h"
#include "MiniJson.h"
#include "ScopedStateHome.h"
#include "ScopedTimeScale.h"
#include "ToolFolder.h"
#include "camera/CameraHttpClient.h"
#include "camera/UpgradeStatus.h"
#include "journal/UpgradeJournal.h"
#include "platform/Base64.h"

namespace quor {
namespace {

using enum UpgradeStatus;

using test::LinesOf;
using test::ProcessResult;
using test::ReadFile;

const std::string kAdmin = Base64Encode(std::string("admin:quor"));

TEST(DryRunTest, EachCameraIsToldWhatABatchWouldDoAndIsOnlyAsked) {
    test::ScopedTimeScale scale(0.01);
    test::ToolFolder dir("dry-run", "quor");
    // The journals of this test's runs, and the one it leaves unfinished, are in one place.
    test::ScopedStateHome state;
    test::FakeFleet cameras;
    std::string list = "address\n";
    auto add = [&](int host, const std::function<void(fakecam::Settings&)>& script) {
        fakecam::Settings s;
        s.serial = "S" + std::to_string(host);
        s.administrator = kAdmin;
        s.acceptedCredentials = {kAdmin};
        s.openInquiries = {"inq=system"};
        if (script) script(s);
        cameras.Add("127.0.54." + std::to_string(host), 80, s);
        list += "127.0.54." + std::to_string(host) + "\n";
    };
    add(2, {});
    add(3, [](auto& s) { s.softVersion = "1.11"; });
    add(4, {});
    add(5, [](auto& s) { s.silentPaths = {"*"}; });
    add(6, [](auto& s) { s.modelName = "ZEB-QK4200"; });
    add(7, [](auto& s) {
        s.administrator = Base64Encode(std::string("root:other"));
        s.acceptedCredentials = {s.administrator};
    });
    {
        // A run that was cut off while it sent 127.0.54.4 its firmware.
        UpgradeJournal cut;
        ASSERT_TRUE(cut.Begin(JournalMode::CommandLineBatch, {}));
        cut.Camera(0, "127.0.54.4", 80, "ZEB-QK420", "S4", "", "1.10");
        cut.Status(0, kUploading);
        cut.Step(0, CameraStep::Firmware, nullptr);
    }
    std::ofstream(dir.Path() + "/list.txt") << list;

    auto run = [&](const std::string& report) {
        test::ProcessOptions options;
        options.environment = dir.Environment("0.01");
        for (auto& [name, value] : options.environment) {
            if (name == "XDG_STATE_HOME") value = state.Path();
        }
        options.timeoutMs = 120000;
        ProcessResult r =
            test::RunProcess({test::build::kUpgradeExecutable, "--batch", dir.Path() + "/list.txt",
                              "--user", "admin", "--password-file", dir.Password(),
                              "--skip-current", "--dry-run", "--report", report},
                             options);
        r.err.erase(0, r.err.find('\n') + 1);  // the notice of the scaled clock
        return r;
    };
    const ProcessResult r = run(dir.Path() + "/report.json");
    ASSERT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const struct {
        const char* line;
        const char* outcome;
    } expected[] = {
        {"Would upgrade: from 1.10 to 1.11", "would_upgrade"},
        {"Would skip: already on 1.11", "would_skip"},
        {"Needs recovery: an upgrade run that did not finish left this camera half done; run "
         "quor-upgrade --recover first",
         "needs_recovery"},
        {"No answer: No answer from the camera.", "no_answer"},
        {"Not a ZEB-QK420: Model ZEB-QK4200 is not supported; this tool upgrades the ZEB-QK420 "
         "only.",
         "not_supported"},
        {"Login refused: Login error.", "login_refused"},
    };
    const std::string json = ReadFile(dir.Path() + "/report.json");
    const auto doc = test::ParseJson(json);
    ASSERT_TRUE(doc) << json;
    ASSERT_EQ((*doc)["cameras"].items.size(), 6u) << json;
    for (size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const std::vector<std::string> lines = LinesOf(r.out, "127.0.54." + std::to_string(2 + k));
        ASSERT_FALSE(lines.empty()) << r.out;
        EXPECT_EQ(lines.back(), expected[k].line);
        EXPECT_EQ((*doc)["cameras"].items[k]["outcome"].text, expected[k].outcome);
    }
    EXPECT_TRUE((*doc)["run"]["options"]["dry_run"].boolean);
    EXPECT_EQ(test::SchemaProblems("report.schema.json", {json}), "");

    // Nothing but inquiries reached any camera.
    for (size_t k = 0; k < cameras.size(); ++k) {
        for (const auto& request : cameras[k]->Requests())
            EXPECT_EQ(request.method + " " + request.path, "POST /command/inquiry.cgi") << k;
        EXPECT_EQ(cameras[k]->GetEvents().reboots, 0);
    }

    // Every camera that a batch would upgrade or skip: exit status 0, and the CSV report says
    // the same.
    std::ofstream(dir.Path() + "/list.txt") << "127.0.54.2\n127.0.54.3\n";
    const ProcessResult fine = run(dir.Path() + "/report.csv");
    EXPECT_EQ(fine.exitCode, 0) << fine.out << fine.err;
    EXPECT_EQ(ReadFile(dir.Path() + "/report.csv"),
              "address,serial,old version,new version,final status,explanation\n"
              "127.0.54.2,S2,1.10,,Would upgrade,from 1.10 to 1.11\n"
              "127.0.54.3,S3,1.11,1.11,Would skip,already on 1.11\n");
}

}  // namespace
}  // namespace quor
