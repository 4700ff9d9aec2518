#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "camera/CameraReplyParsing.h"
#include "camera/CameraValues.h"
#include "camera/ConfigBackup.h"
#include "camera/ProgressControl.h"
#include "camera/SettingsChoice.h"
#include "camera/UpgradeStatus.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/HttpTransport.h"
#include "platform/TickThread.h"
#include "platform/WorkerThread.h"

namespace quor {

// How an upgrade sequence (RunSequence) ended: what happened to the camera. The client takes
// no view of what that means for the run; its owner (the batch, the manual session) decides
// the status, the message and what comes next.
enum class SequenceEnd {
    // The client was shut down (or its step gate held a step until then).
    Cancelled,
    // The camera did not answer after its restart.
    NotBack,
    // The client's own settings download failed (the plan's choice retained them).
    SettingsNotSaved,
    // The image could not be sent.
    NotSent,
    // The camera dropped the upload and did not report the new version after the search.
    NotFoundAfterSearch,
    // Reading the camera's progress stream failed.
    ReplyFailed,
    // The progress stream ran past the overwrite time and the plan ends the upgrade there (the
    // status is left where it was).
    ReplyLimit,
    // The camera came back without the new version (or did not come back).
    NotConfirmed,
    // The camera reported the new version: status 9, or 7 when its settings are to be written
    // back.
    Confirmed,
    // The camera dropped the upload and reported the new version after the search wait;
    // statuses as Confirmed.
    ConfirmedAfterSearch,
    // The camera had its whole overwrite time while it was asked: taken as done, status 9
    // whatever settings were saved.
    ConfirmedAtLimit,
};

// What the owner of a sequence asks of it beyond the camera's own steps.
struct SequencePlan {
    // Settings saved by the owner before the start are to be written back after it: the
    // confirmation sets status 7 instead of 9 (as it does when the client saved them itself).
    bool restoreFollows = false;
    // A progress stream that runs past the overwrite time ends the upgrade (ReplyLimit, the
    // status kept); otherwise the camera goes on to the verification like any other.
    bool replyLimitEnds = false;
};

// The wait for a camera to answer again after its settings were written back (it restarts to
// apply them): left alone for `pauseMs`, then asked "inq=system" once every `periodMs` on the
// client's own tick, until it answers with one of the models or more than `limitSeconds` have
// passed since the wait began. Each caller passes its own timings.
struct ReturnWait {
    int64_t pauseMs = 0;
    int64_t periodMs = 1000;
    int64_t limitSeconds = 0;
    // Set once the pause is over (none: the status stays).
    std::optional<UpgradeStatus> status = std::nullopt;
    // Progress added after each inquiry the camera did not answer.
    int progressStep = 0;
    // The first inquiry goes out as soon as the pause is over rather than a period later.
    bool askAtOnce = false;
    // The answer is kept as the last reply (with its pan-tilt flag).
    bool keepReply = false;
};

// The client's own timers. They tick on the client's tick thread with the scaled clock, so a
// camera's waits keep their pace whatever its owner's interface thread is doing.
enum class CameraTimer : int {
    Overwrite,   // 1 s: camera writing firmware or settings
    Search,      // 1 s: camera out of reach after the upload
    ReturnWait,  // the wait's period: the camera applying its settings (WaitForReturn)
};

constexpr int kOverwriteTicks = 1800;
constexpr int kSearchTicks = 240;
constexpr int kVerifyDelaySeconds = 60;
constexpr int kProgressMax = 10000;
constexpr int64_t kInquiryLimitMs = 20000;

// The batch's wait for a camera that applies its written-back settings (status 8, one step of
// progress per poll, the reply kept); a recovery waits as long, asking at once after the pause.
constexpr ReturnWait kReconfigureWait{.pauseMs = 120000,
                                      .periodMs = 10000,
                                      .limitSeconds = 299,
                                      .status = UpgradeStatus::kReconfiguring,
                                      .progressStep = 1,
                                      .keepReply = true};
// Manual use: pause 5 s, status 8, then every second one inquiry and 4 steps of progress, until
// the camera answers or more than 149 s have passed.
constexpr ReturnWait kManualReturnWait{.pauseMs = 5000,
                                       .periodMs = 1000,
                                       .limitSeconds = 149,
                                       .status = UpgradeStatus::kReconfiguring,
                                       .progressStep = 4};

// The steps of a sequence that change the camera, in the order they come.
enum class CameraStep {
    Reboot,    // "System=reboot"
    Firmware,  // the firmware upload
    Settings,  // the saved settings written back
};

// What a batch row adds to a client (manual use passes none of it).
struct BatchOptions {
    SettingsChoice settings;  // none retained unless the batch chooses it
    // Names the backup folder, so a whole batch fills one folder; the current time when unset.
    std::optional<Clock::LocalTime> batchStart;
    std::string serial;  // the camera's serial number from the camera list
};

// One camera's web client: every exchange with the camera's HTTP interface and the sequence
// that carries it through its upgrade (restart, optional backup, upload, the wait while it
// writes and restarts, the check of the new version), the restore of saved settings and the
// wait for the camera's return.
//
// The client tells what happened (SequenceEnd, UploadResult, FormReply, AdminCheck) and keeps
// the camera's status, progress and versions; its owner decides what an end means (the batch
// scheduler a final status, the manual session an outcome for the window) and shows nothing
// through the client. Progress goes to a batch counter when one is given, else to the
// ProgressControl.
//
// Threads: Start() runs the sequence, and the owner's continuation, on the client's own worker. The
// waits that need a steady tick (the overwrite and search progress, the reconfigure and return
// polls) get it from the client's own tick thread, never from the owner: OnTick() counts the tick,
// moves the progress or wakes the worker, and returns at once. Status, progress, flags and version
// texts may be read from any thread. Destroying the client cancels every wait and request it
// started and joins their threads; a transfer that is blocked on a silent camera is aborted, so
// destruction does not wait for any time-out. The owner's observers and gate must outlive the
// client.
class CameraHttpClient {
  public:
    // `index` is the camera's row (0 in manual use). `address` is "a.b.c.d" or
    // "a.b.c.d:port"; `credentials` those of the camera's administrator. `allowedModels` is the
    // model list as loaded (the supported model followed by one empty entry). A `batchCounter`
    // (the row's progress value, 0..10000) takes the progress instead of a ProgressControl.
    CameraHttpClient(int index, CameraAddress address, BasicCredentials credentials,
                     std::vector<std::string> allowedModels,
                     std::atomic<int>* batchCounter = nullptr, BatchOptions batch = {});
    virtual ~CameraHttpClient();
    CameraHttpClient(const CameraHttpClient&) = delete;
    CameraHttpClient& operator=(const CameraHttpClient&) = delete;

