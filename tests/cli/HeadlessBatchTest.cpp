// The batch without a window, end to end: the real executable against fake cameras on their
// own loopback addresses, with a scaled clock. What a script sees: the status lines, the final
// table, the CSV report and the exit status; and what the cameras saw.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BuildPaths.h"
#include "ChildProcess.h"
#include "FakeFleet.h"
#include "JsonSchema.h"
#include "ScopedTimeScale.h"
#include "ToolFolder.h"
#include "fakecam/FakeCamera.h"
#include "platform/Base64.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using test::Contains;
using test::LinesOf;
using test::ProcessOptions;
using test::ProcessResult;
using test::ReadFile;
using test::RunProcess;

constexpr double kScale = 0.01;
const char* const kScaleText = "0.01";
const std::string kAdmin = Base64Encode(std::string("admin:quor"));
// The first line of every run of a build that honours the time scale, when it is not 1.
const std::string kScaleNotice =
    "quor-upgrade: QUOR_TIME_SCALE=0.01: every wait for a camera lasts 0.01 times its length. "
    "For tests only: a real camera needs the whole of every wait.\n";

// The cells of each line of the final table: its columns are set apart by two spaces or more.
std::vector<std::vector<std::string>> TableCells(const std::string& table) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(table);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        size_t at = 0;
        while (at < line.size()) {
            size_t gap = line.find("  ", at);
            if (gap == std::string::npos) gap = line.size();
            cells.push_back(line.substr(at, gap - at));
            at = line.find_first_not_of(' ', gap);
            if (at == std::string::npos) break;
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

// Fake cameras that take admin/quor, a folder with the list, the password file and the report,
// and the executable run against them. Each test uses addresses of its own (127.0.40.x,
// 127.0.41.x, ...), so tests that run side by side never meet.
class HeadlessRig {
  public:
    explicit HeadlessRig(int subnet) : subnet_(subnet) {}

    // A camera at 127.0.<subnet>.<host>:<port>; returns its address as the tool writes it.
    std::string AddCamera(int host, int port = 80,
                          const std::function<void(fakecam::Settings&)>& script = {}) {
        fakecam::Settings s;
        s.serial = "S" + std::to_string(host);
        s.administrator = kAdmin;
        s.acceptedCredentials = {kAdmin};
        s.openInquiries = {"inq=system"};
        s.progressStepMs = 1000;
        if (script) script(s);
        const std::string ip = "127.0." + std::to_string(subnet_) + "." + std::to_string(host);
        cameras.Add(ip, port, s);
        return cameras.back()->Address();
    }
    void WriteList(const std::string& text) { std::ofstream(folder + "/list.csv") << text; }
    std::string List() const { return folder + "/list.csv"; }
    std::string Password() const { return dir_.Password(); }
    std::string Report() const { return folder + "/report.csv"; }

    ProcessResult Run(std::vector<std::string> args, ProcessOptions options = {}) {
        options.environment = dir_.Environment(kScaleText);
        options.timeoutMs = 120000;
        args.insert(args.begin(), test::build::kUpgradeExecutable);
        ProcessResult r = RunProcess(args, options);
        // The run says first that its waits are scaled; the tests read what follows.
        if (!options.closedErr) {
            EXPECT_EQ(r.err.substr(0, kScaleNotice.size()), kScaleNotice);
            if (r.err.rfind(kScaleNotice, 0) == 0) r.err.erase(0, kScaleNotice.size());
        }
        return r;
    }
    // --batch with the list and the password file, then `more`.
    ProcessResult RunBatch(const std::vector<std::string>& more, ProcessOptions options = {}) {
        std::vector<std::string> args = {"--batch",         List(),    "--user", "admin",
                                         "--password-file", Password()};
        args.insert(args.end(), more.begin(), more.end());
        return Run(args, std::move(options));
    }
    // Whether any request to camera `k` carried these Basic credentials.
    bool SentCredentials(size_t k, const std::string& credentials) const {
        for (const auto& request : cameras[k]->Requests()) {
            if (request.Header("Authorization") == "Basic " + credentials) return true;
        }
        return false;
    }
    // Whether any camera was sent anything at all.
    bool AnyRequest() const {
        for (const auto& c : cameras) {
            if (!c->Requests().empty()) return true;
        }
        return false;
    }

  private:
    test::ToolFolder dir_{"headless", "quor"};

  public:
    const std::string folder = dir_.Path();
    test::FakeFleet cameras;

  private:
    int subnet_;
};

TEST(HeadlessBatchTest, MixedFaultsEachEndWithTheirReasonAndTheBatchGoesOn) {
    test::ScopedTimeScale scale(kScale);
    HeadlessRig rig(40);
    const std::string good = rig.AddCamera(2);
    const std::string refused = rig.AddCamera(3, 80, [](auto& s) { s.unauthorizedPaths = {"*"}; });
    const std::string silent = rig.AddCamera(4, 80, [](auto& s) { s.silentPaths = {"*"}; });
    const std::string dropped = rig.AddCamera(5, 80, [](auto& s) {
        s.dropAfterUploadBody = true;
        s.versionAfterUpgrade = "1.10";
    });
    const std::string stayOld =
        rig.AddCamera(6, 80, [](auto& s) { s.versionAfterUpgrade = "1.10"; });
    const std::string otherPort = rig.AddCamera(7, 8080);
    const std::string otherModel =
        rig.AddCamera(8, 80, [](auto& s) { s.modelName = "ZEB-QK4200"; });
    const std::string otherLogin = rig.AddCamera(9, 80, [](auto& s) {
        s.administrator = Base64Encode(std::string("root:other"));
        s.acceptedCredentials = {s.administrator};
    });
    ASSERT_EQ(otherPort, "127.0.40.7:8080");
    // The list as a site would write it: CR LF, an empty line, a port given with ":".
    rig.WriteList("127.0.40.2\r\n127.0.40.3\r\n\r\n127.0.40.4\r\n127.0.40.5\r\n127.0.40.6\r\n" +
                  otherPort + "\r\n127.0.40.8\r\n127.0.40.9\r\n");

    const ProcessResult r = rig.RunBatch({"--retain", "--report", rig.Report()});
    ASSERT_TRUE(r.started);
    ASSERT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;

    // One line per status change, "<address> <status>", from the camera's identity to its end.
    const std::vector<std::string> goodLines = LinesOf(r.out, good);
    ASSERT_GE(goodLines.size(), 5u) << r.out;
    EXPECT_EQ(std::vector<std::string>(goodLines.begin(), goodLines.begin() + 4),
              (std::vector<std::string>{"Found ZEB-QK420 version 1.10 (serial S2)", "Prepare",
                                        "Saving config file", "Uploading"}));
    EXPECT_EQ(goodLines.back(), "Completed");
    EXPECT_EQ(std::adjacent_find(goodLines.begin(), goodLines.end()), goodLines.end())
        << "a line without a change";
    const std::vector<std::string> stayOldLines = LinesOf(r.out, stayOld);
    ASSERT_FALSE(stayOldLines.empty());
    EXPECT_EQ(stayOldLines.back(), "Error2");
    EXPECT_EQ(LinesOf(r.out, refused),
              std::vector<std::string>{
                  "Not started: The camera asked for a login before saying what it is, which a "
                  "ZEB-QK420 does not do; it was sent no credentials."});
    EXPECT_EQ(LinesOf(r.out, otherLogin).back(), "Error3");
    EXPECT_EQ(LinesOf(r.out, silent),
              std::vector<std::string>{"Not started: No answer from the camera."});
    EXPECT_EQ(LinesOf(r.out, otherModel),
              std::vector<std::string>{"Not started: Model ZEB-QK4200 is not supported; this "
                                       "tool upgrades the ZEB-QK420 only."});
    EXPECT_EQ(LinesOf(r.out, otherPort).back(), "Completed");

    // The cameras that failed after their firmware went out run on settings they may not have
    // had: the report names the file of their own.
    auto keptFile = [&](const std::string& serial) {
        for (auto& e : fs::recursive_directory_iterator(rig.folder + "/settings")) {
            if (e.path().filename() == "zeb-qk420." + serial + ".cfg") return e.path().string();
        }
        return std::string("(none)");
    };
    const std::string keptS5 = " Its settings are kept in \"" + keptFile("S5") + "\".";
    const std::string keptS6 = " Its settings are kept in \"" + keptFile("S6") + "\".";
    auto quoted = [](std::string text) {
        for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 2))
            text.insert(at, 1, '"');
        return "\"" + text + "\"";
    };
    // The report: one row per line of the list, in its order.
    EXPECT_EQ(ReadFile(rig.Report()),
              "address,serial,old version,new version,final status,explanation\n"
              "127.0.40.2,S2,1.10,1.11,Completed,Completed successfully.\n"
              "127.0.40.3,,,,Not started,\"The camera asked for a login before saying what it is, "
              "which a ZEB-QK420 does not do; it was sent no credentials.\"\n"
              "127.0.40.4,,,,Not started,No answer from the camera.\n"
              "127.0.40.5,S5,1.10,,Error1," +
                  quoted("Network error (missing target)." + keptS5) +
                  "\n"
                  "127.0.40.6,S6,1.10,,Error2," +
                  quoted("Upgrade sequence error." + keptS6) +
                  "\n"
                  "127.0.40.7:8080,S7,1.10,1.11,Completed,Completed successfully.\n"
                  "127.0.40.8,,,,Not started,Model ZEB-QK4200 is not supported; this tool upgrades "
                  "the ZEB-QK420 only.\n"
                  "127.0.40.9,S9,1.10,,Error3,Login error.\n");
    // The final table closes the output, with the rows of the report ("-" for what is empty).
    const size_t table = r.out.rfind("\nAddress ");
    ASSERT_NE(table, std::string::npos) << r.out;
    const std::vector<std::vector<std::string>> tableRows = TableCells(r.out.substr(table + 1));
    ASSERT_EQ(tableRows.size(), 9u) << r.out;
    EXPECT_EQ(tableRows[0], (std::vector<std::string>{"Address", "Old version", "New version",
                                                      "Final status", "Explanation"}));
    EXPECT_EQ(tableRows[1], (std::vector<std::string>{"127.0.40.2", "1.10", "1.11", "Completed",
                                                      "Completed successfully."}));
    EXPECT_EQ(tableRows[3], (std::vector<std::string>{"127.0.40.4", "-", "-", "Not started",
                                                      "No answer from the camera."}));
    EXPECT_EQ(tableRows[5], (std::vector<std::string>{"127.0.40.6", "1.10", "-", "Error2",
                                                      "Upgrade sequence error." + keptS6}));

    // No camera that was not started was sent more than its identity inquiry, and that went
    // without the administrator's credentials: they go only to a camera that answered as one
    // of ours.
    for (size_t k : {1u, 2u, 6u, 7u}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rig.cameras[k]->GetEvents().reboots, 0);
        EXPECT_TRUE(rig.cameras[k]->RequestsTo("/command/versionup.cgi").empty());
    }
    for (size_t k : {1u, 2u, 6u}) EXPECT_FALSE(rig.SentCredentials(k, kAdmin)) << k;
    EXPECT_TRUE(rig.SentCredentials(0, kAdmin));
    // The settings of the two upgraded cameras went back to them; no backup was asked for, so
    // their saved files are gone.
    EXPECT_EQ(rig.cameras[0]->GetEvents().restores, 1);
    EXPECT_EQ(rig.cameras[5]->GetEvents().restores, 1);
}

