#include "journal/CameraRecovery.h"

#include <filesystem>

#include "camera/CameraReplyParsing.h"
#include "camera/ConfigBackup.h"
#include "camera/UpgradeStatus.h"
#include "platform/Cancellation.h"
#include "platform/Crc32.h"
#include "platform/Files.h"

namespace quor {
namespace {

using Result = RecoveryOutcome::Result;

// A settings file is at most what a download accepts.
constexpr uint64_t kMaxSettingsSize = 4 << 20;

RecoveryOutcome Outcome(Result result, std::string text, std::string version = {}) {
    RecoveryOutcome outcome;
    outcome.result = result;
    outcome.text = std::move(text);
    outcome.version = std::move(version);
    return outcome;
}

std::string KeptIn(const JournalCamera& camera) {
    return camera.settingsPath.empty() ? std::string()
                                       : " Its settings stay in \"" + camera.settingsPath + "\".";
}

}  // namespace

bool RecoveryOutcome::Settled() const {
    switch (result) {
        case Result::Restored:
        case Result::AlreadyRestored:
        case Result::NeverSentFirmware:
        case Result::OldVersion:
        case Result::NoSettingsSaved:
            return true;
        default:
            return false;
    }
}

std::string RecoveryOutcome::StatusText() const {
    if (result == Result::Restored) return "Restored";
    return Settled() ? "Settled" : "Not settled";
}

bool InsideSettingsFolder(const std::string& path, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Only an absolute folder below the root counts: a journal never widens it to everything.
    const std::string chosen = folder.empty() ? ConfigBackup::BackupRoot() : folder;
    if (chosen.size() < 2 || chosen[0] != '/') return false;
    const fs::path root = fs::weakly_canonical(chosen, ec);
    if (ec || root == root.root_path()) return false;
    const fs::path file = fs::weakly_canonical(path, ec);
    if (ec) return false;
    const std::string rootText = root.string() + "/";
    return file.string().rfind(rootText, 0) == 0 && file.string().size() > rootText.size();
}

CameraRecovery::CameraRecovery(RecoveryFirmware firmware, bool keepBackup)
    : firmware_(std::move(firmware)), keepBackup_(keepBackup) {}

CameraRecovery::~CameraRecovery() { Stop(); }

void CameraRecovery::Stop() {
    stopped_.store(true);
    stop_.Cancel();
    std::lock_guard<std::mutex> lock(mutex_);
    if (client_) client_->Shutdown();
}

RecoveryOutcome CameraRecovery::Recover(const JournalCamera& camera) {
    if (stopped_.load()) return Outcome(Result::Cancelled, "Stopped.");
    if (!camera.firmwareSent) {
        return Outcome(Result::NeverSentFirmware,
                       camera.rebootSent
                           ? "It was restarted but never sent its firmware: its settings were "
                             "not changed."
                           : "It was never sent its firmware: nothing was changed.");
    }
    if (camera.lastStatus == kReconfiguring) {
        return Outcome(Result::AlreadyRestored,
                       "Its settings had been written back before the run stopped.");
    }
    std::atomic<int> progress{0};
    // Batch use (a counter): the restore procedure then looks for the pan-tilt preset restore
    // in the camera's answer, as a batch does. It asks with the factory account, which is in
    // force on a camera that came back on the new firmware.
    CameraHttpClient client(nullptr, camera.row, camera.AddressText(),
                            CameraHttpClient::FactoryCredentials(), firmware_.modelNames,
                            &progress);
    if (stepGate_) {
        client.SetStepGate([this](CameraStep step, const Cancellation&) { stepGate_(step); });
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_.load()) return Outcome(Result::Cancelled, "Stopped.");
        client_ = &client;
    }
    RecoveryOutcome outcome;
    const std::string reply = client.Inquire("inq=system", kInquiryLimitMs);
    const SystemReply system = ParseSystemReply(reply);
    if (client.IsShutDown()) {
        outcome = Outcome(Result::Cancelled, "Stopped.");
    } else if (reply.empty() || system.model.empty()) {
        outcome = Outcome(Result::NoAnswer,
                          "No answer from the camera; try again once it is on." + KeptIn(camera));
    } else if (!ModelAllowed(system.model, firmware_.modelNames)) {
        outcome = Outcome(Result::OtherModel, "Another model (" + system.model +
                                                  ") answers at this address; nothing was sent." +
                                                  KeptIn(camera));
    } else {
        client.TakeSystemReply(reply);
        const std::string version = system.softVersion;
        if (version == "emergency") {
            outcome = Outcome(Result::Emergency,
                              "It runs its emergency firmware: upgrade it again, then recover its "
                              "settings." +
                                  KeptIn(camera),
                              "unknown");
        } else if ("ver" + version != firmware_.versionLabel) {
            outcome = Outcome(Result::OldVersion,
                              "It answers on version " + version +
                                  ": the new firmware did not take, so its settings were never "
                                  "reset.",
                              version);
        } else if (camera.settingsPath.empty()) {
            outcome = Outcome(Result::NoSettingsSaved,
                              "It answers on version " + version +
                                  "; no settings were saved for it (the upgrade ran without "
                                  "Retain).",
                              version);
        } else {
            outcome = Restore(client, camera, version);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        client_ = nullptr;
    }
    return outcome;
}

RecoveryOutcome CameraRecovery::Restore(CameraHttpClient& client, const JournalCamera& camera,
                                        const std::string& version) {
    const std::string& path = camera.settingsPath;
    // Only the file that run saved goes to the camera: inside the settings folder, of the size
    // and checksum it had when saved.
    // The folder of the run that saved it (wherever --settings-dir put it), or today's.
    if (!InsideSettingsFolder(path, camera.settingsFolder) && !InsideSettingsFolder(path)) {
        return Outcome(
            Result::FileNotOurs,
            "Its settings file \"" + path + "\" is not in the settings folder; nothing was sent.",
            version);
    }
    const auto size = FileSize(path);
    std::vector<uint8_t> bytes;
    if (size && *size == camera.settingsSize && *size <= kMaxSettingsSize) {
        bytes.resize(*size);
        if (ReadFileInto(path, bytes.data(), bytes.size()) != static_cast<int64_t>(*size))
            bytes.clear();
    }
    if (bytes.empty() || Crc32(bytes.data(), bytes.size()) != camera.settingsCrc) {
        return Outcome(Result::FileMissing,
                       "Its settings file \"" + path +
                           "\" is missing or is not the one saved; nothing was sent.",
                       version);
    }
    ConfigBackup backup(camera.AddressText(), path, camera.settingsSize, camera.settingsCrc,
                        keepBackup_);
    const bool restored = client.RunRestoreProcedure(backup);
    if (client.IsShutDown()) return Outcome(Result::Cancelled, "Stopped.", version);
    if (!restored) {
        return Outcome(Result::Refused, "The camera refused its settings." + KeptIn(camera),
                       version);
    }
    if (!WaitForReturn(client)) {
        if (client.IsShutDown()) return Outcome(Result::Cancelled, "Stopped.", version);
        return Outcome(Result::NoAnswerAfterRestore,
                       "Its settings were sent, but it did not answer afterwards; try again "
                       "once it is on." +
                           KeptIn(camera),
                       version);
    }
    return Outcome(Result::Restored,
                   "Its settings were written back; it answers on version " + version + ".",
                   version);
}

bool CameraRecovery::WaitForReturn(CameraHttpClient& client) {
    auto pause = [&](int64_t ms) { return stop_.Pause(ms) && !client.IsShutDown(); };
    // The camera restarts to apply its settings: as a batch does, it is left alone first.
    if (!pause(kReconfigurePauseMs)) return false;
    const Clock::TimePoint start = Clock::Now();
    for (;;) {
        const std::string reply = client.Inquire("inq=system", kInquiryLimitMs);
        if (client.IsShutDown()) return false;
        const SystemReply system = ParseSystemReply(reply);
        if (!system.model.empty() && ModelAllowed(system.model, firmware_.modelNames)) return true;
        if (Clock::NominalMsSince(start) / 1000 > kReconfigureLimitSeconds) return false;
        if (!pause(kReconfigurePeriodMs)) return false;
    }
}

}  // namespace quor
