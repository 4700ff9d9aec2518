#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace quor {

// What --batch asks for: the cameras of a list file upgraded by the batch scheduler, without a
// window.
struct BatchRequest {
    std::string listPath;      // "-": standard input
    bool retain = false;       // save each camera's settings before the upgrade, restore them after
    bool backup = false;       // keep the saved settings files (only with retain)
    std::string user;          // the cameras' administrator
    std::string passwordFile;  // "-": standard input; empty with askPassword
    // Prompt for the password on the terminal, echo off (--ask-password).
    bool askPassword = false;
    // "-" writes the report to standard output (the progress lines then go to standard error).
    std::optional<std::string> reportPath;
    // The report as JSON rather than CSV (--report-format json, or a report path ending in
    // ".json").
    bool jsonReport = false;
    // Leave out every camera that already reports the firmware version the tool carries.
    bool skipCurrent = false;
    // Cameras in progress at once (1 to 64); the firmware uploads still go one at a time.
    int parallel = 2;
    // Only ask every camera who it is and check the login, and say what a batch would do.
    bool dryRun = false;
    // One JSON object per status change instead of the progress lines (--progress json).
    bool progressJson = false;
};

// Exit statuses of a batch without a window.
constexpr int kBatchExitCompleted = 0;     // every camera of the list completed its upgrade
constexpr int kBatchExitNotCompleted = 1;  // a camera did not (or the report was not written)
constexpr int kBatchExitRefused = 2;       // the request or its files were refused: nothing sent
constexpr int kBatchExitStopped = 3;       // a stop signal ended the batch before its end

// Runs the batch: reads the password file and the list, identifies every camera of the list
// ("inq=system", two at a time), then upgrades the supported ones with the batch scheduler on
// this thread's own loop, two at a time, exactly as the batch page does (or `parallel` at a
// time, one upload at a time). With `skipCurrent`, a camera already on the carried version is
// reported as skipped and counts as settled. Prints one line per
// status change on `out` ("<address> <status>", the address as the lists show it: the port
// only when it is not 80), then the final table; problems and notices go to `err`. With a
// report path the CSV report is replaced as the batch moves on and at its end.
//
// SIGINT, SIGTERM or SIGHUP aborts the batch as the page's Abort does: no camera starts any
// more, the cameras in progress run to their end. A second one stops at once: every camera's
// work is cancelled, and the cameras cut off are reported as interrupted (a camera that had
// reached its final status keeps it). An output that goes away (a closed pipe or terminal) is
// no longer written to; the batch and its report go on.
int RunHeadlessBatch(const BatchRequest& request, std::FILE* out, std::FILE* err);

}  // namespace quor