// A camera's serial names its kept settings file: the path reaches the terminal filtered and
// the JSON report escaped, never with the camera's control characters or bidirectional override.
TEST(HeadlessBatchTest, AKeptFileNamedAfterAHostileSerialIsShownSafe) {
    test::ScopedTimeScale scale(kScale);
    HeadlessRig rig(53);
    const std::string c1 = "\xC2\x9B", rlo = "\xE2\x80\xAE";
    const std::string camera = rig.AddCamera(2, 80, [&](auto& s) {
        s.serial = "S" + c1 + "2" + rlo + "gfc";
        s.restoreFailures = 4;
    });
    rig.WriteList(camera + "\n");
    const std::string report = rig.folder + "/report.json";
    const ProcessResult r = rig.RunBatch({"--retain", "--report", report});
    ASSERT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(LinesOf(r.out, camera).back(), "Error7") << r.out;
    std::vector<std::string> kept;
    for (auto& e : fs::recursive_directory_iterator(rig.folder + "/settings")) {
        if (e.is_regular_file()) kept.push_back(e.path().string());
    }
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_TRUE(Contains(kept[0], c1 + "2" + rlo)) << "the file is named after the serial";
    const std::string json = ReadFile(report);
    for (const std::string* text : {&r.out, &json}) {
        EXPECT_FALSE(Contains(*text, c1)) << *text;
        EXPECT_FALSE(Contains(*text, rlo)) << *text;
    }
    EXPECT_TRUE(Contains(r.out, "zeb-qk420.S?2?gfc.cfg")) << r.out;
    EXPECT_TRUE(Contains(json, "zeb-qk420.S\\u009B2\\u202Egfc.cfg")) << json;
}

