#include "app/ManualUpgradeDriver.h"

#include <QObject>
#include <atomic>
#include <string>

#include "app/UpgradeWizard.h"
#include "camera/CameraPrecheck.h"
#include "camera/UpgradeStatus.h"
#include "controls/DisplayText.h"
#include "controls/InterfaceWait.h"
#include "controls/QtWindowHost.h"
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
    explicit State(BatchFirmware firmware) : session(std::move(firmware)) {}

    // Receives the queued calls of the session's threads; destroyed with the driver, so that a
    // call still queued then is dropped.
    QObject context;

    // The camera's steps, its journal and its claim.
    ManualUpgradeSession session;

    UpgradeStatus lastStatus = kStandby;
    bool busy = false;
    // From the sequence's outcome on, the status shown is the driver's own (restore and
    // return wait), not the sequence's.
    bool sequenceEnded = false;
    bool restoring = false;
    // Settings were saved for the upgrade and are still to be told about when they do not go
    // back.
    bool settingsSaved = false;
    // The last restore wrote the saved settings back.
    bool restored = false;
    // Counts upgrades and discards; a queued report of an earlier one is ignored. Read by the
    // session's threads when they post.
    std::atomic<uint64_t> generation{0};
};

namespace {

BatchFirmware FirmwareOf(const UpgradeWizard& wizard) {
    return BatchFirmware{.modelNames = wizard.ModelNames(),
                         .variantKeys = wizard.VariantKeys(),
                         .images = wizard.Images(),
                         .versionLabel = wizard.VersionLabel()};
}

}  // namespace

ManualUpgradeDriver::ManualUpgradeDriver(UpgradeWizard& wizard)
    : wizard_(wizard), state_(std::make_unique<State>(FirmwareOf(wizard))) {
    if (ManualTargetPage* page = wizard_.ManualPage()) {
        page->SetHost(&wizard_.Host());
        page->SetDiscoveryState(&wizard_.Discovery());
    }
}

ManualUpgradeDriver::~ManualUpgradeDriver() { Discard(); }

bool ManualUpgradeDriver::Busy() const { return state_->busy; }
bool ManualUpgradeDriver::Restoring() const { return state_->restoring; }
bool ManualUpgradeDriver::HasWorker() const { return state_->session.HasWorker(); }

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

bool ManualUpgradeDriver::RunInquiry(const CameraAddress& target,
                                     const BasicCredentials& credentials) {
    State& s = *state_;
    const uint64_t generation = s.generation;
    PrecheckResult result;
    RunAndWait([&] { result = s.session.Check(target, credentials); });
    // The wizard was cancelled while the camera was being asked: nothing more to say.
    if (generation != s.generation) return false;
    // Why the camera was refused comes first.
    const std::string firstModel =
        wizard_.ModelNames().empty() ? std::string() : wizard_.ModelNames().front();
    const std::u16string why = PrecheckRefusalText(result.refusal, firstModel, &wizard_.Host());
    if (!why.empty()) Tell(why, BoxIcon::Exclamation);
    return result.passed;
}

bool ManualUpgradeDriver::OnNextFromTarget() {
    State& s = *state_;
    if (s.busy) return false;
    ManualTargetPage* page = wizard_.ManualPage();
    page->SetHost(&wizard_.Host());
    if (!page->Validate()) return false;
    const uint64_t generation = s.generation;
    const bool ok =
        RunInquiry(CameraAddress(page->GetAddressString()),
                   BasicCredentials::FromPair(page->GetCredentialString().toStdString()));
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
    return RunInquiry(
        s.session.Target(),
        BasicCredentials::FromPair(wizard_.ManualPage()->GetCredentialString().toStdString()));
}

void ManualUpgradeDriver::OnShowConfirm() {
    State& s = *state_;
    ProgressPage* progress = wizard_.Progress();
    progress->ResetProgress();
    progress->SetStatusLine(QString());
    wizard_.SetFrameState(FrameState::UpgradeOffered);
    progress->SetAddressText(QString::fromStdString(s.session.Target().Text()));
    progress->SetCurrentVersion(VersionForDisplay(s.session.Camera().currentVersion));
    progress->SetNewVersion(VersionForDisplay(wizard_.VersionLabel()));
}

