#include "app/ManualUpgradeDriver.h"

#include <QApplication>
#include <QEventLoop>
#include <QObject>
#include <QPushButton>
#include <atomic>
#include <string>
#include <vector>

#include "app/UpgradeWizard.h"
#include "camera/CameraHttpClient.h"
#include "camera/CameraReplyParsing.h"
#include "camera/ConfigBackup.h"
#include "controls/DisplayText.h"
#include "controls/QtWindowHost.h"
#include "pages/ManualTargetPage.h"
#include "pages/ProgressPage.h"
#include "pages/ResultPage.h"
#include "platform/Base64.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/WorkerThread.h"
#include "resources/MessageCatalogue.h"
#include "resources/TextCodec.h"

namespace quor {

namespace {

constexpr int kMsgNext = 159;
constexpr int kMsgBack = 162;
constexpr int kMsgCancel = 165;
constexpr int kMsgFinish = 194;
constexpr int kMsgRetry = 195;
constexpr int kMsgInProgress = 200;
constexpr int kMsgInformation = 203;
constexpr int kMsgProceed = 209;
constexpr int kMsgNoCamera = 212;
constexpr int kMsgNoUpgradeFile = 138;
constexpr int kMsgError = 139;

constexpr int64_t kReturnWaitPeriodMs = 1000;
constexpr int64_t kRestoreFirstPauseMs = 10000;
constexpr int64_t kRestoreRetryPauseMs = 5000;
constexpr int kRestoreAttempts = 4;
constexpr int64_t kReconfigurePauseMs = 5000;
constexpr int64_t kReturnWaitLimitSeconds = 149;
constexpr int kReturnWaitProgressStep = 4;

// Versions are shown without the "ver" the program carries them with.
QString VersionForDisplay(const std::string& version) {
    const std::string shown = version.rfind("ver", 0) == 0 ? version.substr(3) : version;
    return QString::fromStdString(shown);
}

}  // namespace

struct ManualUpgradeDriver::State {
    // Receives the queued calls of the driver's threads; destroyed with the driver, so that a
    // call still queued then is dropped.
    QObject context;

    std::string target;  // "a.b.c.d" or "a.b.c.d:port"
    std::string token;   // Base64 of "name:password"
    std::string serial;
    std::string currentVersion;  // "ver" + version, or "unknown"
    std::string docType;
    bool emergency = false;
    int firmwareIndex = 0;

    std::shared_ptr<CameraHttpClient> inquiry;  // the client of the inquiry behind Next
    std::unique_ptr<CameraHttpClient> worker;   // the upgrade sequence
    std::shared_ptr<ConfigBackup> store;        // the saved settings

