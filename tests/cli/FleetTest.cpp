// What a fleet run relies on, through the real executable against fake cameras on their own
// loopback addresses (scaled clock): a batch that can be run again without flashing a camera
// twice (--skip-current), and the JSON report, which says what the CSV report says.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "ChildProcess.h"
#include "FakeFleet.h"
#include "JsonSchema.h"
#include "MiniJson.h"
#include "ScopedTimeScale.h"
#include "ToolFolder.h"
#include "fakecam/FakeCamera.h"
#include "platform/Base64.h"
#include "platform/Clock.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using test::LinesOf;
using test::ProcessResult;
using test::ReadFile;

const std::string kAdmin = Base64Encode(std::string("admin:quor"));
// The tool and the fake cameras both run at this scale.
constexpr double kScale = 0.01;
const char* const kScaleText = "0.01";

// The fields of one CSV line as a spreadsheet reads them (quoted fields, doubled quotes).
std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Fake cameras at 127.0.<subnet>.x taking admin/quor, a folder with the list and the password
// file, and the executable run against them.
class FleetRig {
  public:
    explicit FleetRig(int subnet) : subnet_(subnet) {}

    std::string AddCamera(int host, const std::function<void(fakecam::Settings&)>& script = {}) {
        fakecam::Settings s;
        s.serial = "S" + std::to_string(host);
        s.administrator = kAdmin;
        s.acceptedCredentials = {kAdmin};
        s.openInquiries = {"inq=system"};
        s.progressStepMs = 1000;
        if (script) script(s);
        const std::string ip = "127.0." + std::to_string(subnet_) + "." + std::to_string(host);
        cameras.Add(ip, 80, s);
        list_ += ip + "\n";
        return ip;
    }

    ProcessResult RunBatch(std::vector<std::string> more) {
        std::ofstream(folder + "/list.txt") << list_;
        test::ProcessOptions options;
        options.environment = dir_.Environment(kScaleText);
        options.timeoutMs = 120000;
        std::vector<std::string> args = {test::build::kUpgradeExecutable,
                                         "--batch",
                                         folder + "/list.txt",
                                         "--user",
                                         "admin",
                                         "--password-file",
                                         folder + "/password"};
        args.insert(args.end(), more.begin(), more.end());
        ProcessResult r = test::RunProcess(args, options);
        r.err.erase(0, r.err.find('\n') + 1);  // the notice of the scaled clock
        return r;
    }

  private:
    test::ToolFolder dir_{"fleet", "quor"};

  public:
    const std::string folder = dir_.Path();
    test::FakeFleet cameras;

  private:
    int subnet_;
    std::string list_;
};

// Run after a partial failure, the same command upgrades only what is left: a camera already
// on the carried version is never restarted or sent firmware, and counts as done.
TEST(FleetTest, SkipCurrentLeavesOutCamerasOnTheCarriedVersionAndARepeatFlashesNothing) {
    test::ScopedTimeScale scale(kScale);
    FleetRig rig(61);
    const std::string old = rig.AddCamera(2);
    const std::string current = rig.AddCamera(3, [](auto& s) { s.softVersion = "1.11"; });
    const std::string fails = rig.AddCamera(4, [](auto& s) { s.versionAfterUpgrade = "1.10"; });
    const std::string report = rig.folder + "/report.csv";

    const ProcessResult first = rig.RunBatch({"--skip-current", "--report", report});
    ASSERT_FALSE(first.timedOut) << first.out << first.err;
    EXPECT_EQ(first.exitCode, 1) << first.out << first.err;
    EXPECT_EQ(LinesOf(first.out, current),
              (std::vector<std::string>{"Found ZEB-QK420 version 1.11 (serial S3)",
                                        "Skipped: already on 1.11"}));
    EXPECT_EQ(LinesOf(first.out, old).back(), "Completed");
    EXPECT_EQ(LinesOf(first.out, fails).back(), "Error2");
    EXPECT_EQ(ReadFile(report),
              "address,serial,old version,new version,final status,explanation\n"
              "127.0.61.2,S2,1.10,1.11,Completed,Completed successfully.\n"
              "127.0.61.3,S3,1.11,1.11,Skipped,already on 1.11\n"
              "127.0.61.4,S4,1.10,,Error2,Upgrade sequence error.\n");
    EXPECT_EQ(rig.cameras[1]->GetEvents().reboots, 0);
    EXPECT_TRUE(rig.cameras[1]->RequestsTo("/command/versionup.cgi").empty());

    // The failed camera is dealt with; the repeat settles the rest without touching them.
    rig.cameras[2]->Update([](auto& s) { s.versionAfterUpgrade = "1.11"; });
    const ProcessResult repeat = rig.RunBatch({"--skip-current", "--report", report});
    EXPECT_EQ(repeat.exitCode, 0) << repeat.out << repeat.err;
    EXPECT_EQ(LinesOf(repeat.out, old).back(), "Skipped: already on 1.11");
    EXPECT_EQ(LinesOf(repeat.out, current).back(), "Skipped: already on 1.11");
    EXPECT_EQ(LinesOf(repeat.out, fails).back(), "Completed");
    EXPECT_EQ(rig.cameras[0]->GetEvents().upgrades, 1);
    EXPECT_EQ(rig.cameras[1]->GetEvents().upgrades, 0);
    EXPECT_EQ(rig.cameras[2]->GetEvents().upgrades, 2);

    // Without the option a camera on the carried version is upgraded again, as before.
    const ProcessResult again = rig.RunBatch({});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(rig.cameras[1]->GetEvents().upgrades, 1);
}

