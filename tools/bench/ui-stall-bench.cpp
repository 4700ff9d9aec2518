// ui-stall-bench: how long the interface thread stops answering during an upgrade.
//
// Runs the real wizard offscreen through a full manual-mode upgrade with the settings retained,
// against an in-process fake camera on 127.0.0.2, with the clock scaled (QUOR_TIME_SCALE, 0.01
// when unset). A 10 ms heartbeat timer on the interface thread notes the largest gap between
// two of its ticks from the first Next until the result page is shown; the last line printed is
//   longest interface stall: N ms
// With "--batch N" it runs an automatic-mode batch of N cameras instead, against the camera
// simulator (camera-sim, a child process, cameras on 127.0.0.10 onwards, a few with faults),
// from Upgrade until the upgrade log is shown. With "--discover" as well, the cameras are found
// as a user finds them: by the wizard's discovery (the simulator answers it), listed on the
// target page and given their login through its login dialog; the measure still starts at
// Upgrade.
// With "--screenshots DIR" it also saves the wizard as it shows pages 3, 4, 5 and 6; with
// "--gaps" it prints every gap above 20 ms.
// Run it inside the private network namespace (../shared/tools/netns-run).
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "BatchBench.h"
#include "SimulatorProcess.h"
#include "app/UpgradeWizard.h"
#include "camera/UpgradeStatus.h"
#include "controls/QtWindowHost.h"
#include "controls/UpgradeLogDialog.h"
#include "fakecam/FakeCamera.h"
#include "lists/BatchScheduler.h"
#include "lists/DetectedCameraList.h"
#include "pages/AutoTargetPage.h"
#include "pages/BatchLoginDialog.h"
#include "pages/BatchPage.h"
#include "pages/IpAddressEdit.h"
#include "pages/LicencePage.h"
#include "pages/ManualTargetPage.h"
#include "pages/ProgressPage.h"
#include "pages/ResultPage.h"
#include "platform/Clock.h"
#include "platform/Env.h"

using namespace quor;

namespace {

// Largest gap between the ticks of a 10 ms timer, measured while `measuring` is set.
class Heartbeat : public QObject {
  public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        timer_.start(10);
        clock_.start();
    }
    void Measure(bool on) {
        measuring_ = on;
        last_ = clock_.elapsed();
        lastCpu_ = ThreadCpuMs();
    }
    qint64 Longest() const { return longest_; }
    long Ticks() const { return ticks_; }
    long GapsOver50() const { return over50_; }
    double Busiest() const { return busiest_; }
    // With --gaps every gap above 20 ms is printed with what the progress page showed.
    bool reportGaps = false;
    std::function<std::string()> phase;

  private:
    // Processor time of the interface thread: a gap in which it hardly ran was the system's
    // scheduling, one in which it ran was work done on the interface thread.
    static double ThreadCpuMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }
    void Tick() {
        const qint64 now = clock_.elapsed();
        const double cpu = ThreadCpuMs();
        if (measuring_) {
            longest_ = std::max(longest_, now - last_);
            ++ticks_;
            if (now - last_ > 50) ++over50_;
            busiest_ = std::max(busiest_, cpu - lastCpu_);
        }
        if (measuring_ && reportGaps && now - last_ > 20)
            std::fprintf(stderr, "gap of %lld ms at %lld ms, %.1f ms of it running (%s)\n",
                         static_cast<long long>(now - last_), static_cast<long long>(now),
                         cpu - lastCpu_, phase ? phase().c_str() : "");
        lastCpu_ = cpu;
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    double lastCpu_ = 0;
    qint64 longest_ = 0;
    long ticks_ = 0;
    long over50_ = 0;
    double busiest_ = 0;
    bool measuring_ = false;
};

// The target page found the cameras: one login for all of them through its login dialog, as
// the user gives it.
void LogInAll(AutoTargetPage& targets) {
    QObject::connect(&targets, &AutoTargetPage::dialogOpening, [](QDialog* d) {
        auto* login = qobject_cast<BatchLoginDialog*>(d);
        if (!login) return;
        login->NameEdit()->setText(QStringLiteral("admin"));
        login->PasswordEdit()->setText(QStringLiteral("quor"));
        QTimer::singleShot(0, login, [login] { login->OkButton()->click(); });
    });
    targets.OnSelectAll();
    targets.OnAccessSetting();
}