TEST(HeadlessBatchTest, EveryCameraCompletedExitsWithZero) {
    test::ScopedTimeScale scale(kScale);
    HeadlessRig rig(41);
    rig.AddCamera(2);
    rig.AddCamera(3, 1024);
    rig.WriteList("127.0.41.2\n127.0.41.3,1024\n");
    const ProcessResult r = rig.RunBatch({});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(LinesOf(r.out, "127.0.41.3:1024").back(), "Completed") << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(rig.Report()));
}

// A camera whose settings cannot be written back runs on its factory settings: it ends as
// Error7, not Completed, so the run exits with 1, and the report says where its settings are.
TEST(HeadlessBatchTest, ARefusedRestoreIsReportedAsError7) {
    test::ScopedTimeScale scale(kScale);
    HeadlessRig rig(48);
    const std::string camera = rig.AddCamera(2, 80, [](auto& s) { s.restoreFailures = 4; });
    rig.WriteList(camera + "\n");
    const ProcessResult r = rig.RunBatch({"--retain", "--report", rig.Report()});
    ASSERT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(LinesOf(r.out, camera).back(), "Error7") << r.out;

    // Kept although --backup was not given.
    std::vector<std::string> kept;
    for (auto& e : fs::recursive_directory_iterator(rig.folder + "/settings")) {
        if (e.is_regular_file()) kept.push_back(e.path().string());
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadFile(kept[0]), rig.cameras[0]->GetSettings().configBytes);
    EXPECT_EQ(ReadFile(rig.Report()),
              "address,serial,old version,new version,final status,explanation\n" + camera +
                  ",S2,1.10,,Error7,\"Cannot load config. Its settings are kept in \"\"" + kept[0] +
                  "\"\".\"\n");
}

