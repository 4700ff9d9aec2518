#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FakeFleet.h"
#include "JournalFiles.h"
#include "RecordingWindowHost.h"
#include "ScopedBackupRoot.h"
#include "ScopedStateHome.h"
#include "ScopedTimeScale.h"
#include "camera/CameraHttpClient.h"
#include "fakecam/FakeCamera.h"
#include "journal/JournalContents.h"
#include "journal/JournalStore.h"
#include "lists/BatchSequence.h"
#include "lists/ManualUpgradeSession.h"

namespace quor {
namespace {

using enum UpgradeStatus;

namespace fs = std::filesystem;
using test::RecordingWindowHost;

const std::string kUserCredentials = "dXNlcjpwYXNzd29yZA==";
using test::kModels;
const Clock::LocalTime kBatchStart{2026, 12, 12, 15, 30, 0};

std::vector<uint8_t> MakeImage(size_t size) {
    std::vector<uint8_t> image(size);
    uint32_t x = 2463534242u;
    for (auto& b : image) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return image;
}

// A camera and a window host; the client keeps its own time.
class CameraRig {
  public:
    explicit CameraRig(const std::function<void(fakecam::Settings&)>& script = {}) {
        fakecam::Settings s;
        s.progressStepMs = 1000;
        if (script) script(s);
        camera = std::make_unique<fakecam::FakeCamera>("127.0.0.1", 0, s);
        EXPECT_TRUE(camera->Start()) << camera->ErrorText();
    }
    ~CameraRig() {
        host.Shutdown();
        {
            std::lock_guard<std::mutex> lock(clientMutex);
            client.reset();
        }
        camera->Stop();
    }

    // The client for batch use (with a row counter) or manual use (with a progress bar).
    CameraHttpClient& MakeClient(bool batch, BatchOptions options = {}) {
        std::lock_guard<std::mutex> lock(clientMutex);
        client = std::make_unique<CameraHttpClient>(
            0, camera->Address(), BasicCredentials::FromToken(kUserCredentials), kModels,
            batch ? &counter : nullptr, std::move(options));
        if (!batch) client->SetProgressControl(&bar);
        client->SetStatusObserver([this](UpgradeStatus status) {
            std::lock_guard<std::mutex> l(statusMutex);
            statuses.push_back(status);
            if (onStatus) onStatus(status);
        });
        return *client;
    }

    std::vector<UpgradeStatus> Statuses() {
        std::lock_guard<std::mutex> lock(statusMutex);
        return statuses;
    }

    std::unique_ptr<fakecam::FakeCamera> camera;
    RecordingWindowHost host;
    std::mutex clientMutex;
    std::unique_ptr<CameraHttpClient> client;
    std::atomic<int> counter{0};
    AtomicProgress bar;
    std::mutex statusMutex;
    std::vector<UpgradeStatus> statuses;
    std::function<void(UpgradeStatus)> onStatus;  // runs on the thread that set the status
};

// Files under `root` whose name holds `serial` (each case has a serial of its own).
std::vector<fs::path> BackupFiles(const std::string& root, const std::string& serial) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(root, ec)) {
        if (e.is_regular_file() && e.path().filename().string().find(serial) != std::string::npos) {
            files.push_back(e.path());
        }
    }
    return files;
}

// Nominal minutes in well under a second, with room for a loaded machine: a 20-second
// inquiry limit is still 100 ms of real time.
constexpr double kScale = 0.005;

class CameraSequenceTest : public ::testing::Test {
  protected:
    void SetUp() override { Clock::SetLocalTimeForTesting(kBatchStart); }
    void TearDown() override { Clock::SetLocalTimeForTesting(std::nullopt); }

    test::ScopedTimeScale scale_{kScale};
    test::ScopedBackupRoot backups_;
    const std::string& root_ = backups_.Path();
};

// ---- The upload on the wire ----------------------------------------------------------------

TEST_F(CameraSequenceTest, UploadBodyIsHeadImageTailInPiecesOfOneProgressStepEach) {
    struct Case {
        size_t imageSize;
        int pieces;
    };
    // The embedded image size: 6312 full pieces and one of 480 bytes. A multiple of 1,460
    // ends with a full piece, never an empty write.
    for (Case c : {Case{9216000, 6313}, Case{1460 * 3, 3}}) {
        SCOPED_TRACE(c.imageSize);
        CameraRig rig;
        std::vector<uint8_t> image = MakeImage(c.imageSize);
        CameraHttpClient& client = rig.MakeClient(false);
        client.SetFirmware(image.data(), image.size(), "ver1.11");
        int progressAtEndOfBody = -1;
        rig.onStatus = [&](UpgradeStatus status) {
            if (status == kOverwriting) progressAtEndOfBody = client.Progress();
        };
        ASSERT_EQ(client.UploadFirmware(), UploadResult::Sent);
        EXPECT_EQ(progressAtEndOfBody, c.pieces);
        EXPECT_EQ(client.ReadUploadReply(), 1);
        EXPECT_EQ(client.Status(), kRebooting);

        auto requests = rig.camera->RequestsTo("/command/versionup.cgi");
        ASSERT_EQ(requests.size(), 1u);
        const fakecam::RecordedRequest& r = requests[0];
        std::string contentType = r.Header("Content-Type").value_or("");
        const std::string prefix = "multipart/form-data; boundary=";
        ASSERT_EQ(contentType.rfind(prefix, 0), 0u) << contentType;
        std::string boundary = contentType.substr(prefix.size());
        EXPECT_EQ(boundary.rfind(std::string(27, '-') + "7d", 0), 0u);
        EXPECT_EQ(boundary.find_first_not_of("0123456789", 29), std::string::npos);

        MultipartFrame frame = BuildMultipartFrame(std::stoll(boundary.substr(29)), false);
        std::string body = frame.head;
        body.append(reinterpret_cast<const char*>(image.data()), image.size());
        body += frame.tail;
        EXPECT_EQ(r.Header("Content-Length"), std::to_string(body.size()));
        EXPECT_TRUE(r.bodyComplete);
        EXPECT_EQ(r.bodySize, body.size());
        EXPECT_EQ(r.bodySha256, fakecam::Sha256Hex(body.data(), body.size()));
        EXPECT_EQ(r.Header("Authorization"), "Basic " + kUserCredentials);
        EXPECT_EQ(r.Header("Cache-Control"), "no-cache");

        // The camera's progress stream (5 steps) took the bar towards 9400.
        int step = (9400 - c.pieces) / 5;
        EXPECT_GE(client.Progress(), c.pieces + 5 * step);
    }
}

