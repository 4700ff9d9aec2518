#pragma once

#include <array>
#include <string>

namespace quor {

class CameraHttpClient;

// What the checks before an upgrade found out about a camera.
struct PrecheckResult {
    bool passed = false;         // the camera may be upgraded
    std::string currentVersion;  // "ver" + its version, or "unknown" (manual check)
    std::string serial;          // manual check
    std::string docType;         // value of "DocType=", empty when absent
    int imageIndex = 0;          // the firmware image for that document type
    bool emergency = false;      // the camera runs its emergency firmware
};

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
    // credentials. Every refusal is told in a box on the client's owner, except a model-less
    // reply that is neither silence nor an authentication demand.
    PrecheckResult RunManual();
    // The checks of a batch start, without boxes: "inq=system" first, whose reply sets the
    // emergency flag and the current version and gives the DocType and the image; then, unless
    // the camera runs its emergency firmware, "inq=user" and the administrator check (a refusal
    // leaves status 12, a missing administrator item status 10).
    PrecheckResult RunBatch();

  private:
    void ChooseImage(PrecheckResult& result, const std::string& reply);
    void TellCameraMissing();

    CameraHttpClient& client_;
    const std::array<std::u16string, 5> variantKeys_;
};

}  // namespace quor
