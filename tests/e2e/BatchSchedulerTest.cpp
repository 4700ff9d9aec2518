#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "FakeFleet.h"
#include "RecordingWindowHost.h"
#include "ScopedBackupRoot.h"
#include "ScopedStateHome.h"
#include "ScopedTimeScale.h"
#include "camera/CameraHttpClient.h"
#include "camera/ConfigBackup.h"
#include "camera/UpgradeStatus.h"
#include "fakecam/FakeCamera.h"
#include "journal/UpgradeJournal.h"
#include "lists/BatchScheduler.h"
#include "platform/Base64.h"
#include "platform/Crc32.h"
#include "resources/TextCodec.h"

namespace quor {
namespace {

using enum UpgradeStatus;

namespace fs = std::filesystem;
using test::RecordingWindowHost;

// A camera of a batch: how the fake camera behaves, and the login the list gives it.
struct CameraSetup {
    std::function<void(fakecam::Settings&)> script;
    std::u16string name = u"admin";
    std::u16string password = u"quor";
    bool dhcp = false;
};

std::vector<uint8_t> MakeImage(size_t size) {
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 131 + 7);
    return image;
}

// A batch against fake cameras on 127.0.0.1, one port each. The scheduler lives on the
// recording host's interface thread, as it would on a window's: everything the test asks of it
// goes through Ui().
class BatchRig : private CameraListListener {
  public:
    struct Event {
        int row;
        UpgradeStatus status;
        Clock::TimePoint at;
    };

    BatchRig(const std::vector<CameraSetup>& setups, const std::vector<uint8_t>& image,
             bool secondImageLoaded = false) {
        BatchFirmware firmware;
        firmware.modelNames = test::kModels;
        firmware.variantKeys = {u"ZEB-QK420-A", u"ZEB-QK420-B", u"", u"", u""};
        firmware.images[0] = {image.data(), static_cast<uint32_t>(image.size())};
        if (secondImageLoaded) firmware.images[1] = firmware.images[0];
        firmware.versionLabel = "ver1.11";

        for (size_t i = 0; i < setups.size(); ++i) {
            fakecam::Settings s;
            s.serial = "B" + std::to_string(1000 + i);
            s.progressStepMs = 1000;
            s.administrator = Base64Encode(Utf16ToUtf8(setups[i].name + u":" + setups[i].password));
            s.acceptedCredentials = {s.administrator};
            if (setups[i].script) setups[i].script(s);
            cameras.Add("127.0.0.1", 0, s);
            CameraTarget t;
            t.isTarget = true;
            t.name = setups[i].name;
            t.password = setups[i].password;
            t.model = u"ZEB-QK420";
            t.version = u"1.10";
            t.serial = Utf8ToUtf16(s.serial);
            t.address = {127, 0, 0, 1};
            t.webPort = cameras.back()->Port();
            t.dhcp = setups[i].dhcp;
            targets.push_back(t);
        }
        Ui([&] {
            scheduler = std::make_unique<BatchScheduler>(&host, firmware);
            scheduler->AddListener(this);
            scheduler->Build(targets);
        });
        host.SetTimerHandler([this](WindowTimer id) {
            if (scheduler) scheduler->OnTimer(id);
        });
    }

    ~BatchRig() override {
        Ui([&] { scheduler.reset(); });
        host.Shutdown();
        for (auto& c : cameras) c->Stop();
    }

    void Ui(const std::function<void()>& fn) { host.RunOnInterfaceThread(fn); }

    void Start(bool retain, bool keepBackup, int parallel = kDefaultParallel) {
        Ui([&] {
            scheduler->SetParallel(parallel);
            scheduler->SetSettingsChoice({.retain = retain, .keepBackup = keepBackup});
            scheduler->Start();
        });
    }

    bool WaitUntilDone(int realMs) {
        return host.WaitUntil(
            [&] {
                bool running = true;
                Ui([&] { running = scheduler->IsRunning(); });
                return !running;
            },
            realMs);
    }

    std::vector<Event> Events() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    std::vector<UpgradeStatus> StatusesOf(int row) {
        std::vector<UpgradeStatus> statuses;
        for (const Event& e : Events())
            if (e.row == row) statuses.push_back(e.status);
        return statuses;
    }
    // When the row first reported `status`; nullopt when it never did.
    std::optional<Clock::TimePoint> TimeOf(int row, UpgradeStatus status) {
        for (const Event& e : Events())
            if (e.row == row && e.status == status) return e.at;
        return std::nullopt;
    }
    std::optional<Clock::TimePoint> FinalTime(int row) {
        for (const Event& e : Events())
            if (e.row == row && IsFinalStatus(e.status)) return e.at;
        return std::nullopt;
    }
    std::optional<Clock::TimePoint> BeganAt(int row) {
        Clock::TimePoint began{};
        Ui([&] { began = scheduler->StartBeganAt(row); });
        if (began == Clock::TimePoint{}) return std::nullopt;
        return began;
    }

