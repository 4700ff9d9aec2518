/*
 * Upgrades the cameras of a list file without a window, printing one line per camera event to
 * `out` and notices to `err`. Run fixes the order. ReadInputs refuses a bad password file, list or
 * report path before any camera is asked. The embedded firmware is then loaded and a first report
 * written. Identify and Upgrade then run on one TimerLoopHost loop under a StopSignals guard, and
 * every camera still open is concluded before the summary table and last report. Each Camera owns
 * its report row, which each conclusion updates and WriteReport rewrites whole. SIGINT and SIGTERM
 * become loop alerts, and each phase's alert handler decides what stopping means.
 */
#include "app/HeadlessBatch.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "camera/CameraHttpClient.h"
#include "camera/UpgradeStatus.h"
#include "lists/BatchReport.h"
#include "lists/BatchScheduler.h"
#include "lists/CameraEntry.h"
#include "lists/CameraIdentifier.h"
#include "lists/CameraListReader.h"
#include "platform/Files.h"
#include "platform/TimerLoopHost.h"
#include "resources/MessageCatalogue.h"
#include "resources/TextCodec.h"

namespace quor {
namespace {

constexpr const char* kProgram = "quor-upgrade";
// More than any password a camera takes: the first line is looked for in this much.
constexpr size_t kMaxPasswordFileRead = 4096;

const char* const kNotStarted = "Not started";
const char* const kInterrupted = "Interrupted";
// Every report row starts with this status, so a report written mid-run shows which cameras had
// not finished.
const char* const kPending = "Pending";

// ---- Stop signals ------------------------------------------------------------------------

std::atomic<TimerLoopHost*> g_signalHost{nullptr};
// A signal handler may only use lock-free atomics, so this guarantees that the load in
// OnStopSignal is usable there.
static_assert(std::atomic<TimerLoopHost*>::is_always_lock_free);

// Does nothing but alert the loop; with no guard alive the pointer is null and the signal is
// dropped.
extern "C" void OnStopSignal(int) {
    if (TimerLoopHost* host = g_signalHost.load()) host->Alert();
}

// SIGINT and SIGTERM reach the loop as alerts while the guard lives. A SIGINT that the program
// was started to ignore (a background job of a script) stays ignored.
class StopSignals {
  public:
    explicit StopSignals(TimerLoopHost& host) {
        // Stored before any handler is installed, so a signal arriving just after sigaction
        // already finds the host.
        g_signalHost.store(&host);
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        // With SA_RESTART, system calls interrupted by the signal are restarted instead of failing
        // with EINTR.
        action.sa_flags = SA_RESTART;
        for (int k = 0; k < 2; ++k) {
            sigaction(kSignals[k], nullptr, &previous_[k]);
            // The previous disposition is saved even when it is skipped, so the destructor's
            // restore writes SIG_IGN back unchanged.
            if (kSignals[k] == SIGINT && previous_[k].sa_handler == SIG_IGN) continue;
            sigaction(kSignals[k], &action, nullptr);
        }
    }
    ~StopSignals() {
        // Handlers are put back before the host pointer is cleared.
        for (int k = 0; k < 2; ++k) sigaction(kSignals[k], &previous_[k], nullptr);
        g_signalHost.store(nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    static constexpr int kSignals[2] = {SIGINT, SIGTERM};
    struct sigaction previous_[2]{};
};

// ---- Small helpers -----------------------------------------------------------------------

bool IsUtf8(const std::string& text) { return Utf16ToUtf8(Utf8ToUtf16(text)) == text; }

// A message text of the catalogue as one would print it: UTF-8, LF line ends, no last line end.
std::string PrintedText(const std::u16string& text) {
    std::string printed;
    for (char c : Utf16ToUtf8(text)) {
        // Every carriage return is dropped, not only those before a line feed, and trailing line
        // feeds are trimmed: u"Done\r\n" becomes "Done".
        if (c != '\r') printed += c;
    }
    while (!printed.empty() && printed.back() == '\n') printed.pop_back();
    return printed;
}

// Non-empty lines of a list text up to its first zero byte, counted as the reader counts them.
int CountListLines(const std::string& bytes) {
    // A line is a run of characters other than CR and LF, so blank lines and CRLF pairs add
    // nothing: "a\r\n\r\nb\n" counts 2.
    int lines = 0;
    bool inLine = false;
    for (char c : bytes) {
        if (c == '\0') break;
        if (c == '\r' || c == '\n') {
            inLine = false;
        } else if (!inLine) {
            inLine = true;
            ++lines;
        }
    }
    return lines;
}

// ---- The run -----------------------------------------------------------------------------

class HeadlessBatch {
  public:
    HeadlessBatch(const BatchRequest& request, std::FILE* out, std::FILE* err)
        : request_(request), out_(out), err_(err) {
        // Message boxes raised through the host, by catalogue lookups for instance, become notices
        // on `err` and need no answer.
        host_.SetBoxHandler([this](const std::u16string& text, const std::u16string&, unsigned) {
            Notice(PrintedText(text));
        });
    }

    int Run();

  private:
    // One camera of the list, in list order.
    struct Camera {
        CameraTarget target;
        std::string address;  // as every list shows it
        CameraIdentity identity;
        // Index into the scheduler's rows, which hold only identified cameras; it stays -1 for the
        // others.
        int row = -1;  // its row in the batch, when it went there
        // The last status printed, so that a repeated status report prints no second line.
        int lastStatus = -1;
        // The status code the camera ended with in the batch; -1 when it never got there.
        // It alone decides success.
        int finalStatus = -1;
        // Set once the report row has its final status; Run concludes every camera still unset as
        // not started.
        bool concluded = false;
        BatchReportRow report;
    };

    int Refuse(const std::string& message) {
        Notice(message + "\nNothing was sent to any camera.");
        // Every call comes from ReadInputs or from the first report write in Run, all before
        // Identify, which is what makes the added sentence hold.
        return kBatchExitRefused;
    }
    void Notice(const std::string& text) {
        std::fputs((std::string(kProgram) + ": " + text + "\n").c_str(), err_);
        // Flushed each time, so that lines reach a pipe or a log while the batch runs, in event
        // order.
        std::fflush(err_);
    }
    void Line(const Camera& camera, const std::string& text) {
        std::fputs((camera.address + " " + text + "\n").c_str(), out_);
        std::fflush(out_);
    }

    int ReadInputs();
    int ReadList(const std::string& password);
    void Identify();
    void Upgrade();
    void Conclude(Camera& camera, std::string status, std::string explanation,
                  std::string newVersion = {});
    void ConcludeRow(Camera& camera, const BatchScheduler& scheduler);
    std::string ModelName() const {
        return firmware_.modelNames.empty() ? std::string() : firmware_.modelNames.front();
    }
    std::string ReportCsv() const;
    // Replaces the report with what is known now; false (told once) when it cannot be written.
    bool WriteReport();

    // Held by reference: the request must outlive the batch, which RunHeadlessBatch ensures by
    // running a temporary within one expression.
    const BatchRequest& request_;
    std::FILE* const out_;
    std::FILE* const err_;
    TimerLoopHost host_;
    BatchFirmware firmware_;
    std::vector<Camera> cameras_;
    // Counts stop alerts across both phases. One during identification makes Run skip Upgrade.
    // During the upgrade, the first stops new starts and the second cuts off at once.
    int signals_ = 0;
    bool reportFailureTold_ = false;
};

int HeadlessBatch::ReadInputs() {
    std::string password, error;
    if (!ReadPasswordFile(request_.passwordFile, password, error)) return Refuse(error);
    // The limit is counted in UTF-16 code units, not bytes: "é" takes two bytes but one unit.
    if (Utf8ToUtf16(password).size() > static_cast<size_t>(kMaxCredentialLength)) {
        return Refuse("the password in " + request_.passwordFile + " is longer than " +
                      std::to_string(kMaxCredentialLength) + " characters");
    }
    if (const int refused = ReadList(password); refused != 0) return refused;
    if (request_.reportPath) {
        // The report is replaced whole: it must never take the place of an input.
        std::error_code ec;
        for (const std::string* input : {&request_.listPath, &request_.passwordFile}) {
            if (std::filesystem::equivalent(*request_.reportPath, *input, ec))
                return Refuse("the report " + *request_.reportPath + " would replace " + *input);
        }
    }
    return 0;
}

int HeadlessBatch::ReadList(const std::string& password) {
    const std::string& path = request_.listPath;
    std::string bytes;
    // Checked first so that a missing file gets its own message, separate from a read failure.
    if (!IsFile(path)) return Refuse("cannot read the camera list " + path + ": no such file");
    if (!LoadCameraListFile(path, bytes)) {
        const auto size = FileSize(path);
        if (size && *size > kMaxListTextSize)
            return Refuse("the camera list " + path + " is larger than 1 MiB");
        return Refuse("cannot read the camera list " + path);
    }
    const CameraListResult list = ReadCameraList(bytes);
    if (!list.ok()) return Refuse(path + ": " + PrintedText(CameraListFaultText(list)));
    if (list.entries.empty()) return Refuse(path + ": the list names no camera");
    // Counted on the raw bytes, not on the parsed entries, so the limit follows the text as the
    // reader counts it.
    if (CountListLines(bytes) > kMaxBatchRows) {
        return Refuse(path + ": more than " + std::to_string(kMaxBatchRows) +
                      " cameras; a batch takes at most " + std::to_string(kMaxBatchRows) +
                      " (split the list)");
    }
    // Pairwise comparison over at most kMaxBatchRows entries. Entries are numbered by position
    // plus one: a duplicate of entry index 1 at index 4 is reported as "Line002 and Line005".
    for (size_t i = 0; i < list.entries.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (!SameAddress(list.entries[i].address, list.entries[j].address)) continue;
            char lines[64];
            std::snprintf(lines, sizeof lines, "Line%03zu and Line%03zu", j + 1, i + 1);
            return Refuse(path + ": " + lines + " name the same camera (" +
                          AddressText(list.entries[i].address, 80) +
                          "); a camera is upgraded once per batch");
        }
    }
    const std::u16string user = Utf8ToUtf16(request_.user);
    const std::u16string password16 = Utf8ToUtf16(password);
    // Every camera gets the same user name and password from the request; only the address and web
    // port come from the list.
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
        // Stays in the report if the run ends before this camera is concluded.
        camera.report.explanation = "Not finished when the report was written.";
        cameras_.push_back(std::move(camera));
    }
    return 0;
}

void HeadlessBatch::Conclude(Camera& camera, std::string status, std::string explanation,
                             std::string newVersion) {
    camera.concluded = true;
    camera.report.finalStatus = std::move(status);
    camera.report.explanation = std::move(explanation);
    // The new version is run through PrintableText like the other camera-supplied fields; the
    // default leaves it empty.
    camera.report.newVersion = PrintableText(newVersion);
}

std::string HeadlessBatch::ReportCsv() const {
    std::vector<BatchReportRow> rows;
    rows.reserve(cameras_.size());
    for (const Camera& camera : cameras_) rows.push_back(camera.report);
    return BatchReportCsv(rows);
}

bool HeadlessBatch::WriteReport() {
    // No report was asked for, so there is nothing to fail.
    if (!request_.reportPath) return true;
    std::string error;
    if (ReplaceFile(*request_.reportPath, ReportCsv(), error)) return true;
    // Only the first failure is told; later ones stay silent but still return false, and the last
    // call's result decides Run's exit status.
    if (!reportFailureTold_) Notice("cannot write the report: " + error);
    reportFailureTold_ = true;
    return false;
}

// ---- Identification ----------------------------------------------------------------------

void HeadlessBatch::Identify() {
    CameraIdentifier identifier(&host_, firmware_.modelNames);
    std::vector<CameraTarget> targets;
    // Targets are built in list order, so the index the identifier reports is also the index into
    // cameras_.
    for (const Camera& camera : cameras_) targets.push_back(camera.target);

    identifier.SetHandler([&](int index) {
        Camera& camera = cameras_[index];
        camera.identity = identifier.Results()[index];
        const CameraIdentity& id = camera.identity;
        using Outcome = CameraIdentity::Outcome;
        switch (id.outcome) {
            case Outcome::Identified:
                camera.report.serial = PrintableText(id.serial);
                camera.report.oldVersion = PrintableText(id.version);
                Line(camera, "Found " + PrintableText(id.model) + " version " +
                                 camera.report.oldVersion + " (serial " + camera.report.serial +
                                 ")");
                break;
            case Outcome::NoAnswer:
                Conclude(camera, kNotStarted, "No answer from the camera.");
                break;
            case Outcome::LoginRefused:
                Conclude(camera, kNotStarted,
                         "Login error: the camera refused the user name and password.");
                break;
            case Outcome::WrongModel:
                Conclude(
                    camera, kNotStarted,
                    (id.model.empty() ? std::string("The camera named no model")
                                      : "Model " + PrintableText(id.model) + " is not supported") +
                        "; this tool upgrades the " + ModelName() + " only.");
                break;
            case Outcome::Cancelled:
            case Outcome::Pending:
                Conclude(camera, kNotStarted, "The batch was stopped before this camera's turn.");
                // This path also skips the report write below; Run's last WriteReport covers it.
                return;  // no line: the stop has been told
        }
        // An identified camera is not concluded here: it goes on to the batch.
        if (camera.concluded)
            Line(camera, camera.report.finalStatus + ": " + camera.report.explanation);
        WriteReport();
    });
    host_.SetTimerHandler([&](uintptr_t id) {
        identifier.OnTimer(id);
        // The loop ends once every camera has an answer.
        if (identifier.IsDone()) host_.Quit(0);
    });
    host_.SetAlertHandler([&] {
        // Raising the count keeps Run from calling Upgrade.
        ++signals_;
        Notice("stopping: no camera is started.");
        identifier.Cancel();
        host_.Quit(0);
    });
    identifier.Start(targets);
    // The loop is entered only when identification is still going after Start.
    if (!identifier.IsDone()) host_.Run();
    // The handlers capture this function's identifier and locals, so they are cleared before those
    // go away.
    host_.SetTimerHandler(nullptr);
    host_.SetAlertHandler(nullptr);
}

// ---- The batch ---------------------------------------------------------------------------

void HeadlessBatch::ConcludeRow(Camera& camera, const BatchScheduler& scheduler) {
    const BatchEntry& entry = scheduler.Row(camera.row);
    // A row still in standby when it finishes never started, which is why it is reported as not
    // started rather than with a batch status.
    if (entry.finalState == kStandby) {
        Conclude(camera, kNotStarted, "The batch was aborted before this camera's turn.");
        Line(camera, camera.report.finalStatus + ": " + camera.report.explanation);
        return;
    }
    camera.finalStatus = entry.finalState;
    // An id of 0 means the status has no catalogue explanation, and the explanation starts empty.
    const int explanationId = StatusExplanationTextId(entry.finalState);
    std::string explanation =
        explanationId ? PrintedText(MessageCatalogue::Text(explanationId, &host_)) : "";
    // Settings that could not be written back: the user is told where they are.
    if (const std::u16string kept = scheduler.KeptSettingsText(camera.row); !kept.empty())
        explanation += " " + Utf16ToUtf8(kept);
    // The new version is recorded only for a completed camera.
    Conclude(camera, Utf16ToUtf8(scheduler.StatusText(entry.finalState)), std::move(explanation),
             entry.finalState == kCompleted ? Utf16ToUtf8(entry.cells[3]) : "");
}

void HeadlessBatch::Upgrade() {
    std::vector<CameraTarget> targets;
    std::vector<int> cameraOfRow;
    for (size_t i = 0; i < cameras_.size(); ++i) {
        Camera& camera = cameras_[i];
        // Only identified cameras become rows. If cameras 0 and 2 are identified, they get rows 0
        // and 1, cameraOfRow is {0, 2}, and camera 2's row is 1.
        if (camera.identity.outcome != CameraIdentity::Outcome::Identified) continue;
        CameraTarget target = camera.target;
        target.model = Utf8ToUtf16(camera.identity.model);
        target.version = Utf8ToUtf16(camera.identity.version);
        target.serial = Utf8ToUtf16(camera.identity.serial);
        camera.row = static_cast<int>(targets.size());
        targets.push_back(std::move(target));
        cameraOfRow.push_back(static_cast<int>(i));
    }
    // Nothing to schedule; the cameras left out were concluded during identification or are
    // concluded by Run.
    if (targets.empty()) return;

    BatchScheduler scheduler(&host_, firmware_);
    scheduler.SetStatusHandler([&](int row, int status, Clock::TimePoint) {
        Camera& camera = cameras_[cameraOfRow[row]];
        const std::u16string text = scheduler.StatusText(status);
        // A repeated status, or one without display text, prints nothing and does not update
        // lastStatus.
        if (status == camera.lastStatus || text.empty()) return;
        camera.lastStatus = status;
        Line(camera, Utf16ToUtf8(text));
    });
    scheduler.SetRowFinishedHandler([&](int row) {
        ConcludeRow(cameras_[cameraOfRow[row]], scheduler);
        // The report is rewritten after each camera ends, so it is current if the run is cut
        // short.
        WriteReport();
    });
    scheduler.Build(targets);
    scheduler.SetOptions(request_.retain, request_.backup);

    host_.SetTimerHandler([&](uintptr_t id) {
        scheduler.OnTimer(id);
        // The loop ends when the scheduler stops running, whether all rows finished or an abort
        // drained them.
        if (!scheduler.IsRunning()) host_.Quit(0);
    });
    bool stopAtOnce = false;
    host_.SetAlertHandler([&] {
        // Identification's alert makes Upgrade skip altogether, so the count here starts from 0:
        // the first alert aborts gently and the second quits the loop.
        if (++signals_ > 1) {
            stopAtOnce = true;
            host_.Quit(0);
            return;
        }
        scheduler.RequestAbort();
        int inProgress = 0;
        for (int row = 0; row < scheduler.RowCount(); ++row) {
            const CameraHttpClient* client = scheduler.Client(row);
            // A row counts as in progress when it has a client that is either checking or has left
            // standby; the gentle abort lets these run to their end.
            if (client && (scheduler.IsChecking(row) || client->Status() != kStandby)) ++inProgress;
        }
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
               "again).");
    });
    scheduler.Start();
    host_.Run();

