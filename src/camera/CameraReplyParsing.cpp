#include "camera/CameraReplyParsing.h"

#include <algorithm>
#include <cstdlib>

namespace quor {
namespace {

constexpr std::string_view kDelimiter = "--quorboundary";
constexpr std::string_view kEmptyLine = "\r\n\r\n";
// Bytes kept when no delimiter is in sight, so that one split between two reads is found.
constexpr size_t kKeepTail = 16;

// Decimal value at the start of `text` as the camera writes it (optional sign, digits),
// saturated so that no stream can overflow it.
int64_t LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), 1'000'000'000);
    }
    return negative ? -value : value;
}

int ClampProgress(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, 0, 10000)); }

void KeepTail(std::string& area) {
    if (area.size() > kKeepTail) area.erase(0, area.size() - kKeepTail);
}

}  // namespace

std::string ReplyValue(std::string_view reply, std::string_view key, bool* found) {
    size_t pos = reply.find(key);
    if (found) *found = pos != std::string_view::npos;
    if (pos == std::string_view::npos) return {};
    size_t start = pos + key.size();
    size_t end = reply.find('&', start);
    if (end == std::string_view::npos) end = reply.size();
    return std::string(reply.substr(start, end - start));
}

SystemReply ParseSystemReply(std::string_view reply) {
    SystemReply r;
    r.model = ReplyValue(reply, "ModelName=");
    r.softVersion = ReplyValue(reply, "SoftVersion=", &r.hasSoftVersion);
    r.serial = ReplyValue(reply, "Serial=");
    r.docType = ReplyValue(reply, "DocType=");
    r.panTilt = reply.find("PanTiltFunc=1") != std::string_view::npos;
    return r;
}

bool ModelAllowed(const std::string& model, const std::vector<std::string>& allowed) {
    return std::find(allowed.begin(), allowed.end(), model) != allowed.end();
}

AdminCheck CheckAdministratorReply(const FormReply& reply, std::string_view credentials) {
    if (reply.Unauthorized()) return AdminCheck::kUnauthorized;
    bool found = false;
    std::string value = ReplyValue(reply.text, "Administrator=", &found);
    if (!found) return AdminCheck::kMissing;
    std::string decoded;
    decoded.reserve(value.size());
    for (size_t i = 0; i < value.size();) {
        if (value.compare(i, 3, "%3D") == 0) {
            decoded += '=';
            i += 3;
        } else {
            decoded += value[i++];
        }
    }
    return decoded == credentials ? AdminCheck::kAdministrator : AdminCheck::kNotAdministrator;
}

std::string MacAddressFromReply(std::string_view reply) {
    std::string mac = ReplyValue(reply, "MacAddress=");
    std::replace(mac.begin(), mac.end(), ':', '-');
    return mac;
}

namespace {

constexpr size_t kCapacity = kReplyAreaSize - 1;

// One part of the stream: 0 at its end, 1 to go on (a part was read or more bytes are needed).
int ParseOnePart(std::string& area, StreamProgress& mapping, ProgressControl& progress) {
    size_t p = area.find(kDelimiter);
    if (p == std::string::npos) {
        KeepTail(area);
        return 1;
    }
    size_t afterDelimiter = p + kDelimiter.size();
    if (area.size() >= afterDelimiter + 2 && area.compare(afterDelimiter, 2, "--") == 0) return 0;

    size_t blank = area.find(kEmptyLine, p);
    if (blank == std::string::npos || area.size() - blank < 5) {
        // A header block that cannot end within the area is not a part the tool can read:
        // drop it and look for the next delimiter.
        if (area.size() + kReplyReadSize > kCapacity) KeepTail(area);
        return 1;
    }
    size_t content = blank + kEmptyLine.size();

    if (area[content] == '(') {
        if (area.find(')', content) == std::string::npos) {
            // The step number is not complete yet.
            if (area.size() + kReplyReadSize > kCapacity) KeepTail(area);
            return 1;
        }
        int64_t k = LeadingNumber(std::string_view(area).substr(content + 1));
        if (k > 0) {
            if (mapping.base == 0 && mapping.step == 0 && mapping.total > 0) {
                mapping.base = progress.GetPos();
                mapping.step = (9400 - mapping.base) / mapping.total;
            }
            // Without a step total nothing maps the step onto the scale: leave it.
            if (mapping.base != 0 || mapping.step != 0) {
                progress.SetPos(ClampProgress(mapping.base + k * mapping.step));
            }
            area.erase(0, blank);
            return 1;
        }
        if (k == 0) {
            size_t colon = area.find(": ", content);
            if (colon == std::string::npos) {
                if (area.size() + kReplyReadSize > kCapacity) KeepTail(area);
                return 1;
            }
            size_t lineEnd = area.find("\r\n", colon + 2);
            if (lineEnd == std::string::npos) {
                // The total is not complete yet: wait for its line end.
                if (area.size() + kReplyReadSize > kCapacity) KeepTail(area);
                return 1;
            }
            int64_t total =
                LeadingNumber(std::string_view(area).substr(colon + 2, lineEnd - colon - 2));
            // A total of 0 (or less) maps nothing; it is ignored.
            if (total > 0) {
                mapping.total = static_cast<int>(total);
                mapping.base = progress.GetPos();
                mapping.step = (9400 - mapping.base) / mapping.total;
            }
            area.erase(0, lineEnd);
            return 1;
        }
    }
    progress.SetPos(ClampProgress(int64_t{progress.GetPos()} + 30));
    area.erase(0, blank);
    return 1;
}

}  // namespace

int ParseReplyStreamArea(std::string& area, StreamProgress& mapping, ProgressControl& progress) {
    // The area never holds more than its size allows, whatever the camera sends.
    if (area.size() > kCapacity) area.erase(0, area.size() - kCapacity);
    // Every complete part in the area is read; each one read shortens the area.
    for (;;) {
        size_t before = area.size();
        if (ParseOnePart(area, mapping, progress) == 0) return 0;
        if (area.size() == before) return 1;
    }
}

MultipartFrame BuildMultipartFrame(int64_t timeSeconds, bool settings) {
    MultipartFrame f;
    f.boundary = std::string(27, '-') + "7d" + std::to_string(timeSeconds);
    f.head =
        "\r\n" + f.boundary +
        (settings ? "\r\nContent-Disposition: form-data; name=\"Restore\"; "
                    "filename=\"temp.cfg\"\r\nContent-Type: application/octet-stream\r\n\r\n"
                  : "\r\nContent-Disposition: form-data; name=\"setting_file\"; "
                    "filename=\"upgrade.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n");
    f.tail = "\r\n" + f.boundary + "--\r\n\r\n";
    return f;
}

std::vector<std::string> UploadHeaderLines(const std::string& boundary, uint64_t totalLength,
                                           const BasicCredentials& credentials) {
    return {
        "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n",
        "Accept-Encoding: gzip, deflate\r\n",
        "Connection: Keep-Alive\r\n",
        "Proxy-Connection: Keep-Alive\r\n",
        "Cache-Control: no-cache\r\n",
        "Content-Length: " + std::to_string(totalLength) + "\r\n",
        credentials.HeaderLine() + "\r\n",
    };
}

}  // namespace quor