// A camera on its emergency firmware gives no progress stream to wait for, but it still gets
// every byte of the body: the image (large enough to fill every buffer on the way) and the
// settings arrive whole.
TEST_F(CameraSequenceTest, EmergencyCameraReceivesTheWholeBody) {
    // The camera stays: what is looked at is the bytes, and a camera that went away to write its
    // image would refuse the settings that a slow machine sends a moment later.
    CameraRig rig([](fakecam::Settings& s) {
        s.softVersion = "emergency";
        s.upgradeAwayMs = 0;
    });
    CameraHttpClient& client = rig.MakeClient(false);
    ASSERT_TRUE(client.CheckModelAndVersion(client.Inquire("inq=system", kInquiryLimitMs).text));
    ASSERT_TRUE(client.IsEmergency());

    const std::vector<uint8_t> image = MakeImage(9216000);
    client.SetFirmware(image.data(), image.size(), "ver1.11");
    ASSERT_EQ(client.UploadFirmware(), UploadResult::Sent);
    EXPECT_EQ(client.ReadUploadReply(), 1);
    const std::vector<uint8_t> settings = MakeImage(300000);
    client.SetUploadData(settings.data(), settings.size());
    EXPECT_EQ(client.RestoreConfiguration(), UploadResult::Sent);

    struct Sent {
        const char* path;
        const std::vector<uint8_t>& data;
        bool settings;
    };
    for (const Sent& sent : {Sent{"/command/versionup.cgi", image, false},
                             Sent{"/command/all-configuration.cgi", settings, true}}) {
        SCOPED_TRACE(sent.path);
        ASSERT_TRUE(rig.camera->WaitForRequests(sent.path, 1, std::chrono::seconds(10)));
        const fakecam::RecordedRequest r = rig.camera->RequestsTo(sent.path).at(0);
        const std::string boundary = r.Header("Content-Type")
                                         .value_or("")
                                         .substr(std::string("multipart/form-data; "
                                                             "boundary=")
                                                     .size());
        MultipartFrame frame = BuildMultipartFrame(std::stoll(boundary.substr(29)), sent.settings);
        std::string body = frame.head;
        body.append(reinterpret_cast<const char*>(sent.data.data()), sent.data.size());
        body += frame.tail;
        EXPECT_TRUE(r.bodyComplete);
        EXPECT_EQ(r.bodySize, body.size());
        EXPECT_EQ(r.bodySha256, fakecam::Sha256Hex(body.data(), body.size()));
    }
}

// ---- The whole sequence ----------------------------------------------------------------------

enum class FileAfter { kNone, kKept, kRemoved };

struct SequenceCase {
    const char* name;
    bool batch;
    BatchOptions options;
    std::function<void(fakecam::Settings&)> script;
    std::vector<UpgradeStatus> statuses;
    std::vector<SequenceEnd> ends;  // what the sequence returned (manual cases)
    FileAfter file = FileAfter::kNone;
    int restoreRequests = 0;
    bool stopCameraWhenUploading = false;
    // No case may take longer than its stated waits allow (nominal seconds).
    int64_t maxNominalSeconds = 900;
    // The camera is asked for its version after the upload.
    bool verifyPolls = false;
    // Runs on the test's thread once the sequence has started.
    std::function<void(CameraRig&, CameraHttpClient&)> whileRunning = nullptr;
};

BatchOptions Backup(bool keepFile) {
    BatchOptions o;
    o.settings = {.retain = true, .keepBackup = keepFile};
    o.batchStart = kBatchStart;
    o.serial = "1234567";
    return o;
}