void ManualUpgradeDriver::OnShowUpgrade() {
    State& s = *state_;
    ProgressPage* progress = wizard_.Progress();
    ManualTargetPage* page = wizard_.ManualPage();
    progress->SetStatusLine(DisplayText(msg::kUpgradeInProgress, &wizard_.Host()));

    const FirmwareImage image = wizard_.Images()[s.session.Camera().imageIndex];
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

    std::string inUse;
    if (!s.session.Claim(inUse)) {
        wizard_.Host().MessageBox({Utf8ToUtf16(inUse),
                                   MessageCatalogue::Text(msg::kErrorCaption, &wizard_.Host()),
                                   BoxButtons::Ok, BoxIcon::Stop});
        wizard_.SetPageIndex(UpgradeWizard::kManualTarget);
        wizard_.ShowPage();
        return;
    }

    // The user's choice for the camera's settings goes to the session as it stands on the page.
    const SettingsChoice choice{.retain = page->Retain(), .keepBackup = page->Backup()};
    bool saved = true;
    if (choice.retain) {
        ShowStatusCode(kSavingConfigFile);
        progress->update();
        const uint64_t generation = s.generation;
        RunAndWait([&] { saved = s.session.SaveSettings(choice); });
        // The wizard was closed meanwhile: nothing more to say or start.
        if (generation != s.generation) return;
    } else {
        s.session.SaveSettings(choice);
    }
    if (!saved) {
        Tell(u"Cannot save camera's configuration!", BoxIcon::Stop);
        wizard_.SetPageIndex(UpgradeWizard::kManualTarget);
        wizard_.ShowPage();
        return;
    }
    StartUpgrade();
}

void ManualUpgradeDriver::TellJournalFailure(const std::string& failure) {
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
    const uint64_t generation = ++s.generation;
    TellJournalFailure(s.session.BeginJournal());
    s.sequenceEnded = false;
    s.settingsSaved = s.session.Settings().retain;
    ManualUpgradeSession::Listener listener;
    // Every change of the sequence's status is shown as it happens (the overwrite ticks alone
    // would leave "Prepare" up through the restart and the whole upload).
    listener.status = [this, generation](UpgradeStatus) {
        QMetaObject::invokeMethod(
            &state_->context,
            [this, generation] {
                if (generation == state_->generation) ShowWorkerStatus();
            },
            Qt::QueuedConnection);
    };
    listener.overwriteTick = [this, generation] {
        QMetaObject::invokeMethod(
            &state_->context,
            [this, generation] {
                if (generation == state_->generation) OnOverwriteTick();
            },
            Qt::QueuedConnection);
    };
    listener.ended = [this](ManualReport report) { PostReport(std::move(report)); };
    ShowStatusCode(kPrepare);
    s.session.StartUpgrade(&progress->Progress(), std::move(listener));
}

void ManualUpgradeDriver::PostReport(ManualReport report) {
    const uint64_t generation = state_->generation.load();
    QMetaObject::invokeMethod(
        &state_->context,
        [this, generation, report = std::move(report)] {
            if (generation == state_->generation) OnReport(report);
        },
        Qt::QueuedConnection);
}

void ManualUpgradeDriver::ShowStatusCode(UpgradeStatus code) {
    state_->lastStatus = code;
    wizard_.Progress()->ShowStatus(code);
}

void ManualUpgradeDriver::ShowWorkerStatus() {
    State& s = *state_;
    if (!s.session.HasWorker()) return;
    const UpgradeStatus status = s.session.Status();
    // Through the restore the page shows "Loading config file" until the camera is left to
    // apply its settings; the restore's own writing is not shown.
    if (s.sequenceEnded && !(s.restoring && status == kReconfiguring)) return;
    if (status == s.lastStatus) return;
    ShowStatusCode(status);
    wizard_.Progress()->update();
}

