// Recovery from the command line, end to end: a real batch killed in the middle of an upgrade,
// the fake camera going on without it, and the real executable's --recover afterwards.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BuildPaths.h"
#include "ChildProcess.h"
#include "FakeFleet.h"
#include "MiniJson.h"
#include "ScopedStateHome.h"
#include "ScopedTimeScale.h"
#include "ToolFolder.h"
#include "WaitFor.h"
#include "camera/ConfigBackup.h"
#include "camera/UpgradeStatus.h"
#include "fakecam/FakeCamera.h"
#include "journal/JournalContents.h"
#include "journal/JournalRecord.h"
#include "journal/JournalStore.h"
#include "journal/UpgradeJournal.h"
#include "platform/Base64.h"

namespace quor {
namespace {

using enum UpgradeStatus;

namespace fs = std::filesystem;
using test::Contains;
using test::ProcessOptions;
using test::ProcessResult;
using test::ReadFile;
using test::RunProcess;

constexpr double kScale = 0.01;
const std::string kUser = Base64Encode(std::string("admin:user-pw"));
// The factory administrator built into the tool, in force after an upgrade.
const std::string kFactory = Base64Encode(std::string("admin:quor"));

// Fake cameras that take the user's account before their upgrade and the factory one after
// it, a folder with the list and the password, and the executable run against them with the
// settings folder and the journals in the test's own folders.
class RecoveryRig {
  public:
    explicit RecoveryRig(int subnet) : subnet_(subnet) {}
    fakecam::FakeCamera& AddCamera(int host) {
        fakecam::Settings s;
        s.serial = "S" + std::to_string(host);
        s.administrator = kUser;
        s.acceptedCredentials = {kUser};
        s.factoryCredentials = kFactory;
        s.openInquiries = {"inq=system"};
        s.configBytes = "[camera]\nname=own settings of camera " + std::to_string(host) + "\n";
        const std::string ip = "127.0." + std::to_string(subnet_) + "." + std::to_string(host);
        return cameras.Add(ip, 80, s);
    }
    std::string Settings() const { return dir_.Settings(); }
    std::string State() const { return stateHome.empty() ? dir_.State() : stateHome; }
    ProcessResult Run(std::vector<std::string> args, ProcessOptions options = {}) {
        options.environment = dir_.Environment("0.01");
        for (auto& [name, value] : options.environment)
            if (name == "XDG_STATE_HOME") value = State();
        options.timeoutMs = 120000;
        args.insert(args.begin(), test::build::kUpgradeExecutable);
        return RunProcess(args, options);
    }

    // A batch of the list in the rig's folder, with Retain and `extra` options.
    ProcessResult Batch(std::vector<std::string> extra = {}, ProcessOptions options = {}) {
        std::vector<std::string> args = {"--batch", folder + "/list",  "--user",
                                         "admin",   "--password-file", folder + "/password",
                                         "--retain"};
        args.insert(args.end(), extra.begin(), extra.end());
        return Run(args, options);
    }
    // A batch killed (SIGKILL) as soon as `camera` has its whole firmware image: the camera goes
    // on without the tool.
    ProcessResult BatchKilledAfterUpload(fakecam::FakeCamera& camera) {
        auto pid = std::make_shared<std::atomic<int>>(0);
        auto killed = std::make_shared<std::atomic<bool>>(false);
        camera.SetRequestObserver([pid, killed](const fakecam::RecordedRequest& request) {
            if (request.path == "/command/versionup.cgi" && request.bodyComplete &&
                pid->load() > 0 && !killed->exchange(true))
                kill(pid->load(), SIGKILL);
        });
        ProcessOptions options;
        options.onOutput = [pid](const std::string&, const std::string&, int p) { pid->store(p); };
        ProcessResult r = Batch({}, options);
        camera.SetRequestObserver(nullptr);
        EXPECT_TRUE(killed->load()) << r.out << r.err;
        EXPECT_EQ(r.exitCode, 128 + SIGKILL) << r.out << r.err;
        return r;
    }
    // The journals of the runs (not the ones set aside).
    std::vector<std::string> Journals() const {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(State() + "/quor-upgrade", ec)) {
            if (entry.path().extension() == ".journal") files.push_back(entry.path());
        }
        return files;
    }

  private:
    test::ToolFolder dir_{"recovery", "user-pw"};

