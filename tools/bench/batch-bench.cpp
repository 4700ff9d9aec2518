// batch-bench: how soon a batch starts each camera once the rules allow it, and what a queued
// camera costs.
//
// Memory: a list of 256 target cameras (at addresses that are never asked) is built on the batch
// page; the resident memory that the build adds, divided by 256, is the cost of one queued
// camera (its row and its client).
//
// Start delay: a batch of 64 cameras on the batch page (offscreen) against the camera simulator
// (camera-sim, a child process, cameras on 127.0.0.10 onwards, a few with faults), with the
// clock scaled (QUOR_TIME_SCALE, 0.005 when unset). Every status change is noted with the time
// it happened on the camera's thread, and every start with the time it began. Replaying them
// gives, for each camera, the moment the rules first allowed its start: every camera ahead of
// it started, at most one of them still in progress, and none of those preparing, saving its
// settings, uploading or being checked. The delay is the time from that moment to the start.
// The time from a start to Prepare (the camera's two checks and the tick that takes their
// result) is printed too. The last line printed is
//   start delay median: A ms, max: B ms; memory per queued camera: K KB
// Run it inside the private network namespace (../shared/tools/netns-run).
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BatchBench.h"
#include "SimulatorProcess.h"
#include "camera/UpgradeStatus.h"
#include "controls/QtWindowHost.h"
#include "controls/UpgradeLogDialog.h"
#include "lists/BatchScheduler.h"
#include "lists/DetectedCameraList.h"
#include "pages/BatchPage.h"
#include "platform/Clock.h"
#include "platform/Env.h"

using namespace quor;