void ManualUpgradeDriver::OnOverwriteTick() {
    State& s = *state_;
    if (!s.session.HasWorker()) return;

    const bool emergency = s.session.IsEmergency();
    if (emergency && !wizard_.IndicatorVisible())
        wizard_.SetIndicatorVisible(true);
    else if (!emergency && wizard_.IndicatorVisible())
        wizard_.SetIndicatorVisible(false);

    if (s.sequenceEnded) return;  // the restore's own writing ticks: the driver shows its status
    const UpgradeStatus status = s.session.Status();
    if (status == s.lastStatus) return;
    ShowStatusCode(status);
    wizard_.Progress()->update();
    // With saved settings the sequence's outcome leads on, through the restore, so the
    // result page never comes before the settings were written back.
    if (status == kCompleted && !s.settingsSaved) {
        wizard_.SetPageIndex(UpgradeWizard::kResult);
        wizard_.ShowPage();
    }
}

void ManualUpgradeDriver::OnReport(const ManualReport& report) {
    State& s = *state_;
    TellJournalFailure(report.journalFailure);
    if (report.outcome == SequenceOutcome::SettingsRestored ||
        report.outcome == SequenceOutcome::SettingsNotRestored) {
        OnRestoreDone(report.outcome == SequenceOutcome::SettingsRestored);
        return;
    }
    // An end that arrives once the upgrade has reached its end (the result page already shown
    // from the overwrite tick, or the restore under way before it) changes nothing.
    if (wizard_.PageIndex() == UpgradeWizard::kResult || s.restoring) return;
    switch (report.outcome) {
        case SequenceOutcome::TransferFailed:
            // The user is told: the run has ended, as a batch camera ends with its error.
            Tell(MessageCatalogue::Text(msg::kNetworkError, &wizard_.Host()), BoxIcon::Stop);
            OfferEntriesAgain();
            return;
        case SequenceOutcome::UpgradeFailed:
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
    s.restored = false;
    if (report.restoreFollows) {
        // The session writes the settings back and waits for the camera on its worker; the
        // page at the index follows when it reports how the restore went.
        s.restoring = true;
        ShowStatusCode(kLoadingConfigFile);
        wizard_.Progress()->update();
        return;
    }
    wizard_.ShowPage();
}

void ManualUpgradeDriver::OfferEntriesAgain() {
    State& s = *state_;
    // The user has been told why: the entries are offered again; saved settings are not
    // written back (their file stays).
    wizard_.SetPageIndex(UpgradeWizard::kManualTarget);
    wizard_.SetFrameState(FrameState::EntriesOffered);
    s.settingsSaved = false;
    s.sequenceEnded = true;
    wizard_.ShowPage();
}

void ManualUpgradeDriver::OnRestoreDone(bool restored) {
    State& s = *state_;
    // A restore of an upgrade that was discarded meanwhile has nothing more to show.
    if (!s.restoring) return;
    s.restoring = false;
    s.restored = restored;
    // Settings that did not go back are told on the result page's box; their file stays.
    wizard_.ShowPage();
}

void ManualUpgradeDriver::OnShowResult() {
    State& s = *state_;
    // Saved settings that were not written back (the restore refused, or never made because
    // the camera ran out of its overwrite time) are told before the result.
    if (s.settingsSaved && !s.restored) Tell(u"Fault to upload configuration!", BoxIcon::Stop);
    s.settingsSaved = false;

    ResultPage* result = wizard_.Result();
    result->SetAddressText(QString::fromStdString(s.session.Target().Text()));
    result->SetResultVersion(QString::fromStdString(wizard_.VersionLabel()));

    wizard_.SetFrameState(FrameState::ManualResult);
}

void ManualUpgradeDriver::Discard() {
    State& s = *state_;
    ++s.generation;
    // Whatever a thread of the session waits on is released before it is joined; an upgrade
    // cut off here (the wizard closed during it) leaves its journal unclosed: the camera is
    // offered for recovery.
    s.session.Discard();
    s.restoring = false;
    s.restored = false;
    s.settingsSaved = false;
    s.sequenceEnded = false;
}

}  // namespace quor