  public:
    const std::string folder = dir_.Path();
    std::string stateHome;  // XDG_STATE_HOME of the runs; a folder of the rig's own when empty
    test::FakeFleet cameras;

  private:
    int subnet_;
};

TEST(RecoveryTest, KilledBatchIsRecoveredOnceFromTheCommandLine) {
    test::ScopedTimeScale scale(kScale);
    RecoveryRig rig(60);
    fakecam::FakeCamera& first = rig.AddCamera(2);
    rig.AddCamera(3);
    std::ofstream(rig.folder + "/list") << "127.0.60.2\n127.0.60.3\n";

    // SIGKILL as soon as the first camera has the whole image: the camera goes on writing it
    // and comes back on the new firmware with its factory settings, without the tool.
    std::atomic<int> pid{0};
    std::atomic<bool> killed{false};
    first.SetRequestObserver([&](const fakecam::RecordedRequest& request) {
        if (request.path == "/command/versionup.cgi" && request.bodyComplete && pid.load() > 0 &&
            !killed.exchange(true)) {
            kill(pid.load(), SIGKILL);
        }
    });
    ProcessOptions options;
    options.onOutput = [&](const std::string&, const std::string&, int p) { pid.store(p); };
    // The settings go to a folder chosen for the batch; the recovery is not told it again.
    const std::string chosen = rig.folder + "/chosen";
    const ProcessResult batch =
        rig.Run({"--batch", rig.folder + "/list", "--user", "admin", "--password-file",
                 rig.folder + "/password", "--retain", "--settings-dir", chosen},
                options);
    ASSERT_FALSE(batch.timedOut) << batch.out << batch.err;
    ASSERT_TRUE(killed.load()) << batch.out << batch.err;
    ASSERT_EQ(batch.exitCode, 128 + SIGKILL) << batch.out << batch.err;
    ASSERT_TRUE(
        test::WaitFor([&] { return first.CurrentVersion() == "1.11" && !first.IsAway(); }, 60000));
    EXPECT_TRUE(first.RequestsTo("/command/all-configuration.cgi").empty());

    // The journal left behind names the camera and its settings file, on disk before the
    // firmware went out.
    const std::string journals = rig.State() + "/quor-upgrade";
    struct stat folderMode {};
    ASSERT_EQ(stat(journals.c_str(), &folderMode), 0);
    EXPECT_EQ(folderMode.st_mode & 0777, 0700u);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(journals)) {
        if (entry.path().extension() == ".journal") files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u);
    struct stat fileMode {};
    ASSERT_EQ(stat(files[0].c_str(), &fileMode), 0);
    EXPECT_EQ(fileMode.st_mode & 0777, 0600u);
    const JournalContents contents = ReadJournal(ReadFile(files[0]));
    ASSERT_TRUE(contents.Trusted()) << contents.problem;
    EXPECT_EQ(contents.mode, "command-line-batch");
    EXPECT_TRUE(contents.retain);
    EXPECT_FALSE(contents.closed);
    const std::vector<JournalCamera> interrupted = contents.InterruptedCameras();
    ASSERT_GE(interrupted.size(), 1u);
    EXPECT_EQ(interrupted[0].address, "127.0.60.2");
    EXPECT_TRUE(interrupted[0].firmwareSent);
    ASSERT_FALSE(interrupted[0].settingsPath.empty());
    EXPECT_EQ(interrupted[0].settingsPath.rfind(chosen + "/", 0), 0u)
        << interrupted[0].settingsPath;
    EXPECT_EQ(contents.settingsFolder, chosen);
    struct stat chosenMode {};
    ASSERT_EQ(stat(chosen.c_str(), &chosenMode), 0);
    EXPECT_EQ(chosenMode.st_mode & 0777, 0700u);
    EXPECT_EQ(ReadFile(interrupted[0].settingsPath), first.GetSettings().configBytes);