// Ctrl-C, or the hang-up of a terminal that closed, while the first camera uploads (it holds
// the upload until the stop is in). One signal: no camera starts any more, the first runs to
// its end. Two: the first is cut off at once.
TEST(HeadlessBatchTest, AStopSignalAbortsTheBatchAndASecondEndsItAtOnce) {
    test::ScopedTimeScale scale(kScale);
    const struct {
        std::vector<int> sequence;
        int subnet;
    } cases[] = {{{SIGINT}, 42}, {{SIGHUP}, 44}, {{SIGINT, SIGTERM}, 43}};
    for (const auto& c : cases) {
        const int signals = static_cast<int>(c.sequence.size());
        SCOPED_TRACE(c.sequence.front());
        HeadlessRig rig(c.subnet);
        const std::string prefix = "127.0." + std::to_string(c.subnet) + ".";
        rig.AddCamera(2, 80, [](auto& s) { s.holdUploadBody = true; });
        rig.AddCamera(3);
        rig.AddCamera(4);
        rig.WriteList(prefix + "2\n" + prefix + "3\n" + prefix + "4\n");
        int sent = 0;
        bool released = false;
        ProcessOptions options;
        options.onOutput = [&](const std::string& out, const std::string& err, int pid) {
            if (sent == 0 && Contains(out, prefix + "2 Uploading\n")) {
                for (sent = 0; sent < signals; ++sent) kill(pid, c.sequence[sent]);
            }
            if (signals == 1 && !released && Contains(err, "stopping:")) {
                released = true;
                rig.cameras[0]->Update([](auto& s) { s.holdUploadBody = false; });
            }
        };
        const ProcessResult r = rig.RunBatch({"--report", rig.Report()}, options);
        ASSERT_FALSE(r.timedOut) << r.out << r.err;
        EXPECT_EQ(r.exitCode, 3) << "stopped by a signal\n" << r.out << r.err;
        const std::string first =
            signals == 1 ? prefix + "2,S2,1.10,1.11,Completed,Completed successfully.\n"
                         : prefix +
                               "2,S2,1.10,,Interrupted,Stopped at once while "
                               "Uploading; the camera may need to be upgraded "
                               "again.\n";
        const std::string behind = signals == 1
                                       ? "The batch was aborted before this camera's turn."
                                       : "The batch was stopped before this camera's turn.";
        EXPECT_EQ(ReadFile(rig.Report()),
                  "address,serial,old version,new version,final status,explanation\n" + first +
                      prefix + "3,S3,1.10,,Not started," + behind + "\n" + prefix +
                      "4,S4,1.10,,Not started," + behind + "\n");
        for (int k : {1, 2}) {
            EXPECT_EQ(rig.cameras[k]->GetEvents().reboots, 0);
            EXPECT_TRUE(rig.cameras[k]->RequestsTo("/command/versionup.cgi").empty());
        }
    }
}

