#include "lists/BatchScheduler.h"

#include <algorithm>
#include <chrono>

#include "camera/CameraHttpClient.h"
#include "camera/CameraPrecheck.h"
#include "camera/UpgradeStatus.h"
#include "journal/CameraClaim.h"
#include "journal/OpenCameraRecovery.h"
#include "lists/BatchSequence.h"
#include "lists/DetectedCameraList.h"
#include "platform/Files.h"
#include "platform/WindowHost.h"
#include "platform/WorkerThread.h"
#include "resources/MessageIds.h"
#include "resources/TextCodec.h"

namespace quor {

using enum UpgradeStatus;

namespace {

// The version a camera reported after its upgrade, without "ver".
std::u16string NewVersionOf(const CameraHttpClient& client) {
    return Utf8ToUtf16(FirmwareVersion::FromLabel(client.NewVersion()).Text());
}

}  // namespace

// One queued camera: its client and, while they run, the checks of its start.
struct BatchScheduler::Slot {
    int row = 0;
    std::unique_ptr<CameraHttpClient> client;
    std::unique_ptr<WorkerThread> check;
    bool checking = false;
    std::atomic<bool> checkDone{false};
    PrecheckResult result;  // written by the check before checkDone
    // A final status decided here rather than by the client (no image for the camera, or a
    // check that ended without one).
    std::optional<UpgradeStatus> failStatus;
    // Another live run holds the camera (its process id): it is never started.
    long inUseBy = 0;
    // The recovery of the camera, when a run that did not finish left it open; tried on the
    // check's worker before the checks.
    std::unique_ptr<OpenCameraRecovery> recovery;
    // Set by the check when that recovery did not settle the camera: it is never started.
    std::string needsRecovery;
    // The firmware step has gone out (set on the camera's thread).
    std::atomic<bool> firmwareSent{false};
};

BatchFirmware EmbeddedBatchFirmware(WindowHost* owner) {
    BatchFirmware firmware;
    firmware.modelNames = MessageCatalogue::LoadModelNames(owner);
    firmware.variantKeys = MessageCatalogue::LoadVariantKeys(owner);
    firmware.images = MessageCatalogue::LoadFirmwareImages(firmware.variantKeys, owner);
    firmware.versionLabel = MessageCatalogue::VersionLabel();
    return firmware;
}

std::vector<CameraTarget> CheckedTargets(const DetectedCameraList& list) {
    std::vector<CameraTarget> targets;
    for (int row = 0; row < list.RowCount(); ++row) {
        CameraTarget target = list.GetTarget(row);
        if (target.isTarget) targets.push_back(std::move(target));
    }
    return targets;
}

BatchScheduler::BatchScheduler(WindowHost* host, BatchFirmware firmware)
    : host_(host), firmware_(std::move(firmware)) {
    for (int code = 0; code < kUpgradeStatusCount; ++code)
        statusTexts_[code] =
            MessageCatalogue::Text(StatusListTextId(*UpgradeStatusFromCode(code)), nullptr);
}

BatchScheduler::~BatchScheduler() {
    if (running_ && host_) host_->KillTimer(WindowTimer::BatchScheduler);
    Release(queue_);
}

void BatchScheduler::AddListener(CameraListListener* listener) {
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void BatchScheduler::RemoveListener(CameraListListener* listener) {
    std::erase(listeners_, listener);
}

void BatchScheduler::Changed(int first, int last) {
    Tell([&](CameraListListener& l) { l.RowsChanged(first, last); });
}

void BatchScheduler::Release(std::vector<std::unique_ptr<Slot>>& slots) {
    // Every wait of every camera ends first, all at once; the joins that follow are then quick.
    for (auto& slot : slots) {
        slot->client->Shutdown();
        if (slot->recovery) slot->recovery->Stop();
    }
    {
        // A camera waiting for its upload turn hears of its stop now.
        std::lock_guard<std::mutex> lock(uploadMutex_);
        uploadTurnFree_.notify_all();
    }
    {
        // Cameras behind those that go wait for their first change no longer.
        std::lock_guard<std::mutex> lock(rebootMutex_);
        for (auto& slot : slots) {
            if (slot->row < static_cast<int>(firstChangeSettled_.size()))
                firstChangeSettled_[slot->row] = true;
        }
        rebootTurn_.notify_all();
    }
    for (auto& slot : slots) {
        if (slot->check) slot->check->Join();
        slot->client.reset();
        EndUploadTurn(slot->row);
    }
    slots.clear();
}

void BatchScheduler::Clear() {
    Tell([](CameraListListener& l) { l.AboutToReset(); });
    ReleaseAll();
    Tell([](CameraListListener& l) { l.ResetDone(); });
}

void BatchScheduler::ReleaseAll() {
    if (running_ && host_) host_->KillTimer(WindowTimer::BatchScheduler);
    running_ = false;
    abortRequested_ = false;
    Release(queue_);
    // A batch cut off here leaves its journal unclosed: its cameras are offered for recovery.
    journal_.reset();
    claims_.clear();
    slotOfRow_.clear();
    rows_.clear();
    setups_.clear();
    inPass_.clear();
    earlierLog_.clear();
    outcomes_.clear();
    startBegan_.clear();
    lastProgress_.clear();
    finishedRows_.clear();
    {
        std::lock_guard<std::mutex> lock(eventMutex_);
        events_.clear();
    }
}

int BatchScheduler::Build(const std::vector<CameraTarget>& targets) {
    Tell([](CameraListListener& l) { l.AboutToReset(); });
    ReleaseAll();
    const int count = std::min<int>(static_cast<int>(targets.size()), rowLimit_);
    rows_.reserve(count);
    queue_.reserve(count);
    for (int n = 0; n < count; ++n) {
        const CameraTarget& target = targets[n];
        rows_.push_back(std::make_unique<BatchEntry>(MakeBatchEntry(target, n)));
        setups_.push_back({target.Host(), target.Credentials(), Utf16ToUtf8(target.serial)});
        auto slot = MakeSlot(n);
        slotOfRow_.push_back(slot.get());
        queue_.push_back(std::move(slot));
    }
    inPass_.assign(count, true);
    outcomes_.assign(count, std::nullopt);
    {
        std::lock_guard<std::mutex> lock(rebootMutex_);
        firstChangeSettled_.assign(count, false);
    }
    startBegan_.assign(count, Clock::TimePoint{});
    lastProgress_.assign(count, 0);
    Tell([](CameraListListener& l) { l.ResetDone(); });
    return count;
}

std::unique_ptr<BatchScheduler::Slot> BatchScheduler::MakeSlot(int n) {
    const ClientSetup& setup = setups_[n];
    BatchOptions options;
    options.serial = setup.serial;
    auto slot = std::make_unique<Slot>();
    slot->row = n;
    slot->client = std::make_unique<CameraHttpClient>(
        n, setup.host, setup.credentials, firmware_.modelNames, &rows_[n]->progress, options);
    // Called on the thread that changed the status; told to the owner by the next tick. A
    // camera that ends hands the upload turn on, once its change is noted.
    // The observer and the gate run on the client's own thread, which the client and the slot
    // outlive: they are handed both themselves, never the slot's pointer, which the owner clears
    // while it stops the client.
    const CameraHttpClient* client = slot->client.get();
    Slot* const self = slot.get();
    slot->client->SetStatusObserver([this, n, client](UpgradeStatus status) {
        JournalRestore(n, *client, status);
        PushEvent(n, status);
        if (IsFinalStatus(status)) EndUploadTurn(n);
    });
    // The upload turn passes on when the camera has the whole image (its answer has begun)
    // or the transfer has ended, not when the last byte is in this PC's socket buffer:
    // until then the image still takes the link. Likewise the camera behind may send its
    // reboot once this one's has reached the camera.
    slot->client->SetStepSentObserver([this, n](CameraStep step) {
        if (step == CameraStep::Firmware) EndUploadTurn(n);
        if (step == CameraStep::Reboot) SettleFirstChange(n);
    });
    slot->client->SetStepGate([this, n, client, self](CameraStep step, const Cancellation& stop) {
        PassStep(n, step, stop, *client);
        if (step == CameraStep::Firmware && !stop.IsCancelled()) self->firmwareSent.store(true);
    });
    return slot;
}

int BatchScheduler::UnfinishedCount() const {
    return static_cast<int>(std::count_if(outcomes_.begin(), outcomes_.end(), [](const auto& o) {
        return o && o->kind != BatchOutcome::Kind::Completed;
    }));
}

int BatchScheduler::Requeue() {
    if (running_ || !queue_.empty() || inTick_) return 0;
    const std::u16string passLog = PassLog();
    int queued = 0;
    for (int row = 0; row < RowCount(); ++row) {
        const bool again = outcomes_[row] && outcomes_[row]->kind != BatchOutcome::Kind::Completed;
        inPass_[row] = again;
        if (!again) continue;
        BatchEntry& entry = *rows_[row];
        entry.status.reset();
        entry.progress.store(0);
        entry.docTypeIndex = 0;
        entry.keptSettingsPath.clear();
        lastProgress_[row] = 0;
        outcomes_[row].reset();
        startBegan_[row] = Clock::TimePoint{};
        {
            // The retried cameras reboot in row order among themselves, as in the first pass.
            std::lock_guard<std::mutex> lock(rebootMutex_);
            firstChangeSettled_[row] = false;
        }
        auto slot = MakeSlot(row);
        slotOfRow_[row] = slot.get();
        queue_.push_back(std::move(slot));
        ++queued;
    }
    if (queued == 0) {
        inPass_.assign(rows_.size(), true);
        return 0;
    }
    earlierLog_ += passLog + u"Retry of the cameras that did not complete:\r\n";
    abortRequested_ = false;
    Changed(0, RowCount() - 1);
    return queued;
}

void BatchScheduler::SetSettingsChoice(SettingsChoice settings) {
    settings_ = settings;
    batchTime_ = Clock::Local();
    for (auto& slot : queue_) slot->client->SetBatchChoice(settings_, batchTime_);
}

void BatchScheduler::SetRowLimit(int rows) {
    rowLimit_ = std::clamp(rows, 1, kMaxCommandLineBatchRows);
}

void BatchScheduler::SetParallel(int cameras) { parallel_ = std::clamp(cameras, 1, kMaxParallel); }

void BatchScheduler::Start() {
    if (running_) return;
    running_ = true;
    // The batch has reached every row that has no status yet.
    for (auto& row : rows_) {
        if (!row->status) row->status = kStandby;
    }
    if (!rows_.empty()) Changed(0, RowCount() - 1);
    // Another copy of the tool (another window, a batch from a script) may be at work on a
    // listed camera: the camera is claimed before anything is sent to it, and one held by a
    // live run is left alone.
    claims_.clear();
    claims_.resize(rows_.size());
    for (const auto& slot : queue_) {
        const BatchEntry& row = *rows_[slot->row];
        auto claim = std::make_unique<CameraClaim>();
        if (claim->Claim(AddressText(row.address, 80), row.webPort) == CameraClaim::Result::Busy)
            slot->inUseBy = claim->HolderProcess() > 0 ? claim->HolderProcess() : -1;
        claims_[slot->row] = std::move(claim);
    }
    journal_ = std::make_unique<UpgradeJournal>();
    if (journal_->Begin(journalMode_, settings_)) {
        // The cameras of this pass: every row at first, those run again after Requeue().
        for (const auto& slot : queue_) {
            const auto& row = rows_[slot->row];
            // The MAC address is known for cameras that discovery found, empty for others.
            journal_->Camera(row->number, AddressText(row->address, 80), row->webPort,
                             Utf16ToUtf8(row->model), Utf16ToUtf8(row->serial),
                             Utf16ToUtf8(row->mac), Utf16ToUtf8(row->versionBefore));
        }
    }
    TellJournalFailure();
    if (host_) host_->SetTimer(WindowTimer::BatchScheduler, kSchedulerPeriodMs);
}

CameraHttpClient* BatchScheduler::Client(int row) const {
    if (row < 0 || row >= static_cast<int>(slotOfRow_.size()) || !slotOfRow_[row]) return nullptr;
    return slotOfRow_[row]->client.get();
}

bool BatchScheduler::IsChecking(int row) const {
    if (row < 0 || row >= static_cast<int>(slotOfRow_.size()) || !slotOfRow_[row]) return false;
    return slotOfRow_[row]->checking;
}

bool BatchScheduler::OnTimer(WindowTimer id) {
    if (id != WindowTimer::BatchScheduler) return false;
    Tick();
    return true;
}

// ---- The tick ------------------------------------------------------------------------------

UpgradeStatus BatchScheduler::StatusOf(const Slot& slot) const {
    return slot.failStatus ? *slot.failStatus : slot.client->Status();
}

std::u16string BatchScheduler::StatusText(UpgradeStatus status) const {
    return UpgradeStatusFromCode(StatusCode(status)) ? statusTexts_[StatusCode(status)]
                                                     : std::u16string();
}

void BatchScheduler::NoteProgress(int row) {
    const int progress = rows_[row]->progress.load();
    if (progress == lastProgress_[row]) return;
    lastProgress_[row] = progress;
    Changed(row, row);
}

void BatchScheduler::BeginStart(Slot& slot) {
    startBegan_[slot.row] = Clock::Now();
    slot.checking = true;
    slot.checkDone.store(false);
    slot.check = std::make_unique<WorkerThread>();
    // This run holds the camera's claim: the recovery does not take it again.
    slot.recovery = std::make_unique<OpenCameraRecovery>(
        RecoveryFirmware{firmware_.modelNames, firmware_.versionLabel}, true);
    const BatchEntry& row = *rows_[slot.row];
    const std::string address = AddressText(row.address, 80);
    const int port = row.webPort;
    Slot* s = &slot;
    slot.check->Start([this, s, address, port](const Cancellation&) {
        // A camera that a run which did not finish left open (on its factory settings, or
        // still writing) is recovered first, as --recover does; one that stays open is not
        // started over it.
        if (const std::optional<OpenCamera> open = FindOpenCamera(address, port)) {
            const std::optional<RecoveryOutcome> outcome = s->recovery->Recover(*open);
            if (outcome && !outcome->Settled()) {
                s->needsRecovery = NeedsRecoveryText(*open, *outcome);
                s->checkDone.store(true);
                return;
            }
        }
        // Its document type picks the image; unless it runs its emergency firmware, its login
        // must be the administrator's (a refusal leaves the client's error status).
        s->result = CameraPrecheck(*s->client, firmware_.variantKeys).RunBatch();
        s->checkDone.store(true);
    });
}

void BatchScheduler::CompleteStart(Slot& slot) {
    slot.check->Join();
    slot.check.reset();
    slot.checking = false;
    if (!slot.needsRecovery.empty()) return;  // it leaves the queue unstarted
    const PrecheckResult& result = slot.result;
    // A camera that is not started makes no change: those behind need not wait for its reboot.
    if (!result.passed || abortRequested_) SettleFirstChange(slot.row);
    if (!result.passed) {
        // The check left the camera's error status; should it have left none, the camera
        // counts as unreachable rather than waiting for ever.
        if (slot.client->Status() == kStandby) {
            slot.failStatus = kError1;
            PushEvent(slot.row, kError1);
        }
        return;
    }
    if (abortRequested_) {
        // The abort came while the camera was only being asked: it is left as it is, and its
        // row keeps "Standby" until the waiting cameras are dropped.
        return;
    }
    rows_[slot.row]->docTypeIndex = result.imageIndex;
    const FirmwareImage& image = firmware_.images[result.imageIndex];
    if (image.data == nullptr || image.size == 0) {
        // Never send a camera an empty image: the row ends as a sequence error.
        SettleFirstChange(slot.row);
        slot.failStatus = kError2;
        PushEvent(slot.row, kError2);
        return;
    }
    slot.client->SetFirmware(image.data, image.size, firmware_.versionLabel);
    StartBatchSequence(*slot.client);
}

void BatchScheduler::Finish(size_t position, UpgradeStatus status) {
    Slot& slot = *queue_[position];
    const int row = slot.row;
    BatchEntry& entry = *rows_[row];
    BatchOutcome outcome;
    outcome.kind = BatchOutcome::KindOf(status);
    outcome.status = status;
    const ConfigBackup* backup = slot.client->Backup();
    if (backup && IsFile(backup->LocalPath())) outcome.settingsFile = backup->LocalPath();
    // A camera on its factory settings: the user is told where its own ones are.
    if (status == kError7) outcome.keptSettingsPath = outcome.settingsFile;
    if (status != kCompleted && slot.firmwareSent.load() && backup && !backup->Restored())
        outcome.keptSettingsPath = outcome.settingsFile;
    if (status == kCompleted) outcome.newVersion = NewVersionOf(*slot.client);
    outcome.lastVersion = NewVersionOf(*slot.client);
    outcome.inUseBy = slot.inUseBy;
    outcome.needsRecovery = slot.needsRecovery;
    if (row < static_cast<int>(claims_.size())) claims_[row].reset();
    entry.versionAfter = outcome.newVersion;
    entry.keptSettingsPath = outcome.keptSettingsPath;
    entry.progress.store(kProgressMax);
    lastProgress_[row] = kProgressMax;
    outcomes_[row] = std::move(outcome);
    std::vector<std::unique_ptr<Slot>> gone;
    gone.push_back(std::move(queue_[position]));
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(position));
    slotOfRow_[row] = nullptr;
    Release(gone);
    SettleFirstChange(row);
    finishedRows_.push_back(row);
    Changed(row, row);
}

bool BatchScheduler::AllWaiting() const {
    for (const auto& slot : queue_) {
        if (slot->checking || StatusOf(*slot) != kStandby) return false;
    }
    return true;
}

void BatchScheduler::DropQueue() {
    for (auto& slot : queue_) {
        const UpgradeStatus status = StatusOf(*slot);
        outcomes_[slot->row] =
            BatchOutcome{BatchOutcome::KindOf(status), status, {}, {}, {}, {}, slot->inUseBy, {}};
        slotOfRow_[slot->row] = nullptr;
        finishedRows_.push_back(slot->row);
    }
    Release(queue_);
}

void BatchScheduler::Tick() {
    // Ticks do nothing before Start() or after the batch (a tick already on its way when the
    // timer stopped), and never nest.
    if (inTick_ || !running_) return;
    inTick_ = true;
    // Up to two at once, a camera ahead that prepares, saves its settings, uploads or is being
    // checked holds the next start back (the window's schedule). With more, only the upload
    // waits for its turn (PassStep), and the rest of the sequences overlap.
    const bool busyPhasesHoldStarts = parallel_ <= kDefaultParallel;
    bool busy = false;  // no further start in this tick
    int visit = 0;
    size_t position = 0;
    while (position < queue_.size()) {
        Slot& slot = *queue_[position];
        ++visit;
        if (slot.checking && slot.checkDone.load()) CompleteStart(slot);
        const UpgradeStatus status = StatusOf(slot);
        if (visit > parallel_) {
            // Behind the first `parallel_` nothing moves.
            ++position;
        } else if (slot.checking) {
            // The checks of its start run: the camera is in progress, and keeps "Standby".
            if (busyPhasesHoldStarts) busy = true;
            ++position;
        } else if (abortRequested_ || status != kStandby) {
            if (IsFinalStatus(status)) {
                // The camera behind moves up and is the next visit.
                Finish(position, status);
            } else {
                if (busyPhasesHoldStarts && IsBeforeFirmwareSent(status)) busy = true;
                NoteProgress(slot.row);
                ++position;
            }
        } else if (slot.inUseBy != 0 || !slot.needsRecovery.empty()) {
            // Held by another run, or left open by one: it leaves the queue without a start,
            // its row at "Standby".
            Finish(position, kStandby);
        } else {
            if (!busy) {
                BeginStart(slot);
                busy = true;
            }
            ++position;
        }
        if (abortRequested_ && !queue_.empty() && AllWaiting()) DropQueue();
    }
    bool over = false;
    if (queue_.empty() && running_) {
        if (host_) host_->KillTimer(WindowTimer::BatchScheduler);
        running_ = false;
        abortRequested_ = false;
        over = true;
    }
    DeliverEvents();
    if (over && journal_) {
        // Every camera has reached its final status (recorded above): the run is closed.
        journal_->End();
        TellJournalFailure();
        journal_.reset();
    }
    inTick_ = false;
    if (over) Tell([](CameraListListener& l) { l.BatchOver(); });
}

// ---- Steps that change a camera ------------------------------------------------------------

void BatchScheduler::PassStep(int row, CameraStep step, const Cancellation& stop,
                              const CameraHttpClient& client) {
    // Runs on the camera's own thread, just before the step goes out. A step that must wait
    // for its turn waits here first; what is about to happen is then told.
    if (step == CameraStep::Reboot && !WaitForRowsAhead(row, stop)) return;
    if (step == CameraStep::Firmware && !TakeUploadTurn(row, stop)) return;
    JournalStep(row, step, client);
}

bool BatchScheduler::WaitForRowsAhead(int row, const Cancellation& stop) {
    std::unique_lock<std::mutex> lock(rebootMutex_);
    auto ahead = [&] {
        for (int r = 0; r < row && r < static_cast<int>(firstChangeSettled_.size()); ++r) {
            if (!firstChangeSettled_[r]) return true;
        }
        return false;
    };
    // Release() wakes the waiters when it stops the cameras; the bounded wait only guards a
    // stop that comes by another way.
    while (ahead()) {
        if (stop.IsCancelled()) return false;
        rebootTurn_.wait_for(lock, std::chrono::milliseconds(50));
    }
    return !stop.IsCancelled();
}

void BatchScheduler::SettleFirstChange(int row) {
    std::lock_guard<std::mutex> lock(rebootMutex_);
    if (row >= 0 && row < static_cast<int>(firstChangeSettled_.size()))
        firstChangeSettled_[row] = true;
    rebootTurn_.notify_all();
}

bool BatchScheduler::TakeUploadTurn(int row, const Cancellation& stop) {
    std::unique_lock<std::mutex> lock(uploadMutex_);
    // Release() wakes the waiters when it stops the cameras; the bounded wait only guards a
    // stop that comes by another way.
    while (uploadTurn_ != -1 && uploadTurn_ != row) {
        if (stop.IsCancelled()) return false;
        uploadTurnFree_.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (stop.IsCancelled()) return false;
    uploadTurn_ = row;
    return true;
}

void BatchScheduler::EndUploadTurn(int row) {
    std::lock_guard<std::mutex> lock(uploadMutex_);
    if (uploadTurn_ != row) return;
    uploadTurn_ = -1;
    uploadTurnFree_.notify_all();
}

void BatchScheduler::JournalStep(int row, CameraStep step, const CameraHttpClient& client) {
    if (!journal_) return;
    journal_->Step(row, step, client.Backup());
}

void BatchScheduler::JournalRestore(int row, const CameraHttpClient& client, UpgradeStatus status) {
    // The camera's thread: a camera that ends the restore procedure goes on to apply its
    // settings (Reconfiguring) only when it accepted them, and ends as Error7 when it did not.
    if (!journal_ || (status != kReconfiguring && status != kError7)) return;
    const ConfigBackup* backup = client.Backup();
    if (!backup || backup->Total() == 0) return;
    journal_->Restore(row, status == kReconfiguring && backup->Restored());
}

void BatchScheduler::TellJournalFailure() {
    if (!journal_) return;
    const std::string failure = journal_->TakeFailure();
    if (failure.empty() || !host_) return;
    host_->MessageBox({u"The upgrade journal cannot be written (" + Utf8ToUtf16(failure) +
                           u"). The upgrade goes on, but should this computer stop during it, "
                           u"the tool will not know which cameras to recover.",
                       MessageCatalogue::Text(msg::kInformationCaption, host_), BoxButtons::Ok,
                       BoxIcon::Exclamation});
}

// ---- Status changes ------------------------------------------------------------------------

void BatchScheduler::PushEvent(int row, UpgradeStatus status) {
    std::lock_guard<std::mutex> lock(eventMutex_);
    events_.push_back(Event{row, status, Clock::Now()});
}

void BatchScheduler::DeliverEvents() {
    std::vector<Event> events;
    {
        std::lock_guard<std::mutex> lock(eventMutex_);
        events.swap(events_);
    }
    for (const Event& e : events) {
        rows_[e.row]->status = e.status;
        if (journal_) journal_->Status(e.row, e.status);
        Tell([&](CameraListListener& l) { l.RowStatusChanged(e.row, e.status, e.at); });
        Changed(e.row, e.row);
    }
    std::vector<int> finished;
    finished.swap(finishedRows_);
    for (int row : finished) {
        const BatchOutcome outcome = *outcomes_[row];
        Tell([&](CameraListListener& l) { l.RowFinished(row, outcome); });
    }
    TellJournalFailure();
}

// ---- A batch cut off at once ---------------------------------------------------------------

std::optional<BatchScheduler::QueuedCamera> BatchScheduler::Queued(int row) const {
    if (row < 0 || row >= static_cast<int>(slotOfRow_.size()) || !slotOfRow_[row]) return {};
    const Slot& slot = *slotOfRow_[row];
    QueuedCamera camera;
    camera.status = slot.checking ? kStandby : StatusOf(slot);
    if (camera.status == kCompleted) camera.newVersion = NewVersionOf(*slot.client);
    const ConfigBackup* backup = slot.client->Backup();
    if (backup && backup->Total() > 0 && !backup->Restored())
        camera.unrestoredSettingsPath = backup->LocalPath();
    return camera;
}

int BatchScheduler::InProgressCount() const {
    // A camera whose start checks run is dropped by an abort: it is not in progress.
    return static_cast<int>(std::count_if(queue_.begin(), queue_.end(), [&](const auto& slot) {
        return !slot->checking && StatusOf(*slot) != kStandby;
    }));
}

// ---- The log -------------------------------------------------------------------------------

std::u16string BatchScheduler::LogLine(int row) const {
    if (row < 0 || row >= RowCount()) return {};
    const BatchEntry& entry = *rows_[row];
    if (entry.progress.load() == 0) return {};
    const std::u16string prefix = entry.model + (entry.dhcp ? u"(DHCP:" : u"(") +
                                  AddressText16(entry.address, entry.webPort) + u") ";
    std::u16string line = prefix;
    if (outcomes_[row] && outcomes_[row]->inUseBy != 0)
        return line + Utf8ToUtf16(InUseText(outcomes_[row]->inUseBy)) + u".\r\n";
    if (outcomes_[row] && !outcomes_[row]->needsRecovery.empty())
        return line + u"Needs recovery: " + Utf8ToUtf16(outcomes_[row]->needsRecovery) + u"\r\n";
    const int id = StatusExplanationTextId(outcomes_[row] ? outcomes_[row]->status : kStandby);
    if (id != 0) line += MessageCatalogue::Text(id, nullptr);
    if (const std::u16string kept = KeptSettingsText(row); !kept.empty())
        line += prefix + kept + u"\r\n";
    return line;
}

std::u16string BatchScheduler::KeptSettingsText(int row) const {
    if (row < 0 || row >= RowCount()) return {};
    const std::optional<BatchOutcome>& outcome = outcomes_[row];
    if (!outcome || outcome->keptSettingsPath.empty()) return {};
    return u"Its settings are kept in \"" + Utf8ToUtf16(outcome->keptSettingsPath) + u"\".";
}

std::u16string BatchScheduler::PassLog() const {
    std::u16string text;
    for (int row = 0; row < RowCount(); ++row) {
        if (inPass_[row]) text += LogLine(row);
    }
    return text;
}

std::u16string BatchScheduler::LogText() const { return earlierLog_ + PassLog(); }

}  // namespace quor
