#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "RecordingWindowHost.h"
#include "ScopedBackupRoot.h"
#include "ScopedTimeScale.h"
#include "camera/CameraHttpClient.h"
#include "camera/UpgradeStatus.h"
#include "fakecam/FakeCamera.h"
#include "lists/BatchScheduler.h"
#include "platform/Base64.h"
#include "resources/TextCodec.h"

namespace quor {
namespace {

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
class BatchRig {
  public:
    struct Event {
        int row;
        int status;
        Clock::TimePoint at;
    };

    BatchRig(const std::vector<CameraSetup>& setups, const std::vector<uint8_t>& image,
             bool secondImageLoaded = false) {
        BatchFirmware firmware;
        firmware.modelNames = {"ZEB-QK420", ""};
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
            cameras.push_back(std::make_unique<fakecam::FakeCamera>("127.0.0.1", 0, s));
            EXPECT_TRUE(cameras.back()->Start()) << cameras.back()->ErrorText();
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
            scheduler->SetStatusHandler([this](int row, int status, Clock::TimePoint at) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    events.push_back({row, status, at});
                }
                if (onStatus) onStatus(row, status);
            });
            scheduler->SetRowFinishedHandler([this](int row) {
                if (onFinished) onFinished(row);
            });
            scheduler->Build(targets);
        });
        host.SetTimerHandler([this](uintptr_t id) {
            if (scheduler) scheduler->OnTimer(id);
        });
    }

    ~BatchRig() {
        Ui([&] { scheduler.reset(); });
        host.Shutdown();
        for (auto& c : cameras) c->Stop();
    }

    void Ui(const std::function<void()>& fn) { host.RunOnInterfaceThread(fn); }

    void Start(bool retain, bool backup) {
        Ui([&] {
            scheduler->SetOptions(retain, backup);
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
    std::vector<int> StatusesOf(int row) {
        std::vector<int> statuses;
        for (const Event& e : Events())
            if (e.row == row) statuses.push_back(e.status);
        return statuses;
    }
    // When the row first reported `status`; nullopt when it never did.
    std::optional<Clock::TimePoint> TimeOf(int row, int status) {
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

    RecordingWindowHost host;
    std::vector<std::unique_ptr<fakecam::FakeCamera>> cameras;
    std::vector<CameraTarget> targets;
    std::unique_ptr<BatchScheduler> scheduler;
    std::function<void(int row, int status)> onStatus;  // on the interface thread
    std::function<void(int row)> onFinished;            // on the interface thread
    std::mutex mutex;
    std::vector<Event> events;
};

// Nominal minutes in a second or two: a 20-second inquiry limit is still 100 ms.
constexpr double kScale = 0.005;
constexpr int kBatchLimitMs = 120000;

class BatchSchedulerTest : public ::testing::Test {
  protected:
    test::ScopedTimeScale scale_{kScale};
    test::ScopedBackupRoot backups_;
    const std::string& root_ = backups_.Path();
    const std::vector<uint8_t> image_ = MakeImage(20000);
};

TEST_F(BatchSchedulerTest, ThreeCamerasWithRetainStartOneAfterAnother) {
    BatchRig rig({{}, {}, {}}, image_);
    rig.Start(true, true);
    ASSERT_TRUE(rig.WaitUntilDone(kBatchLimitMs));

    // The first prepares, then saves its settings before uploading.
    const std::vector<int> first = rig.StatusesOf(0);
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(std::vector<int>(first.begin(), first.begin() + 3),
              (std::vector<int>{kPrepare, kSavingConfigFile, kUploading}));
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
            EXPECT_EQ(e.finalState, kCompleted);
            EXPECT_EQ(e.progress.load(), kProgressMax);
            EXPECT_EQ(e.cells[5], u"Completed");
            // The camera reports its new version as "1.11"; the row shows it without "ver".
            EXPECT_EQ(e.cells[3], u"1.11");
            EXPECT_EQ(e.versionBefore, u"1.10");
        }
        EXPECT_EQ(rig.scheduler->ProceededCount(), 3);
        EXPECT_EQ(rig.scheduler->LogText(),
                  u"ZEB-QK420(" + rig.Address(0) + u") Completed successfully.\r\n" +
                      u"ZEB-QK420(" + rig.Address(1) + u") Completed successfully.\r\n" +
                      u"ZEB-QK420(" + rig.Address(2) + u") Completed successfully.\r\n");
    });
    EXPECT_FALSE(rig.host.TimerActive(TIMER_BATCH_SCHEDULER));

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
        EXPECT_EQ(rig.StatusesOf(c.refused), std::vector<int>{kError3});
        EXPECT_EQ(rig.cameras[c.refused]->GetEvents().reboots, 0);
        rig.Ui([&] {
            const std::u16string line = rig.scheduler->LogLine(c.refused);
            EXPECT_EQ(line, u"ZEB-QK420(" + rig.Address(c.refused) + u") Login error.\r\n");
            EXPECT_EQ(rig.scheduler->Row(c.refused).cells[5], u"Error3");
            EXPECT_EQ(rig.scheduler->Row(c.refused).cells[3], u"1.10");
            EXPECT_EQ(rig.scheduler->Row(c.refused + 1).finalState, kCompleted);
        });
    }
}

