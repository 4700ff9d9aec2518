#include "lists/CameraListReader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>

#include "lists/BatchReport.h"
#include "platform/WindowHost.h"
#include "resources/MessageCatalogue.h"
#include "resources/MessageIds.h"
#include "resources/TextCodec.h"

namespace quor {
namespace {

constexpr int kMaxCheckedLines = 256;
constexpr size_t kMaxPortCharacters = 5;

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The byte at `i`, or 0 past the end: the text ends at its first zero byte or at its end.
unsigned char At(std::string_view text, size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
}

// Position after the line end at `i`: CR LF, a lone CR (the line end of old Mac files and some
// spreadsheet exports) and a lone LF each end one line, and no byte of the next line goes with
// them.
size_t PastLineEnd(std::string_view text, size_t i) {
    if (At(text, i) == '\r' && At(text, i + 1) == '\n') return i + 2;
    return i + 1;
}

// A UTF-8 byte-order mark that an editor put at the start is no part of the list.
std::string_view WithoutByteOrderMark(std::string_view text) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    return text.substr(0, kBom.size()) == kBom ? text.substr(kBom.size()) : text;
}

// First pass: only the bytes a list may hold, and one kind of separator.
int CheckCharacters(std::string_view text, char& separator) {
    int tabs = 0, colons = 0, commas = 0, lineEnds = 0;
    size_t i = 0;
    while (lineEnds < kMaxCheckedLines) {
        const unsigned char c = At(text, i);
        if (c == 0) break;
        if (IsDigit(c) || c == '.') {
            ++i;
        } else if (c == '\t' || c == ':' || c == ',') {
            ++(c == '\t' ? tabs : c == ':' ? colons : commas);
            ++i;
        } else if (c == '\n' || c == '\r') {
            ++lineEnds;
            i = PastLineEnd(text, i);
        } else {
            return msg::kListBadCharacter;
        }
    }
    if ((tabs != 0) + (colons != 0) + (commas != 0) > 1) return msg::kListMixedSeparators;
    separator = tabs ? '\t' : colons ? ':' : ',';
    return 0;
}

// One non-empty line: four decimal numbers of 0..255 joined by ".", then nothing, or the
// separator and up to five port characters whose leading digits are the port.
bool ParseLine(std::string_view line, char separator, CameraListEntry& entry) {
    size_t pos = 0;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            if (pos >= line.size() || line[pos] != '.') return false;
            ++pos;
        }
        if (pos >= line.size() || !IsDigit(static_cast<unsigned char>(line[pos]))) return false;
        unsigned value = 0;
        bool tooLarge = false;
        // Every digit is read, but the value never grows past the octet range.
        for (; pos < line.size() && IsDigit(static_cast<unsigned char>(line[pos])); ++pos) {
            if (!tooLarge) value = value * 10 + static_cast<unsigned>(line[pos] - '0');
            if (value > 255) tooLarge = true;
        }
        if (tooLarge) return false;
        entry.address[k] = static_cast<uint8_t>(value);
    }
    entry.webPort = 80;
    if (pos == line.size()) return true;
    if (line[pos] != separator) return false;
    ++pos;
    const std::string_view portChars = line.substr(pos, kMaxPortCharacters);
    if (portChars.empty()) return true;  // a separator with nothing after it: port 80
    int port = 0;
    for (size_t k = 0; k < portChars.size() && IsDigit(static_cast<unsigned char>(portChars[k]));
         ++k)
        port = port * 10 + (portChars[k] - '0');
    if (port != 80 && (port < 1024 || port > 65535)) return false;
    entry.webPort = port;
    return true;
}

// Each entry whose four octets an earlier entry has, with the line of the first one.
std::vector<SharedListLines> FindSharedAddresses(const std::vector<CameraListEntry>& entries) {
    std::vector<SharedListLines> shared;
    std::map<Ipv4Octets, int> firstLine;
    for (size_t k = 0; k < entries.size(); ++k) {
        const int line = static_cast<int>(k) + 1;
        const auto [at, isNew] = firstLine.emplace(entries[k].address, line);
        if (!isNew) shared.push_back({at->second, line, static_cast<int>(k)});
    }
    return shared;
}

}  // namespace