    // ---- Transport -------------------------------------------------------------------------
    // POSTs `body` to "/command/inquiry.cgi" and returns how it ended with the reply text
    // (see FormReply): the text is empty when the limit passed or the camera could not be
    // reached; the outcome says when it demanded authentication. Blocks the calling thread up
    // to `limitMs` (nominal); never call it on the interface thread without a local event loop.
    FormReply Inquire(const std::string& body, int64_t limitMs);
    // POSTs "System=reboot" to "/command/main.cgi"; outcomes as Inquire.
    FormReply SendReboot(int64_t limitMs);
    // Starts the inquiry POST on a thread of its own and returns at once.
    void StartInquiryAsync(const std::string& body);
    // True once the asynchronous inquiry has ended (also before any start).
    bool IsInquiryDone() const;
    // The asynchronous inquiry's reply text and result word; meaningful once IsInquiryDone().
    FormReply AsyncReply() const;
    // When the asynchronous inquiry was started, for the caller's own time limit.
    Clock::TimePoint AsyncStartedAt() const;
    // Cancels a running asynchronous inquiry and joins its thread.
    void CancelInquiryAsync();

    // ---- Inquiry and eligibility -----------------------------------------------------------
    // Model check of an "inq=system" reply and version update (current version on the first
    // reading, new version on later ones). False when the reply names a model that is not one
    // of the allowed models.
    bool CheckModelAndVersion(const std::string& reply);
    // The same check; also hands out the model, the version ("unknown" for the emergency
    // firmware, otherwise without "ver") and the serial, and keeps the serial. 1 or 0; 0 also
    // when the reply names no model.
    int ParseIdentity(const std::string& reply, int& index, std::string& model,
                      std::string& version, std::string& serial);
    // Takes an "inq=system" reply as the camera's answer, as the sequence's polls do: keeps it
    // as the last reply (its pan-tilt flag included) and reads its model and version. True when
    // it names one of the models.
    bool TakeSystemReply(const std::string& reply) { return CameraAnswered(reply, true); }
    // Checks an "inq=user" reply against the client's credentials.
    AdminCheck CheckAdministrator(const FormReply& reply) const;
    // Value of "DocType=", empty when absent; also kept (DocType()).
    std::string ParseDocType(const std::string& reply);
    // MAC address of an "inq=network" reply with "-" for ":"; true when non-empty.
    bool ParseMacAddress(const std::string& reply, int& index, std::string& mac);
    // Sets the pan-tilt flag when the last reply holds "PanTiltFunc=1" (never clears it);
    // returns the position found or -1.
    int DetectPanTilt();

