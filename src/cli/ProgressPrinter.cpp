/*
 * Writes a batch's progress, either as text lines or as one JSON object a line, through an
 * OutputStream that stops writing after its first failed write or flush.
 */
#include "cli/ProgressPrinter.h"

#include <unistd.h>

#include <chrono>
#include <ctime>

#include "lists/BatchReport.h"
#include "lists/JsonReport.h"

namespace quor {

void OutputStream::Write(const std::string& text) {
    if (gone_ || file_ == nullptr) return;
    // Each write is flushed, so each line leaves as it happens and a reader that has gone is found
    // at once.
    if (std::fputs(text.c_str(), file_) == EOF || std::fflush(file_) == EOF) gone_ = true;
}

std::string UtcTimestampMs() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // This is the milliseconds past the second: an epoch count of 5123 ms gives 123, printed as
    // ".123".
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // strftime filled 19 characters; the milliseconds and the Z follow them within the 40-byte
    // buffer.
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms));
    return text;
}

ProgressPrinter::ProgressPrinter(std::FILE* to, bool json)
    : out_(to), json_(json), timed_(to != nullptr && !::isatty(::fileno(to))) {}

void ProgressPrinter::Event(const ProgressEvent& e) {
    if (json_) {
        out_.Write(
            "{\"time\": " + JsonString(UtcTimestampMs()) + ", \"address\": " + JsonString(e.host) +
            ", \"port\": " + std::to_string(e.port) + ", \"status\": " + JsonString(e.status) +
            ", \"explanation\": " + (e.explanation.empty() ? "null" : JsonString(e.explanation)) +
            ", \"percent\": " + (e.percent ? std::to_string(*e.percent) : "null") + "}\n");
        return;
    }
    std::string text = e.text;
    // A status "Uploading" with no explanation gives "Uploading"; with an explanation it gives
    // "<status>: <explanation>".
    if (text.empty()) text = e.explanation.empty() ? e.status : e.status + ": " + e.explanation;
    // What follows the address may carry a camera's bytes (its serial names its settings file):
    // it reaches the terminal through the safe-text filter.
    out_.Write((timed_ ? UtcTimestamp() + " " : std::string()) + e.shownAddress + " " +
               PrintableText(text) + "\n");
}

void ProgressPrinter::Text(const std::string& text) {
    if (!json_) out_.Write(text);
}

}  // namespace quor