std::vector<SequenceCase> SequenceCases() {
    auto oldVersion = [](fakecam::Settings& s) { s.versionAfterUpgrade = "1.10"; };
    auto dropUpload = [](fakecam::Settings& s) { s.dropAfterUploadBody = true; };
    auto neverBack = [](fakecam::Settings& s) { s.rebootAwayMs = 10'000'000; };
    return {
        {"batch without backup",
         true,
         {},
         {},
         {kPrepare, kUploading, kOverwriting, kRebooting, kCompleted},
         {}},
        {"manual, confirmed",
         false,
         {},
         {},
         {kPrepare, kUploading, kOverwriting, kRebooting, kCompleted},
         {SequenceEnd::Confirmed}},
        {"batch with backup, file removed",
         true,
         Backup(false),
         {},
         {kPrepare, kSavingConfigFile, kUploading, kOverwriting, kRebooting, kLoadingConfigFile,
          kOverwriting, kReconfiguring, kCompleted},
         {},
         FileAfter::kRemoved,
         1},
        {"batch with backup kept, pan-tilt camera",
         true,
         Backup(true),
         [](fakecam::Settings& s) { s.panTilt = true; },
         {kPrepare, kSavingConfigFile, kUploading, kOverwriting, kRebooting, kLoadingConfigFile,
          kOverwriting, kReconfiguring, kCompleted},
         {},
         FileAfter::kKept,
         1},
        // The camera runs on its factory settings: a failure, at once, and the file stays
        // although no backup was asked for.
        {"batch, restore refused four times: Error7, file kept",
         true,
         Backup(false),
         [](fakecam::Settings& s) { s.restoreFailures = 4; },
         {kPrepare, kSavingConfigFile, kUploading, kOverwriting, kRebooting, kLoadingConfigFile,
          kOverwriting, kError7},
         {},
         FileAfter::kKept,
         4},
        {"batch, saved file changed before the restore: nothing sent, Error7, file kept",
         true,
         Backup(false),
         {},
         {kPrepare, kSavingConfigFile, kUploading, kOverwriting, kRebooting, kLoadingConfigFile,
          kError7},
         {},
         FileAfter::kKept,
         0,
         false,
         900,
         false,
         [](CameraRig& rig, CameraHttpClient& client) {
             // Once the restore begins (before its 10 s pause), the file on disk changes, its
             // size kept: only the bytes tell.
             std::lock_guard<std::mutex> lock(rig.statusMutex);
             rig.onStatus = [&client](UpgradeStatus status) {
                 if (status != kLoadingConfigFile) return;
                 std::fstream file(client.Backup()->LocalPath(),
                                   std::ios::in | std::ios::out | std::ios::binary);
                 file.seekp(0);
                 file.put('#');
             };
         }},
        {"batch, restore answered with an authentication demand first",
         true,
         Backup(false),
         [](fakecam::Settings& s) {
             s.restoreFailures = 1;
             s.restoreFailure = fakecam::RestoreFailure::Unauthorized;
         },
         {kPrepare, kSavingConfigFile, kUploading, kOverwriting, kRebooting, kLoadingConfigFile,
          kOverwriting, kReconfiguring, kCompleted},
         {},
         FileAfter::kRemoved,
         2},
        {"batch, camera silent after the restore: completed at the reconfigure limit",
         true,
         Backup(false),
         [](fakecam::Settings& s) { s.restoreAwayMs = 10'000'000; },
         {kPrepare, kSavingConfigFile, kUploading, kOverwriting, kRebooting, kLoadingConfigFile,
          kOverwriting, kReconfiguring, kCompleted},
         {},
         FileAfter::kRemoved,
         1},
        {"batch, progress stream closed without its end marker",
         true,
         {},
         [](fakecam::Settings& s) {
             s.versionupStream =
                 "--quorboundary\r\n\r\n(0) Total: 2\r\n--quorboundary\r\n\r\n(1) x";
         },
         {kPrepare, kUploading, kOverwriting, kRebooting, kCompleted},
         {}},
        {"batch, web page instead of the configuration",
         true,
         Backup(false),
         [](fakecam::Settings& s) { s.configMode = fakecam::ConfigMode::Html; },
         {kPrepare, kSavingConfigFile, kError6},
         {},
         FileAfter::kNone},
        {"batch, not back after the restart", true, {}, neverBack, {kPrepare, kError2}, {}},
        // The failure's status is the owner's (the batch's above, the manual session's).
        {"manual, not back after the restart",
         false,
         {},
         neverBack,
         {kPrepare},
         {SequenceEnd::NotBack}},
        {"batch, upload refused",
         true,
         {},
         {},
         {kPrepare, kUploading, kError1},
         {},
         FileAfter::kNone,
         0,
         true},
        {"manual, upload refused",
         false,
         {},
         {},
         {kPrepare, kUploading},
         {SequenceEnd::NotSent},
         FileAfter::kNone,
         0,
         true},
        {"batch, dropped upload, found after the search",
         true,
         {},
         dropUpload,
         {kPrepare, kUploading, kOverwriting, kSearching, kCompleted},
         {}},
        {"manual, dropped upload, found after the search",
         false,
         {},
         dropUpload,
         {kPrepare, kUploading, kOverwriting, kSearching, kCompleted},
         {SequenceEnd::ConfirmedAfterSearch}},
        {"batch, dropped upload, old version after the search",
         true,
         {},
         [](fakecam::Settings& s) {
             s.dropAfterUploadBody = true;
             s.versionAfterUpgrade = "1.10";
         },
         {kPrepare, kUploading, kOverwriting, kSearching, kError1},
         {}},
        {"batch, old version after the upgrade",
         true,
         {},
         oldVersion,
         {kPrepare, kUploading, kOverwriting, kRebooting, kError2},
         {}},
        {"manual, old version after the upgrade",
         false,
         {},
         oldVersion,
         {kPrepare, kUploading, kOverwriting, kRebooting},
         {SequenceEnd::NotConfirmed}},
    };
}