    const std::string report = rig.folder + "/recovered.csv";
    const ProcessResult recovered = rig.Run({"--recover", "--report", report});
    ASSERT_FALSE(recovered.timedOut) << recovered.out << recovered.err;
    EXPECT_EQ(recovered.exitCode, 0) << recovered.out << recovered.err;
    EXPECT_TRUE(Contains(recovered.out,
                         "127.0.60.2 Restored: Its settings were written back; it "
                         "answers on version 1.11.\n"))
        << recovered.out;
    // Its own settings went back, with the factory account, once.
    const auto restores = first.RequestsTo("/command/all-configuration.cgi");
    ASSERT_EQ(restores.size(), 1u);
    EXPECT_NE(restores[0].body.find(first.GetSettings().configBytes), std::string::npos);
    EXPECT_EQ(restores[0].Header("Authorization"), "Basic " + kFactory);
    EXPECT_TRUE(rig.cameras[1]->RequestsTo("/command/all-configuration.cgi").empty());
    const std::string csv = ReadFile(report);
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "address,serial,old version,new version,final status,explanation");
    EXPECT_TRUE(Contains(csv, "127.0.60.2,S2,1.10,1.11,Restored,")) << csv;
    // Without Backup the file goes once the settings are back, as after a whole upgrade.
    EXPECT_FALSE(fs::exists(interrupted[0].settingsPath));

    const ProcessResult again = rig.Run({"--recover"});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(again.out, "Nothing to recover.\n");
}

// A run that is still alive holds its journal's lock: another copy of the tool leaves it alone,
// and takes it once the run is gone without its closing record.
TEST(RecoveryTest, ALiveRunIsNotTakenForAnInterruptedOne) {
    test::ScopedTimeScale scale(kScale);
    RecoveryRig rig(61);
    test::ScopedStateHome state;
    rig.stateHome = state.Path();
    auto journal = std::make_unique<UpgradeJournal>();
    ASSERT_TRUE(journal->Begin(JournalMode::CommandLineBatch, {.retain = false}));
    // Nothing answers at this address: were the run taken for interrupted, the camera would
    // be reported as not settled.
    journal->Camera(0, "127.0.61.9", 80, "ZEB-QK420", "S9", "", "1.10");
    journal->Status(0, kUploading);
    journal->Step(0, CameraStep::Firmware, nullptr);

    const ProcessResult live = rig.Run({"--recover"});
    EXPECT_EQ(live.exitCode, 0) << live.out << live.err;
    EXPECT_EQ(live.out, "Nothing to recover.\n");

    journal.reset();  // the run dies: its lock goes, its closing record never came
    const ProcessResult dead = rig.Run({"--recover"});
    EXPECT_EQ(dead.exitCode, 1) << dead.out << dead.err;
    EXPECT_TRUE(Contains(dead.out, "127.0.61.9 Not settled: No answer from the camera"))
        << dead.out;
}

// A journal that cannot be written never stops an upgrade: the batch says so once and goes on.
TEST(RecoveryTest, AJournalThatCannotBeWrittenIsToldOnceAndTheBatchGoesOn) {
    test::ScopedTimeScale scale(kScale);
    RecoveryRig rig(62);
    rig.AddCamera(2);
    std::ofstream(rig.folder + "/list") << "127.0.62.2\n";
    rig.stateHome = rig.folder + "/password";  // a file: no folder can be made under it
    const ProcessResult r = rig.Run({"--batch", rig.folder + "/list", "--user", "admin",
                                     "--password-file", rig.folder + "/password", "--retain"});
    ASSERT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "127.0.62.2 Completed\n")) << r.out;
    const std::string told =
        "quor-upgrade: The upgrade journal cannot be written (cannot create "
        "the folder " +
        rig.folder + "/password/quor-upgrade). The upgrade goes on";
    EXPECT_TRUE(Contains(r.err, told)) << r.err;
    EXPECT_EQ(r.err.find("journal"), r.err.rfind("journal")) << r.err;
}

