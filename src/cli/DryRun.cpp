/*
 * Runs a batch's start checks on one camera without upgrading it, and finds a camera among those
 * that unfinished runs left interrupted. CheckAsBatchStart runs the batch precheck through a
 * client that is never started, then turns the status left on that client into a verdict and a
 * printable explanation.
 */
#include "cli/DryRun.h"

#include <atomic>

#include "camera/CameraHttpClient.h"
#include "camera/CameraPrecheck.h"
#include "camera/UpgradeStatus.h"
#include "resources/MessageCatalogue.h"
#include "resources/TextCodec.h"

namespace quor {

DryRunCheck CheckAsBatchStart(const CameraTarget& target, const BatchFirmware& firmware) {
    // A batch client (its counter given), so that a refusal leaves its status as a batch's
    // checks leave it, without any box; it is never started.
    std::atomic<int> progress{0};
    CameraHttpClient client(0, target.Host(), target.Credentials(), firmware.modelNames, &progress);
    const PrecheckResult result = CameraPrecheck(client, firmware.variantKeys).RunBatch();
    DryRunCheck check;
    if (result.passed) {
        check.verdict = DryRunCheck::Verdict::WouldUpgrade;
        return check;
    }
    using enum UpgradeStatus;
    const UpgradeStatus status = client.Status();
    // Only kError3 counts as a refused login; any other failing status is reported as no answer.
    check.verdict =
        status == kError3 ? DryRunCheck::Verdict::LoginRefused : DryRunCheck::Verdict::NoAnswer;
    // A client still at kStandby is explained with kError1's text.
    const int explanationId = StatusExplanationTextId(status == kStandby ? kError1 : status);
    std::string text =
        explanationId ? Utf16ToUtf8(MessageCatalogue::Text(explanationId, nullptr)) : std::string();
    // CR characters are dropped and trailing line ends trimmed, giving LF-only text with no final
    // newline.
    std::string printed;
    for (char c : text) {
        if (c != '\r') printed += c;
    }
    while (!printed.empty() && printed.back() == '\n') printed.pop_back();
    check.explanation = printed;
    return check;
}

const JournalCamera* InterruptedCameraAt(const std::vector<JournalCamera>& interrupted,
                                         const std::string& host, int port) {
    for (const JournalCamera& camera : interrupted) {
        // Matches the exact address text and port; the first match is returned.
        if (camera.address == host && camera.port == port) return &camera;
    }
    return nullptr;
}

}  // namespace quor
