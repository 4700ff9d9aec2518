#include "cli/HeadlessBatch.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "camera/CameraValues.h"
#include "camera/UpgradeStatus.h"
#include "cli/DryRun.h"
#include "cli/PasswordFile.h"
#include "cli/PreBatchRecovery.h"
#include "cli/ProgressPrinter.h"
#include "cli/ReportDestination.h"
#include "journal/CameraClaim.h"
#include "journal/JournalStore.h"
#include "journal/OpenCameraRecovery.h"
#include "lists/BatchReport.h"
#include "lists/BatchScheduler.h"
#include "lists/CameraEntry.h"
#include "lists/CameraIdentifier.h"
#include "lists/CameraListReader.h"
#include "lists/JsonReport.h"
#include "platform/Files.h"
#include "platform/TimerLoopHost.h"
#include "resources/MessageCatalogue.h"
#include "resources/TextCodec.h"

namespace quor {

using enum UpgradeStatus;

namespace {

constexpr const char* kProgram = "quor-upgrade";

const char* const kNotStarted = "Not started";
const char* const kInterrupted = "Interrupted";
const char* const kPending = "Pending";
const char* const kNeedsRecovery = "Needs recovery";

// ---- Stop signals ------------------------------------------------------------------------

std::atomic<TimerLoopHost*> g_signalHost{nullptr};
static_assert(std::atomic<TimerLoopHost*>::is_always_lock_free);
// Stop signals received, for work that runs outside the loop (the checks of a dry run).
std::atomic<int> g_stopSignals{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int) {
    g_stopSignals.fetch_add(1);
    if (TimerLoopHost* host = g_signalHost.load()) host->Alert();
}

// SIGINT, SIGTERM and SIGHUP (the terminal or the ssh session went away) reach the loop as
// alerts while the guard lives. A SIGINT or SIGHUP that the program was started to ignore (a
// background job of a script, nohup) stays ignored.
class StopSignals {
  public:
    explicit StopSignals(TimerLoopHost& host) {
        g_signalHost.store(&host);
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int k = 0; k < kCount; ++k) {
            sigaction(kSignals[k], nullptr, &previous_[k]);
            if (kSignals[k] != SIGTERM && previous_[k].sa_handler == SIG_IGN) continue;
            sigaction(kSignals[k], &action, nullptr);
        }
    }
    ~StopSignals() {
        for (int k = 0; k < kCount; ++k) sigaction(kSignals[k], &previous_[k], nullptr);
        g_signalHost.store(nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    static constexpr int kCount = 3;
    static constexpr int kSignals[kCount] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[kCount] {};
};

// ---- Small helpers -----------------------------------------------------------------------

// A message text of the catalogue as one would print it: UTF-8, LF line ends, no last line end.
std::string PrintedText(const std::u16string& text) {
    std::string printed;
    for (char c : Utf16ToUtf8(text)) {
        if (c != '\r') printed += c;
    }
    while (!printed.empty() && printed.back() == '\n') printed.pop_back();
    return printed;
}

// ---- The run -----------------------------------------------------------------------------

class HeadlessBatch {
  public:
    HeadlessBatch(const BatchRequest& request, std::FILE* out, std::FILE* err)
        : request_(request),
          // A report on standard output takes it whole: the progress goes to standard error.
          progress_(request.reportPath && *request.reportPath == "-" ? err : out,
                    request.progressJson),
          out_(out),
          err_(err) {
        host_.SetBoxHandler([this](const BoxRequest& box) { Notice(PrintedText(box.text)); });
    }

    int Run();

  private:
    // One camera of the list, in list order.
    struct Camera {
        CameraTarget target;
        std::string address;  // as every list shows it
        CameraIdentity identity;
        int row = -1;  // its row in the batch, when it went there
        std::optional<UpgradeStatus> lastStatus;
        // The status the camera ended with in the batch; none when it never got there. It
        // alone decides success.
        std::optional<UpgradeStatus> finalStatus;
        bool concluded = false;
        // Already on the carried version, and left out (--skip-current): settled.
        bool skipped = false;
        bool interrupted = false;  // cut off at once during its upgrade
        std::string settingsFile;  // its saved settings, while kept on disk
        BatchReportRow report;
        std::string started, ended;  // UTC: its start checks began; it reached its outcome
        // The version the camera last answered (without "ver"); empty when it never did.
        std::string lastVersion;
        // A dry run's outcome for the JSON report ("would_upgrade", ...); empty otherwise.
        std::string dryOutcome;
        bool dryRunSettled = false;  // a dry run found it would be upgraded or skipped
    };

    int Refuse(const std::string& message) {
        Notice(message + "\nNothing was sent to any camera.");
        return kBatchExitRefused;
    }
    void Notice(const std::string& text) { err_.Write(std::string(kProgram) + ": " + text + "\n"); }
    // One status change of a camera: "<status>: <explanation>" in the progress (or `text`).
    void Progress(const Camera& camera, const std::string& status,
                  const std::string& explanation = {}, std::optional<int> percent = {},
                  const std::string& text = {}) {
        ProgressEvent event;
        event.shownAddress = camera.address;
        event.host = AddressText(camera.target.address, 80);
        event.port = camera.target.webPort;
        event.status = status;
        event.explanation = explanation;
        event.percent = percent;
        event.text = text;
        progress_.Event(event);
    }
    void TellConclusion(const Camera& camera) {
        Progress(camera, camera.report.finalStatus, camera.report.explanation);
    }

    int ReadInputs();
    int ReadList(const std::string& password);
    void RecoverOpenCameras();
    void Identify();
    void Upgrade();
    void DryRun();
    void Conclude(Camera& camera, std::string status, std::string explanation,
                  std::string newVersion = {});
    void ConcludeRow(Camera& camera, const BatchOutcome& outcome, const BatchScheduler& scheduler);
    std::string ModelName() const {
        return firmware_.modelNames.empty() ? std::string() : firmware_.modelNames.front();
    }
    std::string ReportCsv() const;
    std::string ReportJson() const;
    std::string ReportText() const { return request_.jsonReport ? ReportJson() : ReportCsv(); }
    std::string StatusName(const char* real, const char* dry) const {
        return request_.dryRun ? dry : real;
    }
    // The version the tool carries, from its version label ("ver1.11" gives "1.11").
    std::string CarriedVersion() const {
        return FirmwareVersion::FromLabel(firmware_.versionLabel).Text();
    }
    // Replaces the report with what is known now; false (told once) when it cannot be written.
    bool WriteReport(bool last = false);

    void StopAtOnce(BatchScheduler& scheduler, const std::vector<int>& cameraOfRow);

    const BatchRequest& request_;
    ProgressPrinter progress_;
    OutputStream out_;
    OutputStream err_;
    ReportDestination report_;
    TimerLoopHost host_;
    // Dry run: the interrupted cameras of unfinished runs, as a recovery would find them.
    std::vector<JournalCamera> interrupted_;
    BatchFirmware firmware_;
    std::vector<Camera> cameras_;
    int signals_ = 0;
    bool reportFailureTold_ = false;
    std::string startedAt_, endedAt_;  // of the run, for the JSON report
};

int HeadlessBatch::ReadInputs() {
    // Nothing of either file is read before this: a list error prints the line at fault, which
    // must never be the password.
    std::error_code ec;
    const bool listFromInput = request_.listPath == "-";
    if (!listFromInput && !request_.askPassword && request_.passwordFile != kPasswordFromInput &&
        std::filesystem::equivalent(request_.listPath, request_.passwordFile, ec)) {
        return Refuse("the camera list " + request_.listPath + " and the password file " +
                      request_.passwordFile + " are the same file");
    }
    if (request_.reportPath) {
        std::string error;
        if (!report_.Choose(*request_.reportPath, out_.File(), error)) return Refuse(error);
        if (report_.GetKind() == ReportDestination::Kind::File) {
            // The report is replaced whole: it must never take the place of an input.
            for (const std::string* input : {&request_.listPath, &request_.passwordFile}) {
                if (*input == "-" || input->empty()) continue;
                if (std::filesystem::equivalent(*request_.reportPath, *input, ec))
                    return Refuse("the report " + *request_.reportPath + " would replace " +
                                  *input);
            }
        }
    }
    std::string password, error, warning;
    if (request_.askPassword) {
        if (!AskPassword(request_.user, password, error)) return Refuse(error);
    } else if (!ReadPasswordFile(request_.passwordFile, password, error, &warning)) {
        return Refuse(error);
    }
    const std::string passwordSource =
        request_.askPassword ? std::string("the password given") : request_.passwordFile;
    if (Utf8ToUtf16(password).size() > static_cast<size_t>(kMaxCredentialLength)) {
        return Refuse("the password in " + passwordSource + " is longer than " +
                      std::to_string(kMaxCredentialLength) + " characters");
    }
    if (!warning.empty()) Notice(warning);
    return ReadList(password);
}

int HeadlessBatch::ReadList(const std::string& password) {
    const bool fromInput = request_.listPath == "-";
    const std::string path = fromInput ? std::string("standard input") : request_.listPath;
    std::string bytes;
    if (fromInput) {
        // Bounded as a file is: one byte beyond the limit tells that the list is too large.
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Refuse("cannot read the camera list from standard input");
            if (n == 0) break;
            bytes.append(buffer, static_cast<size_t>(n));
            if (bytes.size() > kMaxListTextSize)
                return Refuse("the camera list on standard input is larger than 1 MiB");
        }
    } else {
        if (!IsFile(path)) return Refuse("cannot read the camera list " + path + ": no such file");
        if (!LoadCameraListFile(path, bytes)) {
            const auto size = FileSize(path);
            if (size && *size > kMaxListTextSize)
                return Refuse("the camera list " + path + " is larger than 1 MiB");
            return Refuse("cannot read the camera list " + path);
        }
    }
    const CameraListResult list = ReadBatchCameraList(bytes);
    if (!list.ok()) {
        std::string fault = PrintedText(CameraListFaultText(list));
        // The line at fault, where the message itself does not carry it.
        if (fault.find(list.errorLine) == std::string::npos) fault += "\n" + list.errorLine;
        return Refuse(path + ": " + fault);
    }
    if (list.entries.empty()) return Refuse(path + ": the list names no camera");
    // The reader takes as many cameras as a batch holds and counts the lines beyond them.
    static_assert(kMaxBatchListEntries == kMaxCommandLineBatchRows);
    if (list.truncated()) {
        return Refuse(path + ": more than " + std::to_string(kMaxCommandLineBatchRows) +
                      " cameras; a batch takes at most " +
                      std::to_string(kMaxCommandLineBatchRows) + " (split the list)");
    }
    if (!list.sharedAddresses.empty()) {
        const SharedListLines& shared = list.sharedAddresses.front();
        char lines[64];
        std::snprintf(lines, sizeof lines, "Line%03d and Line%03d", shared.firstLine, shared.line);
        return Refuse(path + ": " + lines + " name the same camera (" +
                      AddressText(list.entries[shared.entry].address, 80) +
                      "); a camera is upgraded once per batch");
    }
    const std::u16string user = Utf8ToUtf16(request_.user);
    const std::u16string password16 = Utf8ToUtf16(password);
    for (const CameraListEntry& entry : list.entries) {
        Camera camera;
        camera.target.isTarget = true;
        camera.target.name = user;
        camera.target.password = password16;
        camera.target.address = entry.address;
        camera.target.webPort = entry.webPort;
        camera.address = AddressText(entry.address, entry.webPort);
        camera.report.address = camera.address;
        camera.report.finalStatus = kPending;
        camera.report.explanation = "Not finished when the report was written.";
        cameras_.push_back(std::move(camera));
    }
    return 0;
}

void HeadlessBatch::Conclude(Camera& camera, std::string status, std::string explanation,
                             std::string newVersion) {
    camera.concluded = true;
    camera.ended = UtcTimestamp();
    camera.report.finalStatus = std::move(status);
    camera.report.explanation = std::move(explanation);
    camera.report.newVersion = PrintableText(newVersion);
}

std::string HeadlessBatch::ReportCsv() const {
    std::vector<BatchReportRow> rows;
    rows.reserve(cameras_.size());
    for (const Camera& camera : cameras_) rows.push_back(camera.report);
    return BatchReportCsv(rows);
}

std::string HeadlessBatch::ReportJson() const {
    JsonReportRun run;
    run.toolVersion = MessageCatalogue::FileVersion();
    run.firmwareVersion = CarriedVersion();
    run.startedAt = startedAt_;
    run.endedAt = endedAt_;
    run.list = request_.listPath;
    run.user = request_.user;
    run.retain = request_.retain;
    run.backup = request_.backup;
    run.skipCurrent = request_.skipCurrent;
    run.parallel = request_.parallel;
    run.dryRun = request_.dryRun;
    std::vector<JsonReportCamera> cameras;
    for (const Camera& camera : cameras_) {
        JsonReportCamera c;
        c.row = camera.report;
        c.host = AddressText(camera.target.address, 80);
        c.port = camera.target.webPort;
        c.model = PrintableText(camera.identity.model);
        c.versionAfter = PrintableText(camera.lastVersion);
        c.settingsFile = camera.settingsFile;
        c.started = camera.started;
        c.ended = camera.concluded ? camera.ended : std::string();
        c.outcome = !camera.concluded                             ? "pending"
                    : !camera.dryOutcome.empty()                  ? camera.dryOutcome
                    : camera.skipped                              ? "skipped"
                    : camera.report.finalStatus == kNeedsRecovery ? "needs_recovery"
                    : camera.finalStatus == kCompleted            ? "completed"
                    : camera.finalStatus.has_value()              ? "failed"
                    : camera.interrupted                          ? "interrupted"
                                                                  : "not_started";
        cameras.push_back(std::move(c));
    }
    return BatchReportJson(run, cameras);
}

bool HeadlessBatch::WriteReport(bool last) {
    std::string error;
    if (report_.Write(ReportText(), last, error)) return true;
    if (!reportFailureTold_) Notice("cannot write the report: " + error);
    reportFailureTold_ = true;
    return false;
}

// ---- Identification ----------------------------------------------------------------------

void HeadlessBatch::RecoverOpenCameras() {
    // Each listed camera that a run which did not finish left open (its firmware went out and
    // its settings never came back, or it was cut off) is recovered first, exactly as --recover
    // does: a camera on its factory settings is never upgraded again over them, nor skipped.
    std::vector<ListedCamera> listed;
    for (const Camera& camera : cameras_)
        listed.push_back({AddressText(camera.target.address, 80), camera.target.webPort});
    signals_ += RecoverListedOpenCameras(
        host_, listed, [this](const std::string& text) { Notice(text); },
        [this](size_t index, const OpenCamera& open, const RecoveryOutcome& outcome) {
            Camera& camera = cameras_[index];
            Progress(camera, outcome.StatusText(), outcome.text);
            if (outcome.Settled()) return;
            // Not asked who it is: the journal says what it was.
            camera.report.serial = PrintableText(open.camera.serial);
            camera.report.oldVersion = PrintableText(open.camera.oldVersion);
            camera.settingsFile = open.camera.settingsPath;
            if (outcome.result == RecoveryOutcome::Result::InUse)
                Conclude(camera, kNotStarted, outcome.text);
            else
                Conclude(camera, kNeedsRecovery, NeedsRecoveryText(open, outcome));
            TellConclusion(camera);
            WriteReport();
        });
}

void HeadlessBatch::Identify() {
    CameraIdentifier identifier(&host_, firmware_.modelNames);
    std::vector<CameraTarget> targets;
    // Cameras that the recovery before the batch ended are not asked again.
    std::vector<size_t> cameraOfTarget;
    for (size_t i = 0; i < cameras_.size(); ++i) {
        if (cameras_[i].concluded) continue;
        targets.push_back(cameras_[i].target);
        cameraOfTarget.push_back(i);
    }
    if (targets.empty()) return;

    identifier.SetHandler([&](int index) {
        Camera& camera = cameras_[cameraOfTarget[index]];
        camera.identity = identifier.Results()[index];
        const CameraIdentity& id = camera.identity;
        using Outcome = CameraIdentity::Outcome;
        const std::string notOurs = "Not a " + ModelName();
        switch (id.outcome) {
            case Outcome::Identified:
                camera.report.serial = PrintableText(id.serial);
                camera.report.oldVersion = PrintableText(id.version);
                camera.lastVersion = id.version;
                Progress(camera, "Found",
                         PrintableText(id.model) + " version " + camera.report.oldVersion +
                             " (serial " + camera.report.serial + ")",
                         {},
                         "Found " + PrintableText(id.model) + " version " +
                             camera.report.oldVersion + " (serial " + camera.report.serial + ")");
                if (request_.skipCurrent && id.version == CarriedVersion()) {
                    // Run again after a partial failure, a batch never flashes a camera twice.
                    camera.skipped = true;
                    camera.dryOutcome = request_.dryRun ? "would_skip" : "";
                    camera.dryRunSettled = true;
                    Conclude(camera, StatusName("Skipped", "Would skip"),
                             "already on " + CarriedVersion(), id.version);
                }
                break;
            case Outcome::NoAnswer:
                camera.dryOutcome = request_.dryRun ? "no_answer" : "";
                Conclude(camera, StatusName(kNotStarted, "No answer"),
                         "No answer from the camera.");
                break;
            case Outcome::LoginDemanded:
                // Asked without credentials, as every listed address is: a camera of ours
                // answers this to anyone, so the password was not sent to this one.
                camera.dryOutcome = request_.dryRun ? "not_supported" : "";
                Conclude(camera, request_.dryRun ? notOurs : kNotStarted,
                         "The camera asked for a login before saying what it is, which a " +
                             ModelName() + " does not do; it was sent no credentials.");
                break;
            case Outcome::WrongModel:
                camera.dryOutcome = request_.dryRun ? "not_supported" : "";
                Conclude(
                    camera, request_.dryRun ? notOurs : kNotStarted,
                    (id.model.empty() ? std::string("The camera named no model")
                                      : "Model " + PrintableText(id.model) + " is not supported") +
                        "; this tool upgrades the " + ModelName() + " only.");
                break;
            case Outcome::Cancelled:
            case Outcome::Pending:
                Conclude(camera, kNotStarted, "The batch was stopped before this camera's turn.");
                return;  // no line: the stop has been told
        }
        if (request_.dryRun) {
            // A camera that an unfinished run cut off needs its recovery before any batch,
            // whatever it answers now (it may be away, or on either firmware).
            const JournalCamera* cut = InterruptedCameraAt(
                interrupted_, AddressText(camera.target.address, 80), camera.target.webPort);
            if (cut) {
                camera.dryOutcome = "needs_recovery";
                camera.dryRunSettled = false;
                camera.skipped = false;
                Conclude(camera, "Needs recovery",
                         "an upgrade run that did not finish left this camera half done" +
                             (cut->settingsPath.empty()
                                  ? std::string()
                                  : ", its saved settings in " + cut->settingsPath) +
                             "; run " + kProgram + " --recover first",
                         camera.lastVersion);
            }
        }
        if (camera.concluded) TellConclusion(camera);
        WriteReport();
    });
    host_.SetTimerHandler([&](WindowTimer id) {
        identifier.OnTimer(id);
        if (identifier.IsDone()) host_.Quit(0);
    });
    host_.SetAlertHandler([&] {
        ++signals_;
        Notice("stopping: no camera is started.");
        identifier.Cancel();
        host_.Quit(0);
    });
    identifier.Start(targets);
    if (!identifier.IsDone()) host_.Run();
    host_.SetTimerHandler(nullptr);
    host_.SetAlertHandler(nullptr);
}

// ---- The batch ---------------------------------------------------------------------------

void HeadlessBatch::ConcludeRow(Camera& camera, const BatchOutcome& outcome,
                                const BatchScheduler& scheduler) {
    if (outcome.kind == BatchOutcome::Kind::NotStarted && !outcome.needsRecovery.empty()) {
        camera.settingsFile = outcome.settingsFile;
        Conclude(camera, kNeedsRecovery, outcome.needsRecovery);
        TellConclusion(camera);
        return;
    }
    if (outcome.kind == BatchOutcome::Kind::NotStarted) {
        Conclude(camera, kNotStarted,
                 outcome.inUseBy != 0 ? InUseText(outcome.inUseBy) + "; it was not touched."
                                      : "The batch was aborted before this camera's turn.");
        TellConclusion(camera);
        return;
    }
    camera.finalStatus = outcome.status;
    camera.settingsFile = outcome.settingsFile;
    const int explanationId = StatusExplanationTextId(outcome.status);
    std::string explanation =
        explanationId ? PrintedText(MessageCatalogue::Text(explanationId, &host_)) : "";
    // Settings that could not be written back: the user is told where they are.
    if (const std::u16string kept = scheduler.KeptSettingsText(camera.row); !kept.empty())
        explanation += " " + Utf16ToUtf8(kept);
    if (!outcome.lastVersion.empty()) camera.lastVersion = Utf16ToUtf8(outcome.lastVersion);
    Conclude(camera, Utf16ToUtf8(scheduler.StatusText(outcome.status)), std::move(explanation),
             Utf16ToUtf8(outcome.newVersion));
}

void HeadlessBatch::Upgrade() {
    std::vector<CameraTarget> targets;
    std::vector<int> cameraOfRow;
    for (size_t i = 0; i < cameras_.size(); ++i) {
        Camera& camera = cameras_[i];
        if (camera.identity.outcome != CameraIdentity::Outcome::Identified || camera.skipped)
            continue;
        CameraTarget target = camera.target;
        target.model = Utf8ToUtf16(camera.identity.model);
        target.version = Utf8ToUtf16(camera.identity.version);
        target.serial = Utf8ToUtf16(camera.identity.serial);
        camera.row = static_cast<int>(targets.size());
        targets.push_back(std::move(target));
        cameraOfRow.push_back(static_cast<int>(i));
    }
    if (targets.empty()) return;

    BatchScheduler scheduler(&host_, firmware_);
    bool stopAtOnce = false;
    // Each status a camera reaches is a line; each camera that leaves the batch is concluded
    // and reported; the end of the batch ends the loop.
    struct Listener : CameraListListener {
        HeadlessBatch& run;
        const BatchScheduler& scheduler;
        const std::vector<int>& cameraOfRow;
        const bool& stopAtOnce;
        Listener(HeadlessBatch& r, const BatchScheduler& s, const std::vector<int>& c,
                 const bool& stop)
            : run(r), scheduler(s), cameraOfRow(c), stopAtOnce(stop) {}
        void RowStatusChanged(int row, UpgradeStatus status, Clock::TimePoint) override {
            Camera& camera = run.cameras_[cameraOfRow[row]];
            const std::u16string text = scheduler.StatusText(status);
            if (status == camera.lastStatus || text.empty()) return;
            camera.lastStatus = status;
            if (camera.started.empty() && status != kStandby) camera.started = UtcTimestamp();
            run.Progress(camera, Utf16ToUtf8(text), {},
                         scheduler.Row(row).progress.load() / (kProgressMax / 100));
        }
        void RowFinished(int row, const BatchOutcome& outcome) override {
            run.ConcludeRow(run.cameras_[cameraOfRow[row]], outcome, scheduler);
            run.WriteReport();
        }
        void BatchOver() override {
            if (!stopAtOnce) run.host_.Quit(0);
        }
    } listener(*this, scheduler, cameraOfRow, stopAtOnce);
    scheduler.AddListener(&listener);
    scheduler.SetRowLimit(kMaxCommandLineBatchRows);
    scheduler.Build(targets);
    scheduler.SetJournalMode(JournalMode::CommandLineBatch);
    scheduler.SetSettingsChoice({.retain = request_.retain, .keepBackup = request_.backup});
    scheduler.SetParallel(request_.parallel);

    host_.SetTimerHandler([&](WindowTimer id) { scheduler.OnTimer(id); });
    host_.SetAlertHandler([&] {
        if (++signals_ > 1) {
            stopAtOnce = true;
            host_.Quit(0);
            return;
        }
        scheduler.RequestAbort();
        const int inProgress = scheduler.InProgressCount();
        if (inProgress == 0) {
            Notice("stopping: no further camera is started.");
            return;
        }
        Notice("stopping: no further camera is started; " +
               (inProgress == 1 ? std::string("the camera in progress runs to its end")
                                : "the " + std::to_string(inProgress) +
                                      " cameras in progress run to their end") +
               ". Stop again to cut " + (inProgress == 1 ? "it" : "them") +
               " off at once (a camera cut off during its upgrade may need to be upgraded "
               "again, or have its saved settings written back).");
    });
    scheduler.Start();
    host_.Run();

    if (stopAtOnce) StopAtOnce(scheduler, cameraOfRow);
    host_.SetTimerHandler(nullptr);
    host_.SetAlertHandler(nullptr);
    scheduler.RemoveListener(&listener);
}

void HeadlessBatch::StopAtOnce(BatchScheduler& scheduler, const std::vector<int>& cameraOfRow) {
    // A camera that reached its final status since the last tick keeps it: the scheduler
    // settles it (and the row-finished handler reports it) before the rest are cut off. The
    // abort is in, so these ticks start no camera.
    auto anyFinal = [&] {
        for (int row = 0; row < scheduler.RowCount(); ++row) {
            const auto queued = scheduler.Queued(row);
            if (queued && IsFinalStatus(queued->status)) return true;
        }
        return false;
    };
    for (int tick = 0; tick < 3 && anyFinal(); ++tick)
        scheduler.OnTimer(WindowTimer::BatchScheduler);

    // Every camera still in the queue is cut off when the scheduler goes.
    for (int row = 0; row < scheduler.RowCount(); ++row) {
        const auto queued = scheduler.Queued(row);
        if (!queued) continue;
        Camera& camera = cameras_[cameraOfRow[row]];
        const UpgradeStatus status = queued->status;
        const std::string statusText = Utf16ToUtf8(scheduler.StatusText(status));
        if (status == kStandby) {
            Conclude(camera, kNotStarted, "The batch was stopped before this camera's turn.");
            continue;
        }
        if (IsFinalStatus(status)) {
            // Reached in the instant since the ticks above.
            const int explanationId = StatusExplanationTextId(status);
            camera.finalStatus = status;
            Conclude(
                camera, statusText,
                explanationId ? PrintedText(MessageCatalogue::Text(explanationId, &host_)) : "",
                Utf16ToUtf8(queued->newVersion));
        } else if (!IsPastUpload(status)) {
            Conclude(camera, kInterrupted,
                     "Stopped at once while " + statusText +
                         "; the camera may need to be upgraded again.");
        } else if (!queued->unrestoredSettingsPath.empty()) {
            camera.settingsFile = queued->unrestoredSettingsPath;
            // The new firmware went out (the saved settings are settled from then on) and the
            // settings did not go back: where they are is what the user needs to put them back.
            Conclude(camera, kInterrupted,
                     "Stopped at once while " + statusText +
                         ", after the new firmware was sent; settings not restored, kept in " +
                         queued->unrestoredSettingsPath + ".");
        } else {
            Conclude(camera, kInterrupted,
                     "Stopped at once while " + statusText +
                         ", after the new firmware was sent; its new version was not confirmed.");
        }
        camera.interrupted = !IsFinalStatus(status);
        TellConclusion(camera);
    }
    Notice("stopped at once.");
}

// ---- The dry run -------------------------------------------------------------------------

void HeadlessBatch::DryRun() {
    // The identified cameras, one after the other: the checks of a batch start, read-only.
    for (Camera& camera : cameras_) {
        if (camera.concluded) continue;
        if (g_stopSignals.load() > 0) {
            ++signals_;
            Notice("stopping: no further camera is checked.");
            return;
        }
        camera.started = UtcTimestamp();
        CameraTarget target = camera.target;
        target.model = Utf8ToUtf16(camera.identity.model);
        target.version = Utf8ToUtf16(camera.identity.version);
        target.serial = Utf8ToUtf16(camera.identity.serial);
        const DryRunCheck check = CheckAsBatchStart(target, firmware_);
        switch (check.verdict) {
            case DryRunCheck::Verdict::WouldUpgrade:
                camera.dryOutcome = "would_upgrade";
                camera.dryRunSettled = true;
                Conclude(camera, "Would upgrade",
                         "from " + camera.report.oldVersion + " to " + CarriedVersion());
                break;
            case DryRunCheck::Verdict::LoginRefused:
                camera.dryOutcome = "login_refused";
                Conclude(camera, "Login refused", check.explanation);
                break;
            case DryRunCheck::Verdict::NoAnswer:
                camera.dryOutcome = "no_answer";
                Conclude(camera, "No answer", check.explanation);
                break;
        }
        TellConclusion(camera);
        WriteReport();
    }
}

int HeadlessBatch::Run() {
    if (const int refused = ReadInputs(); refused != 0) return refused;
    // The journals say which cameras are open and the claims which are taken: a state folder
    // that is not the user's own is never used.
    if (const std::string problem = StateFolderProblem(); !problem.empty()) return Refuse(problem);
    firmware_ = EmbeddedBatchFirmware(&host_);
    startedAt_ = UtcTimestamp();
    // Written before any camera is asked: a report that cannot be written stops the run here.
    if (report_.GetKind() == ReportDestination::Kind::File) {
        std::string error;
        if (!report_.Write(ReportText(), false, error))
            return Refuse("cannot write the report: " + error);
    }
    if (request_.dryRun) {
        for (OpenCamera& open : ListOpenCameras()) interrupted_.push_back(std::move(open.camera));
    }
    {
        g_stopSignals.store(0);
        StopSignals signals(host_);
        // A dry run changes nothing: it only says which listed cameras need a recovery.
        if (!request_.dryRun) RecoverOpenCameras();
        if (signals_ == 0) Identify();
        if (signals_ == 0) request_.dryRun ? DryRun() : Upgrade();
    }
    for (Camera& camera : cameras_) {
        if (!camera.concluded)
            Conclude(camera, kNotStarted, "The batch was stopped before this camera's turn.");
    }
    std::vector<BatchReportRow> rows;
    bool allSettled = true;
    for (const Camera& camera : cameras_) {
        rows.push_back(camera.report);
        allSettled =
            allSettled && (request_.dryRun ? camera.dryRunSettled
                                           : camera.finalStatus == kCompleted || camera.skipped);
    }
    endedAt_ = UtcTimestamp();
    progress_.Text("\n" + BatchReportTable(rows));
    const bool reported = WriteReport(true);
    if (signals_ > 0) return kBatchExitStopped;
    return allSettled && reported ? kBatchExitCompleted : kBatchExitNotCompleted;
}

}  // namespace

int RunHeadlessBatch(const BatchRequest& request, std::FILE* out, std::FILE* err) {
    return HeadlessBatch(request, out, err).Run();
}

}  // namespace quor
