#include "lists/BatchReport.h"

#include <algorithm>
#include <array>

namespace quor {
namespace {

std::string CsvField(const std::string& value) {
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
    std::string printable(text);
    for (char& c : printable) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return printable;
}

}  // namespace quor