void RunSequenceCase(const SequenceCase& c, const std::vector<uint8_t>& image,
                     const std::string& root) {
    {
        SCOPED_TRACE(c.name);
        CameraRig rig(c.script);
        CameraHttpClient& client = rig.MakeClient(c.batch, c.options);
        client.SetFirmware(image.data(), image.size(), "ver1.11");
        if (c.stopCameraWhenUploading) {
            rig.onStatus = [&](UpgradeStatus status) {
                if (status == kUploading) rig.camera->Stop();
            };
        }
        const auto started = Clock::Now();
        // A batch camera's end is read by the batch; a manual sequence, whose reply limit ends
        // the upgrade, hands its end to the test.
        std::mutex endsMutex;
        std::vector<SequenceEnd> ends;
        if (c.batch) {
            ASSERT_EQ(StartBatchSequence(client), 1);
        } else {
            ASSERT_EQ(client.Start(
                          [&](SequenceEnd end) {
                              std::lock_guard<std::mutex> lock(endsMutex);
                              ends.push_back(end);
                          },
                          SequencePlan{.replyLimitEnds = true}),
                      1);
        }
        if (c.whileRunning) c.whileRunning(rig, client);
        ASSERT_TRUE(rig.host.WaitUntil([&] { return client.WorkerFinished(); }, 20000))
            << "status " << client.Status();
        EXPECT_LT(Clock::NominalMsSince(started) / 1000, c.maxNominalSeconds);

        EXPECT_EQ(rig.Statuses(), c.statuses);
        // The sequence ends once, with what happened, and leaves telling the user to its owner
        // (the boxes are the manual-mode driver's); a batch camera ends with its status.
        if (!c.batch) {
            std::lock_guard<std::mutex> lock(endsMutex);
            EXPECT_EQ(ends, c.ends);
        }
        EXPECT_EQ(rig.host.PostCount(), 0u);
        EXPECT_TRUE(rig.host.Boxes().empty());
        if (client.Status() == kCompleted) {
            EXPECT_EQ(client.Progress(), kProgressMax);
            EXPECT_EQ(client.NewVersion(), "ver1.11");
        }
        if (c.verifyPolls) {
            const auto uploads = rig.camera->RequestsTo("/command/versionup.cgi");
            ASSERT_EQ(uploads.size(), 1u);
            int polls = 0;
            for (const auto& r : rig.camera->RequestsTo("/command/inquiry.cgi")) {
                polls += r.body == "inq=system" && r.receivedAt > uploads[0].completedAt;
            }
            EXPECT_GT(polls, 0);
        }

        // Settings go back to the preset CGI on a pan-tilt camera, with the factory credentials.
        const bool panTilt = rig.camera->GetSettings().panTilt;
        auto restores = rig.camera->RequestsTo("/command/all-configuration.cgi");
        auto presetRestores = rig.camera->RequestsTo("/command/all-configuration-preset.cgi");
        EXPECT_EQ(static_cast<int>(panTilt ? presetRestores.size() : restores.size()),
                  c.restoreRequests);
        EXPECT_TRUE(panTilt ? restores.empty() : presetRestores.empty());
        if (panTilt) restores = presetRestores;
        const std::string settings = rig.camera->GetSettings().configBytes;
        for (const auto& r : restores) {
            EXPECT_EQ(r.Header("Authorization"),
                      "Basic " + CameraHttpClient::FactoryCredentials().Token());
            EXPECT_NE(r.body.find(settings), std::string::npos);
        }

        const fs::path expected = fs::path(root) / "QUOR/ZEB DedadudoZoriziz/Configurations" /
                                  "2612121530" / ("zeb-qk420." + c.options.serial + ".cfg");
        std::vector<fs::path> files = BackupFiles(root, c.options.serial);
        if (c.file == FileAfter::kKept) {
            ASSERT_EQ(files, std::vector<fs::path>{expected});
            struct stat st {};
            ASSERT_EQ(::stat(expected.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            ASSERT_EQ(::stat(expected.parent_path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        } else {
            EXPECT_TRUE(files.empty()) << files.front();
        }
        if (c.file == FileAfter::kRemoved) {
            EXPECT_TRUE(fs::is_directory(expected.parent_path()));
        }
    }
}

// The waits of 1,800 overwrite ticks, on a faster clock. A camera whose progress stream never
// ends: a batch camera is released and goes on to the verification like any other, a manual
// upgrade ends as failed. The emergency firmware cannot be asked while it writes: the camera is
// given the whole overwrite time, and then asked for its version.
TEST_F(CameraSequenceTest, WaitsOfTheWholeOverwriteTime) {
    test::ScopedTimeScale scale(0.002);
    auto endless = [](fakecam::Settings& s) { s.progressSteps = 1'000'000; };
    auto emergency = [](fakecam::Settings& s) { s.softVersion = "emergency"; };
    auto stillEmergency = [](fakecam::Settings& s) {
        s.softVersion = "emergency";
        s.versionAfterUpgrade = "emergency";
    };
    std::vector<SequenceCase> cases = {
        {"batch, emergency firmware, confirmed",
         true,
         {},
         emergency,
         {kPrepare, kUploading, kOverwriting, kRebooting, kCompleted},
         {}},
        {"batch, emergency firmware, still on it",
         true,
         {},
         stillEmergency,
         {kPrepare, kUploading, kOverwriting, kRebooting, kError2},
         {}},
        {"manual, emergency firmware, still on it",
         false,
         {},
         stillEmergency,
         {kPrepare, kUploading, kOverwriting, kRebooting},
         {SequenceEnd::NotConfirmed}},
        {"batch: released, then confirmed",
         true,
         {},
         endless,
         {kPrepare, kUploading, kOverwriting, kRebooting, kCompleted},
         {}},
        {"batch: released, old version",
         true,
         {},
         [](fakecam::Settings& s) {
             s.progressSteps = 1'000'000;
             s.versionAfterUpgrade = "1.10";
         },
         {kPrepare, kUploading, kOverwriting, kRebooting, kError2},
         {}},
        {"batch: released, then confirmed and restored",
         true,
         Backup(false),
         endless,
         {kPrepare, kSavingConfigFile, kUploading, kOverwriting, kRebooting, kLoadingConfigFile,
          kOverwriting, kReconfiguring, kCompleted},
         {},
         FileAfter::kRemoved,
         1},
        {"manual: told as a failure",
         false,
         {},
         endless,
         {kPrepare, kUploading, kOverwriting},
         {SequenceEnd::ReplyLimit}},
    };
    const std::vector<uint8_t> image = MakeImage(5000);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < cases.size(); ++i) {
        cases[i].maxNominalSeconds = 4000;
        cases[i].verifyPolls = cases[i].statuses.size() > 3;
        cases[i].options.serial = "50000" + std::to_string(i);
        threads.emplace_back([&, i] { RunSequenceCase(cases[i], image, root_); });
    }
    for (auto& t : threads) t.join();
}

// The overwrite limit reached while the camera is being asked for its version, the reply
// stream already read: the upgrade counts as done with the image's version, and saved settings
// are not written back.
TEST_F(CameraSequenceTest, OverwriteLimitWithTheReplyAlreadyRead) {
    // The camera never answers after the upgrade; the test passes 1,801 ticks once the
    // verification's timer runs.
    auto neverBack = [](fakecam::Settings& s) { s.upgradeAwayMs = 10'000'000; };
    auto limit = [](CameraRig& rig, CameraHttpClient& client) {
        ASSERT_TRUE(rig.host.WaitUntil([&] { return client.Status() == kRebooting; }, 20000));
        ASSERT_TRUE(rig.host.WaitUntil([&] { return client.TimerActive(CameraTimer::Overwrite); }));
        for (int tick = 0; tick <= kOverwriteTicks; ++tick) client.OnTick(CameraTimer::Overwrite);
    };
    std::vector<SequenceCase> cases = {
        {"manual",
         false,
         {},
         neverBack,
         {kPrepare, kUploading, kOverwriting, kRebooting, kCompleted},
         {SequenceEnd::ConfirmedAtLimit}},
        {"batch with backup",
         true,
         Backup(true),
         neverBack,
         {kPrepare, kSavingConfigFile, kUploading, kOverwriting, kRebooting, kCompleted},
         {},
         FileAfter::kKept},
    };
    const std::vector<uint8_t> image = MakeImage(5000);
    for (size_t i = 0; i < cases.size(); ++i) {
        cases[i].options.serial = "40000" + std::to_string(i);
        cases[i].whileRunning = limit;
        RunSequenceCase(cases[i], image, root_);
    }
}

TEST_F(CameraSequenceTest, SequenceEndToEnd) {
    // The cases run side by side, each with its own camera, window host and serial (so its own
    // backup file); the waits are nominal minutes, so together they take about as long as one.
    const std::vector<uint8_t> image = MakeImage(50000);
    std::vector<SequenceCase> cases = SequenceCases();
    std::vector<std::thread> threads;
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].options.serial.empty()) cases[i].options.serial = "70000";
        cases[i].options.serial += std::to_string(i);
        threads.emplace_back([&, i] { RunSequenceCase(cases[i], image, root_); });
    }
    for (auto& t : threads) t.join();
}