TEST_F(BatchSchedulerTest, AbortWhileTheFirstUploadsLetsItFinishAndDropsTheRest) {
    // The first camera holds its upload until the abort is in: it is Uploading when the user
    // aborts. Its image is large enough to fill the connection's buffers.
    const std::vector<uint8_t> image = MakeImage(9216000);
    BatchRig rig({{[](fakecam::Settings& s) { s.holdUploadBody = true; }}, {}, {}}, image);
    std::atomic<bool> aborted{false};
    std::atomic<int> statusAtAbort{-1};
    rig.onStatus = [&](int row, int status) {
        if (row == 0 && status == kUploading && !aborted) {
            rig.scheduler->RequestAbort();
            statusAtAbort = rig.scheduler->Client(0)->Status();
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
            EXPECT_EQ(e.cells[5], u"Standby");
            EXPECT_EQ(e.progress.load(), 0);
            EXPECT_EQ(e.finalState, 0);
        }
        EXPECT_EQ(rig.scheduler->LogText(),
                  u"ZEB-QK420(" + rig.Address(0) + u") Completed successfully.\r\n");
    });
    for (int row : {1, 2}) EXPECT_TRUE(rig.cameras[row]->Requests().empty());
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
        // A login typed with characters beyond ASCII reaches the camera as UTF-8.
        {{}, u"admin", utf8Password, true},
    };
    BatchRig rig(setups, image_);
    rig.Start(true, false);
    ASSERT_TRUE(rig.WaitUntilDone(kBatchLimitMs));

    struct Expected {
        int finalState;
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
            EXPECT_EQ(e.finalState, expected[row].finalState);
            EXPECT_EQ(e.progress.load(), kProgressMax);
            EXPECT_EQ(rig.scheduler->RowStatus(row), expected[row].finalState);
            EXPECT_EQ(e.cells[3], expected[row].finalState == kCompleted ? u"1.11" : u"1.10");
            const std::u16string prefix = row == 7 ? u"ZEB-QK420(DHCP:" : u"ZEB-QK420(";
            EXPECT_EQ(rig.scheduler->LogLine(row),
                      prefix + rig.Address(row) + u") " + expected[row].result);
        }
        log = rig.scheduler->LogText();
    });
    EXPECT_EQ(std::count(log.begin(), log.end(), u'\n'), 8);
    EXPECT_LE(rig.MostInProgress(), 2);
    // The camera without an image for its document type was never restarted or sent anything.
    EXPECT_EQ(rig.cameras[6]->GetEvents().reboots, 0);
    EXPECT_TRUE(rig.cameras[6]->RequestsTo("/command/versionup.cgi").empty());
    EXPECT_EQ(rig.StatusesOf(6), std::vector<int>{kError2});
    EXPECT_EQ(rig.cameras[7]->RequestsTo("/command/versionup.cgi").at(0).Header("Authorization"),
              "Basic " + Base64Encode(Utf16ToUtf8(u"admin:" + utf8Password)));
}

TEST_F(BatchSchedulerTest, AnEmptyBatchEndsAtItsFirstTickAndStrayTimersAreStopped) {
    BatchRig rig({}, image_);
    rig.Start(true, false);
    ASSERT_TRUE(rig.WaitUntilDone(10000));
    rig.Ui([&] {
        EXPECT_EQ(rig.scheduler->RowCount(), 0);
        EXPECT_EQ(rig.scheduler->ProceededCount(), 0);
        EXPECT_TRUE(rig.scheduler->LogText().empty());
        // The cameras' ranges belong to the scheduler, whether or not a client is there to
        // take the tick; a tick without a client stops its timer.
        struct Case {
            uintptr_t id;
            bool taken;
        };
        for (Case c : {Case{0x8100, true}, Case{0x8205, true}, Case{0x83FF, true},
                       Case{0x80FF, false}, Case{0x8400, false}, Case{0x8014, false}}) {
            SCOPED_TRACE(c.id);
            EXPECT_EQ(rig.scheduler->OnTimer(c.id), c.taken);
        }
    });
    auto calls = rig.host.TimerCalls();
    for (uintptr_t id : {0x8100, 0x8205, 0x83FF}) {
        EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [id](auto& call) {
            return call.id == id && call.periodMs == 0;
        })) << id;
    }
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
            int status = 0;
            rig.Ui([&] {
                if (auto* c = rig.scheduler->Client(0)) status = c->Status();
            });
            return status == kPrepare;
        },
        30000));
    started = std::chrono::steady_clock::now();
    rig.Ui([&] { rig.scheduler.reset(); });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

}  // namespace
}  // namespace quor
