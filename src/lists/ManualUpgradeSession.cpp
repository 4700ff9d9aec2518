#include "lists/ManualUpgradeSession.h"

#include "camera/ConfigBackup.h"
#include "camera/UpgradeStatus.h"
#include "journal/CameraClaim.h"
#include "journal/UpgradeJournal.h"
#include "platform/Clock.h"

namespace quor {

using enum UpgradeStatus;

ManualUpgradeSession::ManualUpgradeSession(BatchFirmware firmware)
    : firmware_(std::move(firmware)) {}

ManualUpgradeSession::~ManualUpgradeSession() { Discard(); }

std::string ManualUpgradeSession::FirstModel() const {
    return firmware_.modelNames.empty() ? std::string() : firmware_.modelNames.front();
}

PrecheckResult ManualUpgradeSession::Check(const CameraAddress& target,
                                           const BasicCredentials& credentials) {
    target_ = target;
    credentials_ = credentials;
    auto client =
        std::make_shared<CameraHttpClient>(0, target_, credentials_, firmware_.modelNames);
    {
        // A session shut down before the check could be reached asks nothing.
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) {
            PrecheckResult stopped;
            stopped.refusal = PrecheckRefusal::Stopped;
            return stopped;
        }
        inquiry_ = client;
    }
    const PrecheckResult result = CameraPrecheck(*client, firmware_.variantKeys).RunManual();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (inquiry_ == client) inquiry_.reset();
    }
    if (result.passed) camera_ = result;
    return result;
}

bool ManualUpgradeSession::Claim(std::string& inUse) {
    // An earlier upgrade's worker (a re-try) has reported its end; it is joined before this one
    // touches what it used.
    DropWorker();
    // Another copy of the tool (a batch, another window) may be at work on this camera: it is
    // claimed before anything is sent to it, and left alone when a live run holds it.
    auto claim = std::make_unique<CameraClaim>();
    if (claim->Claim(target_.Host(), target_.Port()) == CameraClaim::Result::Busy) {
        inUse = InUseText(claim->HolderProcess()) + ".";
        return false;
    }
    claim_ = std::move(claim);
    return true;
}

bool ManualUpgradeSession::SaveSettings(SettingsChoice choice) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        store_.reset();
    }
    choice_ = choice;
    if (!choice.retain) return true;
    const std::string model = FirstModel();
    auto store = std::make_shared<ConfigBackup>(target_.Text(), ConfigBackup::SourcePathFor(model),
                                                credentials_, Clock::Local(), model, camera_.serial,
                                                choice.keepBackup);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) return false;
        saving_ = store;
    }
    const bool saved = store->Download();
    std::lock_guard<std::mutex> lock(mutex_);
    saving_.reset();
    if (saved) store_ = std::move(store);
    return saved;
}

std::string ManualUpgradeSession::BeginJournal() {
    DropWorker();
    journal_ = std::make_unique<UpgradeJournal>();
    if (journal_->Begin(JournalMode::Manual, choice_)) {
        const std::string version = FirmwareVersion::FromLabel(camera_.currentVersion).Text();
        journal_->Camera(0, target_.Host(), target_.Port(), FirstModel(), camera_.serial,
                         std::string(), version);
    }
    return journal_->TakeFailure();
}

void ManualUpgradeSession::StartUpgrade(ProgressControl* bar, Listener listener) {
    DropWorker();
    listener_ = std::move(listener);
    const FirmwareImage image = firmware_.images[camera_.imageIndex];
    auto worker =
        std::make_unique<CameraHttpClient>(0, target_, credentials_, firmware_.modelNames);
    worker->SetFirmware(image.data, image.size, firmware_.versionLabel);
    worker->SetProgressControl(bar);
    // What the camera is about to be sent, and every status it reaches, is written down on the
    // worker's thread as it happens.
    UpgradeJournal* journal = journal_.get();
    std::shared_ptr<ConfigBackup> store = store_;
    worker->SetStepGate([journal, store](CameraStep step, const Cancellation&) {
        journal->Step(0, step, store.get());
    });
    worker->SetStatusObserver([this, journal, store](UpgradeStatus status) {
        // After the restore procedure the camera is waited for whether or not it took its
        // settings: whether it accepted them is written down first.
        if (status == kReconfiguring && store) journal->Restore(0, store->Restored());
        journal->Status(0, status);
        if (listener_.status) listener_.status(status);
    });
    worker->SetOverwriteTickObserver([this] {
        if (listener_.overwriteTick) listener_.overwriteTick();
    });
    CameraHttpClient* client = worker.get();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) return;
        worker_ = std::move(worker);
    }
    // The overwrite limit of the reply stream ends a manual upgrade as failed.
    client->Start([this, client](SequenceEnd end) { OnSequenceEnd(*client, end); },
                  SequencePlan{.restoreFollows = choice_.retain, .replyLimitEnds = true});
}

