#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lists/CameraEntry.h"
#include "lists/CameraListListener.h"
#include "platform/Clock.h"
#include "resources/MessageCatalogue.h"

namespace quor {

class CameraHttpClient;
class DetectedCameraList;
class WindowHost;

// The scheduler's tick, set on the owner's window host while a batch runs.
constexpr uintptr_t TIMER_BATCH_SCHEDULER = 0x8012;
constexpr int64_t kSchedulerPeriodMs = 33;
// Row indexes offset the cameras' timer ids (0x8100 + row, ...), so a batch holds at most 256.
constexpr int kMaxBatchRows = 256;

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
// queue when it reaches a final status; its row keeps the final state and full progress.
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
// Threads: every call is made on the owner's thread (the interface thread of a window, or the
// loop of a program without one), which also delivers the ticks and the cameras' timers
// through OnTimer. The cameras run on workers of their own and write their rows' progress
// (atomic, at addresses that stay put for as long as the rows do). Destroying the scheduler or
// building the list again cancels every camera and check and joins their threads without
// waiting for any camera.
class BatchScheduler {
  public:
    // Each status change of a row, in the order they happened, with the time it happened; told
    // on the owner's thread from the tick that follows.
    using StatusHandler = std::function<void(int row, int status, Clock::TimePoint at)>;
    // A row left the queue: its final state is set (0 when an abort dropped it unstarted).
    using RowHandler = std::function<void(int row)>;

    // `host` runs the tick timer and the cameras' timers; its owner hands every timer id it
    // receives to OnTimer.
    BatchScheduler(WindowHost* host, BatchFirmware firmware);
    ~BatchScheduler();
    BatchScheduler(const BatchScheduler&) = delete;
    BatchScheduler& operator=(const BatchScheduler&) = delete;

    // Views of the list: reset when it is built, changed rows as the batch moves on.
    void AddListener(CameraListListener* listener);
    void RemoveListener(CameraListListener* listener);
    // Handlers must not build or clear the list.
    void SetStatusHandler(StatusHandler handler) { statusHandler_ = std::move(handler); }
    void SetRowFinishedHandler(RowHandler handler) { rowFinished_ = std::move(handler); }

    // ---- The list --------------------------------------------------------------------------
    // Replaces the list: one row and one queued client per target, numbered from 0, up to
    // kMaxBatchRows. Stops a running batch first. Returns the number of rows.
    int Build(const std::vector<CameraTarget>& targets);
    // Empties the list, cancelling and freeing every client.
    void Clear();
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const BatchEntry& Row(int row) const { return *rows_[row]; }
    // The status the row shows (its cell 5 is the text of it); -1 before the batch reached it.
    int RowStatus(int row) const { return rowState_[row].shown; }
    // The list's text of a status ("Standby", "Uploading", "Error3", ...); empty for others.
    std::u16string StatusText(int status) const;

    // ---- The batch -------------------------------------------------------------------------
    // The user's choice for the whole batch, taken when the upgrade is requested: retain the
    // settings (save and restore them), and keep the saved files (backup). The batch time, one
    // for every camera, is taken now. A batch started without it keeps no settings.
    void SetOptions(bool retain, bool backup);
    bool RetainFlag() const { return retainFlag_; }
    bool NoBackupFlag() const { return noBackupFlag_; }
    const Clock::LocalTime& BatchTime() const { return batchTime_; }
    // Starts the tick timer.
    void Start();
    // True from Start() until the queue is empty.
    bool IsRunning() const { return running_; }
    // No camera starts any more; cameras in progress run to their end, then the waiting ones
    // are dropped.
    void RequestAbort() { abortRequested_ = true; }
    bool AbortRequested() const { return abortRequested_; }

    // One scheduler tick (nothing unless the batch runs).
    void Tick();
    // Every timer id the owner receives: the tick, and the cameras' timers (0x8100, 0x8200 and
    // 0x8300 + row) for the row's client; a camera timer whose client has left the queue is
    // stopped. False for ids that are not the scheduler's.
    bool OnTimer(uintptr_t id);

    // ---- What the page shows ---------------------------------------------------------------
    int QueuedCount() const { return static_cast<int>(queue_.size()); }
    // Rows minus clients still queued.
    int ProceededCount() const { return RowCount() - QueuedCount(); }
    // The client of `row` while it is queued, else none.
    CameraHttpClient* Client(int row) const;
    // True while the checks of the row's start run.
    bool IsChecking(int row) const;
    // When the row's start began (its checks), the epoch when it never did.
    Clock::TimePoint StartBeganAt(int row) const { return rowState_[row].startBegan; }
    // The row's lines of the upgrade log: empty while its progress is 0; otherwise the model and
    // address as "%s(%s) " ("%s(DHCP:%s) " for a camera in DHCP mode) and the text of its final
    // state ("Completed successfully.\r\n", "Login error.\r\n", ...). A camera whose settings
    // could not be written back ("Cannot load config.\r\n") has a second line, with the same
    // beginning, that tells where its settings are kept (KeptSettingsText).
    std::u16string LogLine(int row) const;
    // "Its settings are kept in \"<path>\"." for a row whose settings could not be written
    // back and whose file is there; empty for every other row.
    std::u16string KeptSettingsText(int row) const;
    // The lines of every row that has one, in row order, with nothing between them.
    std::u16string LogText() const;

  private:
    struct Slot;
    struct RowState {
        int shown = -1;
        int lastProgress = 0;
        Clock::TimePoint startBegan{};
    };
    struct Event {
        int row;
        int status;
        Clock::TimePoint at;
    };

    int StatusOf(const Slot& slot) const;
    void BeginStart(Slot& slot);
    void CompleteStart(Slot& slot);
    void Show(int row, int status);
    void NoteProgress(int row);
    // Ends the client at queue position `position` with `status` and removes it.
    void Finish(size_t position, int status);
    void DropQueue();
    // Stops the tick and frees every row and client, without telling the listeners.
    void ReleaseAll();
    bool AllWaiting() const;
    // Cancels and joins every client and check; `slots` are freed.
    static void Release(std::vector<std::unique_ptr<Slot>>& slots);
    void PushEvent(int row, int status);
    void DeliverEvents();
    void Changed(int first, int last);

    WindowHost* const host_;
    const BatchFirmware firmware_;
    std::array<std::u16string, 17> statusTexts_;
    std::vector<CameraListListener*> listeners_;
    StatusHandler statusHandler_;
    RowHandler rowFinished_;

    // Rows are held by pointer so that each keeps its address (clients write their progress).
    std::vector<std::unique_ptr<BatchEntry>> rows_;
    std::vector<RowState> rowState_;
    std::vector<std::unique_ptr<Slot>> queue_;
    std::vector<Slot*> slotOfRow_;
    std::vector<int> finishedRows_;  // rows that left the queue in this tick

    // Until SetOptions: the settings are neither saved nor restored.
    bool retainFlag_ = false;
    bool noBackupFlag_ = true;
    Clock::LocalTime batchTime_{};
    bool running_ = false;
    bool abortRequested_ = false;
    bool inTick_ = false;

    // Status changes reported by the clients' threads, told to the owner in the next tick.
    std::mutex eventMutex_;
    std::vector<Event> events_;
};

}  // namespace quor
