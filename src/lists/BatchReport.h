#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quor {

// One camera of a finished (or interrupted) batch, as the report and the final table give it.
struct BatchReportRow {
    std::string address;  // "a.b.c.d", or "a.b.c.d:port" when the port is not 80
    std::string serial;
    std::string oldVersion;   // without "ver"; "unknown" for the emergency firmware
    std::string newVersion;   // the version the camera reported after a completed upgrade
    std::string finalStatus;  // "Completed", "Error3", "Not started", ...
    std::string explanation;
};

// The report as CSV: the header line "address,serial,old version,new version,final status,
// explanation", then one line per row; every line ends with LF. A field that begins with "=",
// "+", "-", "@", a tab or a CR gets a leading "'" (a spreadsheet would compute it). A field that
// holds a comma, a double quote, a CR or a LF, or that begins or ends with a space, is put in
// double quotes with its double quotes doubled.
std::string BatchReportCsv(const std::vector<BatchReportRow>& rows);

// The final table for a terminal: a header line and one line per row, columns Address, Old
// version, New version, Final status and Explanation, aligned, with "-" for an empty value.
std::string BatchReportTable(const std::vector<BatchReportRow>& rows);

// Text a camera sent, made safe to print: each C0 or C1 control, DEL, bidirectional embedding,
// override or isolate (U+202A to U+202E, U+2066 to U+2069), and each byte that is no part of
// well-formed UTF-8 becomes "?", so that a reply can neither drive the terminal nor break or
// turn around a line of the report. Other UTF-8 text is kept.
std::string PrintableText(std::string_view text);

// What a terminal or a text viewer would take as an order rather than a character: the C0 and
// C1 controls (U+009B starts a control sequence in many terminals), DEL, and the bidirectional
// embeddings, overrides and isolates, which turn the text that follows around.
bool IsTerminalControl(char32_t cp);

}  // namespace quor