// A camera still writing its new firmware answers on its old version: that proves nothing
// until the whole time a camera may take to write and restart has passed since its firmware
// went out. Until then it is not settled and its journal stays.
TEST(RecoveryTest, ACameraStillWritingItsFirmwareIsNotSettled) {
    test::ScopedTimeScale scale(kScale);
    RecoveryRig rig(80);
    fakecam::FakeCamera& camera = rig.AddCamera(2);
    camera.Update([](fakecam::Settings& s) {
        s.writeBeforeRestartMs = 1000000;  // 10 s here
        s.upgradeAwayMs = 5000;
    });
    std::ofstream(rig.folder + "/list") << "127.0.80.2\n";
    rig.BatchKilledAfterUpload(camera);
    ASSERT_EQ(camera.CurrentVersion(), "1.10");

    const ProcessResult early = rig.Run({"--recover"});
    EXPECT_EQ(early.exitCode, 1) << early.out << early.err;
    EXPECT_TRUE(std::regex_search(
        early.out,
        std::regex("\n?127\\.0\\.80\\.2 Still writing: ask again after \\d\\d:\\d\\d\n")))
        << early.out;
    EXPECT_TRUE(camera.RequestsTo("/command/all-configuration.cgi").empty());

    // It restarts on the new firmware with its factory settings: its own go back.
    ASSERT_TRUE(test::WaitFor([&] { return camera.CurrentVersion() == "1.11" && !camera.IsAway(); },
                              60000));
    const ProcessResult late = rig.Run({"--recover"});
    EXPECT_EQ(late.exitCode, 0) << late.out << late.err;
    EXPECT_TRUE(Contains(late.out, "127.0.80.2 Restored: ")) << late.out;
    const auto restores = camera.RequestsTo("/command/all-configuration.cgi");
    ASSERT_EQ(restores.size(), 1u);
    EXPECT_NE(restores[0].body.find(camera.GetSettings().configBytes), std::string::npos);
}

// A camera that ends with an error after its firmware went out (here the upload's connection
// dropped and it stayed away past every wait) runs on its factory settings once it is back: its
// report names its settings file, and the recovery offers it.
TEST(RecoveryTest, AnErrorAfterTheFirmwareLeavesTheCameraToRecover) {
    test::ScopedTimeScale scale(kScale);
    RecoveryRig rig(81);
    fakecam::FakeCamera& camera = rig.AddCamera(2);
    camera.Update([](fakecam::Settings& s) {
        s.dropAfterUploadBody = true;
        s.upgradeAwayMs = 1000000;  // 10 s here: past the search and the checks
    });
    std::ofstream(rig.folder + "/list") << "127.0.81.2\n";
    const std::string report = rig.folder + "/report.csv";
    const ProcessResult batch = rig.Batch({"--report", report});
    ASSERT_FALSE(batch.timedOut) << batch.out << batch.err;
    EXPECT_EQ(batch.exitCode, 1) << batch.out << batch.err;
    const std::vector<std::string> lines = test::LinesOf(batch.out, "127.0.81.2");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Error1") << batch.out;
    EXPECT_TRUE(Contains(ReadFile(report), "Its settings are kept in \"\"" + rig.Settings()))
        << ReadFile(report);

    ASSERT_TRUE(test::WaitFor([&] { return camera.CurrentVersion() == "1.11" && !camera.IsAway(); },
                              60000));
    const ProcessResult recovered = rig.Run({"--recover"});
    EXPECT_EQ(recovered.exitCode, 0) << recovered.out << recovered.err;
    EXPECT_TRUE(Contains(recovered.out, "127.0.81.2 Restored: ")) << recovered.out;
    EXPECT_EQ(camera.GetEvents().restores, 1);
}