// The second signal comes after the first camera's firmware went out and before its saved
// settings went back (it is away, restarting): the report says where the settings are kept, and
// the file is there.
TEST(HeadlessBatchTest, StoppedAtOnceBetweenFirmwareAndSettingsTellsWhereTheSettingsAre) {
    test::ScopedTimeScale scale(kScale);
    HeadlessRig rig(46);
    const std::string settings = "[camera]\nname=kept\n";
    rig.AddCamera(2, 80, [&](auto& s) {
        s.configBytes = settings;
        s.upgradeAwayMs = 3'600'000;  // it stays away while the test stops the batch
    });
    rig.WriteList("127.0.46.2\n");
    bool sent = false;
    ProcessOptions options;
    options.onOutput = [&](const std::string& out, const std::string&, int pid) {
        if (!sent && Contains(out, "127.0.46.2 Rebooting\n")) {
            sent = true;
            kill(pid, SIGINT);
            kill(pid, SIGTERM);
        }
    };
    const ProcessResult r = rig.RunBatch({"--retain", "--report", rig.Report()}, options);
    ASSERT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    const std::string report = ReadFile(rig.Report());
    const std::string told =
        "Interrupted,\"Stopped at once while Rebooting, after the new firmware was sent; settings "
        "not restored, kept in ";
    const size_t at = report.find(told);
    ASSERT_NE(at, std::string::npos) << report;
    const size_t pathAt = at + told.size();
    const std::string path = report.substr(pathAt, report.find(".\"\n", pathAt) - pathAt);
    EXPECT_EQ(path.rfind(rig.folder + "/settings/", 0), 0u) << path;
    EXPECT_EQ(ReadFile(path), settings) << path;
    EXPECT_TRUE(Contains(LinesOf(r.out, "127.0.46.2").back(), "settings not restored, kept in "))
        << r.out;
}

// A batch whose output goes away: standard output read by `head -n 1`, or standard error closed
// from the start. Every camera still completes, settings restored, and the report is whole.
TEST(HeadlessBatchTest, OutputThatGoesAwayNeverStopsTheBatch) {
    test::ScopedTimeScale scale(kScale);
    for (const bool closeOut : {true, false}) {
        SCOPED_TRACE(closeOut ? "stdout read by head -n 1" : "stderr closed");
        const int subnet = closeOut ? 47 : 52;
        const std::string prefix = "127.0." + std::to_string(subnet) + ".";
        HeadlessRig rig(subnet);
        rig.AddCamera(2);
        rig.AddCamera(3);
        rig.WriteList(prefix + "2\n" + prefix + "3\n");
        ProcessOptions options;
        options.outLines = closeOut ? 1 : 0;
        options.closedErr = !closeOut;
        const ProcessResult r = rig.RunBatch({"--retain", "--report", rig.Report()}, options);
        ASSERT_FALSE(r.timedOut) << r.out << r.err;
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(ReadFile(rig.Report()),
                  "address,serial,old version,new version,final status,explanation\n" + prefix +
                      "2,S2,1.10,1.11,Completed,Completed successfully.\n" + prefix +
                      "3,S3,1.10,1.11,Completed,Completed successfully.\n");
        for (const auto& camera : rig.cameras) EXPECT_EQ(camera->GetEvents().restores, 1);
        if (closeOut) {
            // What `head -n 1` kept: one camera's identity.
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
            EXPECT_TRUE(Contains(r.out, " Found ZEB-QK420 version 1.10 (serial S")) << r.out;
        } else {
            EXPECT_EQ(LinesOf(r.out, prefix + "3").back(), "Completed") << r.out;
        }
    }
}

// A list saved by a system with CR-only line ends and a byte-order mark, and cameras whose
// texts would drive a terminal or a spreadsheet: every address is read whole, and what the
// cameras said reaches the terminal and the report only as safe text.
TEST(HeadlessBatchTest, ListsFromOtherSystemsAndHostileCameraTexts) {
    test::ScopedTimeScale scale(kScale);
    HeadlessRig rig(49);
    rig.AddCamera(2, 80, [](auto& s) { s.serial = "=1+1"; });
    rig.AddCamera(3, 80, [](auto& s) {
        s.modelName = "ZEB\u009b2J\u202eQK420\xff";
        s.serial = "+1+1";
    });
    rig.AddCamera(4, 8080);
    rig.WriteList(
        "\xEF\xBB\xBF"
        "127.0.49.2\r127.0.49.3\r\r127.0.49.4:8080\r");
    const ProcessResult r = rig.RunBatch({"--report", rig.Report()});
    ASSERT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(ReadFile(rig.Report()),
              "address,serial,old version,new version,final status,explanation\n"
              "127.0.49.2,'=1+1,1.10,1.11,Completed,Completed successfully.\n"
              "127.0.49.3,,,,Not started,Model ZEB?2J?QK420? is not supported; this tool "
              "upgrades the ZEB-QK420 only.\n"
              "127.0.49.4:8080,S4,1.10,1.11,Completed,Completed successfully.\n");
    EXPECT_EQ(LinesOf(r.out, "127.0.49.2").front(), "Found ZEB-QK420 version 1.10 (serial =1+1)");
    EXPECT_EQ(LinesOf(r.out, "127.0.49.3"),
              std::vector<std::string>{"Not started: Model ZEB?2J?QK420? is not supported; "
                                       "this tool upgrades the ZEB-QK420 only."});
    for (const char* unsafe : {"\xc2\x9b", "\xe2\x80\xae", "\xff", "\x1b"}) {
        EXPECT_FALSE(Contains(r.out, unsafe)) << r.out;
        EXPECT_FALSE(Contains(ReadFile(rig.Report()), unsafe));
    }
}

