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
};

// One camera of the report: the row of the CSV report and what JSON adds.
struct JsonReportCamera {
    BatchReportRow row;
    std::string host;  // "a.b.c.d"
    int port = 80;
    std::string model;  // as the camera named itself; empty when it did not
    // "completed", "failed", "skipped", "not started", "interrupted", or "pending" while the
    // batch has not settled the camera.
    std::string outcome;
    // The camera's saved settings file when it is kept on disk (Backup, or settings that could
    // not be written back); empty otherwise.
    std::string settingsFile;
};

// The report as one JSON object: {"run": {...}, "cameras": [{...}, ...]}, with every key
// always present (an empty text is "", an unknown end time null), ending with a LF.
std::string BatchReportJson(const JsonReportRun& run, const std::vector<JsonReportCamera>& cameras);

// True for a report path that names a JSON file: it ends in ".json", in any case.
bool IsJsonReportPath(const std::string& path);

// The current time, UTC, as the report writes it ("2026-01-31T12:00:00Z").
std::string UtcTimestamp();

}  // namespace quor
