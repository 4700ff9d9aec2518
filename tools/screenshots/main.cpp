// Renders wizard pages and dialogs, as the user sees them, into PNG files:
//   quor-screenshots <output folder> [--twice]
// With --twice the wizard is shown at twice its size, as a user who enlarged it sees it.
// Runs offscreen by default; discovery is left out. The add-other-cameras dialog probes small
// fake cameras on 127.0.0.x, so run the tool inside the private network namespace
// (scripts/netns), like everything else that touches the network.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/UpgradeWizard.h"
#include "camera/CameraHttpClient.h"
#include "camera/UpgradeStatus.h"
#include "controls/CameraListView.h"
#include "controls/QtWindowHost.h"
#include "controls/UpgradeLogDialog.h"
#include "fakecam/FakeCamera.h"
#include "journal/RecoverySession.h"
#include "journal/UpgradeJournal.h"
#include "lists/AddedCameraList.h"
#include "lists/BatchScheduler.h"
#include "lists/DetectedCameraList.h"
#include "pages/AddCamerasDialog.h"
#include "pages/AutoTargetPage.h"
#include "pages/BatchLoginDialog.h"
#include "pages/BatchPage.h"
#include "pages/EntryDialog.h"
#include "pages/LicencePage.h"
#include "pages/RecoveryDialog.h"
#include "pages/SingleLoginDialog.h"
#include "platform/Clock.h"
#include "platform/WindowHost.h"

using namespace quor;
using enum UpgradeStatus;