// The same batch twice, on two sets of identical cameras: once with the CSV report, once with
// the JSON one. Row for row they say the same, and the JSON adds the run and what the CSV
// leaves out.
TEST(FleetTest, TheJsonReportSaysWhatTheCsvReportSays) {
    test::ScopedTimeScale scale(kScale);
    std::string csv;
    std::string json;
    std::vector<std::string> keptFiles;
    for (const bool asJson : {false, true}) {
        const int subnet = asJson ? 63 : 62;
        FleetRig rig(subnet);
        rig.AddCamera(2);
        rig.AddCamera(3, [](auto& s) { s.silentPaths = {"*"}; });
        rig.AddCamera(4, [](auto& s) { s.versionAfterUpgrade = "1.10"; });
        rig.AddCamera(5, [](auto& s) { s.modelName = "ZEB-QK4200"; });
        rig.AddCamera(6, [](auto& s) { s.serial = "=1+1,\"x\""; });
        // By extension, or by --report-format whatever the file is called.
        const std::string report = rig.folder + (asJson ? "/report.txt" : "/report.csv");
        std::vector<std::string> more = {"--retain", "--backup", "--parallel",
                                         "3",        "--report", report};
        if (asJson) more.insert(more.end(), {"--report-format", "json"});
        const ProcessResult r = rig.RunBatch(more);
        ASSERT_FALSE(r.timedOut) << r.out << r.err;
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        std::string text = ReadFile(report);
        // The second set's addresses read as the first's.
        text = std::regex_replace(text, std::regex("127\\.0\\.63\\."), "127.0.62.");
        (asJson ? json : csv) = text;
        for (auto& e : fs::recursive_directory_iterator(rig.folder + "/settings")) {
            if (e.is_regular_file() && asJson) keptFiles.push_back(e.path().string());
        }
        if (asJson) {
            // Read here, while the kept files are still on disk.
            std::string error;
            const auto doc = test::ParseJson(json, &error);
            ASSERT_TRUE(doc) << error << "\n" << json;
            const test::JsonValue& run = (*doc)["run"];
            EXPECT_EQ(run["tool_version"].text, "2.0.2.1");
            EXPECT_EQ(run["firmware_version"].text, "1.11");
            const std::regex utc("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ");
            EXPECT_TRUE(std::regex_match(run["started"].text, utc)) << run["started"].text;
            EXPECT_TRUE(std::regex_match(run["ended"].text, utc)) << run["ended"].text;
            EXPECT_LE(run["started"].text, run["ended"].text);
            const test::JsonValue& options = run["options"];
            EXPECT_EQ(options["list"].text, rig.folder + "/list.txt");
            EXPECT_EQ(options["user"].text, "admin");
            EXPECT_TRUE(options["retain"].boolean);
            EXPECT_TRUE(options["backup"].boolean);
            EXPECT_FALSE(options["skip_current"].boolean);
            EXPECT_EQ(options["parallel"].number, 3);
            for (const test::JsonValue& camera : (*doc)["cameras"].items) {
                const std::string& file = camera["settings_file"].text;
                if (!file.empty()) {
                    EXPECT_TRUE(fs::is_regular_file(file)) << file;
                }
            }
        }
    }

    const auto doc = test::ParseJson(json);
    ASSERT_TRUE(doc);
    const std::vector<test::JsonValue>& cameras = (*doc)["cameras"].items;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) rows.push_back(CsvFields(line));
    ASSERT_EQ(rows.size(), 5u) << csv;
    ASSERT_EQ(cameras.size(), rows.size()) << json;
    // The CSV's new version is the confirmed one; JSON's version_after what the camera last
    // answered, also after a failure.
    const char* const keys[] = {"address", "serial", "version_before",
                                nullptr,   "status", "explanation"};
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(rows[k].size(), 6u) << csv;
        for (size_t f = 0; f < 6; ++f) {
            if (!keys[f]) continue;
            std::string field = rows[k][f];
            // The CSV guards a text that a spreadsheet would compute; JSON has no such need.
            if (!field.empty() && field[0] == '\'') field.erase(0, 1);
            // What the CSV leaves empty is not known: null in JSON.
            if (field.empty()) {
                EXPECT_EQ(cameras[k][keys[f]].kind, test::JsonValue::Kind::Null) << keys[f];
                continue;
            }
            // A kept settings file lies in the folder of its own run: its name is compared.
            const std::regex kept("\"/[^\"]*/(zeb-qk420\\.[^\"/]*)\"");
            EXPECT_EQ(std::regex_replace(cameras[k][keys[f]].text, kept, "\"$1\""),
                      std::regex_replace(field, kept, "\"$1\""))
                << keys[f];
        }
        EXPECT_EQ(cameras[k]["address"].text, "127.0.62." + std::to_string(2 + k));
        EXPECT_EQ(cameras[k]["port"].number, 80);
    }
    EXPECT_EQ(cameras[4]["serial"].text, "=1+1,\"x\"");
    const char* const outcomes[] = {"completed", "not_started", "failed", "not_started",
                                    "completed"};
    const char* const models[] = {"ZEB-QK420", nullptr, "ZEB-QK420", "ZEB-QK4200", "ZEB-QK420"};
    const char* const after[] = {"1.11", nullptr, "1.10", nullptr, "1.11"};
    for (size_t k = 0; k < cameras.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cameras[k]["outcome"].text, outcomes[k]);
        for (const auto& [key, value] :
             {std::pair{"model", models[k]}, {"version_after", after[k]}}) {
            if (value)
                EXPECT_EQ(cameras[k][key].text, value) << key;
            else
                EXPECT_EQ(cameras[k][key].kind, test::JsonValue::Kind::Null) << key;
        }
        // Every camera reached its outcome; only those that were upgraded were started.
        EXPECT_EQ(cameras[k]["ended"].kind, test::JsonValue::Kind::String);
        EXPECT_EQ(cameras[k]["started"].kind, outcomes[k] == std::string("not_started")
                                                  ? test::JsonValue::Kind::Null
                                                  : test::JsonValue::Kind::String);
    }
    // The report holds to its written format.
    EXPECT_EQ(test::SchemaProblems("report.schema.json", {json}), "");
    // With Backup, every camera whose settings were saved keeps its file, and the report names it.
    std::vector<std::string> named;
    for (const test::JsonValue& camera : cameras) {
        if (!camera["settings_file"].text.empty()) named.push_back(camera["settings_file"].text);
    }
    std::sort(named.begin(), named.end());
    std::sort(keptFiles.begin(), keptFiles.end());
    EXPECT_EQ(named, keptFiles);
    EXPECT_EQ(named.size(), 3u);
}

