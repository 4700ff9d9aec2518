/*
 * Builds the batch report as JSON text by hand. JsonString escapes each text, the small helpers in
 * the anonymous namespace turn a key and a value into one "key": value member, and Object joins
 * members into an indented object. BatchReportJson nests a run object and a cameras array under
 * the format version. IsJsonReportPath and UtcTimestamp stand apart: one picks the format from a
 * path, the other stamps times.
 */
#include "lists/JsonReport.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "lists/BatchReport.h"
#include "resources/TextCodec.h"

namespace quor {
namespace {

// `json` must already be encoded JSON and goes in unchanged; only the key is escaped.
std::string Field(const char* key, const std::string& json) {
    return JsonString(key) + ": " + json;
}

std::string Text(const char* key, const std::string& value) {
    return Field(key, JsonString(value));
}

// A text that may be unknown: null when empty.
std::string Known(const char* key, const std::string& value) {
    // An empty value gives the bare literal null, not the quoted text "null".
    return Field(key, value.empty() ? "null" : JsonString(value));
}

std::string Flag(const char* key, bool value) { return Field(key, value ? "true" : "false"); }

std::string Number(const char* key, int value) { return Field(key, std::to_string(value)); }

// Fields joined as the members of one object, each on its own line at `indent`.
std::string Object(const std::vector<std::string>& fields, const std::string& indent) {
    // The first member follows a bare newline and each later one a comma and newline. With indent
    // "  " and members a, b the result is "{\n    a,\n    b\n  }"; with no members it is "{\n  }".
    std::string text = "{";
    for (size_t k = 0; k < fields.size(); ++k)
        text += (k ? ",\n" : "\n") + indent + "  " + fields[k];
    return text + "\n" + indent + "}";
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    // `i` moves on by the decoded length, so a multi-byte character is copied whole and never
    // split.
    for (size_t i = 0; i < text.size();) {
        const Utf8Char ch = DecodeUtf8At(text, i);
        const size_t length = ch.length;
        if (length == 0) {
            // No UTF-8: a JSON reader would refuse the whole document for it.
            json += '?';
            ++i;
            continue;
        }
        // The ASCII tests below look only at the first byte; the lead byte of a multi-byte UTF-8
        // character is above 0x7F, so it never matches them.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const auto code = static_cast<unsigned>(ch.code);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += text[i];
        } else if (c == '\n') {
            json += "\\n";
        } else if (c == '\r') {
            json += "\\r";
        } else if (c == '\t') {
            json += "\\t";
        } else if (IsTerminalControl(code)) {
            // The other C0 controls, DEL, the C1 controls and the bidirectional embeddings,
            // overrides and isolates (which turn a viewer's line around): escaped, never raw.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", code);
            json += escaped;
        } else {
            // Every other character, valid non-ASCII included, is copied as its original bytes.
            json.append(text.substr(i, length));
        }
        i += length;
    }
    return json + "\"";
}

std::string BatchReportJson(const JsonReportRun& run,
                            const std::vector<JsonReportCamera>& cameras) {
    // The options object uses indent "    ", one step deeper than the run object's "  ", so its
    // closing brace lines up inside run.
    const std::string runObject = Object(
        {
            Text("tool_version", run.toolVersion),
            Text("firmware_version", run.firmwareVersion),
            Text("started", run.startedAt),
            Known("ended", run.endedAt),
            Field("options", Object({Text("list", run.list), Text("user", run.user),
                                     Flag("retain", run.retain), Flag("backup", run.backup),
                                     Flag("skip_current", run.skipCurrent),
                                     Number("parallel", run.parallel), Flag("dry_run", run.dryRun)},
                                    "    ")),
        },
        "  ");
    std::string list = "[";
    for (size_t k = 0; k < cameras.size(); ++k) {
        const JsonReportCamera& c = cameras[k];
        // Each camera object starts on its own line, four spaces in.
        list += (k ? ",\n    " : "\n    ") +
                Object({Text("address", c.host), Number("port", c.port), Known("mac", c.mac),
                        Known("model", c.model), Known("serial", c.row.serial),
                        Known("version_before", c.row.oldVersion),
                        Known("version_after", c.versionAfter), Text("outcome", c.outcome),
                        Text("status", c.row.finalStatus), Known("explanation", c.row.explanation),
                        Known("settings_file", c.settingsFile), Known("started", c.started),
                        Known("ended", c.ended)},
                       "    ");
    }
    // No cameras gives "[]" on one line; otherwise the closing bracket gets its own line at two
    // spaces.
    list += cameras.empty() ? "]" : "\n  ]";
    return "{\n  " + Number("format_version", kJsonFormatVersion) + ",\n  " +
           Field("run", runObject) + ",\n  " + Field("cameras", list) + "\n}\n";
}

bool IsJsonReportPath(const std::string& path) {
    constexpr std::string_view kSuffix = ".json";
    // A path of ".json" alone, or anything shorter, is refused because a name must come before the
    // suffix.
    if (path.size() <= kSuffix.size()) return false;
    const std::string_view end = std::string_view(path).substr(path.size() - kSuffix.size());
    // Only the path's bytes are lowered, since the suffix is already lower case: "REPORT.JSON"
    // matches.
    return std::equal(end.begin(), end.end(), kSuffix.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

std::string UtcTimestamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    // gmtime_r, the POSIX reentrant form, fills `utc` without shared static storage.
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace quor