// A batch killed after a camera's upload and run again with --skip-current recovers that camera
// first: never "Skipped" over its factory settings. While its settings cannot go back it needs
// recovery (exit status 1); once they have, it is on the carried version and skipped.
TEST(RecoveryTest, ABatchRunAgainRecoversItsOpenCameraFirst) {
    test::ScopedTimeScale scale(kScale);
    RecoveryRig rig(82);
    fakecam::FakeCamera& camera = rig.AddCamera(2);
    std::ofstream(rig.folder + "/list") << "127.0.82.2\n";
    rig.BatchKilledAfterUpload(camera);
    ASSERT_TRUE(test::WaitFor([&] { return camera.CurrentVersion() == "1.11" && !camera.IsAway(); },
                              60000));
    const std::string path = ReadJournal(ReadFile(rig.Journals().at(0))).cameras.at(0).settingsPath;
    ASSERT_FALSE(path.empty());

    camera.Update([](fakecam::Settings& s) { s.restoreFailures = 4; });
    const std::string json = rig.folder + "/report.json";
    const ProcessResult refused = rig.Batch({"--skip-current", "--report", json});
    ASSERT_FALSE(refused.timedOut) << refused.out << refused.err;
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_EQ(
        test::LinesOf(refused.out, "127.0.82.2"),
        (std::vector<std::string>{
            "Not settled: The camera refused its settings. Its settings stay in \"" + path + "\".",
            "Needs recovery: settings in " + path}))
        << refused.out;
    const auto doc = test::ParseJson(ReadFile(json));
    ASSERT_TRUE(doc) << ReadFile(json);
    const test::JsonValue& reported = (*doc)["cameras"].items.at(0);
    EXPECT_EQ(reported["outcome"].text, "needs_recovery");
    EXPECT_EQ(reported["status"].text, "Needs recovery");
    EXPECT_EQ(reported["explanation"].text, "settings in " + path);
    EXPECT_EQ(reported["serial"].text, "S2");
    EXPECT_EQ(reported["settings_file"].text, path);
    EXPECT_EQ(camera.GetEvents().upgrades, 1);

    const ProcessResult again = rig.Batch({"--skip-current"});
    ASSERT_FALSE(again.timedOut) << again.out << again.err;
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    const std::vector<std::string> lines = test::LinesOf(again.out, "127.0.82.2");
    ASSERT_GE(lines.size(), 2u) << again.out;
    EXPECT_EQ(lines.front().rfind("Restored: ", 0), 0u) << again.out;
    EXPECT_EQ(lines.back(), "Skipped: already on 1.11") << again.out;
    EXPECT_EQ(camera.GetEvents().restores, 1);
    EXPECT_EQ(camera.GetEvents().upgrades, 1);
}

// Two copies of the tool on one list: the camera is claimed by the first, and the second leaves
// it alone, naming the process that holds it.
TEST(RecoveryTest, TwoCopiesOnOneListNeverWorkOnOneCameraAtOnce) {
    test::ScopedTimeScale scale(kScale);
    RecoveryRig rig(83);
    fakecam::FakeCamera& camera = rig.AddCamera(2);
    camera.Update([](fakecam::Settings& s) { s.holdUploadBody = true; });
    std::ofstream(rig.folder + "/list") << "127.0.83.2\n";

    std::atomic<int> firstPid{0};
    std::atomic<bool> uploading{false};
    ProcessOptions options;
    options.onOutput = [&](const std::string& out, const std::string&, int pid) {
        firstPid.store(pid);
        if (Contains(out, "127.0.83.2 Uploading")) uploading.store(true);
    };
    ProcessResult first;
    std::thread firstRun([&] { first = rig.Batch({}, options); });
    ASSERT_TRUE(test::WaitFor([&] { return uploading.load(); }, 60000));

    const ProcessResult second = rig.Batch();
    camera.Update([](fakecam::Settings& s) { s.holdUploadBody = false; });
    firstRun.join();
    EXPECT_EQ(second.exitCode, 1) << second.out << second.err;
    EXPECT_EQ(test::LinesOf(second.out, "127.0.83.2").back(),
              "Not started: In use by another upgrade run (process " +
                  std::to_string(firstPid.load()) + "); it was not touched.")
        << second.out;
    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_EQ(camera.GetEvents().reboots, 1);
    EXPECT_EQ(camera.GetEvents().upgrades, 1);
}

// A last record cut by a power loss is cut off before the recovery writes anything: the journal
// reads whole at the next try, and is never set aside.
TEST(RecoveryTest, ACutTailIsCutOffAndTheJournalStaysTrusted) {
    test::ScopedTimeScale scale(kScale);
    RecoveryRig rig(84);
    test::ScopedStateHome state;
    rig.stateHome = state.Path();
    std::string path;
    {
        UpgradeJournal journal;
        ASSERT_TRUE(journal.Begin(JournalMode::CommandLineBatch, {.retain = false}));
        journal.Camera(0, "127.0.84.9", 80, "ZEB-QK420", "S9", "", "1.10");
        journal.Status(0, kUploading);
        journal.Step(0, CameraStep::Firmware, nullptr);
        path = journal.Path();
    }
    std::ofstream(path, std::ios::app | std::ios::binary) << "38 0badc0de r=status time=2026";

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const ProcessResult r = rig.Run({"--recover"});
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, "127.0.84.9 Not settled: No answer from the camera")) << r.out;
        EXPECT_FALSE(Contains(r.err, ".bad")) << r.err;
        const JournalContents contents = ReadJournal(ReadFile(path));
        EXPECT_TRUE(contents.Trusted()) << contents.problem;
        EXPECT_FALSE(contents.cutTail);
    }
    EXPECT_FALSE(fs::exists(path + ".bad"));
}

