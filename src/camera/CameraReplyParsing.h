#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "camera/CameraValues.h"
#include "camera/ProgressControl.h"
#include "platform/HttpTransport.h"

// Pure reading of what cameras send: inquiry replies, the upload's progress stream, and the
// multipart frame the tool sends. Everything a camera sends is untrusted: every copy is bounded
// and whatever does not parse is skipped.

namespace quor {

// Value of `key` (e.g. "ModelName=") in an inquiry reply: the text after the first occurrence
// of the key up to the next "&", or to the end of the reply when no "&" follows. `found` tells
// whether the key was there.
std::string ReplyValue(std::string_view reply, std::string_view key, bool* found = nullptr);

// Items of an "inq=system" reply.
struct SystemReply {
    std::string model;  // empty when absent
    bool hasSoftVersion = false;
    std::string softVersion;  // "emergency" on a camera that runs its emergency firmware
    std::string serial;
    std::string docType;
    bool panTilt = false;  // "PanTiltFunc=1" present
};
SystemReply ParseSystemReply(std::string_view reply);

// True when `model` equals an entry of the allowed list exactly (an empty model matches the
// list's empty terminating entry).
bool ModelAllowed(const std::string& model, const std::vector<std::string>& allowed);

// Outcome of the administrator check of an "inq=user" reply, in the order it is decided.
enum class AdminCheck {
    kAdministrator,     // the Administrator item equals the credentials
    kUnauthorized,      // the camera demanded authentication
    kMissing,           // no Administrator item (no answer at all included)
    kNotAdministrator,  // another user's credentials
};
AdminCheck CheckAdministratorReply(const FormReply& reply, std::string_view credentials);

// Value of "MacAddress=" with every ":" replaced by "-".
std::string MacAddressFromReply(std::string_view reply);

// ---- The upload's progress stream -------------------------------------------------------

// Room for the accumulated reply stream (including a terminating zero) and for one read.
constexpr size_t kReplyAreaSize = 1027;
constexpr size_t kReplyReadSize = 24;

// Maps the camera's step numbers onto the progress scale.
struct StreamProgress {
    int base = 0;
    int step = 0;
    int total = 0;  // the step total announced by the step-0 part
};

// Interprets every complete part of the accumulated stream `area` (at most
// kReplyAreaSize - 1 bytes are kept; the caller appends each read) and moves `progress`. Returns 0
// at the end of the stream
// ("--quorboundary--"), 1 to go on reading. Consumed bytes are dropped from the front of
// `area`; when no delimiter is in sight only its last 16 bytes are kept, and a header block
// that would outgrow the area is dropped the same way.
int ParseReplyStreamArea(std::string& area, StreamProgress& mapping, ProgressControl& progress);

// ---- The multipart frame of an upload ---------------------------------------------------

struct MultipartFrame {
    std::string boundary;  // 27 hyphens, "7d", the time in seconds
    std::string head;      // CRLF, boundary, the part's header lines, empty line
    std::string tail;      // CRLF, boundary, "--", CRLF CRLF
};
// The firmware part ("setting_file", "upgrade.bin") or the settings part ("Restore",
// "temp.cfg"), with the boundary made from `timeSeconds`.
MultipartFrame BuildMultipartFrame(int64_t timeSeconds, bool settings);
// The upload's header lines, each ending in CRLF, in the order the cameras expect.
std::vector<std::string> UploadHeaderLines(const std::string& boundary, uint64_t totalLength,
                                           const BasicCredentials& credentials);

constexpr size_t kUploadPieceSize = 1460;

}  // namespace quor