    // ---- Upload ----------------------------------------------------------------------------
    // The image to send and "ver" + its version. The caller keeps the bytes alive.
    void SetFirmware(const uint8_t* data, size_t size, std::string expectedVersion);
    // The bytes the next upload or restore sends. The caller keeps them alive.
    void SetUploadData(const uint8_t* data, size_t size);
    // Streams the image to "/command/versionup.cgi". Sent: answered (a camera on its emergency
    // firmware: every byte went out, answered or not); NotSent: failed before or while sending;
    // Unanswered: sent but the camera dropped the connection or stayed silent.
    UploadResult UploadFirmware();
    // Reads the camera's progress stream after UploadFirmware returned Sent, until it ends, the
    // camera closes it, or kOverwriteTicks overwrite ticks (or as many seconds) have passed.
    // Returns 1 when the stream was read to its end or cut short, 0 when reading failed. Ends
    // with status 6, except when the limit cut it short and the sequence's plan ends the
    // upgrade there.
    int ReadUploadReply();
    // Interprets the accumulated reply stream `area` (see ParseReplyStreamArea) and moves this
    // client's progress. 0 at the end of the stream, 1 to go on reading.
    int ParseReplyStream(std::string& area);
    // Pause (60 s long, 5 s short), then polls "inq=system" until the camera reports the
    // expected version. True when confirmed.
    bool VerifyAfterUpgrade(bool longPause);
    // Streams the upload data (the saved settings) to the camera's configuration CGI with the
    // factory-default credentials. Sent: restored (2xx answer without an authentication
    // demand); NotSent: failed or refused; Unanswered: sent but no answer.
    UploadResult RestoreConfiguration();
    // The factory-default administrator's Basic credentials that a restore is sent with (a
    // build setting).
    static BasicCredentials FactoryCredentials();

    // ---- Sequence --------------------------------------------------------------------------
    // Status 1, then the sequence with `plan` on the client's worker, whose end is handed to
    // `then` on that worker: the owner decides there what it means and may go on with the
    // camera (a restore, the wait for its return). Returns 1 (0 while a sequence runs).
    int Start(std::function<void(SequenceEnd)> then, SequencePlan plan = {});
    // One tick of a client timer; ticks of a timer that is not running are ignored. The tick
    // thread calls it; any thread may add a tick (a test that plays out a long overwrite time).
    // Returns at once (it may wake the worker).
    void OnTick(CameraTimer timer);
    // Whether one of the client's timers runs.
    bool TimerActive(CameraTimer timer) const { return ticks_.IsActive(static_cast<int>(timer)); }
    // How often the timer was started since the client was made.
    int TimerStarts(CameraTimer timer) const;
    // Called on the tick thread after each overwrite tick (the progress has moved, the
    // emergency flag may have changed): an owner with a window shows it. Set before Start.
    void SetOverwriteTickObserver(std::function<void()> observer) {
        overwriteTickObserver_ = std::move(observer);
    }
    // Ends this client's work for good, from any thread, without joining: every wait ends and
    // the transfer under way (also one that a caller's own thread runs, such as a restore) is
    // aborted, so that its calls return their failure at once. The destructor calls it first;
    // an owner that must join a thread of its own inside the client calls it before that join.
    void Shutdown();
    // The whole sequence, blocking; Start() runs it on the worker. Sets the statuses on its way
    // (1 to 6, 5 after a dropped upload, 2 while the client saves settings itself) and, when
    // confirmed, 9 with the progress at its end, or 7 when settings are to be written back; a
    // failure leaves the status to the owner.
    SequenceEnd RunSequence(SequencePlan plan = {});
    // Status 9 with the progress at its end: the owner takes the camera's run as done.
    void Complete();

