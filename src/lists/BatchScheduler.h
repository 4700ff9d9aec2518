#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "camera/SettingsChoice.h"
#include "camera/UpgradeStatus.h"
#include "journal/UpgradeJournal.h"
#include "lists/BatchOutcome.h"
#include "lists/CameraEntry.h"
#include "lists/CameraListListener.h"
#include "platform/Clock.h"
#include "platform/WindowHost.h"
#include "resources/MessageCatalogue.h"

namespace quor {

class CameraClaim;
class CameraHttpClient;
class Cancellation;
enum class CameraStep;
class DetectedCameraList;

// The scheduler's tick, set on the owner's window host while a batch runs.
constexpr int64_t kSchedulerPeriodMs = 33;
// The rows a window's batch holds.
constexpr int kMaxBatchRows = 256;
// The rows a batch without a window holds (SetRowLimit).
constexpr int kMaxCommandLineBatchRows = 4096;
// Every row a batch holds is one its journal can name.
static_assert(kMaxCommandLineBatchRows <= kMaxJournalRows && kMaxBatchRows <= kMaxJournalRows);
// Cameras in progress at once: the window's batch takes two; a batch without a window may take
// up to 64 (its firmware uploads still go one at a time).
constexpr int kDefaultParallel = 2;
constexpr int kMaxParallel = 64;

// What every camera of a batch is given: the models the tool is made for, the five firmware
// variant keys matched against a camera's document type, the five images (an image that is not
// loaded is empty) and the version label ("ver1.11") that the upgraded cameras must report.
struct BatchFirmware {
    std::vector<std::string> modelNames;
    std::array<std::u16string, 5> variantKeys;
    std::array<FirmwareImage, 5> images{};
    std::string versionLabel;
};

// The models, variant keys, images and version label embedded in the program. A missing
// resource is told in a box on `owner` (may be null: no box) and leaves its part empty.
BatchFirmware EmbeddedBatchFirmware(WindowHost* owner);

// The checked rows of the detected-camera list, in row order: the targets of a batch.
std::vector<CameraTarget> CheckedTargets(const DetectedCameraList& list);

// The batch list and its scheduler: one row (BatchEntry) and one camera client per target, and
// the queue of clients that have not finished, in row order. Once started, each tick takes the
// cameras strictly in row order: at most two in progress, no start while a camera ahead is
// preparing, saving its settings or uploading, at most one start per tick. A camera leaves the
// queue when it reaches a final status; its row keeps full progress and gets its outcome.
//
// A batch may take more cameras at once (SetParallel, up to kMaxParallel): at most that many
// in progress, still strictly in row order and at most one start per tick, but a camera may
// start while those ahead prepare or save their settings. What stays one at a time is the
// firmware upload, which takes the PC's link: a camera waits for its turn just before its
// firmware goes out (keeping the status it has), and hands the turn on once the camera has the
// whole image (its answer has begun) or the transfer has ended. The first change of each
// camera, its reboot, also goes out in row order: a camera whose checks ended first waits for
// those ahead. With two, the rule above already keeps the uploads apart, and the schedule is
// exactly the window's.
//
// Each row has one status, the row's `status`, which every reader reads: "Standby" for every row
// from Start(), then each change the camera (or the scheduler, for a start it refuses) makes,
// applied in order by the tick that follows it and told to the listeners as it is applied.
//
// Starting a camera first checks its login and document type (two inquiries of up to 20 s
// each). That check runs on a worker of its own, so the tick never waits for a camera: while it
// runs the camera counts as in progress and keeps its place, and its row shows "Standby" until
// the check ends with the camera's error status, or with Prepare. The check only asks: an abort
// that arrives while it runs drops the start, so the camera is never restarted and its row
// keeps "Standby" (a check that failed still ends its row with the error it found). A camera
// whose document type selects an image that is not loaded ends as Error2 without being
// started.
//
// Listeners (CameraListListener) hear of the list being built (reset) and of rows that changed;
// the owner also hears of each status change with its time, of each row that left the queue
// with its outcome, and of the end of a started batch. Listeners must not build or clear the
// list.
//
// Threads: every call is made on the owner's thread (the interface thread of a window, or the
// loop of a program without one), which also delivers the scheduler's tick through OnTimer.
// The cameras keep their own time. The cameras run on workers of their own and write their rows'
// progress (atomic, at addresses that stay put for as long as the rows do). Destroying the
// scheduler or building the list again cancels every camera and check and joins their threads
// without waiting for any camera.
class BatchScheduler {
  public:
    // `host` runs the tick timer; its owner hands every timer id it receives to OnTimer.
    BatchScheduler(WindowHost* host, BatchFirmware firmware);
    ~BatchScheduler();
    BatchScheduler(const BatchScheduler&) = delete;
    BatchScheduler& operator=(const BatchScheduler&) = delete;

    void AddListener(CameraListListener* listener);
    void RemoveListener(CameraListListener* listener);