    // The most cameras in progress at once: from the start of each camera (its checks) to its
    // final status.
    int MostInProgress() {
        std::vector<std::pair<Clock::TimePoint, int>> edges;
        for (int row = 0; row < static_cast<int>(targets.size()); ++row) {
            auto began = BeganAt(row);
            if (!began) continue;
            auto ended = FinalTime(row);
            edges.push_back({*began, +1});
            edges.push_back({ended ? *ended : Clock::TimePoint::max(), -1});
        }
        std::sort(edges.begin(), edges.end());
        int now = 0, most = 0;
        for (auto& e : edges) most = std::max(most, now += e.second);
        return most;
    }

    std::u16string Address(int row) const {
        return u"127.0.0.1:" + Utf8ToUtf16(std::to_string(cameras[row]->Port()));
    }
    // The row's outcome (interface thread); a row still queued has none.
    BatchOutcome Outcome(int row) const {
        EXPECT_TRUE(scheduler->Outcome(row).has_value()) << row;
        return scheduler->Outcome(row).value_or(BatchOutcome{});
    }
    // The text of the row's status, as the list shows it (interface thread).
    std::u16string StatusText(int row) const {
        const auto& status = scheduler->Row(row).status;
        return status ? scheduler->StatusText(*status) : std::u16string();
    }

    RecordingWindowHost host;
    test::FakeFleet cameras;
    std::vector<CameraTarget> targets;
    std::unique_ptr<BatchScheduler> scheduler;
    std::function<void(int row, UpgradeStatus status)> onStatus;  // on the interface thread
    std::function<void(int row)> onFinished;                      // on the interface thread
    std::mutex mutex;
    std::vector<Event> events;
    std::vector<int> finishedRows;  // in the order they were told
    int batchesOver = 0;

  private:
    void RowStatusChanged(int row, UpgradeStatus status, Clock::TimePoint at) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back({row, status, at});
        }
        // The row reads the status it was told of.
        EXPECT_EQ(scheduler->Row(row).status, status);
        if (onStatus) onStatus(row, status);
    }
    void RowFinished(int row, const BatchOutcome& outcome) override {
        // Told after the row's last status change, with the outcome the row keeps.
        EXPECT_EQ(scheduler->Outcome(row).value_or(BatchOutcome{}).status, outcome.status);
        if (outcome.kind != BatchOutcome::Kind::NotStarted) {
            EXPECT_EQ(scheduler->Row(row).status, outcome.status) << row;
        }
        finishedRows.push_back(row);
        if (onFinished) onFinished(row);
    }
    void BatchOver() override {
        EXPECT_FALSE(scheduler->IsRunning());
        EXPECT_EQ(scheduler->QueuedCount(), 0);
        EXPECT_EQ(static_cast<int>(finishedRows.size()), scheduler->RowCount());
        ++batchesOver;
    }
};

// Nominal minutes in a second or two: a 20-second inquiry limit is still 100 ms.
constexpr double kScale = 0.005;
constexpr int kBatchLimitMs = 120000;

class BatchSchedulerTest : public ::testing::Test {
  protected:
    test::ScopedTimeScale scale_{kScale};
    test::ScopedBackupRoot backups_;
    test::ScopedStateHome state_;
    const std::string& root_ = backups_.Path();
    const std::vector<uint8_t> image_ = MakeImage(20000);
};