// A camera's waits keep their pace while its owner's interface thread is blocked for 5 s: the
// search after a dropped upload ends with its 240th one-second tick, counted from when the image
// had gone out (the worker's own backstop would end it a minute later), and the camera reaches
// its end before the interface thread is free again.
TEST_F(CameraSequenceTest, WaitsKeepTheirTimingWhileTheInterfaceThreadIsBlocked) {
    struct Case {
        const char* name;
        bool batch;
    };
    const std::vector<uint8_t> image = MakeImage(20000);
    for (const Case& c : {Case{"batch", true}, Case{"manual", false}}) {
        SCOPED_TRACE(c.name);
        CameraRig rig([](fakecam::Settings& s) { s.dropAfterUploadBody = true; });
        CameraHttpClient& client = rig.MakeClient(c.batch);
        client.SetFirmware(image.data(), image.size(), "ver1.11");
        std::mutex mutex;
        std::condition_variable cv;
        bool ended = false;
        bool released = false;
        std::atomic<int64_t> overwritingAt{0};
        std::atomic<int64_t> searchingAt{0};
        rig.onStatus = [&](UpgradeStatus status) {
            if (status == kOverwriting) overwritingAt = Clock::Now().time_since_epoch().count();
            if (status == kSearching) searchingAt = Clock::Now().time_since_epoch().count();
            if (IsFinalStatus(status)) {
                std::lock_guard<std::mutex> lock(mutex);
                ended = true;
                cv.notify_all();
            }
        };

        std::atomic<bool> blocking{false};
        std::atomic<bool> blockedFor5s{false};
        std::thread blocker([&] {
            rig.host.RunOnInterfaceThread([&] {
                std::unique_lock<std::mutex> lock(mutex);
                blocking = true;
                cv.notify_all();
                blockedFor5s =
                    !cv.wait_for(lock, std::chrono::seconds(5), [&] { return released; });
                cv.notify_all();
            });
        });
        bool finishedWhileBlocked = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait(lock, [&] { return blocking.load(); });
            lock.unlock();
            EXPECT_EQ(c.batch ? StartBatchSequence(client)
                              : client.Start({}, SequencePlan{.replyLimitEnds = true}),
                      1);
            lock.lock();
            // The blocker gives up after 5 s; whatever ended by then ended while it blocked.
            cv.wait(lock, [&] { return ended || blockedFor5s.load(); });
            finishedWhileBlocked = ended && !blockedFor5s.load();
            released = true;
        }
        cv.notify_all();
        blocker.join();
        ASSERT_TRUE(rig.host.WaitUntil([&] { return client.WorkerFinished(); }, 20000));

        EXPECT_TRUE(finishedWhileBlocked) << "status " << client.Status();
        EXPECT_EQ(client.Status(), kCompleted);
        EXPECT_EQ(client.NewVersion(), "ver1.11");
        // The verification's first inquiry comes 5 s after the search has ended. The search's
        // ticks go on from those of the wait for the camera's answer to the image, which a
        // loaded machine may make last a few seconds: at least 245 s after the image had gone
        // out, and soon after the search's 240 s.
        ASSERT_NE(overwritingAt.load(), 0);
        ASSERT_NE(searchingAt.load(), 0);
        const Clock::TimePoint overwriting{Clock::TimePoint::duration(overwritingAt.load())};
        const Clock::TimePoint searching{Clock::TimePoint::duration(searchingAt.load())};
        std::optional<Clock::TimePoint> firstPoll;
        for (const auto& r : rig.camera->RequestsTo("/command/inquiry.cgi")) {
            if (r.body == "inq=system" && r.receivedAt > searching) {
                firstPoll = r.receivedAt;
                break;
            }
        }
        ASSERT_TRUE(firstPoll.has_value());
        const auto nominalSeconds = [](Clock::TimePoint from, Clock::TimePoint to) {
            return static_cast<int64_t>(std::chrono::duration<double>(to - from).count() /
                                        Clock::Scale());
        };
        EXPECT_GE(nominalSeconds(overwriting, *firstPoll), kSearchTicks + 5);
        EXPECT_LT(nominalSeconds(searching, *firstPoll), kSearchTicks + 5 + 40);
    }
}

// A camera whose web server refuses connections after the upgrade is asked twenty times over at
// least a minute, not twenty times in a moment.
TEST_F(CameraSequenceTest, RefusedVerificationAttemptsAreSpreadOut) {
    CameraRig rig([](fakecam::Settings& s) { s.upgradeAwayMs = 10'000'000; });
    std::vector<uint8_t> image = MakeImage(5000);
    CameraHttpClient& client = rig.MakeClient(true);
    client.SetFirmware(image.data(), image.size(), "ver1.11");
    Clock::TimePoint rebooting{}, failed{};
    rig.onStatus = [&](UpgradeStatus status) {
        if (status == kRebooting) rebooting = Clock::Now();
        if (status == kError2) failed = Clock::Now();
    };
    StartBatchSequence(client);
    ASSERT_TRUE(rig.host.WaitUntil([&] { return client.WorkerFinished(); }, 20000));
    EXPECT_EQ(rig.Statuses(), (std::vector<UpgradeStatus>{kPrepare, kUploading, kOverwriting,
                                                          kRebooting, kError2}));
    // The 60-second pause, then 20 attempts of at least 3 seconds each (less what the scaled
    // clock's rounding of 21 pauses to whole real milliseconds may take off).
    const int64_t nominalMs = static_cast<int64_t>(
        std::chrono::duration<double, std::milli>(failed - rebooting).count() / Clock::Scale());
    EXPECT_GE(nominalMs, 60000 + 20 * 3000 - 5000);
    EXPECT_LT(nominalMs, 5 * (60000 + 20 * 3000));
}

// The manual session, driven without any window: it checks the camera, claims it, saves its
// settings when asked, journals the run and runs the sequence; it decides what each end means,
// reports it once and closes the journal with the camera's final status.
class ManualSessionRig {
  public:
    explicit ManualSessionRig(CameraRig& rig, const std::vector<uint8_t>& image)
        : rig_(rig),
          session_(BatchFirmware{
              .modelNames = kModels,
              .variantKeys = {},
              .images = {FirmwareImage{image.data(), static_cast<uint32_t>(image.size())},
                         FirmwareImage{}, FirmwareImage{}, FirmwareImage{}, FirmwareImage{}},
              .versionLabel = "ver1.11"}) {}

    ManualUpgradeSession& Session() { return session_; }