    // ---- The list --------------------------------------------------------------------------
    // Replaces the list: one row and one queued client per target, numbered from 0, up to the
    // row limit; each target's credentials go to its client. Stops a running batch first.
    // Returns the number of rows.
    int Build(const std::vector<CameraTarget>& targets);
    // The most rows Build takes: kMaxBatchRows (the window's list) unless set, at most
    // kMaxCommandLineBatchRows. Set before Build.
    void SetRowLimit(int rows);
    int RowLimit() const { return rowLimit_; }
    // Empties the list, cancelling and freeing every client.
    void Clear();
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const BatchEntry& Row(int row) const { return *rows_[row]; }
    // The row's outcome once it has left the queue; none before.
    const std::optional<BatchOutcome>& Outcome(int row) const { return outcomes_[row]; }
    // The list's text of a status ("Standby", "Uploading", "Error3", ...); empty for others.
    std::u16string StatusText(UpgradeStatus status) const;

    // ---- The batch -------------------------------------------------------------------------
    // The user's choice for the whole batch, taken when the upgrade is requested: retain the
    // settings (save and restore them), and keep the saved files. The batch time, one for every
    // camera, is taken now. A batch started without it keeps no settings.
    void SetSettingsChoice(SettingsChoice settings);
    const SettingsChoice& Settings() const { return settings_; }
    const Clock::LocalTime& BatchTime() const { return batchTime_; }
    // Cameras in progress at once, 1 to kMaxParallel (clamped); kDefaultParallel unless set.
    // Set before Start.
    void SetParallel(int cameras);
    int Parallel() const { return parallel_; }
    // What kind of run the journal records (a batch of the window unless told otherwise).
    // Before Start().
    void SetJournalMode(JournalMode mode) { journalMode_ = mode; }
    // Every row reads "Standby", the run's journal begins (every camera named in it), every
    // camera is claimed for this run (CameraClaim), and the tick timer starts. A camera that
    // another live run has claimed is never started: it leaves the queue as not started, with
    // that run's process id (BatchOutcome::inUseBy). A journal that cannot be written is told once
    // in a box on the host and the batch goes on without it.
    void Start();
    // True from Start() until the queue is empty.
    bool IsRunning() const { return running_; }
    // No camera starts any more; cameras in progress run to their end, then the waiting ones
    // are dropped.
    void RequestAbort() { abortRequested_ = true; }
    bool AbortRequested() const { return abortRequested_; }

    // ---- Another pass ----------------------------------------------------------------------
    // Rows of a batch that is over that did not complete: ended with an error, or never
    // started (an abort).
    int UnfinishedCount() const;
    // Once a batch is over: every row that did not complete goes back into the queue with a
    // fresh client (its status, progress and outcome cleared), so that Start() runs those rows
    // again; completed rows are left as they are and keep their result. The log keeps the
    // lines of the passes before (LogText). Take the settings choice again (SetSettingsChoice)
    // before Start(). Returns the rows queued; 0, changing nothing, while a batch runs.
    int Requeue();

    // One scheduler tick (nothing unless the batch runs).
    void Tick();
    // Every timer id the owner receives: true for the scheduler's tick (which it runs), false
    // for every other id.
    bool OnTimer(WindowTimer id);

    // ---- What the page shows ---------------------------------------------------------------
    int QueuedCount() const { return static_cast<int>(queue_.size()); }
    // Rows that have left the queue.
    int ProceededCount() const { return RowCount() - QueuedCount(); }
    // True while the checks of the row's start run.
    bool IsChecking(int row) const;
    // When the row's start began (its checks), the epoch when it never did.
    Clock::TimePoint StartBeganAt(int row) const { return startBegan_[row]; }
    // The row's lines of the upgrade log: empty while its progress is 0; otherwise the model and
    // address as "%s(%s) " ("%s(DHCP:%s) " for a camera in DHCP mode) and the text of its
    // outcome's status ("Completed successfully.\r\n", "Login error.\r\n", ...). A camera
    // whose settings could not be written back ("Cannot load config.\r\n") has a second line,
    // with the same beginning, that tells where its settings are kept (KeptSettingsText).
    std::u16string LogLine(int row) const;
    // "Its settings are kept in \"<path>\"." for a row whose settings could not be written
    // back (Error7, or an error after its firmware went out) and whose file is there; empty for
    // every other row.
    std::u16string KeptSettingsText(int row) const;
    // The lines of every row that has one, in row order, with nothing between them. After
    // Requeue(), the lines of the passes before come first, and the rows of the new pass follow
    // under "Retry of the cameras that did not complete:".
    std::u16string LogText() const;

    // ---- A batch cut off at once -----------------------------------------------------------
    // What a camera still in the queue has reached, for a run that stops without waiting for it.
    struct QueuedCamera {
        // Its camera's status now: kStandby while its start is being checked, a final status
        // the tick has not settled yet.
        UpgradeStatus status = UpgradeStatus::kStandby;
        // Once completed: the version it reported (without "ver").
        std::u16string newVersion;
        // Its saved settings while they have not been written back; empty when none were saved.
        std::string unrestoredSettingsPath;
    };
    // None once the row has left the queue.
    std::optional<QueuedCamera> Queued(int row) const;
    // Cameras of the queue whose upgrade has begun: past their start checks and beyond Standby.
    int InProgressCount() const;

