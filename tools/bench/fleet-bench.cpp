// fleet-bench: how much sooner a site's batch ends with eight cameras in progress than with
// two, when the firmware uploads still go one at a time.
//
// 64 fake cameras (in this process, on 127.0.0.1, a port each) with a camera's own timings,
// nominal: the reboot takes the camera away for 60 s; the firmware (the embedded 9,216,000-byte
// image) goes over loopback at the machine's own speed; the camera writes it for 2 minutes (20
// progress steps of 6 s), restarts and is back 90 s later; its saved settings take 30 s to
// apply. With the tool's own waits (the 60 s pause after the reboot, the polls for the camera's
// return) one camera's sequence with Retain takes about 6 minutes. The batch runs on the batch
// scheduler without a window (a timer loop), with Retain, at a scaled clock (QUOR_TIME_SCALE,
// 0.005 when unset: a nominal minute lasts 0.3 s), once with two cameras at once and once with
// eight. Each upload lasts from the camera's "Uploading" to its next status; the most of them
// under way at one moment is counted. Prints:
//   fleet wall time N=8/N=2: R (goal <= 0.30); most uploads at once: U
// Then a site of 256 such cameras at 64 at once against one camera alone (at a scale of 0.02
// unless QUOR_TIME_SCALE is set, see kSiteScale), and prints, last:
//   site wall time 256 cameras N=64: X min; one camera: Y min; ratio X/Y: R
// with the peak memory of the process (the fake cameras' included). With "--site" only that
// run is made.
// Run it inside the private network namespace (../shared/tools/netns-run).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/UpgradeStatus.h"
#include "fakecam/FakeCamera.h"
#include "lists/BatchScheduler.h"
#include "platform/Base64.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/TimerLoopHost.h"

using namespace quor;