namespace {

constexpr int kMemoryCameras = 256;
constexpr int kBatchCameras = 64;

long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void Fill(DetectedCameraList& list, int count, int firstOctet3, int firstOctet4) {
    for (int i = 0; i < count; ++i) {
        const int n = firstOctet4 + i;
        const Ipv4Octets address{127, 0, static_cast<uint8_t>(firstOctet3 + n / 256),
                                 static_cast<uint8_t>(n % 256)};
        const std::u16string tag = QString::number(i).toStdU16String();
        ListSimulatedCamera(list, address, u"20-" + tag, u"40" + tag);
    }
}

struct Event {
    int row;
    UpgradeStatus status;
    Clock::TimePoint at;
};

double Ms(Clock::TimePoint::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Where a camera stands at a moment of the replay.
enum class Stand { Waiting, Checking, Busy, Running, Gone };

class Replay {
  public:
    Replay(int rows, const std::vector<Event>& events, std::vector<Clock::TimePoint> began)
        : began_(std::move(began)), statuses_(rows) {
        for (const Event& e : events) statuses_[e.row].push_back({e.at, e.status});
        // In time order; changes told at one instant keep the order they were told in.
        for (auto& s : statuses_)
            std::stable_sort(s.begin(), s.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    Stand At(int row, Clock::TimePoint t) const {
        if (began_[row] == Clock::TimePoint{} || began_[row] > t) return Stand::Waiting;
        std::optional<UpgradeStatus> status;
        for (const auto& [at, s] : statuses_[row]) {
            if (at > t) break;
            status = s;
        }
        if (!status) return Stand::Checking;
        if (IsFinalStatus(*status)) return Stand::Gone;
        if (IsBeforeFirmwareSent(*status)) return Stand::Busy;
        return Stand::Running;
    }

    // True when the rules allow `row` to start at `t`.
    bool Allowed(int row, Clock::TimePoint t) const {
        int inProgress = 0;
        for (int q = 0; q < row; ++q) {
            const Stand s = At(q, t);
            if (s == Stand::Waiting || s == Stand::Checking || s == Stand::Busy) return false;
            if (s == Stand::Running) ++inProgress;
        }
        return inProgress <= 1;
    }

    // The first moment from `from` on at which the rules allow `row` to start.
    std::optional<Clock::TimePoint> AllowedAt(int row, Clock::TimePoint from) const {
        std::vector<Clock::TimePoint> moments = {from};
        for (int q = 0; q < row; ++q) {
            if (began_[q] != Clock::TimePoint{}) moments.push_back(began_[q]);
            for (const auto& [at, s] : statuses_[q]) moments.push_back(at);
        }
        std::sort(moments.begin(), moments.end());
        for (Clock::TimePoint t : moments) {
            if (t < from) continue;
            if (Allowed(row, t)) return t;
        }
        return std::nullopt;
    }

    std::optional<Clock::TimePoint> FirstOf(int row, UpgradeStatus status) const {
        for (const auto& [at, s] : statuses_[row])
            if (s == status) return at;
        return std::nullopt;
    }

  private:
    std::vector<Clock::TimePoint> began_;
    std::vector<std::vector<std::pair<Clock::TimePoint, UpgradeStatus>>> statuses_;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!GetEnv("QUOR_TIME_SCALE")) {
        // The simulator reads the same setting.
        setenv("QUOR_TIME_SCALE", "0.005", 1);
        Clock::SetScaleForTesting(0.005);
    }
    char pattern[] = "/tmp/batch-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 2;
    setenv("ProgramFiles", pattern, 1);
    setenv("XDG_STATE_HOME", pattern, 1);  // and the journals of its runs

    BatchPage page(nullptr, EmbeddedBatchFirmware(nullptr));
    page.resize(534, 324);
    page.show();
    page.Host().SetAnswerer([](const BoxRequest&) { return BoxAnswer::Ok; });
    bool finished = false;
    QObject::connect(&page, &BatchPage::logOpening, [&](UpgradeLogDialog* dialog) {
        finished = true;
        QTimer::singleShot(0, dialog, &QDialog::reject);
    });
    Clock::TimePoint batchStarted{};
    page.SetFrameStateHandler([&](FrameState state) {
        if (state == FrameState::BatchRunning) batchStarted = Clock::Now();
    });

    // ---- Memory of a queued camera ---------------------------------------------------------
    DetectedCameraList none(nullptr, {"ZEB-QK420", ""});
    page.SetTargetList(&none);
    page.OnShown();
    DetectedCameraList big(nullptr, {"ZEB-QK420", ""});
    Fill(big, kMemoryCameras, 1, 0);  // 127.0.1.0 onwards: never asked
    QApplication::processEvents();
    const long before = ResidentKb();
    page.SetTargetList(&big);
    page.ResetPrepared();
    page.OnShown();
    QApplication::processEvents();
    const long after = ResidentKb();
    const double perCamera = double(after - before) / kMemoryCameras;
    std::printf("resident memory: %ld KB before, %ld KB with %d queued cameras\n", before, after,
                kMemoryCameras);

    // ---- A batch of 64 ---------------------------------------------------------------------
    std::vector<std::string> setups;
    for (int i = 0; i < kBatchCameras; ++i) {
        setups.push_back("host=127.0.0." + std::to_string(10 + i) + ",serial=40" +
                         std::to_string(1000 + i) + ",fault=" + BatchFault(i));
    }
    SimulatorProcess simulator;
    std::string error;
    if (!simulator.Start(kCameraSimulator, setups, error)) {
        std::fprintf(stderr, "camera simulator: %s\n", error.c_str());
        return 2;
    }
    DetectedCameraList batchList(nullptr, {"ZEB-QK420", ""});
    Fill(batchList, kBatchCameras, 0, 10);
    page.SetTargetList(&batchList);
    page.ResetPrepared();
    page.OnShown();
    BatchScheduler& scheduler = page.Scheduler();
    // Every status change, with its time.
    struct Recorder : CameraListListener {
        std::vector<Event> events;
        void RowStatusChanged(int row, UpgradeStatus status, Clock::TimePoint at) override {
            events.push_back({row, status, at});
        }
    } recorder;
    scheduler.AddListener(&recorder);
    const std::vector<Event>& events = recorder.events;
    QElapsedTimer total;
    total.start();
    page.RequestStart();
    if (!RunUntil([&] { return finished; }, 3600000)) {
        std::fprintf(stderr, "the batch did not end within the limit\n");
        return 1;
    }

    std::vector<Clock::TimePoint> began(kBatchCameras);
    int completed = 0;
    for (int row = 0; row < kBatchCameras; ++row) {
        began[row] = scheduler.StartBeganAt(row);
        completed += scheduler.Row(row).status == UpgradeStatus::kCompleted;
    }
    scheduler.RemoveListener(&recorder);
    const Replay replay(kBatchCameras, events, began);
    std::vector<double> delays, toPrepare;
    int early = 0;
    for (int row = 0; row < kBatchCameras; ++row) {
        if (began[row] == Clock::TimePoint{}) continue;
        const auto allowed = replay.AllowedAt(row, batchStarted);
        if (!allowed || *allowed > began[row]) {
            ++early;  // started before the rules allowed it
            continue;
        }
        delays.push_back(Ms(began[row] - *allowed));
        if (auto prepare = replay.FirstOf(row, UpgradeStatus::kPrepare))
            toPrepare.push_back(Ms(*prepare - began[row]));
    }
    std::printf("batch of %d cameras took %lld ms real (time scale %g); %d completed, %d failed\n",
                kBatchCameras, static_cast<long long>(total.elapsed()), Clock::Scale(), completed,
                kBatchCameras - completed);
    std::printf("starts measured: %zu, started before the rules allowed: %d\n", delays.size(),
                early);
    std::printf("start to Prepare (checks and the next tick): median %.1f ms, max %.1f ms\n",
                Median(toPrepare),
                toPrepare.empty() ? 0.0 : *std::max_element(toPrepare.begin(), toPrepare.end()));
    const double maxDelay = delays.empty() ? 0.0 : *std::max_element(delays.begin(), delays.end());
    std::printf("start delay median: %.1f ms, max: %.1f ms; memory per queued camera: %.1f KB\n",
                Median(delays), maxDelay, perCamera);
    std::fflush(stdout);
    simulator.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return early == 0 ? 0 : 1;
}