    // Check, claim, settings, journal and start, as the window's Next and Upgrade do.
    void Start(SettingsChoice choice) {
        {
            // The check and the download are not what these cases time: they get a second of
            // real time for each request, whatever else loads the machine.
            test::ScopedTimeScale patient(0.05);
            const PrecheckResult check = session_.Check(
                CameraAddress(rig_.camera->Address()), BasicCredentials::FromToken(kAdministrator));
            ASSERT_TRUE(check.passed) << static_cast<int>(check.refusal);
            ASSERT_EQ(check.imageIndex, 0);
            std::string inUse;
            ASSERT_TRUE(session_.Claim(inUse)) << inUse;
            ASSERT_TRUE(session_.SaveSettings(choice));
        }
        EXPECT_EQ(session_.BeginJournal(), "");
        ManualUpgradeSession::Listener listener;
        listener.status = [this](UpgradeStatus status) {
            std::lock_guard<std::mutex> lock(mutex_);
            statuses_.push_back(status);
            if (rig_.onStatus) rig_.onStatus(status);
        };
        listener.ended = [this](ManualReport report) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (report.restoreFollows) progressAtConfirmation_ = rig_.bar.GetPos();
            reports_.push_back(std::move(report));
        };
        session_.StartUpgrade(&rig_.bar, std::move(listener));
    }

    bool WaitForReports(size_t count) {
        return rig_.host.WaitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(mutex_);
                return reports_.size() >= count;
            },
            20000);
    }
    std::vector<UpgradeStatus> Statuses() {
        std::lock_guard<std::mutex> lock(mutex_);
        return statuses_;
    }
    std::vector<std::pair<SequenceOutcome, bool>> Reports() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::pair<SequenceOutcome, bool>> reports;
        for (const ManualReport& r : reports_) {
            EXPECT_EQ(r.journalFailure, "");
            reports.emplace_back(r.outcome, r.restoreFollows);
        }
        return reports;
    }
    int ProgressAtConfirmation() {
        std::lock_guard<std::mutex> lock(mutex_);
        return progressAtConfirmation_;
    }
    // The journal of the run, as read now.
    JournalContents Journal() const {
        const std::vector<std::string> journals = ListJournals();
        EXPECT_EQ(journals.size(), 1u);
        if (journals.empty()) return {};
        return test::ReadJournalFile(journals.front());
    }

    static constexpr const char* kAdministrator = "YWRtaW46cXVvcg==";

  private:
    CameraRig& rig_;
    std::mutex mutex_;
    std::vector<UpgradeStatus> statuses_;
    std::vector<ManualReport> reports_;
    int progressAtConfirmation_ = -1;
    ManualUpgradeSession session_;
};

TEST_F(CameraSequenceTest, ManualSessionReportsEachEndOnceAndClosesTheJournal) {
    using Reports = std::vector<std::pair<SequenceOutcome, bool>>;
    struct Case {
        const char* name;
        std::function<void(fakecam::Settings&)> script;
        bool stopCameraWhenUploading;
        std::vector<UpgradeStatus> statuses;
        SequenceOutcome outcome;
        UpgradeStatus lastStatus;  // in the journal
    };
    const std::vector<Case> cases = {
        {"confirmed",
         {},
         false,
         {kPrepare, kUploading, kOverwriting, kRebooting, kCompleted},
         SequenceOutcome::Confirmed,
         kCompleted},
        // The session shows the failure as the camera's status, then ends the run with it.
        {"not back after the restart",
         [](fakecam::Settings& s) { s.rebootAwayMs = 10'000'000; },
         false,
         {kPrepare, kError2},
         SequenceOutcome::UpgradeFailed,
         kError2},
        {"upload refused",
         {},
         true,
         {kPrepare, kUploading},
         SequenceOutcome::TransferFailed,
         kError1},
        {"old version after the upgrade",
         [](fakecam::Settings& s) { s.versionAfterUpgrade = "1.10"; },
         false,
         {kPrepare, kUploading, kOverwriting, kRebooting},
         SequenceOutcome::UpgradeFailed,
         kError2},
    };
    const std::vector<uint8_t> image = MakeImage(20000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedStateHome state;
        CameraRig rig(c.script);
        if (c.stopCameraWhenUploading) {
            rig.onStatus = [&](UpgradeStatus status) {
                if (status == kUploading) rig.camera->Stop();
            };
        }
        ManualSessionRig manual(rig, image);
        manual.Start({});
        ASSERT_TRUE(manual.WaitForReports(1));
        EXPECT_EQ(manual.Statuses(), c.statuses);
        EXPECT_EQ(manual.Reports(), (Reports{{c.outcome, false}}));
        EXPECT_TRUE(rig.host.Boxes().empty());
        const JournalContents journal = manual.Journal();
        ASSERT_TRUE(journal.Trusted()) << journal.problem;
        EXPECT_EQ(journal.mode, "manual");
        ASSERT_EQ(journal.cameras.size(), 1u);
        EXPECT_EQ(journal.cameras[0].lastStatus, c.lastStatus);
        // No settings were saved: the run is over, whatever became of the camera.
        EXPECT_TRUE(journal.closed);
        manual.Session().Discard();
        EXPECT_EQ(manual.Reports().size(), 1u);
    }
}

// The manual road with saved settings: once the camera confirmed, the session writes them back
// and waits for the camera's return on the camera's worker, then reports how the restore went.
TEST_F(CameraSequenceTest, ManualSessionWithSavedSettings) {
    using Reports = std::vector<std::pair<SequenceOutcome, bool>>;
    struct Case {
        const char* name;
        int restoreFailures;
        SequenceOutcome outcome;
        int restoreRequests;
    };
    // Written back at the first attempt; or refused four times, when the camera keeps its
    // factory settings and the file stays. The camera is waited for either way.
    for (const Case& c : {Case{"restored", 0, SequenceOutcome::SettingsRestored, 1},
                          Case{"refused", 4, SequenceOutcome::SettingsNotRestored, 4}}) {
        SCOPED_TRACE(c.name);
        test::ScopedStateHome state;
        CameraRig rig([&](fakecam::Settings& s) { s.restoreFailures = c.restoreFailures; });
        const std::vector<uint8_t> image = MakeImage(20000);
        ManualSessionRig manual(rig, image);
        manual.Start({.retain = true, .keepBackup = false});
        ASSERT_EQ(BackupFiles(root_, "1234567").size(), 1u);
        ASSERT_TRUE(manual.WaitForReports(2));
        EXPECT_EQ(manual.Reports(),
                  (Reports{{SequenceOutcome::Confirmed, true}, {c.outcome, false}}));
        EXPECT_EQ(manual.Statuses(),
                  (std::vector<UpgradeStatus>{kPrepare, kUploading, kOverwriting, kRebooting,
                                              kLoadingConfigFile, kOverwriting, kReconfiguring}));
        EXPECT_TRUE(rig.host.Boxes().empty());
        const bool restored = c.outcome == SequenceOutcome::SettingsRestored;
        EXPECT_EQ(BackupFiles(root_, "1234567").size(), restored ? 0u : 1u);
        auto restores = rig.camera->RequestsTo("/command/all-configuration.cgi");
        ASSERT_EQ(static_cast<int>(restores.size()), c.restoreRequests);
        EXPECT_NE(restores[0].body.find(rig.camera->GetSettings().configBytes), std::string::npos);
        // The return wait asked after the restore, and moved the progress.
        EXPECT_GT(rig.camera->RequestsTo("/command/inquiry.cgi").back().receivedAt,
                  restores.back().completedAt);
        EXPECT_GT(rig.bar.GetPos(), manual.ProgressAtConfirmation());
        // The journal has the restore's result; a refused restore leaves the camera open for
        // the recovery.
        const JournalContents journal = manual.Journal();
        ASSERT_TRUE(journal.Trusted()) << journal.problem;
        ASSERT_EQ(journal.cameras.size(), 1u);
        EXPECT_TRUE(journal.retain);
        EXPECT_EQ(journal.cameras[0].settingsAccepted, restored);
        EXPECT_EQ(journal.cameras[0].lastStatus, restored ? kCompleted : kError7);
        EXPECT_EQ(journal.closed, restored);
    }
}