CameraListResult ReadCameraList(std::string_view listText) {
    const std::string_view text = WithoutByteOrderMark(listText);
    CameraListResult result;
    char separator = ',';
    result.messageId = CheckCharacters(text, separator);
    if (result.messageId != 0) return result;

    int lineNumber = 0;  // non-empty lines so far
    size_t i = 0;
    while (At(text, i) != 0) {
        const unsigned char first = At(text, i);
        if (first == '\r' || first == '\n') {
            i = PastLineEnd(text, i);
            continue;
        }
        size_t end = i;
        while (At(text, end) != 0 && At(text, end) != '\r' && At(text, end) != '\n') ++end;
        ++lineNumber;
        // Lines beyond the entries a list may hold are only counted: whoever reads the list
        // decides what a longer one means.
        if (lineNumber <= kMaxListEntries) {
            // A longer line is read from its first kMaxListLineLength bytes; the next line
            // starts after its real end.
            const std::string_view line = text.substr(i, std::min(end - i, kMaxListLineLength));
            CameraListEntry entry;
            if (!ParseLine(line, separator, entry)) {
                char number[32];
                std::snprintf(number, sizeof number, "Line%03d:>", lineNumber);
                result.messageId = msg::kListBadLine;
                result.errorLine = number + std::string(line);
                result.entries.clear();
                return result;
            }
            result.entries.push_back(entry);
        }
        if (At(text, end) == 0) break;
        i = PastLineEnd(text, end);
    }
    result.lineCount = lineNumber;
    result.sharedAddresses = FindSharedAddresses(result.entries);
    return result;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool IsHeader(std::string_view line) {
    std::string lower;
    for (char c : line) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "address") return true;
    return lower.size() == 12 && lower.rfind("address", 0) == 0 &&
           (lower[7] == ':' || lower[7] == ',' || lower[7] == '\t') &&
           lower.compare(8, 4, "port") == 0;
}

}  // namespace

CameraListResult ReadBatchCameraList(std::string_view listText) {
    std::string_view text = WithoutByteOrderMark(listText);
    text = text.substr(0, text.find('\0'));
    CameraListResult result;
    auto fail = [&](int messageId, int lineNumber, std::string_view line) {
        char number[32];
        std::snprintf(number, sizeof number, "Line%03d:>", lineNumber);
        result.messageId = messageId;
        result.errorLine = number + PrintableText(line.substr(0, kMaxListLineLength));
        result.entries.clear();
        result.sharedAddresses.clear();
        result.lineCount = 0;
        return result;
    };
    char separator = 0;
    bool headerPossible = true;
    int lineNumber = 0;  // every line of the text
    int entries = 0;     // lines that name a camera
    std::vector<int> lineOfEntry;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = i;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        ++lineNumber;
        const std::string_view raw = text.substr(i, end - i);
        i = end < text.size() ? PastLineEnd(text, end) : end;
        const std::string_view line = Trimmed(raw.substr(0, raw.find('#')));
        if (line.empty()) continue;
        if (headerPossible && IsHeader(line)) {
            headerPossible = false;
            continue;
        }
        headerPossible = false;
        if (++entries > kMaxBatchListEntries) continue;  // counted, not read
        char kind = 0;
        for (char c : line) {
            if (IsDigit(static_cast<unsigned char>(c)) || c == '.') continue;
            if (c == '\t' || c == ':' || c == ',') {
                if (kind == 0) kind = c;
                if (kind != c || (separator != 0 && separator != c))
                    return fail(msg::kListMixedSeparators, lineNumber, raw);
                continue;
            }
            return fail(msg::kListBadCharacter, lineNumber, raw);
        }
        if (kind != 0) separator = kind;
        CameraListEntry entry;
        if (!ParseLine(line.substr(0, kMaxListLineLength), kind ? kind : ',', entry))
            return fail(msg::kListBadLine, lineNumber, raw);
        result.entries.push_back(entry);
        lineOfEntry.push_back(lineNumber);
    }
    result.lineCount = entries;
    for (SharedListLines shared : FindSharedAddresses(result.entries)) {
        result.sharedAddresses.push_back(
            {lineOfEntry[shared.firstLine - 1], lineOfEntry[shared.line - 1], shared.entry});
    }
    return result;
}

bool LoadCameraListFile(const std::string& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > kMaxListTextSize) return false;
    file.seekg(0, std::ios::beg);
    bytes.assign(static_cast<size_t>(size), '\0');
    if (size > 0 && !file.read(bytes.data(), size)) return false;
    return true;
}

bool CameraListBytesFromText(const std::u16string& text, std::string& bytes) {
    // A UTF-16 text never takes fewer bytes in UTF-8 than it has code units: refuse a huge one
    // before converting it.
    if (text.empty() || text.size() > kMaxListTextSize) return false;
    std::string converted = Utf16ToUtf8(text);
    if (converted.size() > kMaxListTextSize) return false;
    bytes = std::move(converted);
    return true;
}

std::u16string CameraListFaultText(const CameraListResult& result) {
    if (result.ok()) return {};
    std::u16string text = MessageCatalogue::Text(result.messageId, nullptr);
    if (result.messageId != msg::kListBadLine) return text;
    const std::u16string line = Utf8ToUtf16(result.errorLine);
    if (const size_t at = text.find(u"%s"); at != std::u16string::npos)
        text.replace(at, 2, line);
    else
        text += line;
    return text;
}

void ReportCameraListFault(const CameraListResult& result, WindowHost* owner) {
    if (result.ok() || owner == nullptr) return;
    const std::u16string caption = MessageCatalogue::Text(msg::kInformationCaption, owner);
    const BoxIcon icon =
        result.messageId == msg::kListBadLine ? BoxIcon::Question : BoxIcon::Information;
    owner->MessageBox({CameraListFaultText(result), caption, BoxButtons::Ok, icon});
}

}  // namespace quor
