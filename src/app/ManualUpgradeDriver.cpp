#include "app/ManualUpgradeDriver.h"

#include <QObject>
#include <string>

#include "app/UpgradeWizard.h"
#include "camera/CameraHttpClient.h"
#include "camera/CameraPrecheck.h"
#include "camera/ConfigBackup.h"
#include "controls/DisplayText.h"
#include "controls/InterfaceWait.h"
#include "controls/QtWindowHost.h"
#include "journal/CameraClaim.h"
#include "journal/UpgradeJournal.h"
#include "pages/ManualTargetPage.h"
#include "pages/ProgressPage.h"
#include "pages/ResultPage.h"
#include "platform/Clock.h"
#include "resources/MessageCatalogue.h"
#include "resources/MessageIds.h"
#include "resources/TextCodec.h"

namespace quor {

using enum UpgradeStatus;

namespace {

// Versions are shown without the "ver" the program carries them with.
QString VersionForDisplay(const std::string& version) {
    return QString::fromStdString(FirmwareVersion::FromLabel(version).Text());
}

}  // namespace

struct ManualUpgradeDriver::State {
    // Receives the queued calls of the driver's threads; destroyed with the driver, so that a
    // call still queued then is dropped.
    QObject context;

    std::string target;            // "a.b.c.d" or "a.b.c.d:port"
    BasicCredentials credentials;  // the administrator named on the page
    PrecheckResult camera;         // what the last inquiry found out

    std::shared_ptr<CameraHttpClient> inquiry;  // the client of the inquiry behind Next
    std::shared_ptr<ConfigBackup> saving;       // the settings being saved behind Next
    std::unique_ptr<CameraHttpClient> worker;   // the upgrade sequence
    std::shared_ptr<ConfigBackup> store;        // the saved settings
    // The upgrade's journal, from its start until its end has been told; it outlives the
    // worker, whose step gate and status observer write to it.
    std::unique_ptr<UpgradeJournal> journal;
    // This run's claim on the camera, from before its settings are saved until its end.
    std::unique_ptr<CameraClaim> claim;