// The one wait for a camera's return takes each caller's timings: the status after the pause,
// the first inquiry a period later or at once, and an answer ends it; a camera that stays away
// is asked until the limit has passed, with the progress moving by its step.
TEST_F(CameraSequenceTest, TheReturnWaitKeepsEachCallersTimings) {
    // Slow enough that a period's difference stands out from a loaded machine's delays.
    test::ScopedTimeScale scale(0.02);
    struct Case {
        const char* name;
        ReturnWait wait;
        bool away;
        std::vector<UpgradeStatus> statuses;
        int64_t firstPollNominalMs;  // after the wait began
    };
    const ReturnWait recovery{.pauseMs = kReconfigureWait.pauseMs,
                              .periodMs = kReconfigureWait.periodMs,
                              .limitSeconds = kReconfigureWait.limitSeconds,
                              .askAtOnce = true};
    const std::vector<Case> cases = {
        {"batch, answered", kReconfigureWait, false, {kReconfiguring}, 130000},
        {"manual, answered", kManualReturnWait, false, {kReconfiguring}, 6000},
        {"recovery, answered", recovery, false, {}, 120000},
        {"manual, away", kManualReturnWait, true, {kReconfiguring}, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraRig rig([&](fakecam::Settings& s) {
            if (c.away) s.silentPaths = {"/command/inquiry.cgi"};
        });
        CameraHttpClient& client = rig.MakeClient(true);
        const auto started = Clock::Now();
        const bool back = client.WaitForReturn(c.wait);
        const int64_t tookMs = Clock::NominalMsSince(started);
        EXPECT_EQ(back, !c.away);
        EXPECT_EQ(rig.Statuses(), c.statuses);
        EXPECT_FALSE(client.TimerActive(CameraTimer::ReturnWait));
        const auto polls = rig.camera->RequestsTo("/command/inquiry.cgi");
        ASSERT_FALSE(polls.empty());
        const int64_t firstMs = static_cast<int64_t>(
            std::chrono::duration<double, std::milli>(polls.front().receivedAt - started).count() /
            Clock::Scale());
        EXPECT_GE(firstMs, c.firstPollNominalMs - 500);
        EXPECT_LT(firstMs, c.firstPollNominalMs + 4000);
        if (c.away) {
            // Past the limit, not long after; every unanswered poll moved the progress.
            EXPECT_GT(tookMs, (c.wait.limitSeconds + 1) * 1000);
            EXPECT_LT(tookMs, (c.wait.limitSeconds + 60) * 1000);
            EXPECT_EQ(rig.counter.load(), c.wait.progressStep * static_cast<int>(polls.size()));
        } else {
            EXPECT_EQ(polls.size(), 1u);
        }
    }
}

// Settings that cannot be read back whole are never sent: the camera keeps its defaults and the
// file stays for the user.
TEST_F(CameraSequenceTest, SettingsNotReadBackWholeAreNotSent) {
    CameraRig rig;
    ConfigBackup backup(rig.camera->Address(), ConfigBackup::SourcePathFor(kModels[0]),
                        BasicCredentials::FromToken(kUserCredentials), Clock::Local(), kModels[0],
                        "7654321", true);
    ASSERT_TRUE(backup.Download());
    fs::resize_file(backup.LocalPath(), backup.Total() - 1);
    CameraHttpClient& client = rig.MakeClient(false);
    EXPECT_FALSE(client.RunRestoreProcedure(backup));
    EXPECT_FALSE(backup.Restored());
    EXPECT_TRUE(fs::exists(backup.LocalPath()));
    EXPECT_TRUE(rig.camera->RequestsTo("/command/all-configuration.cgi").empty());
}

// A client destroyed in the middle of its sequence stops at once and leaves no thread behind.
// The owner's step gate is passed just before each step that changes the camera, while the
// camera has not yet been sent it; a gate that holds the firmware back keeps the camera in its
// status before the upload, and shutting the client down releases the gate without the upload.
TEST_F(CameraSequenceTest, TheStepGateComesBeforeEachStepThatChangesTheCamera) {
    struct Seen {
        CameraStep step;
        size_t requestsAlready;  // requests to the step's own path when the gate was passed
        UpgradeStatus status;
    };
    const std::string kRestorePath = "/command/all-configuration.cgi";
    {
        CameraRig rig;
        std::vector<uint8_t> image = MakeImage(20000);
        BatchOptions options;
        options.settings.retain = true;
        options.serial = "gate1";
        CameraHttpClient& client = rig.MakeClient(true, options);
        client.SetFirmware(image.data(), image.size(), "ver1.11");
        std::mutex mutex;
        std::vector<Seen> seen;
        client.SetStepGate([&](CameraStep step, const Cancellation&) {
            const char* path = step == CameraStep::Reboot     ? "/command/main.cgi"
                               : step == CameraStep::Firmware ? "/command/versionup.cgi"
                                                              : kRestorePath.c_str();
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back({step, rig.camera->RequestsTo(path).size(), client.Status()});
        });
        ASSERT_EQ(StartBatchSequence(client), 1);
        ASSERT_TRUE(rig.host.WaitUntil([&] { return IsFinalStatus(client.Status()); }, 20000));
        EXPECT_EQ(client.Status(), kCompleted);
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].step, CameraStep::Reboot);
        EXPECT_EQ(seen[1].step, CameraStep::Firmware);
        EXPECT_EQ(seen[1].status, kSavingConfigFile);
        EXPECT_EQ(seen[2].step, CameraStep::Settings);
        for (const Seen& s : seen) EXPECT_EQ(s.requestsAlready, 0u);
        EXPECT_EQ(rig.camera->RequestsTo(kRestorePath).size(), 1u);
    }
    {
        CameraRig rig;
        std::vector<uint8_t> image = MakeImage(20000);
        CameraHttpClient& client = rig.MakeClient(true);
        client.SetFirmware(image.data(), image.size(), "ver1.11");
        std::atomic<bool> holding{false};
        client.SetStepGate([&](CameraStep step, const Cancellation& stop) {
            if (step != CameraStep::Firmware) return;
            holding = true;
            while (stop.Pause(1000)) {
            }
        });
        ASSERT_EQ(StartBatchSequence(client), 1);
        ASSERT_TRUE(rig.host.WaitUntil([&] { return holding.load(); }, 20000));
        EXPECT_EQ(client.Status(), kPrepare);
        client.Shutdown();
        ASSERT_TRUE(rig.host.WaitUntil([&] { return client.WorkerFinished(); }, 20000));
        EXPECT_EQ(client.Status(), kPrepare);
        EXPECT_TRUE(rig.camera->RequestsTo("/command/versionup.cgi").empty());
    }
}