    int lastStatus = 0;
    bool busy = false;
    // From the first step message of an upgrade on, the status shown is the driver's own
    // (restore and return wait), not the sequence's.
    bool stepTaken = false;
    bool restoring = false;
    bool returnWait = false;
    bool returnInquiryRunning = false;
    Clock::TimePoint returnWaitStart{};
    // Counts upgrades and discards; a queued report of an earlier one is ignored.
    uint64_t generation = 0;
    WorkerThread restorer;
};

ManualUpgradeDriver::ManualUpgradeDriver(UpgradeWizard& wizard)
    : wizard_(wizard), state_(std::make_unique<State>()) {
    if (ManualTargetPage* page = wizard_.ManualPage()) {
        page->SetHost(&wizard_.Host());
        page->SetDiscoveryState(&wizard_.Discovery());
    }
}

ManualUpgradeDriver::~ManualUpgradeDriver() { Discard(); }

bool ManualUpgradeDriver::Busy() const { return state_->busy; }
bool ManualUpgradeDriver::Restoring() const { return state_->restoring || state_->returnWait; }
bool ManualUpgradeDriver::HasWorker() const { return state_->worker != nullptr; }

void ManualUpgradeDriver::Tell(int messageId, unsigned style) {
    Tell(MessageCatalogue::Text(messageId, &wizard_.Host()), style);
}

void ManualUpgradeDriver::Tell(const std::u16string& text, unsigned style) {
    wizard_.Host().MessageBox(text, MessageCatalogue::Text(kMsgInformation, &wizard_.Host()),
                              style);
}

void ManualUpgradeDriver::RunAndWait(const std::function<void(const Cancellation&)>& body) {
    // The camera may take its full limit to answer: the request runs on its own thread while
    // this thread keeps the window painted and its timers running, but takes no clicks or keys,
    // exactly as a blocking call would, so no second request can be started meanwhile.
    State& s = *state_;
    s.busy = true;
    QEventLoop loop;
    std::atomic<bool> done{false};
    WorkerThread thread;
    thread.Start([&](const Cancellation& stop) {
        body(stop);
        done.store(true);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done.load()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread.Join();
    s.busy = false;
}

bool ManualUpgradeDriver::InquireCamera(CameraHttpClient* client, const Cancellation& stop) {
    State& s = *state_;
    // Runs on the inquiry's own thread: the boxes it asks for are shown by the interface thread.
    const std::string system = client->Inquire("inq=system", kInquiryLimitMs);
    if (stop.IsCancelled()) return false;
    if (system.empty()) {
        // Silence is told as the camera's absence, not left to the general refusal alone.
        Tell(kMsgNoCamera, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (system.find("401 Unauthorized") != std::string::npos) {
        // The camera refused the credentials already: the administrator check tells the user.
        client->CheckAdministrator(system);
        return false;
    }
    int index = 0;
    std::string model, version, serial;
    if (client->ParseIdentity(system, index, model, version, serial, true) == 0) return false;
    s.docType = client->ParseDocType(system);
    s.serial = serial;
    s.currentVersion = client->CurrentVersion();
    s.emergency = client->IsEmergency();
    s.firmwareIndex =
        MessageCatalogue::SelectVariant(wizard_.VariantKeys(), Utf8ToUtf16(s.docType));
    if (s.emergency) return true;  // the emergency firmware knows no users

    const std::string user = client->Inquire("inq=user", kInquiryLimitMs);
    if (stop.IsCancelled()) return false;
    if (user.empty()) {
        Tell(kMsgNoCamera, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return client->CheckAdministrator(user);
}

bool ManualUpgradeDriver::RunInquiry() {
    State& s = *state_;
    auto client = std::make_shared<CameraHttpClient>(&wizard_.Host(), 0, s.target, s.token,
                                                     wizard_.ModelNames());
    s.inquiry = client;
    bool ok = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RunAndWait([&](const Cancellation& stop) { ok = InquireCamera(client.get(), stop); });
    QApplication::restoreOverrideCursor();
    return ok;
}

bool ManualUpgradeDriver::OnNextFromTarget() {
    State& s = *state_;
    if (s.busy) return false;
    ManualTargetPage* page = wizard_.ManualPage();
    page->SetHost(&wizard_.Host());
    if (!page->Validate()) return false;
    s.target = page->GetAddressString();
    s.token = Base64Encode(page->GetCredentialString().toStdString());
    const uint64_t generation = s.generation;
    const bool ok = RunInquiry();
    // The wizard was cancelled while the camera was being asked: nothing more to say.
    if (generation != s.generation) return false;
    if (!ok) {
        Tell(u"This firmware is not suitable for the target camera.", MB_OK | MB_ICONQUESTION);
        return false;
    }
    ProgressPage* progress = wizard_.Progress();
    s.lastStatus = 0;
    progress->ShowStatus(0);
    progress->SetSetupChoice(page->Retain(), page->Backup());
    return true;
}

bool ManualUpgradeDriver::OnNextFromConfirm() {
    State& s = *state_;
    if (s.busy) return false;
    const int answer = wizard_.Host().MessageBox(
        MessageCatalogue::Text(kMsgProceed, &wizard_.Host()),
        MessageCatalogue::Text(kMsgInformation, &wizard_.Host()), MB_OKCANCEL | MB_ICONQUESTION);
    if (answer != IDOK) return false;
    s.token = Base64Encode(wizard_.ManualPage()->GetCredentialString().toStdString());
    const uint64_t generation = s.generation;
    return RunInquiry() && generation == s.generation;
}

void ManualUpgradeDriver::OnShowConfirm() {
    State& s = *state_;
    ProgressPage* progress = wizard_.Progress();
    progress->ResetProgress();
    progress->SetStatusLine(QString());
    wizard_.SetButtonState(2);
    progress->SetAddressText(QString::fromStdString(s.target));
    progress->SetCurrentVersion(VersionForDisplay(s.currentVersion));
    progress->SetNewVersion(VersionForDisplay(wizard_.VersionLabel()));
}

void ManualUpgradeDriver::OnShowUpgrade() {
    State& s = *state_;
    ProgressPage* progress = wizard_.Progress();
    ManualTargetPage* page = wizard_.ManualPage();
    progress->SetStatusLine(DisplayText(kMsgInProgress, &wizard_.Host()));

    const FirmwareImage image = wizard_.Images()[s.firmwareIndex];
    if (image.data == nullptr || image.size == 0) {
        // Nothing would reach the camera but an empty body: refuse before touching it.
        wizard_.Host().MessageBox(MessageCatalogue::Text(kMsgNoUpgradeFile, &wizard_.Host()),
                                  MessageCatalogue::Text(kMsgError, &wizard_.Host()),
                                  MB_OK | MB_ICONSTOP);
        wizard_.SetPageIndex(UpgradeWizard::kManualTarget);
        wizard_.ShowPage();
        return;
    }

    if (page->Retain()) {
        ShowStatusCode(kSavingConfigFile);
        progress->update();
        StopRestore();
        s.store.reset();
        const std::string& model =
            wizard_.ModelNames().empty() ? std::string() : wizard_.ModelNames().front();
        auto store =
            std::make_shared<ConfigBackup>(s.target, ConfigBackup::SourcePathFor(model), s.token,
                                           Clock::Local(), model, s.serial, !page->Backup());
        bool saved = false;
        RunAndWait([&](const Cancellation& stop) { saved = store->Download(&stop); });
        if (!saved) {
            Tell(u"Cannot save camera's configuration!", MB_OK | MB_ICONSTOP);
            wizard_.SetPageIndex(UpgradeWizard::kManualTarget);
            wizard_.ShowPage();
            return;
        }
        s.store = std::move(store);
    }
    StartUpgrade();
}

void ManualUpgradeDriver::StartUpgrade() {
    State& s = *state_;
    ProgressPage* progress = wizard_.Progress();
    StopRestore();
    s.worker.reset();
    ++s.generation;
    s.stepTaken = false;
    const FirmwareImage image = wizard_.Images()[s.firmwareIndex];
    s.worker = std::make_unique<CameraHttpClient>(&wizard_.Host(), 0, s.target, s.token,
                                                  wizard_.ModelNames());
    s.worker->SetFirmware(image.data, image.size, wizard_.VersionLabel());
    s.worker->SetProgressControl(&progress->Progress());
    s.worker->SetRestorePending(s.store != nullptr);
    // Every change of the sequence's status is shown as it happens (the overwrite ticks alone
    // would leave "Prepare" up through the restart and the whole upload).
    const uint64_t generation = s.generation;
    s.worker->SetStatusObserver([this, generation](int) {
        QMetaObject::invokeMethod(
            &state_->context,
            [this, generation] {
                if (generation == state_->generation) ShowWorkerStatus();
            },
            Qt::QueuedConnection);
    });
    ShowStatusCode(kPrepare);
    s.worker->Start();
}

void ManualUpgradeDriver::ShowStatusCode(int code) {
    state_->lastStatus = code;
    wizard_.Progress()->ShowStatus(code);
}

void ManualUpgradeDriver::ShowWorkerStatus() {
    State& s = *state_;
    if (!s.worker || s.stepTaken) return;
    const int status = s.worker->Status();
    if (status == s.lastStatus) return;
    ShowStatusCode(status);
    wizard_.Progress()->update();
}

void ManualUpgradeDriver::OnCameraTimer(uintptr_t id) {
    State& s = *state_;
    if (!s.worker) return;
    s.worker->OnTimer(id);
    if (id != TIMER_OVERWRITE) return;

    const bool emergency = s.worker->IsEmergency();
    if (emergency && !wizard_.IndicatorVisible())
        wizard_.SetIndicatorVisible(true);
    else if (!emergency && wizard_.IndicatorVisible())
        wizard_.SetIndicatorVisible(false);

    if (s.stepTaken) return;  // the restore's own writing ticks: the driver shows its status
    const int status = s.worker->Status();
    if (status == s.lastStatus) return;
    ShowStatusCode(status);
    wizard_.Progress()->update();
    // With saved settings the sequence's step message leads on, through the restore, so the
    // result page never comes before the settings were written back.
    if (status == kCompleted && !s.store) {
        wizard_.SetPageIndex(UpgradeWizard::kResult);
        wizard_.ShowPage();
    }
}

void ManualUpgradeDriver::RestoreFrameButtons() {
    WindowHost* host = &wizard_.Host();
    QPushButton* next = wizard_.NextButton();
    next->setText(DisplayText(kMsgNext, host));
    wizard_.BackButton()->setText(DisplayText(kMsgBack, host));
    wizard_.CancelButton()->setText(DisplayText(kMsgCancel, host));
    next->setEnabled(true);
    wizard_.BackButton()->setEnabled(true);
    wizard_.CancelButton()->setEnabled(true);
    next->setFocus(Qt::OtherFocusReason);
    wizard_.SetCloseEnabled(true);
}

void ManualUpgradeDriver::OnWizardStep(uintptr_t wParam, intptr_t lParam) {
    State& s = *state_;
    // A step that arrives once the upgrade has reached its end (the result page already shown
    // from the overwrite tick, or the restore under way before it) changes nothing.
    if (wizard_.PageIndex() == UpgradeWizard::kResult) return;
    if (wParam == 1) {
        wizard_.SetPageIndex(static_cast<int>(lParam));
        if (lParam == UpgradeWizard::kManualTarget) {
            // The sequence failed and has told the user: the entries are offered again.
            RestoreFrameButtons();
            StopRestore();
            s.store.reset();
            EndReturnWait();
            wizard_.Host().KillTimer(TIMER_OVERWRITE);
            wizard_.Host().KillTimer(TIMER_SEARCH);
            s.stepTaken = true;
            wizard_.ShowPage();
            return;
        }
    } else {
        wizard_.SetPageIndex(wizard_.PageIndex() + static_cast<int>(lParam));
    }
    wizard_.Host().KillTimer(TIMER_OVERWRITE);
    wizard_.Host().KillTimer(TIMER_SEARCH);
    if (!s.store) {
        s.stepTaken = true;
        wizard_.ShowPage();
        return;
    }
    s.stepTaken = true;
    StartRestore();
}

void ManualUpgradeDriver::StartRestore() {
    State& s = *state_;
    s.restoring = true;
    ShowStatusCode(kLoadingConfigFile);
    wizard_.Progress()->update();

    std::shared_ptr<ConfigBackup> store = s.store;
    CameraHttpClient* worker = s.worker.get();
    const uint64_t generation = s.generation;
    // Off the interface thread: 10 s, up to four tries 5 s apart, 5 s; then the return wait.
    s.restorer.Start([this, store, worker, generation](const Cancellation& stop) {
        if (!stop.Pause(kRestoreFirstPauseMs)) return;
        std::vector<uint8_t> buffer;
        // A file that cannot be read back whole is not sent: the camera keeps its new defaults
        // and the file stays for the user.
        if (store->ReadBack(buffer) && !buffer.empty()) {
            worker->SetUploadData(buffer.data(), buffer.size());
            for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
                if (attempt > 0 && !stop.Pause(kRestoreRetryPauseMs)) return;
                if (worker->RestoreConfiguration() == 0) {
                    store->SetRestored();
                    store->RemoveFile();
                    break;
                }
                if (stop.IsCancelled()) return;
            }
            worker->SetUploadData(nullptr, 0);
        }
        if (!stop.Pause(kReconfigurePauseMs)) return;
        QMetaObject::invokeMethod(
            &state_->context,
            [this, generation] {
                if (generation == state_->generation) OnRestoreDone();
            },
            Qt::QueuedConnection);
    });
}

void ManualUpgradeDriver::OnRestoreDone() {
    State& s = *state_;
    s.restorer.Join();
    s.restoring = false;
    // The restore's writing ticks are over.
    wizard_.Host().KillTimer(TIMER_OVERWRITE);
    ShowStatusCode(kReconfiguring);
    wizard_.Progress()->update();
    s.returnWaitStart = Clock::Now();
    s.returnWait = true;
    s.returnInquiryRunning = false;
    wizard_.Host().SetTimer(UpgradeWizard::TIMER_RETURN_WAIT, kReturnWaitPeriodMs);
}

void ManualUpgradeDriver::EndReturnWait() {
    State& s = *state_;
    wizard_.Host().KillTimer(UpgradeWizard::TIMER_RETURN_WAIT);
    if (s.returnInquiryRunning && s.worker) s.worker->CancelInquiryAsync();
    s.returnInquiryRunning = false;
    s.returnWait = false;
}

void ManualUpgradeDriver::OnReturnWaitTick() {
    State& s = *state_;
    if (!s.returnWait || !s.worker) {
        wizard_.Host().KillTimer(UpgradeWizard::TIMER_RETURN_WAIT);
        return;
    }
    CameraHttpClient& worker = *s.worker;
    // Each tick looks at the inquiry of an earlier tick and starts the next one, so the window
    // never waits for the camera; an inquiry gets its 20-second limit as before.
    if (s.returnInquiryRunning && worker.IsInquiryDone()) {
        s.returnInquiryRunning = false;
        const std::string reply = worker.AsyncReply().text;
        // The model check passes a reply without a model (the list's empty entry): the camera
        // counts as back only when it names one of the models.
        if (!reply.empty() && !ParseSystemReply(reply).model.empty() &&
            worker.CheckModelAndVersion(reply, false)) {
            EndReturnWait();
            wizard_.ShowPage();
            return;
        }
    } else if (s.returnInquiryRunning &&
               Clock::NominalMsSince(worker.AsyncStartedAt()) > kInquiryLimitMs) {
        worker.CancelInquiryAsync();
        s.returnInquiryRunning = false;
    }
    if (!s.returnInquiryRunning) {
        worker.StartInquiryAsync("inq=system");
        s.returnInquiryRunning = true;
    }

    ProgressControl& bar = wizard_.Progress()->Progress();
    bar.SetPos(bar.GetPos() + kReturnWaitProgressStep);

    if (Clock::NominalMsSince(s.returnWaitStart) / 1000 > kReturnWaitLimitSeconds) {
        EndReturnWait();
        wizard_.ShowPage();
    }
}

void ManualUpgradeDriver::OnShowResult() {
    State& s = *state_;
    WindowHost* host = &wizard_.Host();
    EndReturnWait();
    StopRestore();
    if (s.store && !s.store->Restored())
        Tell(u"Fault to upload configuration!", MB_OK | MB_ICONSTOP);
    s.store.reset();

    ResultPage* result = wizard_.Result();
    result->SetAddressText(QString::fromStdString(s.target));
    result->SetResultVersion(QString::fromStdString(wizard_.VersionLabel()));

    wizard_.BackButton()->setText(DisplayText(kMsgRetry, host));
    wizard_.BackButton()->setEnabled(true);
    wizard_.NextButton()->setEnabled(false);
    wizard_.CancelButton()->setText(DisplayText(kMsgFinish, host));
    wizard_.CancelButton()->setEnabled(true);
    wizard_.SetCloseEnabled(true);
    wizard_.SetConfirmOnCancel(false);
}

void ManualUpgradeDriver::StopRestore() {
    State& s = *state_;
    s.restorer.StopAndJoin();
    s.restoring = false;
}

void ManualUpgradeDriver::Discard() {
    State& s = *state_;
    ++s.generation;
    EndReturnWait();
    // A restore attempt may be blocked on a silent camera: end the client's transfers first,
    // so joining the restore thread does not wait out the camera's time-out.
    if (s.worker) s.worker->Shutdown();
    StopRestore();
    s.store.reset();
    s.worker.reset();
    s.inquiry.reset();
    s.stepTaken = false;
}

}  // namespace quor
