#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lists/BatchReport.h"

namespace quor {

// `text` as a JSON string, quotes included: the quote, the backslash and every C0 control
// escaped (the short forms where JSON has them, \u00XX otherwise), DEL and C1 controls as
// \u00XX too. Bytes that are no UTF-8 become "?" (see PrintableText for what camera texts
// already went through), so the result is always valid JSON.
std::string JsonString(std::string_view text);

// What a batch report says of the run as a whole.
struct JsonReportRun {
    std::string toolVersion;      // "2.0.2.1"
    std::string firmwareVersion;  // the version the tool carries, "1.11"
    std::string startedAt;        // UTC, "2026-01-31T12:00:00Z"
    std::string endedAt;          // empty while the batch runs
    // The options of the run.
    std::string list;
    std::string user;
    bool retain = false;
    bool backup = false;
    bool skipCurrent = false;
    int parallel = 2;
    bool dryRun = false;
};

// The version of the JSON formats (the report, the discovery lines, the progress lines): a
// reader refuses a larger one. Fields may be added within a version.
constexpr int kJsonFormatVersion = 1;

// One camera of the report: the row of the CSV report and what JSON adds. Every empty text is
// written as null (not known).
struct JsonReportCamera {
    BatchReportRow row;  // its address and new version are not written (host and versionAfter)
    std::string host;    // "a.b.c.d"
    int port = 80;
    std::string mac;    // when known
    std::string model;  // as the camera named itself
    // The version the camera last answered (also after a failure).
    std::string versionAfter;
    // "completed", "failed", "skipped", "not_started", "interrupted", or "pending" while the
    // batch has not settled the camera; a dry run's "would_upgrade", "would_skip",
    // "needs_recovery", "no_answer", "not_supported" or "login_refused".
    std::string outcome;
    std::string started;  // UTC: when its start checks began
    std::string ended;    // UTC: when it reached its outcome
    // The camera's saved settings file when it is kept on disk (Backup, or settings that could
    // not be written back); empty otherwise.
    std::string settingsFile;
};

// The report as one JSON object: {"format_version": 1, "run": {...}, "cameras": [{...}, ...]},
// with every key always present (an unknown value null), ending with a LF. docs/json-formats.md
// describes it.
std::string BatchReportJson(const JsonReportRun& run, const std::vector<JsonReportCamera>& cameras);

// True for a report path that names a JSON file: it ends in ".json", in any case.
bool IsJsonReportPath(const std::string& path);

// The current time, UTC, as the report writes it ("2026-01-31T12:00:00Z").
std::string UtcTimestamp();

}  // namespace quor