    // ---- Restore of saved settings ---------------------------------------------------------
    // The restore procedure that every owner shares: status 7, pause 10 s, read the file back
    // (an incomplete read skips the restore and keeps the file), then up to 4 attempts 5 s
    // apart (to the preset CGI on a pan-tilt camera); the first that succeeds marks the backup
    // restored and removes the file when so asked. Blocks. Returns whether the settings were
    // restored.
    bool RunRestoreProcedure(ConfigBackup& backup);
    // The one wait for the camera's return after its settings were written back (see
    // ReturnWait), each inquiry with the 20-s limit, on the client's own tick (a tick that does
    // not come is made up a second late). Blocks. True when the camera answered; false at the
    // limit or when the client was shut down.
    bool WaitForReturn(const ReturnWait& wait);

    // ---- Batch use -------------------------------------------------------------------------
    // The choices the user makes for the whole batch once its list is built: retain the
    // settings (save and restore them) and keep the saved file, and the batch's start time (the
    // backup folder's name). Only before Start(); false (nothing changed) afterwards.
    bool SetBatchChoice(SettingsChoice settings, Clock::LocalTime batchStart);

    // ---- Manual use ------------------------------------------------------------------------
    // The page's progress bar; set before Start and kept alive while the client lives.
    void SetProgressControl(ProgressControl* control) { progressControl_ = control; }

    // ---- Steps that change the camera ------------------------------------------------------
    // Called on the thread that runs the sequence (or the restore) just before the client sends
    // the reboot, the firmware or the saved settings: the owner writes down what is about to
    // happen, or holds the step back until it may go. It may block, but must return once `stop`
    // is cancelled (the client is being shut down); the step is then not taken. Set before
    // Start.
    using StepGate = std::function<void(CameraStep step, const Cancellation& stop)>;
    void SetStepGate(StepGate gate) { stepGate_ = std::move(gate); }
    // Called on the sequence's thread once the request of the reboot or of the firmware upload
    // is over on the wire: the camera has the whole request and its answer has begun (or it
    // closed the connection, or stayed silent past the limit), or the transfer failed. Until
    // then bytes may still be on their way, in this PC's socket buffers, although every write
    // has returned. Set before Start.
    void SetStepSentObserver(std::function<void(CameraStep step)> observer) {
        stepSentObserver_ = std::move(observer);
    }

    // ---- State (any thread) ----------------------------------------------------------------
    UpgradeStatus Status() const { return status_.load(); }
    // The owner's reading of an end (a failure status, a refused check); the observer is told.
    void SetStatus(UpgradeStatus status);
    // Called with each new status, on the thread that set it. Set before Start.
    void SetStatusObserver(std::function<void(UpgradeStatus)> observer) {
        statusObserver_ = std::move(observer);
    }
    bool IsEmergency() const { return emergency_.load(); }
    bool PanTilt() const { return panTilt_.load(); }
    // True once Shutdown() was called: every wait of the client ends at once.
    bool IsShutDown() const { return stop_.IsCancelled(); }
    bool WorkerFinished() const { return workerFinished_.load(); }
    int Index() const { return index_; }
    // The address as written ("a.b.c.d" or "a.b.c.d:port").
    const std::string& Host() const { return address_.Text(); }
    const CameraAddress& Address() const { return address_; }
    const std::vector<std::string>& AllowedModels() const { return allowedModels_; }
    std::string CurrentVersion() const;
    std::string NewVersion() const;
    std::string ExpectedVersion() const;
    std::string LastReply() const;
    std::string DocType() const;
    std::string Serial() const;
    // The batch backup made by the sequence, or none; read it once WorkerFinished().
    ConfigBackup* Backup() const { return backup_.get(); }
    // The progress value: the page's bar in manual use, the batch counter in batch use.
    int Progress() const;