// A camera that trickles its settings file, one byte a second: the download's overall limit
// ends it with its settings error, and the camera behind it starts and completes.
TEST(HeadlessBatchTest, ACameraThatTricklesItsSettingsEndsWithItsErrorAndTheNextStarts) {
    test::ScopedTimeScale scale(kScale);
    HeadlessRig rig(50);
    rig.AddCamera(2, 80, [](auto& s) {
        s.configBytes = std::string(4000, 'x');
        s.configByteMs = 1000;
    });
    rig.AddCamera(3);
    rig.WriteList("127.0.50.2\n127.0.50.3\n");
    const ProcessResult r = rig.RunBatch({"--retain", "--report", rig.Report()});
    ASSERT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const std::string report = ReadFile(rig.Report());
    EXPECT_TRUE(Contains(report, "127.0.50.2,S2,1.10,,Error6,")) << report;
    EXPECT_TRUE(Contains(report, "127.0.50.3,S3,1.10,1.11,Completed,")) << report;
    EXPECT_TRUE(rig.cameras[0]->RequestsTo("/command/versionup.cgi").empty());
}

// The password from standard input (a script's pipe), and from a file an editor saved with a
// byte-order mark and left readable by others: both are taken, the second with a warning.
TEST(HeadlessBatchTest, PasswordFromStandardInputOrAFileAsPeopleMakeThem) {
    test::ScopedTimeScale scale(kScale);
    HeadlessRig rig(51);
    rig.AddCamera(2);
    rig.AddCamera(3);
    rig.WriteList("127.0.51.2\n");
    ProcessOptions piped;
    piped.input = "quor\nnot the password\n";
    const ProcessResult fromInput =
        rig.Run({"--batch", rig.List(), "--user", "admin", "--password-file", "-"}, piped);
    EXPECT_EQ(fromInput.exitCode, 0) << fromInput.out << fromInput.err;
    EXPECT_EQ(fromInput.err, "");

    rig.WriteList("127.0.51.3\n");
    const std::string edited = rig.folder + "/edited";
    std::ofstream(edited) << "\xEF\xBB\xBFquor\r\n";
    chmod(edited.c_str(), 0644);
    const ProcessResult fromFile =
        rig.Run({"--batch", rig.List(), "--user", "admin", "--password-file", edited});
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.out << fromFile.err;
    EXPECT_EQ(fromFile.err, "quor-upgrade: warning: the password file " + edited +
                                " can be read by other users of this computer (chmod 600 " +
                                edited + ")\n");
    for (const auto& camera : rig.cameras) EXPECT_EQ(camera->GetEvents().upgrades, 1);

    // The list itself from standard input, as a script pipes it in.
    ProcessOptions list;
    list.input = "# the cameras of the hall\n127.0.51.3\n";
    const ProcessResult listFromInput =
        rig.Run({"--batch", "-", "--user", "admin", "--password-file", rig.Password()}, list);
    EXPECT_EQ(listFromInput.exitCode, 0) << listFromInput.out << listFromInput.err;
    EXPECT_EQ(rig.cameras[1]->GetEvents().upgrades, 2);
}

