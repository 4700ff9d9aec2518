#pragma once

#include <array>
#include <string>

namespace quor {

class CameraHttpClient;
class WindowHost;

// Why the manual check refused a camera; each but None, Stopped and NoModel is told to the user
// (PrecheckRefusalText).
enum class PrecheckRefusal {
    None,                 // passed
    Stopped,              // the client was shut down: nothing is told
    CameraMissing,        // no answer to an inquiry
    NoModel,              // an answer that names no model and is no authentication demand
    WrongModel,           // another model answered
    Unauthorized,         // the camera demanded authentication
    NoAdministratorItem,  // the user inquiry's answer has no Administrator item
    NotAdministrator,     // the credentials are another user's
};

// What the checks before an upgrade found out about a camera.
struct PrecheckResult {
    bool passed = false;         // the camera may be upgraded
    std::string currentVersion;  // "ver" + its version, or "unknown" (manual check)
    std::string serial;          // manual check
    std::string docType;         // value of "DocType=", empty when absent
    int imageIndex = 0;          // the firmware image for that document type
    bool emergency = false;      // the camera runs its emergency firmware
    PrecheckRefusal refusal = PrecheckRefusal::None;  // manual check: why it did not pass
};

// The message a refusal of the manual check is told with ("Information", an exclamation mark,
// OK); empty for those that are not told. `firstModel` is the model the program works for.
std::u16string PrecheckRefusalText(PrecheckRefusal refusal, const std::string& firstModel,
                                   WindowHost* host = nullptr);

// The checks that decide whether a camera may be upgraded, asked of the camera through its
// client. Each check blocks its thread for up to two inquiries of 20 s: run it on a worker (the
// interface thread waits in a local event loop, or the batch page's worker runs it). The
// client's Shutdown() ends a check at once, which then does not pass.
class CameraPrecheck {
  public:
    // `variantKeys` are the five firmware variant keys, matched against the camera's DocType.
    CameraPrecheck(CameraHttpClient& client, const std::array<std::u16string, 5>& variantKeys);

    // The manual eligibility inquiry: "inq=system" must name one of the models (else the model
    // message); its version, serial and DocType are kept and the image chosen; a camera on its
    // emergency firmware passes here; otherwise "inq=user" must show the administrator's
    // credentials. A refusal comes back with its reason, which the caller tells.
    PrecheckResult RunManual();
    // The checks of a batch start: "inq=system" first, whose reply sets the emergency flag and
    // the current version and gives the DocType and the image; then, unless the camera runs its
    // emergency firmware, "inq=user" and the administrator check (a refusal leaves status 12, a
    // missing administrator item status 10).
    PrecheckResult RunBatch();

  private:
    void ChooseImage(PrecheckResult& result, const std::string& reply);

    CameraHttpClient& client_;
    const std::array<std::u16string, 5> variantKeys_;
};

}  // namespace quor