  private:
    // One form request with its limit, abandoned as soon as the client is shut down.
    FormReply RunRequest(const std::string& path, const std::string& body, int64_t limitMs);
    std::string InquireSystem(int64_t limitMs);
    void AddProgress(int delta);
    void SetProgress(int value);
    int TickProgress() const;
    UploadResult StreamBody(const std::string& path, bool restore);
    void CloseUpload();
    // Aborts the upload and the settings download under way, from any thread (the worker's
    // blocked calls return their failure at once); the worker still closes and frees them.
    void AbortTransfers();
    void StartTimer(CameraTimer timer, int64_t periodMs);
    void StopTimer(CameraTimer timer);
    std::atomic<bool>& TimerFlag(CameraTimer timer);
    // A non-empty "inq=system" reply that names an allowed model; keeps it as the last reply.
    bool CameraAnswered(const std::string& reply, bool keepAsLastReply);
    // Passes the step gate; false when the client was shut down meanwhile.
    bool PassStepGate(CameraStep step);
    bool RestartCamera();
    bool WaitForSearch();
    SequenceEnd RunSteps();
    SequenceEnd FinishConfirmed(bool afterSearch);
    SequenceEnd FinishByOverwriteLimit();

    class ProgressAdapter;

    const int index_;
    const CameraAddress address_;
    const BasicCredentials credentials_;
    const std::vector<std::string> allowedModels_;
    std::atomic<int>* const batchCounter_;
    // Written only before Start (SetBatchChoice); the worker reads it after.
    BatchOptions batch_;
    ProgressControl* progressControl_ = nullptr;
    std::function<void(UpgradeStatus)> statusObserver_;
    StepGate stepGate_;
    std::function<void(CameraStep)> stepSentObserver_;
    std::function<void()> overwriteTickObserver_;

    std::atomic<UpgradeStatus> status_{UpgradeStatus::kStandby};
    std::atomic<UpgradeStatus> nextStatus_{UpgradeStatus::kUploading};
    std::atomic<int> tickCount_{0};
    std::atomic<int> progressStep_{0};  // per overwrite tick in emergency mode
    std::atomic<bool> emergency_{false};
    std::atomic<bool> panTilt_{false};
    std::atomic<bool> replyDone_{false};
    std::atomic<bool> replyOk_{false};
    std::atomic<bool> workerFinished_{false};
    // The plan of the sequence under way; written before it starts.
    SequencePlan plan_;
    std::atomic<bool> overwriteLimit_{false};
    std::atomic<bool> replyCutShort_{false};  // the reply wait ended at its limit
    std::atomic<bool> searchTimerRunning_{false};
    std::atomic<bool> overwriteTimerRunning_{false};
    std::atomic<bool> returnTimerRunning_{false};
    std::atomic<int> timerStarts_[3] = {0, 0, 0};
    // Orders a timer's start and stop against its ticks (the tick count and the limit).
    std::mutex timerMutex_;

    mutable std::mutex textMutex_;
    std::string currentVersion_;
    std::string newVersion_;
    std::string expectedVersion_;
    std::string lastReply_;
    std::string docType_;
    std::string serial_;

    // Progress reads and writes from the worker, the reply reader and timer ticks.
    mutable std::mutex progressMutex_;
    StreamProgress streamProgress_;

    const uint8_t* uploadData_ = nullptr;
    size_t uploadSize_ = 0;
    // The worker replaces these pointers only under uploadMutex_, so that AbortTransfers never
    // reaches an object that is being freed.
    std::unique_ptr<StreamedUpload> upload_;
    std::mutex uploadMutex_;

    Cancellation stop_;     // every wait of this client; cancelled when it is destroyed
    WakeEvent searchWake_;  // the search wait is over
    WakeEvent returnWake_;  // a return-wait tick

    mutable std::mutex asyncMutex_;
    std::unique_ptr<AsyncFormRequest> async_;

    std::unique_ptr<ConfigBackup> backup_;
    WorkerThread worker_;
    // Last, so that it is destroyed first: its thread is joined while everything a tick
    // touches is still there.
    TickThread ticks_{[this](int timer) { OnTick(static_cast<CameraTimer>(timer)); }};
};

}  // namespace quor