namespace {

// The wizard's size factor (--twice: 2).
int sizeFactor = 1;

void Enlarge(QWidget& wizard) {
    if (sizeFactor > 1) wizard.resize(wizard.size() * sizeFactor);
}

bool Save(QWidget& widget, const QDir& out, const char* file) {
    QApplication::processEvents();
    const QString path = out.filePath(QString::fromLatin1(file));
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Lets the event loop run until `done` holds or `limitMs` passed.
template <typename Fn>
void RunUntil(Fn done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

class TextClipboard : public ClipboardReader {
  public:
    explicit TextClipboard(std::u16string text) : text_(std::move(text)) {}
    std::u16string ReadText() override { return text_; }

  private:
    std::u16string text_;
};

// Detected cameras as discovery would list them: two with a login, one still without a
// password, one in DHCP mode.
void FillDetected(DetectedCameraList& list) {
    struct Camera {
        const char16_t* mac;
        Ipv4Octets address;
        int port;
        bool dhcp;
        const char16_t* serial;
        const char16_t* version;
        const char16_t* name;
        const char16_t* password;
    };
    const Camera cameras[] = {
        {u"08-00-46-12-34-01",
         {192, 168, 0, 100},
         80,
         false,
         u"1020301",
         u"1.10",
         u"admin",
         u"quor"},
        {u"08-00-46-12-34-02",
         {192, 168, 0, 101},
         80,
         false,
         u"1020302",
         u"1.10",
         u"admin",
         u"quor"},
        {u"08-00-46-12-34-03", {192, 168, 0, 102}, 8080, false, u"1020303", u"1.00", u"admin", u""},
        {u"08-00-46-12-34-04", {192, 168, 0, 115}, 80, true, u"1020304", u"1.10", u"", u""},
        {u"08-00-46-12-34-05", {192, 168, 0, 120}, 80, false, u"1020305", u"1.11", u"", u""},
    };
    for (const Camera& c : cameras) {
        CameraEntry camera;
        camera.mac = c.mac;
        camera.address = c.address;
        camera.webPort = c.port;
        camera.dhcp = c.dhcp;
        camera.model = u"ZEB-QK420";
        camera.serial = c.serial;
        camera.version = c.version;
        list.AddRow(list.RowCount(), std::move(camera));
        list.SetCredentials(list.RowCount() - 1, c.name, c.password);
    }
    list.ClickCheckBox(4);  // nothing selected yet: only this row
}

// A camera of the batch shots: its fault, if any.
struct BatchCamera {
    const char* host;
    const char* fault;  // "refuse", "stay-old" or empty
};

// The batch page part way through a batch of six simulated cameras (one writing back its
// settings, one refused, one writing its firmware, one preparing, two waiting), then the
// upgrade log once all have proceeded, and the page at the end. The clock runs
// two hundred times faster, so the batch takes seconds.
bool ShootBatch(const QDir& out) {
    Clock::SetScaleForTesting(0.005);
    const BatchCamera setups[] = {{"127.0.0.10", ""},         {"127.0.0.11", "refuse"},
                                  {"127.0.0.12", ""},         {"127.0.0.13", ""},
                                  {"127.0.0.14", "stay-old"}, {"127.0.0.15", ""}};
    std::vector<std::unique_ptr<fakecam::FakeCamera>> cameras;
    UpgradeWizard::Options options;
    options.startDiscovery = false;
    UpgradeWizard wizard(nullptr, options);
    Enlarge(wizard);
    DetectedCameraList& list = wizard.AutoTarget()->CameraList();
    for (const BatchCamera& c : setups) {
        fakecam::Settings settings;
        const int last = std::atoi(std::strrchr(c.host, '.') + 1);
        settings.serial = "20406" + std::to_string(last);
        settings.macAddress = "08:00:46:12:35:" + std::to_string(last);
        if (std::strcmp(c.fault, "refuse") == 0) settings.unauthorizedPaths = {"*"};
        if (std::strcmp(c.fault, "stay-old") == 0) settings.versionAfterUpgrade = "1.10";
        auto camera = std::make_unique<fakecam::FakeCamera>(c.host, 80, settings);
        if (!camera->Start()) {
            camera = std::make_unique<fakecam::FakeCamera>(c.host, 0, settings);
            if (!camera->Start()) {
                std::fprintf(stderr, "cannot start a fake camera on %s\n", c.host);
                return false;
            }
        }
        const Ipv4Octets address{127, 0, 0, static_cast<uint8_t>(last)};
        const std::u16string mac = QString::fromStdString(settings.macAddress)
                                       .replace(QLatin1Char(':'), QLatin1Char('-'))
                                       .toStdU16String();
        CameraEntry row;
        row.mac = mac;
        row.address = address;
        row.webPort = camera->Port();
        row.model = u"ZEB-QK420";
        row.serial = QString::fromStdString(settings.serial).toStdU16String();
        row.version = last == 13 ? u"1.00" : u"1.10";
        list.AddRow(list.RowCount(), std::move(row));
        list.SetCredentials(list.RowCount() - 1, u"admin", u"quor");
        cameras.push_back(std::move(camera));
    }
    wizard.show();
    QApplication::setActiveWindow(&wizard);
    wizard.Licence()->AgreeRadio()->click();
    while (wizard.PageIndex() < UpgradeWizard::kAutoTarget) wizard.OnNext();
    wizard.OnNext();
    BatchPage& page = *wizard.Batch();
    page.Host().SetAnswerer([](const BoxRequest&) { return BoxAnswer::Ok; });
    page.BackupCheck()->setChecked(true);
    bool logShot = false;
    QObject::connect(&page, &BatchPage::logOpening, [&](UpgradeLogDialog* dialog) {
        QTimer::singleShot(0, dialog, [&, dialog] {
            logShot = Save(*dialog, out, "batch-log.png");
            dialog->reject();
        });
    });
    wizard.OnNext();  // "&Upgrade", then the question answered with OK

    BatchScheduler& batch = page.Scheduler();
    auto status = [&](int row) { return batch.Row(row).status.value_or(kStandby); };
    RunUntil(
        [&] {
            return status(2) == kOverwriting && batch.Row(2).progress.load() > 6500 &&
                   !batch.IsChecking(3) && batch.StartBeganAt(3) != Clock::TimePoint{};
        },
        60000);
    page.View()->clearSelection();
    QApplication::processEvents();
    if (!Save(wizard, out, "page8-batch.png")) return false;
    RunUntil([&] { return logShot; }, 120000);
    if (!logShot) return false;
    return Save(wizard, out, "page9-batch-finished.png");
}

// The recovery dialog for a batch that died with two cameras in progress, from a journal in
// the run's own state folder.
bool ShootRecovery(const QDir& out) {
    bool saved = false;
    {
        UpgradeJournal journal;
        if (!journal.Begin(JournalMode::WindowBatch, {.retain = true})) return false;
        journal.Camera(0, "192.168.0.101", 80, "ZEB-QK420", "2040501", "", "1.10");
        journal.Camera(1, "192.168.0.102", 8080, "ZEB-QK420", "2040502", "", "1.00");
        const ConfigBackup file("192.168.0.101",
                                "/home/user/.local/share/QUOR/ZEB DedadudoZoriziz/"
                                "Configurations/2612130927/zeb-qk420.2040501.cfg",
                                1024, 0x1234, false);
        journal.Step(0, CameraStep::Firmware, &file);
        journal.Status(0, kOverwriting);
        journal.Status(1, kPrepare);
    }
    {
        JournalScan scan;
        std::unique_ptr<InterruptedRun> run = FindInterruptedRun(scan);
        if (run) {
            RecoverySession session(std::move(run), EmbeddedRecoveryFirmware());
            RecoveryDialog dialog(session);
            dialog.show();
            saved = Save(dialog, out, "recovery.png");
        }
    }
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The journals and the settings files of the upgrades shown here stay out of the user's
    // own folders.
    QTemporaryDir state;
    if (!state.isValid()) return 1;
    qputenv("XDG_STATE_HOME", (state.path() + QStringLiteral("/state")).toUtf8());
    qputenv("XDG_DATA_HOME", (state.path() + QStringLiteral("/data")).toUtf8());
    qunsetenv("ProgramFiles");
    qunsetenv("QUOR_SETTINGS_DIR");
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    if (argc > 2 && std::strcmp(argv[2], "--twice") == 0) sizeFactor = 2;
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }

    UpgradeWizard::Options options;
    options.startDiscovery = false;
    UpgradeWizard wizard(nullptr, options);
    Enlarge(wizard);
    wizard.show();
    QApplication::setActiveWindow(&wizard);
    QApplication::processEvents();

    struct Shot {
        const char* file;
        int page;
    };
    const Shot shots[] = {
        {"page0-precautions.png", 0}, {"page1-licence.png", 1}, {"page2-mode.png", 2}};
    for (const Shot& shot : shots) {
        while (wizard.PageIndex() < shot.page) {
            // The licence page is shown as it opens ("Not agree"); agree only to move on.
            if (wizard.PageIndex() == 1) wizard.Licence()->AgreeRadio()->click();
            wizard.OnNext();
        }
        if (!Save(wizard, out, shot.file)) return 1;
    }

    // Page 7 with detected cameras (automatic mode is the mode page's first choice).
    AutoTargetPage& page = *wizard.AutoTarget();
    DetectedCameraList& list = page.CameraList();
    FillDetected(list);
    wizard.OnNext();
    list.SetSelected(0, false);
    list.SelectOnly(2);
    list.SetSelected(1, true);
    page.View()->ShowListSelection();
    page.OnExpand();
    RunUntil([&] { return !page.Animating(); }, 2000);
    if (!Save(wizard, out, "page7-targets.png")) return 1;

    {
        SingleLoginDialog single(&wizard, list, nullptr);
        single.NameEdit()->setText(QStringLiteral("admin"));
        single.show();
        if (!Save(single, out, "login-single.png")) return 1;
    }
    {
        BatchLoginDialog batch(&wizard, list);
        batch.show();
        if (!Save(batch, out, "login-batch.png")) return 1;
    }

    // The add-other-cameras dialog with a pasted list: two cameras that answer, one that does
    // not, one listed twice and one that discovery already found.
    std::vector<std::unique_ptr<fakecam::FakeCamera>> cameras;
    std::u16string text;
    for (int n = 0; n < 2; ++n) {
        fakecam::Settings settings;
        settings.serial = n == 0 ? "2040501" : "2040502";
        settings.softVersion = n == 0 ? "1.10" : "1.00";
        const std::string host = "127.0.0." + std::to_string(n + 2);
        auto camera = std::make_unique<fakecam::FakeCamera>(host, 80, settings);
        if (!camera->Start()) {
            camera = std::make_unique<fakecam::FakeCamera>(host, 0, settings);
            if (!camera->Start()) {
                std::fprintf(stderr, "cannot start a fake camera on %s\n", host.c_str());
                return 1;
            }
        }
        const std::string line = camera->Address() + "\r\n";
        text += std::u16string(line.begin(), line.end());
        cameras.push_back(std::move(camera));
    }
    text += u"127.0.0.9\r\n127.0.0.9\r\n192.168.0.101\r\n";
    TextClipboard clipboard(text);
    AddCamerasDialog dialog(&wizard, list, wizard.ModelNames(), {nullptr, nullptr, &clipboard});
    dialog.show();
    dialog.OnPaste();
    RunUntil([&] { return dialog.List().PendingProbes() == 0; }, 20000);
    dialog.List().SelectRow(0);
    if (!Save(dialog, out, "add-other-cameras.png")) return 1;

    EntryDialog entry(&dialog, dialog.List(), 1, &dialog.Host(), nullptr);
    entry.show();
    if (!Save(entry, out, "entry-terminals.png")) return 1;
    entry.hide();
    dialog.hide();
    if (!ShootRecovery(out)) return 1;
    return ShootBatch(out) ? 0 : 1;
}