void ManualUpgradeSession::OnSequenceEnd(CameraHttpClient& client, SequenceEnd end) {
    switch (end) {
        case SequenceEnd::Cancelled:
            // Cut off: the journal stays open for the recovery.
            return;
        case SequenceEnd::NotBack:
            // The page would otherwise wait for ever: the failure shows, and ends the upgrade as
            // every later one does.
            client.SetStatus(kError2);
            Report({SequenceOutcome::UpgradeFailed, false, EndJournal(kError2)});
            return;
        case SequenceEnd::NotSent:
            // The user is told: the run has ended, as a batch camera ends with its error.
            Report({SequenceOutcome::TransferFailed, false, EndJournal(kError1)});
            return;
        case SequenceEnd::NotFoundAfterSearch:
            Report({SequenceOutcome::UpgradeFailed, false, EndJournal(kError1)});
            return;
        case SequenceEnd::SettingsNotSaved:
        case SequenceEnd::ReplyFailed:
        case SequenceEnd::ReplyLimit:
        case SequenceEnd::NotConfirmed:
            Report({SequenceOutcome::UpgradeFailed, false, EndJournal(kError2)});
            return;
        case SequenceEnd::ConfirmedAtLimit:
            // Done at the limit: nothing is written back, and saved settings are told as not
            // restored on the result page.
            Report({SequenceOutcome::Confirmed, false, EndJournal(kCompleted)});
            return;
        case SequenceEnd::Confirmed:
        case SequenceEnd::ConfirmedAfterSearch: {
            const SequenceOutcome outcome = end == SequenceEnd::Confirmed
                                                ? SequenceOutcome::Confirmed
                                                : SequenceOutcome::ConfirmedAfterSearch;
            if (!choice_.retain) {
                Report({outcome, false, EndJournal(kCompleted)});
                return;
            }
            RestoreAndWait(client, outcome);
            return;
        }
    }
}

void ManualUpgradeSession::RestoreAndWait(CameraHttpClient& client, SequenceOutcome confirmed) {
    // Status 7 is up: the owner hears of the confirmation before the settings go back.
    Report({confirmed, true, std::string()});
    const bool restored = client.RunRestoreProcedure(*store_);
    if (client.IsShutDown()) return;
    // The camera applies whatever it has, its own settings or the restored ones: it is waited
    // for either way.
    client.WaitForReturn(kManualReturnWait);
    if (client.IsShutDown()) return;
    // Settings that did not go back end the camera as a batch camera ends (Error7): its file
    // stays.
    const std::string failure = EndJournal(restored ? kCompleted : kError7);
    Report({restored ? SequenceOutcome::SettingsRestored : SequenceOutcome::SettingsNotRestored,
            false, failure});
}

std::string ManualUpgradeSession::EndJournal(UpgradeStatus finalStatus) {
    if (!journal_) return {};
    journal_->Status(0, finalStatus);
    journal_->End();
    claim_.reset();
    return journal_->TakeFailure();
}

void ManualUpgradeSession::Report(ManualReport report) {
    if (listener_.ended) listener_.ended(std::move(report));
}

UpgradeStatus ManualUpgradeSession::Status() const {
    return worker_ ? worker_->Status() : kStandby;
}

bool ManualUpgradeSession::IsEmergency() const { return worker_ && worker_->IsEmergency(); }

void ManualUpgradeSession::Shutdown() {
    // Whatever a thread of the session waits on is released: the inquiry and the upgrade's
    // client end their requests and transfers (a restore blocked on a silent camera
    // included), and a settings download is aborted.
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    if (inquiry_) inquiry_->Shutdown();
    if (saving_) saving_->AbortDownload();
    if (worker_) worker_->Shutdown();
}

void ManualUpgradeSession::DropWorker() {
    // A client of an earlier upgrade (a re-try) has ended, or is being discarded: it is joined
    // before anything it writes to goes.
    std::unique_ptr<CameraHttpClient> worker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        worker = std::move(worker_);
    }
    worker.reset();
}

void ManualUpgradeSession::Discard() {
    Shutdown();
    DropWorker();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        store_.reset();
    }
    journal_.reset();
    claim_.reset();
    listener_ = {};
}

}  // namespace quor