TEST_F(BatchSchedulerTest, ThreeCamerasWithRetainStartOneAfterAnother) {
    BatchRig rig({{}, {}, {}}, image_);
    rig.Start(true, true);
    ASSERT_TRUE(rig.WaitUntilDone(kBatchLimitMs));

    // The first prepares, then saves its settings before uploading.
    const std::vector<UpgradeStatus> first = rig.StatusesOf(0);
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(std::vector<UpgradeStatus>(first.begin(), first.begin() + 3),
              (std::vector<UpgradeStatus>{kPrepare, kSavingConfigFile, kUploading}));
    // The second waits until the first has passed Uploading; the third until one of the first
    // two has finished.
    auto firstOverwriting = rig.TimeOf(0, kOverwriting);
    ASSERT_TRUE(firstOverwriting && rig.BeganAt(1) && rig.BeganAt(2));
    EXPECT_GT(*rig.BeganAt(1), *firstOverwriting);
    EXPECT_GT(*rig.BeganAt(2), std::min(*rig.FinalTime(0), *rig.FinalTime(1)));
    EXPECT_LE(rig.MostInProgress(), 2);

    rig.Ui([&] {
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            const BatchEntry& e = rig.scheduler->Row(row);
            const BatchOutcome outcome = rig.Outcome(row);
            EXPECT_EQ(outcome.kind, BatchOutcome::Kind::Completed);
            EXPECT_EQ(outcome.status, kCompleted);
            EXPECT_EQ(e.progress.load(), kProgressMax);
            EXPECT_EQ(rig.StatusText(row), u"Completed");
            // The camera reports its new version as "1.11"; the row keeps it without "ver".
            EXPECT_EQ(outcome.newVersion, u"1.11");
            EXPECT_EQ(e.versionAfter, u"1.11");
            EXPECT_EQ(e.versionBefore, u"1.10");
            EXPECT_EQ(e.Version(), u"1.11");
        }
        EXPECT_EQ(rig.scheduler->ProceededCount(), 3);
        EXPECT_EQ(rig.batchesOver, 1);
        EXPECT_EQ(rig.scheduler->LogText(),
                  u"ZEB-QK420(" + rig.Address(0) + u") Completed successfully.\r\n" +
                      u"ZEB-QK420(" + rig.Address(1) + u") Completed successfully.\r\n" +
                      u"ZEB-QK420(" + rig.Address(2) + u") Completed successfully.\r\n");
    });
    EXPECT_FALSE(rig.host.TimerActive(WindowTimer::BatchScheduler));

    // One choice and one time for the whole batch: every camera's settings were saved, put back,
    // and kept (Backup) in the one folder named by the batch time.
    std::set<fs::path> folders;
    int files = 0;
    for (auto& e : fs::recursive_directory_iterator(root_)) {
        if (!e.is_regular_file()) continue;
        ++files;
        folders.insert(e.path().parent_path());
    }
    EXPECT_EQ(files, 3);
    EXPECT_EQ(folders.size(), 1u);
    for (auto& camera : rig.cameras) EXPECT_EQ(camera->GetEvents().restores, 1);
}