int RunBatch(int count, bool discover, bool reportGaps) {
    std::vector<std::string> setups;
    for (int i = 0; i < count; ++i) {
        setups.push_back("host=127.0.0." + std::to_string(10 + i) + ",serial=30" +
                         std::to_string(1000 + i) + ",fault=" + BatchFault(i));
    }
    SimulatorProcess simulator;
    std::string error;
    if (!simulator.Start(kCameraSimulator, setups, error, discover)) {
        std::fprintf(stderr, "camera simulator: %s\n", error.c_str());
        return 2;
    }

    UpgradeWizard::Options options;
    options.startDiscovery = discover;
    UpgradeWizard wizard(nullptr, options);
    DetectedCameraList& list = wizard.AutoTarget()->CameraList();
    for (int i = 0; i < count && !discover; ++i) {
        const Ipv4Octets address{127, 0, 0, static_cast<uint8_t>(10 + i)};
        const std::u16string n = QString::number(i).toStdU16String();
        ListSimulatedCamera(list, address, u"10-" + n, u"30" + n);
    }
    wizard.show();
    wizard.Licence()->AgreeRadio()->click();
    while (wizard.PageIndex() < UpgradeWizard::kAutoTarget) wizard.OnNext();
    if (discover) {
        AutoTargetPage& targets = *wizard.AutoTarget();
        RunUntil([&] { return !wizard.DiscoveryRunning() && !targets.Waiting(); }, 60000);
        std::printf("discovery listed %d camera(s)\n", list.RowCount());
        LogInAll(targets);
    }
    wizard.OnNext();
    if (wizard.PageIndex() != UpgradeWizard::kBatch) {
        std::fprintf(stderr, "the batch page was not reached\n");
        return 1;
    }
    BatchPage& page = *wizard.Batch();
    page.Host().SetAnswerer([](const BoxRequest&) { return BoxAnswer::Ok; });
    bool logShown = false;
    QObject::connect(&page, &BatchPage::logOpening, [&](UpgradeLogDialog* dialog) {
        logShown = true;
        QTimer::singleShot(0, dialog, &QDialog::reject);
    });

    Heartbeat heartbeat;
    heartbeat.reportGaps = reportGaps;
    heartbeat.phase = [&] {
        return "proceeded " + std::to_string(page.Scheduler().ProceededCount()) + "/" +
               std::to_string(count);
    };
    heartbeat.Measure(true);
    QElapsedTimer total;
    total.start();
    wizard.OnNext();  // "&Upgrade"; the question is answered with OK
    const bool finished = RunUntil([&] { return logShown; }, 1800000);
    heartbeat.Measure(false);
    if (!finished) {
        std::fprintf(stderr, "the batch did not end within the limit\n");
        return 1;
    }
    int completed = 0;
    const int rows = page.Scheduler().RowCount();
    for (int row = 0; row < rows; ++row)
        completed += page.Scheduler().Row(row).status == UpgradeStatus::kCompleted;
    std::printf("batch of %d cameras took %lld ms real (time scale %g); %d completed, %d failed\n",
                rows, static_cast<long long>(total.elapsed()), Clock::Scale(), completed,
                rows - completed);
    if (discover) std::printf("%s", page.Scheduler().LogText().empty() ? "" : "upgrade log:\n");
    if (discover) {
        for (int row = 0; row < rows; ++row)
            std::printf("  %s", QString::fromStdU16String(page.Scheduler().LogLine(row))
                                    .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                    .toLocal8Bit()
                                    .constData());
    }
    std::printf(
        "heartbeat ticks: %ld, gaps over 50 ms: %ld, most work between two ticks: %.1f ms\n",
        heartbeat.Ticks(), heartbeat.GapsOver50(), heartbeat.Busiest());
    std::printf("longest interface stall: %lld ms\n", static_cast<long long>(heartbeat.Longest()));
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString shots;
    bool reportGaps = false;
    int batch = 0;
    bool discover = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--screenshots" && i + 1 < argc)
            shots = QString::fromLocal8Bit(argv[++i]);
        if (std::string(argv[i]) == "--gaps") reportGaps = true;
        if (std::string(argv[i]) == "--batch" && i + 1 < argc) batch = std::atoi(argv[++i]);
        if (std::string(argv[i]) == "--discover") discover = true;
    }
    if (!GetEnv("QUOR_TIME_SCALE")) {
        // The simulator reads the same setting.
        setenv("QUOR_TIME_SCALE", "0.01", 1);
        Clock::SetScaleForTesting(0.01);
    }
    // Saved settings go to a private folder of this run.
    char pattern[] = "/tmp/ui-stall-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 2;
    setenv("ProgramFiles", pattern, 1);
    setenv("XDG_STATE_HOME", pattern, 1);  // and the journals of its runs
    if (batch > 0) {
        if (batch > 64) {
            std::fprintf(stderr, "--batch takes 1 to 64 cameras\n");
            return 2;
        }
        const int result = RunBatch(batch, discover, reportGaps);
        std::error_code ignored;
        std::filesystem::remove_all(pattern, ignored);
        return result;
    }

    fakecam::Settings settings;
    settings.softVersion = "1.10";
    auto camera = std::make_unique<fakecam::FakeCamera>("127.0.0.2", 8080, settings);
    if (!camera->Start()) {
        camera = std::make_unique<fakecam::FakeCamera>("127.0.0.2", 0, settings);
        if (!camera->Start()) {
            std::fprintf(stderr, "fake camera: %s\n", camera->ErrorText().c_str());
            return 2;
        }
    }

    QtWindowHost::SetDefaultAnswerer([](const BoxRequest& box) {
        std::fprintf(stderr, "box: %s\n", QString::fromStdU16String(box.text).toLocal8Bit().data());
        return box.buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    });
    UpgradeWizard::Options options;
    options.startDiscovery = false;
    UpgradeWizard wizard(nullptr, options);
    wizard.show();
    auto shoot = [&](const char* name) {
        if (shots.isEmpty()) return;
        QApplication::processEvents();
        wizard.grab().save(shots + QLatin1Char('/') + QLatin1String(name));
    };

    wizard.SetPageIndex(UpgradeWizard::kManualTarget);
    wizard.ShowPage();
    ManualTargetPage* page = wizard.ManualPage();
    page->AddressEdit()->SetOctets({127, 0, 0, 2});
    if (camera->Port() != 80) {
        page->CustomPortRadio()->click();
        page->PortEdit()->setText(QString::number(camera->Port()));
    }
    page->NameEdit()->setText(QStringLiteral("admin"));
    page->PasswordEdit()->setText(QStringLiteral("quor"));
    if (!page->Retain()) page->RetainCheck()->click();
    shoot("page3-target.png");

    Heartbeat heartbeat;
    heartbeat.reportGaps = reportGaps;
    heartbeat.phase = [&] {
        return wizard.Progress()->StatusText().toStdString() + ", bar " +
               std::to_string(wizard.Progress()->ProgressValue());
    };
    heartbeat.Measure(true);
    QElapsedTimer total;
    total.start();

    wizard.NextButton()->click();
    if (wizard.PageIndex() != UpgradeWizard::kConfirm) {
        std::fprintf(stderr, "the camera was not accepted\n");
        return 1;
    }
    shoot("page4-confirm.png");
    wizard.NextButton()->click();
    if (wizard.PageIndex() != UpgradeWizard::kUpgrade) {
        std::fprintf(stderr, "the upgrade did not start\n");
        return 1;
    }
    if (!shots.isEmpty()) {
        // Mid-upgrade: the camera writing its new firmware.
        RunUntil(
            [&] {
                return wizard.Progress()->DisplayedProgress() >= 4000 ||
                       wizard.CurrentPage() != wizard.Progress();
            },
            120000);
        shoot("page5-upgrading.png");
    }
    const bool finished = RunUntil(
        [&] { return wizard.CurrentPage() == static_cast<QWidget*>(wizard.Result()); }, 600000);
    heartbeat.Measure(false);
    if (!finished) {
        std::fprintf(stderr, "no result page within the limit\n");
        return 1;
    }
    shoot("page6-result.png");

    std::printf("upgrade took %lld ms real (time scale %g); %zu restore request(s)\n",
                static_cast<long long>(total.elapsed()), Clock::Scale(),
                camera->RequestsTo("/command/all-configuration.cgi").size());
    std::printf(
        "heartbeat ticks: %ld, gaps over 50 ms: %ld, most work between two ticks: %.1f ms\n",
        heartbeat.Ticks(), heartbeat.GapsOver50(), heartbeat.Busiest());
    std::printf("longest interface stall: %lld ms\n", static_cast<long long>(heartbeat.Longest()));
    std::fflush(stdout);
    QtWindowHost::SetDefaultAnswerer({});
    camera->Stop();
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return 0;
}
