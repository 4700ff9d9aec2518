#include "lists/BatchReport.h"

#include <algorithm>
#include <array>

#include "resources/TextCodec.h"

namespace quor {
namespace {

// Every field of the report and the table goes through the safe-text filter, whoever filled it
// (a camera's serial can reach a settings file's path, and so an explanation). A line end of the
// tool's own texts is kept; in the CSV, whose quoting and formula guard hold them, so are CRs and
// tabs.
std::string SafeField(const std::string& text, bool csv) {
    std::string safe;
    size_t from = 0;
    auto kept = [&](char c) { return c == '\n' || (csv && (c == '\r' || c == '\t')); };
    for (size_t at = 0; at <= text.size(); ++at) {
        if (at < text.size() && !kept(text[at])) continue;
        safe += PrintableText(std::string_view(text).substr(from, at - from));
        if (at < text.size()) safe += text[at];
        from = at + 1;
    }
    return safe;
}

std::string CsvField(const std::string& raw) {
    const std::string text = SafeField(raw, true);
    // A spreadsheet computes a field that begins like a formula (a serial "+1+1", say): such a
    // field is written as text, behind a leading apostrophe.
    const bool formula =
        !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    const std::string value = formula ? "'" + text : text;
    const bool quote = value.find_first_of(",\"\r\n") != std::string::npos ||
                       (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!quote) return value;
    std::string field = "\"";
    for (char c : value) {
        if (c == '"') field += '"';
        field += c;
    }
    return field + "\"";
}

// Characters a terminal shows for UTF-8 text: every byte but the continuation bytes.
size_t DisplayWidth(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

bool IsTerminalControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

std::string BatchReportCsv(const std::vector<BatchReportRow>& rows) {
    std::string csv = "address,serial,old version,new version,final status,explanation\n";
    for (const BatchReportRow& row : rows) {
        csv += CsvField(row.address) + "," + CsvField(row.serial) + "," + CsvField(row.oldVersion) +
               "," + CsvField(row.newVersion) + "," + CsvField(row.finalStatus) + "," +
               CsvField(row.explanation) + "\n";
    }
    return csv;
}

std::string BatchReportTable(const std::vector<BatchReportRow>& rows) {
    using Line = std::array<std::string, 5>;
    std::vector<Line> lines = {
        {"Address", "Old version", "New version", "Final status", "Explanation"}};
    for (const BatchReportRow& row : rows) {
        Line line = {row.address, row.oldVersion, row.newVersion, row.finalStatus, row.explanation};
        for (std::string& cell : line) {
            cell = SafeField(cell, false);
            if (cell.empty()) cell = "-";
        }
        lines.push_back(std::move(line));
    }
    std::array<size_t, 5> widths{};
    for (const Line& line : lines) {
        for (size_t k = 0; k < widths.size(); ++k)
            widths[k] = std::max(widths[k], DisplayWidth(line[k]));
    }
    std::string table;
    for (const Line& line : lines) {
        std::string text;
        for (size_t k = 0; k < line.size(); ++k) {
            text += line[k];
            // The last column is not padded: no line ends in blanks.
            if (k + 1 < line.size())
                text += std::string(widths[k] - DisplayWidth(line[k]) + 2, ' ');
        }
        table += text + "\n";
    }
    return table;
}

std::string PrintableText(std::string_view text) {
    std::string printable;
    printable.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Utf8Char ch = DecodeUtf8At(text, i);
        if (ch.length == 0) {
            // Each byte of a sequence that is no UTF-8 stands for itself.
            printable += '?';
            ++i;
            continue;
        }
        printable += IsTerminalControl(ch.code) ? std::string_view("?") : text.substr(i, ch.length);
        i += ch.length;
    }
    return printable;
}

}  // namespace quor