namespace {

constexpr int kCameras = 64;
constexpr int kSiteCameras = 256;
constexpr int kSiteParallel = 64;
constexpr double kDefaultScale = 0.005;
// The site run's clock, unless QUOR_TIME_SCALE says otherwise. The uploads over loopback take
// real time, which the scale turns into nominal time: at 0.005 each of the 256 uploads (some
// 10 ms here) counts as two nominal seconds, more than the image needs on a 100 Mbit/s link;
// at 0.02 it counts as half a second.
constexpr double kSiteScale = 0.02;

fakecam::Settings CameraTimings(int i) {
    fakecam::Settings s;
    s.serial = std::to_string(500000 + i);
    s.macAddress = "08:00:46:00:50:" + std::to_string(10 + i);
    s.administrator = Base64Encode(std::string("admin:quor"));
    s.acceptedCredentials = {s.administrator};
    s.openInquiries = {"inq=system"};
    s.rebootAwayMs = 60000;
    s.progressSteps = 20;
    s.progressStepMs = 6000;
    s.upgradeAwayMs = 90000;
    s.restoreAwayMs = 30000;
    return s;
}

struct Run {
    double wallMs = 0;
    int completed = 0;
    int mostUploads = 0;
    double medianSequenceMs = 0;  // first Prepare to the final status, per camera
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Run RunBatch(int parallel, const BatchFirmware& firmware, int count = kCameras) {
    std::vector<std::unique_ptr<fakecam::FakeCamera>> cameras;
    std::vector<CameraTarget> targets;
    for (int i = 0; i < count; ++i) {
        cameras.push_back(std::make_unique<fakecam::FakeCamera>("127.0.0.1", 0, CameraTimings(i)));
        if (!cameras.back()->Start()) {
            std::fprintf(stderr, "fake camera: %s\n", cameras.back()->ErrorText().c_str());
            std::exit(2);
        }
        CameraTarget t;
        t.isTarget = true;
        t.name = u"admin";
        t.password = u"quor";
        t.model = u"ZEB-QK420";
        t.version = u"1.10";
        t.serial = u"50" + std::u16string(1, u'0' + i % 10);
        t.address = {127, 0, 0, 1};
        t.webPort = cameras.back()->Port();
        targets.push_back(t);
    }

    struct Event {
        int row;
        UpgradeStatus status;
        Clock::TimePoint at;
    };
    struct Recorder : CameraListListener {
        TimerLoopHost* host = nullptr;
        std::vector<Event> events;
        void RowStatusChanged(int row, UpgradeStatus status, Clock::TimePoint at) override {
            events.push_back({row, status, at});
        }
        void BatchOver() override { host->Quit(0); }
    } recorder;

    TimerLoopHost host;
    recorder.host = &host;
    Run run;
    {
        BatchScheduler scheduler(&host, firmware);
        host.SetTimerHandler([&](WindowTimer id) { scheduler.OnTimer(id); });
        scheduler.AddListener(&recorder);
        scheduler.SetRowLimit(kMaxCommandLineBatchRows);
        scheduler.Build(targets);
        scheduler.SetParallel(parallel);
        scheduler.SetSettingsChoice({.retain = true, .keepBackup = false});
        const auto started = std::chrono::steady_clock::now();
        scheduler.Start();
        host.Run();
        run.wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        for (int row = 0; row < count; ++row)
            run.completed += scheduler.Row(row).status == UpgradeStatus::kCompleted;
        scheduler.RemoveListener(&recorder);
        host.SetTimerHandler(nullptr);
    }
    for (auto& c : cameras) c->Stop();

    // Uploads under way: +1 at "Uploading", -1 at the camera's next status.
    std::vector<std::pair<Clock::TimePoint, int>> edges;
    std::vector<std::vector<Event>> byRow(count);
    for (const Event& e : recorder.events) byRow[e.row].push_back(e);
    std::vector<double> sequences;
    for (const auto& events : byRow) {
        for (size_t k = 0; k < events.size(); ++k) {
            if (events[k].status != UpgradeStatus::kUploading) continue;
            edges.push_back({events[k].at, +1});
            edges.push_back(
                {k + 1 < events.size() ? events[k + 1].at : Clock::TimePoint::max(), -1});
        }
        if (events.size() >= 2 && IsFinalStatus(events.back().status))
            sequences.push_back(
                std::chrono::duration<double, std::milli>(events.back().at - events.front().at)
                    .count());
    }
    // At one instant an end comes before a start: touching uploads are not under way together.
    std::sort(edges.begin(), edges.end());
    int now = 0;
    for (const auto& e : edges) run.mostUploads = std::max(run.mostUploads, now += e.second);
    run.medianSequenceMs = Median(sequences);
    return run;
}

int SiteRun(const BatchFirmware& firmware) {
    if (!GetEnv("QUOR_TIME_SCALE")) Clock::SetScaleForTesting(kSiteScale);
    const double scale = Clock::Scale();
    const Run one = RunBatch(1, firmware, 1);
    const Run site = RunBatch(kSiteParallel, firmware, kSiteCameras);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double siteMin = site.wallMs / scale / 60000;
    const double oneMin = one.wallMs / scale / 60000;
    std::printf(
        "N=%d: %d cameras in %.1f s real (time scale %g); %d completed; most uploads at "
        "once %d; peak memory %.1f MiB (the fake cameras' included)\n",
        kSiteParallel, kSiteCameras, site.wallMs / 1000, scale, site.completed, site.mostUploads,
        static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::printf("site wall time %d cameras N=%d: %.1f min; one camera: %.1f min; ratio X/Y: %.2f\n",
                kSiteCameras, kSiteParallel, siteMin, oneMin, siteMin / oneMin);
    return one.completed == 1 && site.completed == kSiteCameras && site.mostUploads == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (!GetEnv("QUOR_TIME_SCALE")) Clock::SetScaleForTesting(kDefaultScale);
    const double scale = Clock::Scale();
    char pattern[] = "/tmp/fleet-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 2;
    setenv("ProgramFiles", pattern, 1);    // the saved settings go here, not to the user's folder
    setenv("XDG_STATE_HOME", pattern, 1);  // and the journals of its runs

    const BatchFirmware firmware = EmbeddedBatchFirmware(nullptr);
    const bool siteOnly = argc > 1 && std::string(argv[1]) == "--site";
    if (siteOnly) {
        const int result = SiteRun(firmware);
        std::error_code ignored;
        std::filesystem::remove_all(pattern, ignored);
        return result;
    }
    Run runs[2];
    const int parallels[2] = {2, 8};
    for (int k = 0; k < 2; ++k) {
        runs[k] = RunBatch(parallels[k], firmware);
        std::printf(
            "N=%d: %d cameras in %.1f s real, %.0f min nominal (time scale %g); %d completed; one "
            "camera's sequence (median) %.1f min nominal; most uploads at once %d\n",
            parallels[k], kCameras, runs[k].wallMs / 1000, runs[k].wallMs / scale / 60000, scale,
            runs[k].completed, runs[k].medianSequenceMs / scale / 60000, runs[k].mostUploads);
        std::fflush(stdout);
    }
    const double ratio = runs[1].wallMs / runs[0].wallMs;
    const int mostUploads = std::max(runs[0].mostUploads, runs[1].mostUploads);
    std::printf("fleet wall time N=8/N=2: %.3f (goal <= 0.30); most uploads at once: %d\n", ratio,
                mostUploads);
    std::fflush(stdout);
    const int site = SiteRun(firmware);
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    const bool allCompleted = runs[0].completed == kCameras && runs[1].completed == kCameras;
    return allCompleted && mostUploads == 1 && site == 0 ? 0 : 1;
}
