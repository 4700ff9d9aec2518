/*
 * Runs --recover. After settling where the report goes and checking the state folder, it takes the
 * interrupted runs one after the other and recovers each run's cameras in order. For each camera
 * it prints one line and collects one report row. A run whose journal is not closed stays locked
 * in `kept` until the function returns. The final table and the report close the run; the exit
 * status is settled only when every camera settled and the report was written.
 */
#include "cli/RecoveryRun.h"

#include <memory>
#include <string>
#include <vector>

#include "cli/ReportDestination.h"
#include "journal/RecoverySession.h"
#include "lists/BatchReport.h"
#include "platform/Files.h"

namespace quor {
namespace {

constexpr const char* kProgram = "quor-upgrade";

void Write(std::FILE* to, const std::string& text) {
    if (to == nullptr) return;
    std::fputs(text.c_str(), to);
    std::fflush(to);
}

}  // namespace

int RunRecovery(const RecoverRequest& request, std::FILE* stdOut, std::FILE* err) {
    auto notice = [&](const std::string& text) {
        Write(err, std::string(kProgram) + ": " + text + "\n");
    };
    // Where the report goes is settled before any camera is asked anything; a report on
    // standard output takes it whole, and the lines go to standard error.
    ReportDestination report;
    if (request.reportPath) {
        std::string error;
        if (!report.Choose(*request.reportPath, stdOut, error)) {
            notice(error + "\nNothing was sent to any camera.");
            return kRecoverExitRefused;
        }
    }
    // The per-camera lines and the table go to standard error when the report takes standard
    // output.
    std::FILE* const out =
        report.GetKind() == ReportDestination::Kind::StandardOutput ? err : stdOut;
    std::vector<BatchReportRow> rows;
    bool allSettled = true;
    bool anyRun = false;
    // This tells the problem itself; a false result then makes the exit status unsettled.
    auto writeReport = [&]() {
        std::string error;
        if (report.Write(BatchReportCsv(rows), true, error)) return true;
        notice("cannot write the report: " + error);
        return false;
    };
    // Runs that keep cameras for the next try stay locked until the end, so that the look
    // for the next interrupted run passes them by.
    std::vector<std::unique_ptr<RecoverySession>> kept;
    if (const std::string problem = StateFolderProblem(); !problem.empty()) {
        notice(problem + ".");
        return kRecoverExitRefused;
    }
    for (;;) {
        JournalScan scan;
        std::unique_ptr<InterruptedRun> run = FindInterruptedRun(scan);
        // The scan's notices are told on every pass, before it is known whether a run was found.
        for (const std::string& foreign : scan.notOurs) notice(foreign + ".");
        for (const std::string& bad : scan.setAside)
            notice("a journal that cannot be trusted was set aside (renamed .bad): " + bad);
        if (!run) break;
        anyRun = true;
        auto owned = std::make_unique<RecoverySession>(std::move(run), EmbeddedRecoveryFirmware());
        RecoverySession& session = *owned;
        notice("recovering the upgrade run of " + session.Contents().started + " (" +
               session.Path() + ")");
        for (size_t i = 0; i < session.Cameras().size(); ++i) {
            const JournalCamera& camera = session.Cameras()[i];
            const RecoveryOutcome outcome = session.Recover(i);
            BatchReportRow row;
            row.address = camera.AddressText();
            // Bytes from the camera and the journal pass through PrintableText before they reach
            // the terminal or the report.
            row.serial = PrintableText(camera.serial);
            row.oldVersion = PrintableText(camera.oldVersion);
            row.newVersion = PrintableText(outcome.version);
            row.finalStatus = outcome.StatusText();
            row.explanation = PrintableText(outcome.text);
            Write(out, row.address + " " + row.finalStatus + ": " + row.explanation + "\n");
            rows.push_back(row);
            allSettled = allSettled && outcome.Settled();
        }
        if (!session.CloseIfSettled()) {
            notice("the run's journal is kept for the next try: " + session.Path());
            kept.push_back(std::move(owned));
        }
    }
    if (!anyRun) {
        Write(out, "Nothing to recover.\n");
        // With no run found, the report is still written, with no rows.
        return writeReport() ? kRecoverExitSettled : kRecoverExitUnsettled;
    }
    Write(out, "\n" + BatchReportTable(rows));
    const bool reported = writeReport();
    // A run whose cameras all settled but whose report could not be written still exits unsettled.
    return allSettled && reported ? kRecoverExitSettled : kRecoverExitUnsettled;
}

}  // namespace quor
