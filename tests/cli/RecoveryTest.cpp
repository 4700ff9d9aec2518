// Recovery from the command line, end to end: a real batch killed in the middle of an upgrade,
// the fake camera going on without it, and the real executable's --recover afterwards.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FakeFleet.h"
#include "ScopedStateHome.h"
#include "ScopedTimeScale.h"
#include "ToolFolder.h"
#include "WaitFor.h"
#include "camera/ConfigBackup.h"
#include "camera/UpgradeStatus.h"
#include "fakecam/FakeCamera.h"
#include "journal/JournalContents.h"
#include "journal/JournalStore.h"
#include "journal/UpgradeJournal.h"
#include "platform/Base64.h"

namespace quor {
namespace {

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
        args.insert(args.begin(), QUOR_UPGRADE_EXECUTABLE);
        return RunProcess(args, options);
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
    const ProcessResult batch = rig.Run({"--batch", rig.folder + "/list", "--user", "admin",
                                         "--password-file", rig.folder + "/password", "--retain"},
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

}  // namespace
}  // namespace quor