// Where a report may go besides a regular file: standard output ("-", the progress then on
// standard error, here as JSON lines), a FIFO that a reader holds (written in place, still a
// FIFO afterwards), never through a symbolic link (refused before any camera is asked). Without
// a terminal every progress line starts with its UTC time.
TEST(HeadlessBatchTest, ReportsGoToStandardOutputOrAFifoAndNeverThroughASymlink) {
    test::ScopedTimeScale scale(kScale);
    HeadlessRig rig(53);
    rig.AddCamera(2);
    rig.AddCamera(3);
    rig.WriteList("127.0.53.2\n");
    auto expected = [](int host) {
        return "address,serial,old version,new version,final status,explanation\n127.0.53." +
               std::to_string(host) + ",S" + std::to_string(host) +
               ",1.10,1.11,Completed,Completed successfully.\n";
    };

    const ProcessResult toOut = rig.RunBatch({"--report", "-", "--progress", "json"});
    EXPECT_EQ(toOut.exitCode, 0) << toOut.err;
    EXPECT_EQ(toOut.out, expected(2));
    std::vector<std::string> events;
    std::istringstream lines(toOut.err);
    for (std::string line; std::getline(lines, line);) events.push_back(line);
    ASSERT_GE(events.size(), 3u) << toOut.err;
    EXPECT_EQ(test::SchemaProblems("progress.schema.json", events), "");
    EXPECT_TRUE(Contains(events.front(),
                         "\"address\": \"127.0.53.2\", \"port\": 80, "
                         "\"status\": \"Found\""))
        << events.front();
    EXPECT_TRUE(Contains(events.back(),
                         "\"status\": \"Completed\", \"explanation\": null, "
                         "\"percent\": 100}"))
        << events.back();

    rig.WriteList("127.0.53.3\n");
    const std::string fifo = rig.folder + "/report.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        read.assign(std::istreambuf_iterator<char>(in), {});
    });
    const ProcessResult toFifo = rig.RunBatch({"--report", fifo});
    // Should the run not have opened it, the reader is let go.
    if (const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) close(fd);
    reader.join();
    EXPECT_EQ(toFifo.exitCode, 0) << toFifo.err;
    EXPECT_EQ(read, expected(3));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(LinesOf(toFifo.out, "127.0.53.3").back(), "Completed") << toFifo.out;
    EXPECT_TRUE(std::regex_search(
        toFifo.out,
        std::regex("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ 127\\.0\\.53\\.3 Found")))
        << toFifo.out;

    const size_t requests = rig.cameras[0]->Requests().size() + rig.cameras[1]->Requests().size();
    const std::string target = rig.folder + "/elsewhere.csv";
    std::ofstream(target) << "kept\n";
    const std::string link = rig.folder + "/report.csv";
    fs::create_symlink(target, link);
    const ProcessResult throughLink = rig.RunBatch({"--report", link});
    EXPECT_EQ(throughLink.exitCode, 2);
    EXPECT_EQ(throughLink.err.rfind("quor-upgrade: the report " + link + " is a symbolic link", 0),
              0u)
        << throughLink.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "kept\n");
    EXPECT_EQ(rig.cameras[0]->Requests().size() + rig.cameras[1]->Requests().size(), requests)
        << "nothing is sent to any camera";
}