    // Each row with a client is concluded here. A row still checking or in standby counts as not
    // started, and any other is marked interrupted with its status at the stop.
    if (stopAtOnce) {
        // Every camera still in the queue is cut off when the scheduler goes, below.
        for (int row = 0; row < scheduler.RowCount(); ++row) {
            const CameraHttpClient* client = scheduler.Client(row);
            if (!client) continue;
            Camera& camera = cameras_[cameraOfRow[row]];
            const int status = scheduler.IsChecking(row) ? kStandby : client->Status();
            if (status == kStandby) {
                Conclude(camera, kNotStarted, "The batch was stopped before this camera's turn.");
            } else {
                Conclude(camera, kInterrupted,
                         "Stopped at once while " + Utf16ToUtf8(scheduler.StatusText(status)) +
                             "; the camera may need to be upgraded again.");
                Line(camera, camera.report.finalStatus + ": " + camera.report.explanation);
            }
        }
        Notice("stopped at once.");
    }
    host_.SetTimerHandler(nullptr);
    host_.SetAlertHandler(nullptr);
}

int HeadlessBatch::Run() {
    if (const int refused = ReadInputs(); refused != 0) return refused;
    firmware_ = EmbeddedBatchFirmware(&host_);
    // Written before any camera is asked: a report that cannot be written stops the run here.
    if (request_.reportPath) {
        std::string error;
        if (!ReplaceFile(*request_.reportPath, ReportCsv(), error))
            return Refuse("cannot write the report: " + error);
    }
    {
        // The guard covers only the camera phases; once it is destroyed, the previous signal
        // dispositions apply again.
        StopSignals signals(host_);
        Identify();
        if (signals_ == 0) Upgrade();
    }
    for (Camera& camera : cameras_) {
        // Catches cameras left open by a stop, such as those cancelled during identification.
        if (!camera.concluded)
            Conclude(camera, kNotStarted, "The batch was stopped before this camera's turn.");
    }
    std::vector<BatchReportRow> rows;
    bool allCompleted = true;
    for (const Camera& camera : cameras_) {
        rows.push_back(camera.report);
        // Success rests on finalStatus alone; a camera that never reached the batch keeps -1 and
        // makes the run not completed.
        allCompleted = allCompleted && camera.finalStatus == kCompleted;
    }
    std::fputs(("\n" + BatchReportTable(rows)).c_str(), out_);
    std::fflush(out_);
    const bool reported = WriteReport();
    // Completed only when every camera completed and the report, if one was asked for, was
    // written.
    return allCompleted && reported ? kBatchExitCompleted : kBatchExitNotCompleted;
}

}  // namespace

bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error) {
    if (!IsFile(path)) {
        error = "cannot read the password file " + path + ": no such file";
        return false;
    }
    // At most this much is read, since only the first line is wanted.
    std::string bytes(kMaxPasswordFileRead, '\0');
    const int64_t read = ReadFileInto(path, bytes.data(), bytes.size());
    if (read < 0) {
        error = "cannot read the password file " + path;
        return false;
    }
    bytes.resize(static_cast<size_t>(read));
    if (bytes.empty()) {
        error = "the password file " + path + " is empty";
        return false;
    }
    const size_t end = bytes.find('\n');
    // A first line without a newline is accepted whole when the file is shorter than the buffer,
    // but refused when it fills all of it.
    if (end == std::string::npos && bytes.size() == kMaxPasswordFileRead) {
        error = "the first line of the password file " + path + " is too long";
        return false;
    }
    // A file that starts with a newline yields an empty password; "secret\r\nmore" yields
    // "secret".
    password = bytes.substr(0, end);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    // Bytes that do not survive a UTF-8 → UTF-16 → UTF-8 round trip unchanged are refused; a zero
    // byte is checked separately.
    if (!IsUtf8(password) || password.find('\0') != std::string::npos) {
        error = "the password file " + path + " does not hold UTF-8 text";
        return false;
    }
    return true;
}

int RunHeadlessBatch(const BatchRequest& request, std::FILE* out, std::FILE* err) {
    // The temporary batch lives exactly as long as Run, which is all the request reference needs.
    return HeadlessBatch(request, out, err).Run();
}

}  // namespace quor