// Without Backup, the recovery keeps the settings file until the camera answers with its
// settings applied: a camera that does not come back keeps its file, and the text says where.
TEST(RecoveryTest, TheFileStaysUntilTheCameraAnswersAfterItsSettings) {
    test::ScopedTimeScale scale(kScale);
    RecoveryRig rig(85);
    fakecam::FakeCamera& camera = rig.AddCamera(2);
    std::ofstream(rig.folder + "/list") << "127.0.85.2\n";
    rig.BatchKilledAfterUpload(camera);
    ASSERT_TRUE(test::WaitFor([&] { return camera.CurrentVersion() == "1.11" && !camera.IsAway(); },
                              60000));
    const std::string path = ReadJournal(ReadFile(rig.Journals().at(0))).cameras.at(0).settingsPath;
    camera.Update([](fakecam::Settings& s) { s.restoreAwayMs = 100000000; });

    const ProcessResult gone = rig.Run({"--recover"});
    EXPECT_EQ(gone.exitCode, 1) << gone.out << gone.err;
    EXPECT_TRUE(Contains(gone.out,
                         "127.0.85.2 Not settled: Its settings were sent, but it did not answer "
                         "afterwards; try again once it is on. Its settings stay in \"" +
                             path + "\".\n"))
        << gone.out;
    EXPECT_TRUE(fs::exists(path));

    // It accepted them: the next try settles it without sending them again.
    const ProcessResult again = rig.Run({"--recover"});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_TRUE(Contains(again.out, "127.0.85.2 Settled: ")) << again.out;
    EXPECT_EQ(camera.GetEvents().restores, 1);
}

// A state folder that is not the user's own, or that others may write, is never used: a journal
// planted there could send the factory account to any host.
TEST(RecoveryTest, AStateFolderOthersMayChangeIsRefused) {
    test::ScopedTimeScale scale(kScale);
    RecoveryRig rig(86);
    fakecam::FakeCamera& camera = rig.AddCamera(2);
    std::ofstream(rig.folder + "/list") << "127.0.86.2\n";
    const std::string folder = rig.State() + "/quor-upgrade";
    ASSERT_TRUE(fs::create_directories(folder));
    {
        std::ofstream journal(folder + "/20260101T000000Z-1-000001.journal", std::ios::binary);
        JournalRecord begin, named, step;
        begin.Add("r", "begin").Add("journal", "quor-upgrade").Add("format", "1");
        begin.Add("tool", "1").Add("time", "2026-01-01T00:00:00Z").Add("mode", "manual");
        named.Add("r", "camera").Add("row", "0").Add("address", "127.0.86.2").Add("port", "80");
        named.Add("model", "ZEB-QK420").Add("serial", "S2");
        step.Add("r", "step").Add("time", "2026-01-01T00:00:00Z").Add("row", "0");
        step.Add("step", "firmware");
        journal << EncodeJournalRecord(begin) << EncodeJournalRecord(named)
                << EncodeJournalRecord(step);
    }
    struct Case {
        const char* name;
        std::function<bool()> change;
        std::string told;
    };
    std::vector<Case> cases = {
        {"writable by others", [&] { return chmod(folder.c_str(), 0777) == 0; },
         "the state folder " + folder + " may be written by other users; nothing in it is used"},
    };
    if (geteuid() == 0) {
        cases.push_back(
            {"another user's",
             [&] {
                 return chmod(folder.c_str(), 0700) == 0 && chown(folder.c_str(), 4242, 4242) == 0;
             },
             "the state folder " + folder + " belongs to another user; nothing in it is used"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.change());
        const ProcessResult recover = rig.Run({"--recover"});
        EXPECT_EQ(recover.exitCode, 2) << recover.out << recover.err;
        EXPECT_TRUE(Contains(recover.err, c.told)) << recover.err;
        const ProcessResult batch = rig.Batch();
        EXPECT_EQ(batch.exitCode, 2) << batch.out << batch.err;
        EXPECT_TRUE(Contains(batch.err, c.told)) << batch.err;
        EXPECT_TRUE(camera.Requests().empty());
    }
}

}  // namespace
}  // namespace quor