// Everything wrong with the command line or the files is refused before any camera is asked
// anything: status 2, the reason, and the usage where the command line was at fault.
TEST(HeadlessBatchTest, RefusedRequestsSendNothing) {
    HeadlessRig rig(45);
    rig.AddCamera(2);
    std::ofstream(rig.folder + "/empty");
    std::ofstream(rig.folder + "/long") << "abcdefghijklmnopq\n";
    std::ofstream(rig.folder + "/blank-first") << "\nquor\n";
    // The password file under another name of the list: a list error would print its line.
    fs::create_symlink(rig.List(), rig.folder + "/list-link");
    const std::string list = rig.List();
    const std::string pw = rig.Password();
    // One camera more than a batch takes; the last line repeats the first, but the count is what
    // refuses the list.
    std::string tooMany;
    for (int k = 0; k < 4096; ++k)
        tooMany +=
            "127.0." + std::to_string(45 + k / 250) + "." + std::to_string(2 + k % 250) + "\r\n";
    tooMany += "127.0.45.2\r\n";
    const struct {
        std::string listText;
        std::vector<std::string> args;  // after the program name
        std::string message;            // what stderr begins with, after "quor-upgrade: "
        bool usage;
    } cases[] = {
        {"127.0.45.2\n",
         {"--batch", list, "--password-file", pw},
         "--batch needs --user NAME",
         true},
        {"127.0.45.2\n",
         {"--batch", list, "--user", "admin"},
         "--batch needs --password-file FILE",
         true},
        {"127.0.45.2\n",
         {"--batch", list, "--user", "admin", "--password-file", pw, "--backup"},
         "--backup keeps the settings that --retain saves",
         true},
        {"127.0.45.2\n", {"--retain"}, "--retain is only for --batch", true},
        {"127.0.45.2\n",
         {"--batch", list, "--user", "admin", "--password", "quor"},
         "--password is not taken",
         true},
        {"127.0.45.2\n",
         {"--batch", list, "--user", "administrator1234", "--password-file", pw},
         "--user: the name is longer than 16 characters",
         true},
        {"127.0.45.2\n",
         {"--batch", list, "--user=ad:min", "--password-file", pw},
         "--user: a name cannot hold \":\"",
         true},
        {"127.0.45.2\n",
         {"--batch", list, "--user", "admin", "--password-file", rig.folder + "/none"},
         "cannot read the password file " + rig.folder + "/none: no such file",
         false},
        {"127.0.45.2\n",
         {"--batch", list, "--user", "admin", "--password-file", rig.folder + "/empty"},
         "the password file " + rig.folder + "/empty is empty",
         false},
        {"127.0.45.2\n",
         {"--batch", list, "--user", "admin", "--password-file", rig.folder + "/long"},
         "the password in " + rig.folder + "/long is longer than 16 characters",
         false},
        {"127.0.45.2\n",
         {"--batch", list, "--user", "admin", "--password-file", rig.folder + "/blank-first"},
         "the first line of the password file " + rig.folder + "/blank-first is empty",
         false},
        {"127.0.45.2\n",
         {"--batch", list, "--user", "admin", "--password-file", "-"},
         "standard input is empty",
         false},
        {"12345678\n",
         {"--batch", list, "--user", "admin", "--password-file", rig.folder + "/list-link"},
         "the camera list " + list + " and the password file " + rig.folder +
             "/list-link are the same file",
         false},
        {"127.0.45.2\n127.0.45.3\n\n192.168.0.300\n",
         {"--batch", list, "--user", "admin", "--password-file", pw},
         list + ": Invalid address or port number.\nLine004:>192.168.0.300\n",
         false},
        // Comments, blanks and a header are taken; the line at fault is named by its number in
        // the file, and shown as safe text.
        {"Address\n# site A\n  127.0.45.2   # door\n127.0.45.3\x1b[2J\n",
         {"--batch", list, "--user", "admin", "--password-file", pw},
         list + ": Invalid format.\nLine004:>127.0.45.3?[2J\n",
         false},
        {"127.0.45.2:8080\n127.0.45.3,80\n",
         {"--batch", list, "--user", "admin", "--password-file", pw},
         list + ": Invalid format.\n",
         false},
        {"127.0.45.2\n127.0.45.3\n127.0.45.2:8080\n",
         {"--batch", list, "--user", "admin", "--password-file", pw},
         list + ": Line001 and Line003 name the same camera (127.0.45.2)",
         false},
        {"\n\n",
         {"--batch", list, "--user", "admin", "--password-file", pw},
         list + ": the list names no camera",
         false},
        {tooMany,
         {"--batch", list, "--user", "admin", "--password-file", pw},
         list + ": more than 4096 cameras; a batch takes at most 4096 (split the list)\n",
         false},
        {"127.0.45.2\n",
         {"--batch", list, "--user", "admin", "--password-file", pw, "--report",
          rig.folder + "/missing/report.csv"},
         "cannot write the report: ",
         false},
        {"127.0.45.2\n",
         {"--batch", list, "--user", "admin", "--password-file", pw, "--report", list},
         "the report " + list + " would replace " + list,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        rig.WriteList(c.listText);
        const ProcessResult r = rig.Run(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("quor-upgrade: " + c.message, 0), 0u) << r.err;
        EXPECT_EQ(Contains(r.err, "Try 'quor-upgrade --help' for more information."), c.usage)
            << r.err;
        EXPECT_FALSE(Contains(r.err, "quor\n")) << "the password is never shown";
    }
    EXPECT_FALSE(rig.AnyRequest());

    // --ask-password in a session without a terminal: there is nobody to ask.
    rig.WriteList("127.0.45.2\n");
    ProcessOptions detached;
    detached.environment = {{"QUOR_TIME_SCALE", std::nullopt}};
    const ProcessResult asked = RunProcess({"setsid", "-w", test::build::kUpgradeExecutable,
                                            "--batch", list, "--user", "admin", "--ask-password"},
                                           detached);
    ASSERT_TRUE(asked.started);
    EXPECT_EQ(asked.exitCode, 2) << asked.err;
    EXPECT_EQ(asked.err.rfind("quor-upgrade: --ask-password: there is no terminal to ask on", 0),
              0u)
        << asked.err;
    EXPECT_FALSE(rig.AnyRequest());
}

}  // namespace
}  // namespace quor