    UpgradeStatus lastStatus = kStandby;
    bool busy = false;
    // From the sequence's outcome on, the status shown is the driver's own (restore and
    // return wait), not the sequence's.
    bool sequenceEnded = false;
    bool restoring = false;
    // The last restore wrote the saved settings back.
    bool restored = false;
    // Counts upgrades and discards; a queued report of an earlier one is ignored.
    uint64_t generation = 0;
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
bool ManualUpgradeDriver::Restoring() const { return state_->restoring; }
bool ManualUpgradeDriver::HasWorker() const { return state_->worker != nullptr; }

void ManualUpgradeDriver::Tell(const std::u16string& text, BoxIcon icon) {
    wizard_.Host().MessageBox({text,
                               MessageCatalogue::Text(msg::kInformationCaption, &wizard_.Host()),
                               BoxButtons::Ok, icon});
}

void ManualUpgradeDriver::RunAndWait(const std::function<void()>& step) {
    state_->busy = true;
    RunWhileInterfaceWaits(step);
    state_->busy = false;
}

bool ManualUpgradeDriver::RunInquiry() {
    State& s = *state_;
    auto client = std::make_shared<CameraHttpClient>(&wizard_.Host(), 0, s.target, s.credentials,
                                                     wizard_.ModelNames());
    s.inquiry = client;
    PrecheckResult result;
    RunAndWait([&] { result = CameraPrecheck(*client, wizard_.VariantKeys()).RunManual(); });
    if (result.passed) s.camera = result;
    return result.passed;
}

bool ManualUpgradeDriver::OnNextFromTarget() {
    State& s = *state_;
    if (s.busy) return false;
    ManualTargetPage* page = wizard_.ManualPage();
    page->SetHost(&wizard_.Host());
    if (!page->Validate()) return false;
    s.target = page->GetAddressString();
    s.credentials = BasicCredentials::FromPair(page->GetCredentialString().toStdString());
    const uint64_t generation = s.generation;
    const bool ok = RunInquiry();
    // The wizard was cancelled while the camera was being asked: nothing more to say.
    if (generation != s.generation) return false;
    if (!ok) {
        Tell(u"This firmware is not suitable for the target camera.", BoxIcon::Question);
        return false;
    }
    ProgressPage* progress = wizard_.Progress();
    s.lastStatus = kStandby;
    progress->ShowStatus(kStandby);
    progress->SetSetupChoice(page->Retain(), page->Backup());
    return true;
}

bool ManualUpgradeDriver::OnNextFromConfirm() {
    State& s = *state_;
    if (s.busy) return false;
    const BoxAnswer answer = wizard_.Host().MessageBox(
        {MessageCatalogue::Text(msg::kProceedQuestion, &wizard_.Host()),
         MessageCatalogue::Text(msg::kInformationCaption, &wizard_.Host()), BoxButtons::OkCancel,
         BoxIcon::Question});
    if (answer != BoxAnswer::Ok) return false;
    s.credentials =
        BasicCredentials::FromPair(wizard_.ManualPage()->GetCredentialString().toStdString());
    const uint64_t generation = s.generation;
    return RunInquiry() && generation == s.generation;
}

void ManualUpgradeDriver::OnShowConfirm() {
    State& s = *state_;
    ProgressPage* progress = wizard_.Progress();
    progress->ResetProgress();
    progress->SetStatusLine(QString());
    wizard_.SetFrameState(FrameState::UpgradeOffered);
    progress->SetAddressText(QString::fromStdString(s.target));
    progress->SetCurrentVersion(VersionForDisplay(s.camera.currentVersion));
    progress->SetNewVersion(VersionForDisplay(wizard_.VersionLabel()));
}

void ManualUpgradeDriver::OnShowUpgrade() {
    State& s = *state_;
    ProgressPage* progress = wizard_.Progress();
    ManualTargetPage* page = wizard_.ManualPage();
    progress->SetStatusLine(DisplayText(msg::kUpgradeInProgress, &wizard_.Host()));

    const FirmwareImage image = wizard_.Images()[s.camera.imageIndex];
    if (image.data == nullptr || image.size == 0) {
        // Nothing would reach the camera but an empty body: refuse before touching it.
        wizard_.Host().MessageBox(
            {MessageCatalogue::Text(msg::kCannotFindUpgradeFile, &wizard_.Host()),
             MessageCatalogue::Text(msg::kErrorCaption, &wizard_.Host()), BoxButtons::Ok,
             BoxIcon::Stop});
        wizard_.SetPageIndex(UpgradeWizard::kManualTarget);
        wizard_.ShowPage();
        return;
    }

    // Another copy of the tool (a batch, another window) may be at work on this camera: it is
    // claimed before anything is sent to it, and left alone when a live run holds it.
    const size_t colon = s.target.find(':');
    auto claim = std::make_unique<CameraClaim>();
    if (claim->Claim(s.target.substr(0, colon),
                     colon == std::string::npos ? 80 : std::atoi(s.target.c_str() + colon + 1)) ==
        CameraClaim::Result::Busy) {
        wizard_.Host().MessageBox({Utf8ToUtf16(InUseText(claim->HolderProcess()) + "."),
                                   MessageCatalogue::Text(msg::kErrorCaption, &wizard_.Host()),
                                   BoxButtons::Ok, BoxIcon::Stop});
        wizard_.SetPageIndex(UpgradeWizard::kManualTarget);
        wizard_.ShowPage();
        return;
    }
    s.claim = std::move(claim);

    if (page->Retain()) {
        ShowStatusCode(kSavingConfigFile);
        progress->update();
        s.store.reset();
        const std::string& model =
            wizard_.ModelNames().empty() ? std::string() : wizard_.ModelNames().front();
        auto store = std::make_shared<ConfigBackup>(s.target, ConfigBackup::SourcePathFor(model),
                                                    s.credentials, Clock::Local(), model,
                                                    s.camera.serial, page->Backup());
        s.saving = store;
        bool saved = false;
        const uint64_t generation = s.generation;
        RunAndWait([&] { saved = store->Download(); });
        s.saving.reset();
        // The wizard was closed meanwhile: nothing more to say or start.
        if (generation != s.generation) return;
        if (!saved) {
            Tell(u"Cannot save camera's configuration!", BoxIcon::Stop);
            wizard_.SetPageIndex(UpgradeWizard::kManualTarget);
            wizard_.ShowPage();
            return;
        }
        s.store = std::move(store);
    }
    StartUpgrade();
}

void ManualUpgradeDriver::BeginJournal() {
    State& s = *state_;
    s.journal = std::make_unique<UpgradeJournal>();
    const SettingsChoice settings{.retain = s.store != nullptr,
                                  .keepBackup = s.store != nullptr && s.store->KeepBackup()};
    if (s.journal->Begin(JournalMode::Manual, settings)) {
        const CameraAddress address(s.target);
        const std::string version = FirmwareVersion::FromLabel(s.camera.currentVersion).Text();
        s.journal->Camera(
            0, address.Host(), address.Port(),
            wizard_.ModelNames().empty() ? std::string() : wizard_.ModelNames().front(),
            s.camera.serial, std::string(), version);
    }
    TellJournalFailure();
}

void ManualUpgradeDriver::EndJournal(UpgradeStatus finalStatus) {
    State& s = *state_;
    if (!s.journal) return;
    s.journal->Status(0, finalStatus);
    s.journal->End();
    TellJournalFailure();
    s.claim.reset();
}

void ManualUpgradeDriver::TellJournalFailure() {
    State& s = *state_;
    const std::string failure = s.journal ? s.journal->TakeFailure() : std::string();
    if (failure.empty()) return;
    Tell(u"The upgrade journal cannot be written (" +
             QString::fromStdString(failure).toStdU16String() +
             u"). The upgrade goes on, but should this computer stop during it, the tool will "
             u"not know that this camera needs its settings back.",
         BoxIcon::Exclamation);
}

void ManualUpgradeDriver::StartUpgrade() {
    State& s = *state_;
    ProgressPage* progress = wizard_.Progress();
    s.worker.reset();
    ++s.generation;
    BeginJournal();
    s.sequenceEnded = false;
    const FirmwareImage image = wizard_.Images()[s.camera.imageIndex];
    s.worker = std::make_unique<CameraHttpClient>(&wizard_.Host(), 0, s.target, s.credentials,
                                                  wizard_.ModelNames());
    s.worker->SetFirmware(image.data, image.size, wizard_.VersionLabel());
    s.worker->SetProgressControl(&progress->Progress());
    s.worker->SetOutcomeHandler(
        [this](SequenceOutcome outcome) { wizard_.OnSequenceOutcome(outcome); });
    s.worker->SetRestorePending(s.store != nullptr);
    // Every change of the sequence's status is shown as it happens (the overwrite ticks alone
    // would leave "Prepare" up through the restart and the whole upload).
    // What the camera is about to be sent, and every status it reaches, is written down on the
    // worker's thread as it happens.
    UpgradeJournal* journal = s.journal.get();
    std::shared_ptr<ConfigBackup> store = s.store;
    s.worker->SetStepGate([journal, store](CameraStep step, const Cancellation&) {
        journal->Step(0, step, store.get());
    });
    const uint64_t generation = s.generation;
    s.worker->SetStatusObserver([this, generation, journal, store](UpgradeStatus status) {
        // After the restore procedure the camera is waited for whether or not it took its
        // settings: whether it accepted them is written down first.
        if (status == kReconfiguring && store) journal->Restore(0, store->Restored());
        journal->Status(0, status);
        QMetaObject::invokeMethod(
            &state_->context,
            [this, generation] {
                if (generation == state_->generation) ShowWorkerStatus();
            },
            Qt::QueuedConnection);
    });
    s.worker->SetOverwriteTickObserver([this, generation] {
        QMetaObject::invokeMethod(
            &state_->context,
            [this, generation] {
                if (generation == state_->generation) OnOverwriteTick();
            },
            Qt::QueuedConnection);
    });
    ShowStatusCode(kPrepare);
    s.worker->Start();
}

void ManualUpgradeDriver::ShowStatusCode(UpgradeStatus code) {
    state_->lastStatus = code;
    wizard_.Progress()->ShowStatus(code);
}

void ManualUpgradeDriver::ShowWorkerStatus() {
    State& s = *state_;
    if (!s.worker) return;
    const UpgradeStatus status = s.worker->Status();
    // Through the restore the page shows "Loading config file" until the camera is left to
    // apply its settings; the restore's own writing is not shown.
    if (s.sequenceEnded && !(s.restoring && status == kReconfiguring)) return;
    if (status == s.lastStatus) return;
    ShowStatusCode(status);
    wizard_.Progress()->update();
}

void ManualUpgradeDriver::OnOverwriteTick() {
    State& s = *state_;
    if (!s.worker) return;

    const bool emergency = s.worker->IsEmergency();
    if (emergency && !wizard_.IndicatorVisible())
        wizard_.SetIndicatorVisible(true);
    else if (!emergency && wizard_.IndicatorVisible())
        wizard_.SetIndicatorVisible(false);

    if (s.sequenceEnded) return;  // the restore's own writing ticks: the driver shows its status
    const UpgradeStatus status = s.worker->Status();
    if (status == s.lastStatus) return;
    ShowStatusCode(status);
    wizard_.Progress()->update();
    // With saved settings the sequence's outcome leads on, through the restore, so the
    // result page never comes before the settings were written back.
    if (status == kCompleted && !s.store) {
        EndJournal(kCompleted);
        wizard_.SetPageIndex(UpgradeWizard::kResult);
        wizard_.ShowPage();
    }
}

void ManualUpgradeDriver::OnSequenceOutcome(SequenceOutcome outcome) {
    State& s = *state_;
    if (outcome == SequenceOutcome::SettingsRestored ||
        outcome == SequenceOutcome::SettingsNotRestored) {
        OnRestoreDone(outcome == SequenceOutcome::SettingsRestored);
        return;
    }
    // An end that arrives once the upgrade has reached its end (the result page already shown
    // from the overwrite tick, or the restore under way before it) changes nothing.
    if (wizard_.PageIndex() == UpgradeWizard::kResult || s.restoring) return;
    switch (outcome) {
        case SequenceOutcome::TransferFailed:
            // The user is told: the run has ended, as a batch camera ends with its error.
            EndJournal(kError1);
            Tell(MessageCatalogue::Text(msg::kNetworkError, &wizard_.Host()), BoxIcon::Stop);
            OfferEntriesAgain();
            return;
        case SequenceOutcome::UpgradeFailed:
            EndJournal(kError2);
            Tell(MessageCatalogue::Text(msg::kVersionUpError, &wizard_.Host()), BoxIcon::Stop);
            OfferEntriesAgain();
            return;
        case SequenceOutcome::Confirmed:
        case SequenceOutcome::ConfirmedAfterSearch:
            break;
        default:
            return;
    }
    wizard_.SetPageIndex(UpgradeWizard::kResult);
    s.sequenceEnded = true;
    if (s.store) StartRestore();
    if (!s.restoring) {
        EndJournal(kCompleted);
        wizard_.ShowPage();
    }
}

void ManualUpgradeDriver::OfferEntriesAgain() {
    State& s = *state_;
    // The user has been told why: the entries are offered again; saved settings are not
    // written back (their file stays).
    wizard_.SetPageIndex(UpgradeWizard::kManualTarget);
    wizard_.SetFrameState(FrameState::EntriesOffered);
    s.store.reset();
    s.sequenceEnded = true;
    wizard_.ShowPage();
}

void ManualUpgradeDriver::StartRestore() {
    State& s = *state_;
    s.restored = false;
    // The client writes the settings back and waits for the camera on its own worker; the page
    // at the index follows when it posts how the restore went.
    const bool started = s.worker && s.worker->StartManualRestore(s.store) != 0;
    if (!started) return;  // the upgrade ended without a restore to make: the result follows
    s.restoring = true;
    ShowStatusCode(kLoadingConfigFile);
    wizard_.Progress()->update();
}

void ManualUpgradeDriver::OnRestoreDone(bool restored) {
    State& s = *state_;
    // A restore of an upgrade that was discarded meanwhile has nothing more to show.
    if (!s.restoring) return;
    s.restoring = false;
    s.restored = restored;
    // Settings that did not go back end the camera as a batch camera ends (Error7): its file
    // stays, and the user is told where on the result page's box.
    EndJournal(restored ? kCompleted : kError7);
    wizard_.ShowPage();
}

void ManualUpgradeDriver::OnShowResult() {
    State& s = *state_;
    // Saved settings that were not written back (the restore refused, or never made because
    // the camera ran out of its overwrite time) are told before the result.
    if (s.store && !s.restored) Tell(u"Fault to upload configuration!", BoxIcon::Stop);
    s.store.reset();

    ResultPage* result = wizard_.Result();
    result->SetAddressText(QString::fromStdString(s.target));
    result->SetResultVersion(QString::fromStdString(wizard_.VersionLabel()));

    wizard_.SetFrameState(FrameState::ManualResult);
}

void ManualUpgradeDriver::Discard() {
    State& s = *state_;
    ++s.generation;
    // Whatever a thread of the driver waits on is released before it is joined: the inquiry
    // and the upgrade's client end their requests and transfers (a restore blocked on a silent
    // camera included), and a settings download is aborted.
    if (s.inquiry) s.inquiry->Shutdown();
    if (s.saving) s.saving->AbortDownload();
    if (s.worker) s.worker->Shutdown();
    s.restoring = false;
    s.restored = false;
    s.store.reset();
    s.worker.reset();
    // An upgrade cut off here (the wizard closed during it) leaves its journal unclosed: the
    // camera is offered for recovery.
    s.journal.reset();
    s.claim.reset();
    s.inquiry.reset();
    s.sequenceEnded = false;
}

}  // namespace quor