TEST_F(CameraSequenceTest, DestroyingTheClientEndsItsSequence) {
    test::ScopedTimeScale realTime(1.0);  // real minutes: only cancellation ends this in time
    CameraRig rig;
    std::vector<uint8_t> image = MakeImage(1000);
    CameraHttpClient& client = rig.MakeClient(true);
    client.SetFirmware(image.data(), image.size(), "ver1.11");
    StartBatchSequence(client);
    ASSERT_TRUE(rig.camera->WaitForEvents([](const fakecam::Events& e) { return e.reboots == 1; },
                                          std::chrono::seconds(5)));
    auto started = Clock::Now();
    {
        std::lock_guard<std::mutex> lock(rig.clientMutex);
        rig.client.reset();  // in the 60-second pause after the restart
    }
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::Now() - started).count(),
              1000);
}

// A client destroyed while its transfer waits on a camera gone silent returns at once, at the
// real 60-second receive time-out: the transfer is aborted, not waited out, and the statuses
// stay where they were. The sequence runs on the fast clock up to the status before the
// transfer, which then runs on real time.
TEST_F(CameraSequenceTest, DestroyingTheClientAbortsATransferBlockedOnASilentCamera) {
    struct Case {
        const char* name;
        BatchOptions options;
        std::function<void(fakecam::Settings&)> script;
        UpgradeStatus realTimeFrom;  // the status after which the clock runs at real time
        std::string path;            // the request the camera leaves unanswered
        int overwriteTimersBefore;   // overwrite timer starts just before the blocked call
        std::vector<UpgradeStatus> statuses;
    };
    const std::vector<Case> cases = {
        {"settings download unanswered",
         Backup(false),
         [](fakecam::Settings& s) { s.silentPaths = {"/home/l4/zeb-qk420.cfg"}; },
         kSavingConfigFile,
         "/home/l4/zeb-qk420.cfg",
         0,
         {kPrepare, kSavingConfigFile}},
        {"silent after the upload body",
         {},
         [](fakecam::Settings& s) { s.silentPaths = {"/command/versionup.cgi"}; },
         kUploading,
         "/command/versionup.cgi",
         1,
         {kPrepare, kUploading, kOverwriting}},
        {"progress stream stalled",
         {},
         [](fakecam::Settings& s) { s.progressStepMs = 10'000'000; },
         kUploading,
         "/command/versionup.cgi",
         2,
         {kPrepare, kUploading, kOverwriting, kRebooting}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's own pace, put back when it ends: it switches to real time on its way.
        test::ScopedTimeScale caseScale(kScale);
        CameraRig rig(c.script);
        std::vector<uint8_t> image = MakeImage(100000);
        CameraHttpClient& client = rig.MakeClient(true, c.options);
        client.SetFirmware(image.data(), image.size(), "ver1.11");
        rig.onStatus = [&](UpgradeStatus status) {
            if (status == c.realTimeFrom) Clock::SetScaleForTesting(1.0);
        };
        StartBatchSequence(client);
        EXPECT_TRUE(rig.camera->WaitForRequests(c.path, 1, std::chrono::seconds(10)));
        EXPECT_TRUE(rig.host.WaitUntil(
            [&] { return client.TimerStarts(CameraTimer::Overwrite) >= c.overwriteTimersBefore; }));
        if (c.overwriteTimersBefore > 0) {
            // One overwrite tick (a real second) later the worker is surely in its blocked call.
            const int progress = rig.counter.load();
            EXPECT_TRUE(rig.host.WaitUntil([&] { return rig.counter.load() > progress; }));
        }
        auto started = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(rig.clientMutex);
            rig.client.reset();
        }
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        EXPECT_LT(took.count(), 1000);
        EXPECT_EQ(rig.Statuses(), c.statuses);
    }
}

// An owner that runs a restore on a thread of its own ends it at once through Shutdown, even
// while the camera stays silent after the settings were sent.
TEST_F(CameraSequenceTest, ShutdownReleasesARestoreRunOnTheOwnersThread) {
    test::ScopedTimeScale realTime(1.0);
    CameraRig rig([](fakecam::Settings& s) { s.silentPaths = {"/command/all-configuration.cgi"}; });
    std::vector<uint8_t> settings = MakeImage(3000);
    CameraHttpClient& client = rig.MakeClient(false);
    client.SetUploadData(settings.data(), settings.size());
    std::atomic<UploadResult> result{UploadResult::Sent};
    std::chrono::steady_clock::time_point returnedAt{};
    std::thread restorer([&] {
        result = client.RestoreConfiguration();
        returnedAt = std::chrono::steady_clock::now();
    });
    EXPECT_TRUE(
        rig.camera->WaitForRequests("/command/all-configuration.cgi", 1, std::chrono::seconds(5)));
    // Three pieces sent move the bar to 3; the overwrite timer starts just before the wait for
    // the camera's answer, and one real tick later (past 3) the restore is surely waiting.
    EXPECT_TRUE(rig.host.WaitUntil([&] { return client.Progress() > 3; }));
    auto shutdownAt = std::chrono::steady_clock::now();
    client.Shutdown();
    restorer.join();
    EXPECT_LT(returnedAt - shutdownAt, std::chrono::milliseconds(1000));
    EXPECT_EQ(result.load(), UploadResult::NotSent);  // ended by the owner: not restored
}

}  // namespace
}  // namespace quor