TEST_F(BatchSchedulerTest, ARefusedLoginEndsItsRowAndTheNextCameraStartsAsTheRulesAllow) {
    auto refuse = [](fakecam::Settings& s) { s.unauthorizedPaths = {"*"}; };
    struct Case {
        const char* name;
        std::vector<CameraSetup> cameras;
        int refused;
        // Whether the camera behind the refused one has begun in the tick that ends it.
        bool nextBeganInThatTick;
    };
    const std::vector<Case> cases = {
        {"first visit: the camera behind becomes the second visit", {{refuse}, {}}, 0, true},
        {"second visit: the camera behind becomes the third", {{}, {refuse}, {}}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchRig rig(c.cameras, image_);
        std::atomic<int> beganAtFinish{-1};
        rig.onFinished = [&](int row) {
            if (row == c.refused)
                beganAtFinish = rig.scheduler->StartBeganAt(row + 1) != Clock::TimePoint{};
        };
        rig.Start(false, false);
        ASSERT_TRUE(rig.WaitUntilDone(kBatchLimitMs));
        EXPECT_EQ(beganAtFinish.load(), c.nextBeganInThatTick ? 1 : 0);
        EXPECT_EQ(rig.StatusesOf(c.refused), std::vector<UpgradeStatus>{kError3});
        EXPECT_EQ(rig.cameras[c.refused]->GetEvents().reboots, 0);
        rig.Ui([&] {
            const std::u16string line = rig.scheduler->LogLine(c.refused);
            EXPECT_EQ(line, u"ZEB-QK420(" + rig.Address(c.refused) + u") Login error.\r\n");
            EXPECT_EQ(rig.StatusText(c.refused), u"Error3");
            EXPECT_EQ(rig.Outcome(c.refused).kind, BatchOutcome::Kind::Failed);
            EXPECT_EQ(rig.Outcome(c.refused).status, kError3);
            EXPECT_EQ(rig.scheduler->Row(c.refused).Version(), u"1.10");
            EXPECT_EQ(rig.Outcome(c.refused + 1).status, kCompleted);
        });
    }
}

TEST_F(BatchSchedulerTest, AbortWhileTheFirstUploadsLetsItFinishAndDropsTheRest) {
    // The first camera holds its upload until the abort is in: it is Uploading when the user
    // aborts. Its image is large enough to fill the connection's buffers.
    const std::vector<uint8_t> image = MakeImage(9216000);
    BatchRig rig({{[](fakecam::Settings& s) { s.holdUploadBody = true; }}, {}, {}}, image);
    std::atomic<bool> aborted{false};
    std::atomic<UpgradeStatus> statusAtAbort{kStandby};
    rig.onStatus = [&](int row, UpgradeStatus status) {
        if (row == 0 && status == kUploading && !aborted) {
            rig.scheduler->RequestAbort();
            statusAtAbort = rig.scheduler->Queued(0).value().status;
            aborted = true;
        }
    };
    rig.Start(false, false);
    ASSERT_TRUE(rig.host.WaitUntil([&] { return aborted.load(); }, kBatchLimitMs));
    EXPECT_EQ(statusAtAbort.load(), kUploading);
    rig.cameras[0]->Update([](fakecam::Settings& s) { s.holdUploadBody = false; });
    ASSERT_TRUE(rig.WaitUntilDone(kBatchLimitMs));

    EXPECT_EQ(rig.StatusesOf(0).back(), kCompleted);
    EXPECT_FALSE(rig.BeganAt(1));
    EXPECT_FALSE(rig.BeganAt(2));
    rig.Ui([&] {
        EXPECT_EQ(rig.scheduler->ProceededCount(), 3);
        EXPECT_EQ(rig.scheduler->QueuedCount(), 0);
        EXPECT_FALSE(rig.scheduler->AbortRequested());
        for (int row : {1, 2}) {
            const BatchEntry& e = rig.scheduler->Row(row);
            EXPECT_EQ(rig.StatusText(row), u"Standby");
            EXPECT_EQ(e.progress.load(), 0);
            EXPECT_EQ(rig.Outcome(row).kind, BatchOutcome::Kind::NotStarted);
            EXPECT_EQ(rig.Outcome(row).status, kStandby);
        }
        EXPECT_EQ(rig.finishedRows, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(rig.batchesOver, 1);
        EXPECT_EQ(rig.scheduler->LogText(),
                  u"ZEB-QK420(" + rig.Address(0) + u") Completed successfully.\r\n");
    });
    for (int row : {1, 2}) EXPECT_TRUE(rig.cameras[row]->Requests().empty());
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The settings files under `root`: file name -> content; every one private (0600).
std::map<std::string, std::string> SettingsFiles(const std::string& root) {
    std::map<std::string, std::string> files;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        files[e.path().filename().string()] = ReadAll(e.path());
        struct stat st {};
        EXPECT_EQ(::stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
    }
    return files;
}

// Two cameras that report no serial would share the name of their settings file. Each keeps a
// file of its own and gets its own settings back: the second one's settings, saved while the
// first is still writing its image, neither replace the first one's file nor go back to it.
TEST_F(BatchSchedulerTest, CamerasWithoutSerialsKeepAndGetBackTheirOwnSettings) {
    // Of one length: a size check alone cannot tell them apart.
    const std::string settings[2] = {"[camera]\nname=first\n", "[camera]\nname=other\n"};
    BatchRig rig({{[&](fakecam::Settings& s) {
                      s.serial = "";
                      s.configBytes = settings[0];
                      // Writes its image long enough for the second camera to save its settings.
                      s.progressSteps = 300;
                  }},
                  {[&](fakecam::Settings& s) {
                      s.serial = "";
                      s.configBytes = settings[1];
                  }}},
                 image_);
    rig.Start(true, true);
    ASSERT_TRUE(rig.WaitUntilDone(kBatchLimitMs));

    const auto saved = rig.cameras[1]->RequestsTo("/home/l4/zeb-qk420.cfg");
    const auto firstRestore = rig.cameras[0]->RequestsTo("/command/all-configuration.cgi");
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_EQ(firstRestore.size(), 1u);
    EXPECT_LT(saved[0].completedAt, firstRestore[0].receivedAt);
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        rig.Ui([&] { EXPECT_EQ(rig.Outcome(row).status, kCompleted); });
        const auto restores = rig.cameras[row]->RequestsTo("/command/all-configuration.cgi");
        ASSERT_EQ(restores.size(), 1u);
        EXPECT_NE(restores[0].body.find(settings[row]), std::string::npos);
        EXPECT_EQ(restores[0].body.find(settings[1 - row]), std::string::npos);
    }
    // Backup: both files stay, the second under a name with its camera's address and port.
    const std::map<std::string, std::string> expected = {
        {"zeb-qk420..cfg", settings[0]},
        {"zeb-qk420..127.0.0.1_" + std::to_string(rig.cameras[1]->Port()) + ".cfg", settings[1]},
    };
    EXPECT_EQ(SettingsFiles(root_), expected);
}

// A camera that refuses every restore runs on its factory settings: it ends as Error7 at once,
// its file stays although no backup was asked for, and the log says where it is.
TEST_F(BatchSchedulerTest, ARestoreRefusedEveryTimeEndsAsError7AndTheLogSaysWhereTheFileIs) {
    BatchRig rig({{[](fakecam::Settings& s) { s.restoreFailures = 4; }}}, image_);
    rig.Start(true, false);
    ASSERT_TRUE(rig.WaitUntilDone(kBatchLimitMs));

    const std::vector<UpgradeStatus> statuses = rig.StatusesOf(0);
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(std::vector<UpgradeStatus>(statuses.end() - 3, statuses.end()),
              (std::vector<UpgradeStatus>{kLoadingConfigFile, kOverwriting, kError7}));
    EXPECT_EQ(rig.cameras[0]->RequestsTo("/command/all-configuration.cgi").size(), 4u);
    EXPECT_EQ(rig.cameras[0]->GetEvents().restores, 0);
    const std::map<std::string, std::string> files = SettingsFiles(root_);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->second, rig.cameras[0]->GetSettings().configBytes);
    rig.Ui([&] {
        const BatchEntry& e = rig.scheduler->Row(0);
        const BatchOutcome outcome = rig.Outcome(0);
        EXPECT_EQ(outcome.status, kError7);
        EXPECT_EQ(rig.StatusText(0), u"Error7");
        EXPECT_EQ(outcome.keptSettingsPath, e.keptSettingsPath);
        ASSERT_EQ(fs::path(e.keptSettingsPath).filename().string(), files.begin()->first);
        const std::u16string prefix = u"ZEB-QK420(" + rig.Address(0) + u") ";
        EXPECT_EQ(rig.scheduler->LogText(), prefix + u"Cannot load config.\r\n" + prefix +
                                                u"Its settings are kept in \"" +
                                                Utf8ToUtf16(e.keptSettingsPath) + u"\".\r\n");
    });
}

// A camera on its emergency firmware, which knows no users, is upgraded as in manual mode: its
// system is asked first, and it is never asked for its users.
TEST_F(BatchSchedulerTest, AnEmergencyCameraIsUpgradedWithoutTheLoginCheck) {
    BatchRig rig({{[](fakecam::Settings& s) {
                     s.softVersion = "emergency";
                     s.rawInquiryReplies["inq=user"] =
                         "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
                 }}},
                 image_);
    rig.Start(false, false);
    ASSERT_TRUE(rig.WaitUntilDone(kBatchLimitMs));
    rig.Ui([&] {
        EXPECT_EQ(rig.Outcome(0).status, kCompleted);
        EXPECT_EQ(rig.scheduler->Row(0).Version(), u"1.11");
    });
    const auto inquiries = rig.cameras[0]->RequestsTo("/command/inquiry.cgi");
    ASSERT_FALSE(inquiries.empty());
    EXPECT_EQ(inquiries[0].body, "inq=system");
    for (const auto& r : inquiries) EXPECT_NE(r.body, "inq=user");
    EXPECT_EQ(rig.cameras[0]->GetEvents().upgrades, 1);
}

// An abort that arrives while the first camera's start is being checked drops that start: the
// camera is asked, never restarted, and its row keeps "Standby" with no log line.
TEST_F(BatchSchedulerTest, AnAbortDuringAStartCheckLeavesTheCameraUntouched) {
    BatchRig rig({{}, {}}, image_);
    std::atomic<bool> aborted{false};
    rig.cameras[0]->SetRequestObserver([&](const fakecam::RecordedRequest& r) {
        // Before the camera answers its first inquiry: the check is under way.
        if (r.body != "inq=system" || aborted.exchange(true)) return;
        rig.Ui([&] {
            EXPECT_TRUE(rig.scheduler->IsChecking(0));
            rig.scheduler->RequestAbort();
        });
    });
    rig.Start(false, false);
    ASSERT_TRUE(rig.WaitUntilDone(kBatchLimitMs));
    EXPECT_TRUE(aborted.load());
    EXPECT_EQ(rig.cameras[0]->GetEvents().reboots, 0);
    EXPECT_TRUE(rig.cameras[0]->RequestsTo("/command/main.cgi").empty());
    EXPECT_TRUE(rig.cameras[1]->Requests().empty());
    EXPECT_TRUE(rig.StatusesOf(0).empty());
    rig.Ui([&] {
        for (int row : {0, 1}) {
            SCOPED_TRACE(row);
            const BatchEntry& e = rig.scheduler->Row(row);
            EXPECT_EQ(rig.StatusText(row), u"Standby");
            EXPECT_EQ(rig.Outcome(row).kind, BatchOutcome::Kind::NotStarted);
            EXPECT_EQ(e.progress.load(), 0);
        }
        EXPECT_EQ(rig.scheduler->ProceededCount(), 2);
        EXPECT_TRUE(rig.scheduler->LogText().empty());
    });
}

TEST_F(BatchSchedulerTest, EightCamerasWithMixedFaults) {
    const std::u16string utf8Password = u"pässwört";
    const std::vector<CameraSetup> setups = {
        {},
        {[](auto& s) { s.unauthorizedPaths = {"*"}; }},
        {[](auto& s) { s.silentPaths = {"*"}; }},
        {[](auto& s) {
            s.dropAfterUploadBody = true;
            s.versionAfterUpgrade = "1.10";
        }},
        {[](auto& s) { s.versionAfterUpgrade = "1.10"; }},
        {[](auto& s) { s.configMode = fakecam::ConfigMode::Html; }},
        // Its document type selects the second image, which this build does not carry.
        {[](auto& s) { s.docType = "ZEB-QK420-B"; }},
        // A login typed with characters beyond ASCII reaches the camera as UTF-8. After the
        // upgrade the factory administrator is in force: its settings go back with that login.
        {[](auto& s) { s.factoryCredentials = CameraHttpClient::FactoryCredentials().Token(); },
         u"admin", utf8Password, true},
    };
    BatchRig rig(setups, image_);
    rig.Start(true, false);
    ASSERT_TRUE(rig.WaitUntilDone(kBatchLimitMs));

    struct Expected {
        UpgradeStatus finalState;
        const char16_t* result;
    };
    const Expected expected[] = {
        {kCompleted, u"Completed successfully.\r\n"},
        {kError3, u"Login error.\r\n"},
        {kError1, u"Network error (missing target).\r\n"},
        {kError1, u"Network error (missing target).\r\n"},
        {kError2, u"Upgrade sequence error.\r\n"},
        {kError6, u"Cannot save config.\r\n"},
        {kError2, u"Upgrade sequence error.\r\n"},
        {kCompleted, u"Completed successfully.\r\n"},
    };
    std::u16string log;
    rig.Ui([&] {
        for (int row = 0; row < 8; ++row) {
            SCOPED_TRACE(row);
            const BatchEntry& e = rig.scheduler->Row(row);
            EXPECT_EQ(rig.Outcome(row).status, expected[row].finalState);
            EXPECT_EQ(e.progress.load(), kProgressMax);
            EXPECT_EQ(e.status, expected[row].finalState);
            EXPECT_EQ(e.Version(), expected[row].finalState == kCompleted ? u"1.11" : u"1.10");
            const std::u16string prefix = row == 7 ? u"ZEB-QK420(DHCP:" : u"ZEB-QK420(";
            std::u16string line = prefix + rig.Address(row) + u") " + expected[row].result;
            // An error after the firmware went out leaves the camera on settings it may not
            // have: the log tells where its own are.
            if (row == 3 || row == 4) {
                ASSERT_TRUE(rig.Outcome(row).keptSettingsPath.size() > 0);
                line += prefix + rig.Address(row) + u") Its settings are kept in \"" +
                        Utf8ToUtf16(rig.Outcome(row).keptSettingsPath) + u"\".\r\n";
            }
            EXPECT_EQ(rig.scheduler->LogLine(row), line);
        }
        log = rig.scheduler->LogText();
    });
    EXPECT_EQ(std::count(log.begin(), log.end(), u'\n'), 10);
    EXPECT_LE(rig.MostInProgress(), 2);
    // The camera without an image for its document type was never restarted or sent anything.
    EXPECT_EQ(rig.cameras[6]->GetEvents().reboots, 0);
    EXPECT_TRUE(rig.cameras[6]->RequestsTo("/command/versionup.cgi").empty());
    EXPECT_EQ(rig.StatusesOf(6), std::vector<UpgradeStatus>{kError2});
    EXPECT_EQ(rig.cameras[7]->RequestsTo("/command/versionup.cgi").at(0).Header("Authorization"),
              "Basic " + Base64Encode(Utf16ToUtf8(u"admin:" + utf8Password)));
}

// Four at once: the cameras start strictly in row order, one per tick, while those ahead are
// still preparing; but the firmware goes out one camera at a time, whichever is ready first.
// Every camera holds its upload until four are in progress and have saved their settings: one
// of them uploads meanwhile, the others wait for their turn.
TEST_F(BatchSchedulerTest, FourAtOnceStartInRowOrderAndUploadOneAtATime) {
    // Far larger than what the loopback's buffers take in: a held upload stays under way.
    const std::vector<uint8_t> image = MakeImage(32 << 20);
    std::vector<CameraSetup> setups(8);
    for (auto& setup : setups) setup.script = [](auto& s) { s.holdUploadBody = true; };
    BatchRig rig(setups, image);
    rig.Start(true, false, 4);

    for (int row = 0; row < 4; ++row) {
        ASSERT_TRUE(rig.cameras[row]->WaitForRequests(rig.cameras[row]->GetSettings().configPath, 1,
                                                      std::chrono::seconds(60)))
            << row;
    }
    auto uploading = [&] {
        int rows = 0;
        for (int row = 0; row < 8; ++row) rows += rig.TimeOf(row, kUploading).has_value();
        return rows;
    };
    ASSERT_TRUE(rig.host.WaitUntil([&] { return uploading() > 0; }, 60000));
    // Every camera in progress comes back from its restart and is asked who it is: the step
    // after that is its firmware. While the first upload is held, the others wait for their
    // turn instead of sending theirs alongside.
    auto askedSinceItsRestart = [&](int row) {
        const auto reboots = rig.cameras[row]->RequestsTo("/command/main.cgi");
        if (reboots.empty()) return false;
        for (const auto& r : rig.cameras[row]->RequestsTo("/command/inquiry.cgi"))
            if (r.body == "inq=system" && r.receivedAt > reboots.back().receivedAt) return true;
        return false;
    };
    ASSERT_TRUE(rig.host.WaitUntil(
        [&] {
            for (int row = 0; row < 4; ++row)
                if (!askedSinceItsRestart(row)) return false;
            return true;
        },
        60000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(uploading(), 1);
    EXPECT_FALSE(rig.BeganAt(4)) << "a fifth camera started while four were in progress";
    for (auto& camera : rig.cameras) camera->Update([](auto& s) { s.holdUploadBody = false; });
    ASSERT_TRUE(rig.WaitUntilDone(kBatchLimitMs));

    for (int row = 0; row < 8; ++row) EXPECT_EQ(rig.cameras[row]->GetEvents().upgrades, 1) << row;
    rig.Ui([&] {
        for (int row = 0; row < 8; ++row) EXPECT_EQ(rig.Outcome(row).status, kCompleted) << row;
    });
    EXPECT_EQ(rig.MostInProgress(), 4);
    // Strictly in row order.
    for (int row = 1; row < 8; ++row) {
        ASSERT_TRUE(rig.BeganAt(row) && rig.BeganAt(row - 1));
        EXPECT_GT(*rig.BeganAt(row), *rig.BeganAt(row - 1)) << row;
    }
    // Each upload, from "Uploading" to the camera's next status, ends before another begins.
    std::vector<std::pair<Clock::TimePoint, Clock::TimePoint>> uploads;
    for (int row = 0; row < 8; ++row) {
        const std::vector<BatchRig::Event> events = rig.Events();
        for (size_t k = 0; k < events.size(); ++k) {
            if (events[k].row != row || events[k].status != kUploading) continue;
            auto next = std::find_if(events.begin() + k + 1, events.end(),
                                     [&](const BatchRig::Event& e) { return e.row == row; });
            ASSERT_NE(next, events.end()) << row;
            uploads.push_back({events[k].at, next->at});
        }
    }
    ASSERT_EQ(uploads.size(), 8u);
    std::sort(uploads.begin(), uploads.end());
    for (size_t k = 1; k < uploads.size(); ++k)
        EXPECT_LE(uploads[k - 1].second, uploads[k].first) << "two uploads at once";
}

TEST_F(BatchSchedulerTest, AnEmptyBatchEndsAtItsFirstTickAndTakesOnlyItsOwnTimer) {
    BatchRig rig({}, image_);
    rig.Start(true, false);
    ASSERT_TRUE(rig.WaitUntilDone(10000));
    rig.Ui([&] {
        EXPECT_EQ(rig.scheduler->RowCount(), 0);
        EXPECT_EQ(rig.scheduler->ProceededCount(), 0);
        EXPECT_TRUE(rig.scheduler->LogText().empty());
        // The cameras keep their own time: only the scheduler's tick is the scheduler's.
        struct Case {
            WindowTimer id;
            bool taken;
        };
        for (Case c :
             {Case{WindowTimer::BatchScheduler, true}, Case{WindowTimer::BatchConfirm, false},
              Case{WindowTimer::Identify, false}, Case{WindowTimer::AddedProbe, false},
              Case{WindowTimer::DetectedProbe, false}, Case{WindowTimer::Discovery, false}}) {
            SCOPED_TRACE(static_cast<int>(c.id));
            EXPECT_EQ(rig.scheduler->OnTimer(c.id), c.taken);
        }
    });
    // Only the scheduler's own tick ever went through the window host.
    for (const auto& call : rig.host.TimerCalls()) EXPECT_EQ(call.id, WindowTimer::BatchScheduler);
}

// Rebuilding the list and destroying the scheduler take no time, whatever the cameras do: at
// full time scale a check waits 20 s for a silent camera and a started camera pauses 60 s.
TEST_F(BatchSchedulerTest, RebuildAndDestructionDoNotWaitForAnyCamera) {
    test::ScopedTimeScale realTime(1.0);
    BatchRig rig({{[](auto& s) { s.silentPaths = {"*"}; }}, {}}, image_);
    rig.Start(false, false);
    ASSERT_TRUE(rig.host.WaitUntil(
        [&] {
            bool checking = false;
            rig.Ui([&] { checking = rig.scheduler->IsChecking(0); });
            return checking;
        },
        10000));
    auto started = std::chrono::steady_clock::now();
    rig.Ui([&] { rig.scheduler->Build({rig.targets[1]}); });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    rig.Ui([&] {
        EXPECT_EQ(rig.scheduler->RowCount(), 1);
        EXPECT_FALSE(rig.scheduler->IsRunning());
    });

    rig.Start(false, false);
    ASSERT_TRUE(rig.host.WaitUntil(
        [&] {
            UpgradeStatus status = kStandby;
            rig.Ui([&] {
                if (auto queued = rig.scheduler->Queued(0)) status = queued->status;
            });
            return status == kPrepare;
        },
        30000));
    started = std::chrono::steady_clock::now();
    rig.Ui([&] { rig.scheduler.reset(); });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

// A camera that a run which did not finish left on its factory settings is recovered before the
// batch starts it: one whose settings go back is then upgraded as usual; one whose settings do
// not is never started, and its row says where they are.
TEST_F(BatchSchedulerTest, ACameraLeftOpenIsRecoveredFirstOrNotStarted) {
    const std::string own = "[camera]\nname=own settings\n";
    BatchRig rig({{[](auto& s) {
                      s.softVersion = "1.11";
                      s.restoreFailures = 100;
                  }},
                  {[](auto& s) { s.softVersion = "1.11"; }}},
                 image_);
    const std::string folder = ConfigBackup::BackupRoot() + "/2612130900";
    ASSERT_TRUE(ConfigBackup::EnsureFolders(folder + "/"));
    std::vector<std::string> files;
    {
        UpgradeJournal journal;  // a run that died after both cameras' firmware went out
        ASSERT_TRUE(journal.Begin(JournalMode::WindowBatch, {.retain = true}));
        for (int row = 0; row < 2; ++row) {
            const std::string serial = rig.cameras[row]->GetSettings().serial;
            files.push_back(folder + "/zeb-qk420." + serial + ".cfg");
            std::ofstream(files.back(), std::ios::binary) << own;
            ConfigBackup saved(rig.cameras[row]->Address(), files.back(), own.size(),
                               Crc32(own.data(), own.size()), true);
            journal.Camera(row, "127.0.0.1", rig.cameras[row]->Port(), "ZEB-QK420", serial, "",
                           "1.10");
            journal.Status(row, kUploading);
            journal.Step(row, CameraStep::Firmware, &saved);
            journal.Status(row, kOverwriting);
        }
    }
    rig.Start(true, false);
    ASSERT_TRUE(rig.WaitUntilDone(kBatchLimitMs));

    rig.Ui([&] {
        const BatchOutcome refused = rig.Outcome(0);
        EXPECT_EQ(refused.kind, BatchOutcome::Kind::NotStarted);
        EXPECT_EQ(refused.needsRecovery, "settings in " + files[0]);
        EXPECT_EQ(rig.scheduler->LogLine(0), u"ZEB-QK420(" + rig.Address(0) +
                                                 u") Needs recovery: settings in " +
                                                 Utf8ToUtf16(files[0]) + u"\r\n");
        EXPECT_EQ(rig.Outcome(1).status, kCompleted);
    });
    EXPECT_EQ(rig.cameras[0]->GetEvents().reboots, 0);
    EXPECT_TRUE(rig.cameras[0]->RequestsTo("/command/versionup.cgi").empty());
    EXPECT_TRUE(fs::exists(files[0]));
    // The second camera's own settings went back before its upgrade began.
    const auto restores = rig.cameras[1]->RequestsTo("/command/all-configuration.cgi");
    ASSERT_GE(restores.size(), 1u);
    EXPECT_NE(restores[0].body.find(own), std::string::npos);
    EXPECT_LT(restores[0].receivedAt,
              rig.cameras[1]->RequestsTo("/command/main.cgi").at(0).receivedAt);
}

}  // namespace
}  // namespace quor