// Four at once against cameras that read the upload slowly (the PC's socket buffers hold
// megabytes, so every write of an image returns long before the camera has it), the first
// camera slow to answer its login check (so the checks end out of row order). On the cameras'
// side the firmware bodies never overlap, and the reboots come in row order.
TEST(FleetTest, FourAtOnceSendOneImageAtATimeOnTheWireAndRebootInRowOrder) {
    test::ScopedTimeScale scale(kScale);
    FleetRig rig(64);
    for (int host = 2; host <= 5; ++host) {
        rig.AddCamera(host, [host](auto& s) {
            s.uploadReadPauseMs = 500;  // about 0.7 s per image at this scale
            if (host == 2) s.inquiryDelays = {{"inq=user", 8000}};
        });
    }
    const ProcessResult r = rig.RunBatch({"--parallel", "4"});
    ASSERT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

    struct Span {
        Clock::TimePoint begin, end;
        size_t camera;
    };
    std::vector<Span> bodies;
    std::vector<Clock::TimePoint> reboots;
    for (size_t k = 0; k < rig.cameras.size(); ++k) {
        const auto uploads = rig.cameras[k]->RequestsTo("/command/versionup.cgi");
        ASSERT_EQ(uploads.size(), 1u) << k;
        EXPECT_TRUE(uploads[0].bodyComplete) << k;
        bodies.push_back({uploads[0].receivedAt, uploads[0].completedAt, k});
        const auto restarts = rig.cameras[k]->RequestsTo("/command/main.cgi");
        ASSERT_EQ(restarts.size(), 1u) << k;
        reboots.push_back(restarts[0].receivedAt);
    }
    std::sort(bodies.begin(), bodies.end(),
              [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (size_t k = 1; k < bodies.size(); ++k) {
        EXPECT_GE(bodies[k].begin, bodies[k - 1].end)
            << "camera " << bodies[k].camera << " was sent its image while camera "
            << bodies[k - 1].camera << " was still receiving its own";
    }
    EXPECT_TRUE(std::is_sorted(reboots.begin(), reboots.end())) << "the reboots left row order";
}

}  // namespace
}  // namespace quor