  private:
    struct Slot;
    struct Event {
        int row;
        UpgradeStatus status;
        Clock::TimePoint at;
    };

    // What a row's client is made from, kept for a later pass.
    struct ClientSetup {
        std::string host;
        BasicCredentials credentials;
        std::string serial;
    };

    // A queued slot with a new client for `row`.
    std::unique_ptr<Slot> MakeSlot(int row);
    // The lines of the rows of the current pass.
    std::u16string PassLog() const;
    CameraHttpClient* Client(int row) const;
    UpgradeStatus StatusOf(const Slot& slot) const;
    void BeginStart(Slot& slot);
    void CompleteStart(Slot& slot);
    void NoteProgress(int row);
    // Ends the client at queue position `position` with `status` and removes it.
    void Finish(size_t position, UpgradeStatus status);
    void DropQueue();
    // Stops the tick and frees every row and client, without telling the listeners.
    void ReleaseAll();
    bool AllWaiting() const;
    // Cancels and joins every client and check; `slots` are freed (an upload turn that one of
    // them held is handed on).
    void Release(std::vector<std::unique_ptr<Slot>>& slots);
    // The firmware upload turn (cameras' threads): waits until no other row holds it, or until
    // `stop`; true when `row` holds it then.
    bool TakeUploadTurn(int row, const Cancellation& stop);
    // Hands the turn on when `row` holds it.
    void EndUploadTurn(int row);
    // The first change of a camera (its reboot) in row order (cameras' threads): waits until
    // every row ahead has made its own or never will, or until `stop`; true when it may go.
    bool WaitForRowsAhead(int row, const Cancellation& stop);
    // The row has made its first change, or has left the batch without it.
    void SettleFirstChange(int row);
    void PushEvent(int row, UpgradeStatus status);
    // The step gate of the row's client (on the camera's thread).
    void PassStep(int row, CameraStep step, const Cancellation& stop,
                  const CameraHttpClient& client);
    // Applies the status changes to their rows and tells them, then the rows that left the
    // queue.
    void DeliverEvents();
    void Changed(int first, int last);
    // Writes down the step the row's camera is about to take (on the camera's thread).
    void JournalStep(int row, CameraStep step, const CameraHttpClient& client);
    // Writes down whether the row's camera accepted its settings, as its status shows it (on
    // the camera's thread).
    void JournalRestore(int row, const CameraHttpClient& client, UpgradeStatus status);
    // Tells the journal's first failure, once, in a box on the host.
    void TellJournalFailure();
    template <typename Fn>
    void Tell(Fn fn) {
        TellListeners(listeners_, fn);
    }

    WindowHost* const host_;
    const BatchFirmware firmware_;
    std::array<std::u16string, kUpgradeStatusCount> statusTexts_;
    std::vector<CameraListListener*> listeners_;

    // Rows are held by pointer so that each keeps its address (clients write their progress).
    std::vector<std::unique_ptr<BatchEntry>> rows_;
    std::vector<std::optional<BatchOutcome>> outcomes_;
    std::vector<Clock::TimePoint> startBegan_;
    std::vector<int> lastProgress_;
    std::vector<std::unique_ptr<Slot>> queue_;
    std::vector<Slot*> slotOfRow_;
    std::vector<int> finishedRows_;  // rows that left the queue in this tick
    std::vector<ClientSetup> setups_;
    // The rows the current pass takes (all of them, until Requeue()), and the log of the passes
    // before it.
    std::vector<bool> inPass_;
    std::u16string earlierLog_;

    // Until SetSettingsChoice: the settings are neither saved nor restored.
    SettingsChoice settings_;
    Clock::LocalTime batchTime_{};
    int parallel_ = kDefaultParallel;
    int rowLimit_ = kMaxBatchRows;
    bool running_ = false;
    bool abortRequested_ = false;
    bool inTick_ = false;

    // The row whose firmware upload may go out now (-1: none), shared by the cameras' threads.
    std::mutex uploadMutex_;
    std::condition_variable uploadTurnFree_;
    int uploadTurn_ = -1;
    // Per row: its first change has reached the camera, or never will (it left the queue). A camera
    // sends its reboot only once every row ahead of it is settled here, so that with more
    // than two at once the cameras still change in row order although their checks end in
    // any order.
    std::mutex rebootMutex_;
    std::condition_variable rebootTurn_;
    std::vector<bool> firstChangeSettled_;
    // The run's journal, from Start() until the batch is over; left unclosed when the batch is
    // cut off (the scheduler destroyed or the list rebuilt while it runs).
    JournalMode journalMode_ = JournalMode::WindowBatch;
    std::unique_ptr<UpgradeJournal> journal_;
    // Each row's claim on its camera, from Start() until the row leaves the queue.
    std::vector<std::unique_ptr<CameraClaim>> claims_;

    // Status changes reported by the clients' threads, applied in the next tick.
    std::mutex eventMutex_;
    std::vector<Event> events_;
};

}  // namespace quor
