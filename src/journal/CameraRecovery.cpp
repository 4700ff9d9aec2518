#include "journal/CameraRecovery.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#include "camera/CameraReplyParsing.h"
#include "camera/CameraValues.h"
#include "camera/ConfigBackup.h"
#include "camera/UpgradeStatus.h"
#include "journal/CameraClaim.h"
#include "platform/Cancellation.h"
#include "platform/Crc32.h"
#include "platform/Files.h"

namespace quor {
namespace {

using Result = RecoveryOutcome::Result;

// A settings file is at most what a download accepts.
constexpr uint64_t kMaxSettingsSize = 4 << 20;

// The camera restarts to apply its settings: as a batch does, it is left alone first and then
// asked every period up to the same limit; the first inquiry goes out as soon as the pause is
// over. No status or progress is kept for a recovered camera.
constexpr ReturnWait kRecoveryReturnWait{.pauseMs = kReconfigureWait.pauseMs,
                                         .periodMs = kReconfigureWait.periodMs,
                                         .limitSeconds = kReconfigureWait.limitSeconds,
                                         .askAtOnce = true};

RecoveryOutcome Outcome(Result result, std::string text, std::string version = {}) {
    RecoveryOutcome outcome;
    outcome.result = result;
    outcome.text = std::move(text);
    outcome.version = std::move(version);
    return outcome;
}

// Where the camera's settings are, only when the file is there.
std::string KeptIn(const JournalCamera& camera) {
    if (camera.settingsPath.empty()) return {};
    if (!IsFile(camera.settingsPath))
        return " Its settings file \"" + camera.settingsPath + "\" is missing.";
    return " Its settings stay in \"" + camera.settingsPath + "\".";
}

// A journal's UTC time ("YYYY-MM-DDTHH:MM:SSZ") as seconds since the epoch; nullopt when it
// does not read.
std::optional<std::time_t> JournalTime(const std::string& text) {
    std::tm tm{};
    if (text.size() != 20 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6)
        return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return ::timegm(&tm);
}

std::string NormalMac(std::string mac) {
    for (char& c : mac) {
        c = c == ':' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return mac;
}

}  // namespace

int64_t FirmwareWriteSeconds(const JournalCamera& camera) {
    const bool emergency = camera.oldVersion.empty() || camera.oldVersion == "unknown" ||
                           camera.oldVersion == "emergency";
    return int64_t{kOverwriteTicks} * (emergency ? 2 : 1);
}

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
    if (result == Result::StillWriting) return "Still writing";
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
    // Only a record that the camera accepted its settings counts: a refused restore is
    // followed by a wait for the camera all the same.
    if (camera.settingsAccepted) {
        return Outcome(Result::AlreadyRestored, "It had accepted its saved settings already.");
    }
    // No other run may work on the camera meanwhile (and none may take it for one it can
    // upgrade while its settings go back).
    CameraClaim claim;
    if (!claimHeld_ && claim.Claim(camera.address, camera.port) == CameraClaim::Result::Busy)
        return Outcome(Result::InUse, InUseText(claim.HolderProcess()) + "; nothing was sent.");
    std::atomic<int> progress{0};
    // Batch use (a counter): the restore procedure then looks for the pan-tilt preset restore
    // in the camera's answer, as a batch does. It asks with the factory account, which is in
    // force on a camera that came back on the new firmware.
    CameraHttpClient client(camera.row, CameraAddress(camera.AddressText()),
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
    const std::string reply = client.Inquire("inq=system", kInquiryLimitMs).text;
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
    } else if (!camera.serial.empty() && system.serial != camera.serial) {
        outcome = OtherCameraOutcome(camera, "serial " + system.serial, camera.serial);
    } else {
        client.TakeSystemReply(reply);
        const std::string version = system.softVersion;
        // Whether the camera already runs the firmware this tool carries.
        const bool carried = FirmwareVersion::FromReported(version) ==
                             FirmwareVersion::FromLabel(firmware_.versionLabel);
        std::string mac;
        if (!camera.mac.empty()) {
            mac = MacAddressFromReply(client.Inquire("inq=network", kInquiryLimitMs).text);
            if (client.IsShutDown()) {
                std::lock_guard<std::mutex> lock(mutex_);
                client_ = nullptr;
                return Outcome(Result::Cancelled, "Stopped.");
            }
        }
        if (!camera.mac.empty() && NormalMac(mac) != NormalMac(camera.mac)) {
            outcome =
                OtherCameraOutcome(camera, "MAC " + (mac.empty() ? "unknown" : mac), camera.mac);
        } else if (version == "emergency") {
            outcome = Outcome(Result::Emergency,
                              "It runs its emergency firmware: upgrade it again, then recover its "
                              "settings." +
                                  KeptIn(camera),
                              "unknown");
        } else if (!carried && StillWriting(camera)) {
            outcome =
                Outcome(Result::StillWriting, "ask again after " + AskAgainAt(camera), version);
        } else if (!carried) {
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
    // The file is kept through the restore whatever Backup said: it goes only once the camera
    // answers with its settings applied.
    ConfigBackup backup(camera.AddressText(), path, camera.settingsSize, camera.settingsCrc, true);
    const bool restored = client.RunRestoreProcedure(backup);
    if (client.IsShutDown()) return Outcome(Result::Cancelled, "Stopped.", version);
    if (restoreObserver_) restoreObserver_(restored);
    if (!restored) {
        return Outcome(Result::Refused, "The camera refused its settings." + KeptIn(camera),
                       version);
    }
    if (!client.WaitForReturn(kRecoveryReturnWait)) {
        if (client.IsShutDown()) return Outcome(Result::Cancelled, "Stopped.", version);
        return Outcome(Result::NoAnswerAfterRestore,
                       "Its settings were sent, but it did not answer afterwards; try again "
                       "once it is on." +
                           KeptIn(camera),
                       version);
    }
    if (!keepBackup_) RemoveFile(path);
    return Outcome(Result::Restored,
                   "Its settings were written back; it answers on version " + version + ".",
                   version);
}

bool CameraRecovery::StillWriting(const JournalCamera& camera) const {
    const std::optional<std::time_t> sent = JournalTime(camera.firmwareTime);
    if (!camera.firmwareSent || !sent) return false;
    const double scaled = static_cast<double>(FirmwareWriteSeconds(camera)) * Clock::Scale();
    return static_cast<double>(std::time(nullptr)) < static_cast<double>(*sent) + scaled;
}

std::string CameraRecovery::AskAgainAt(const JournalCamera& camera) const {
    const std::optional<std::time_t> sent = JournalTime(camera.firmwareTime);
    const double scaled = static_cast<double>(FirmwareWriteSeconds(camera)) * Clock::Scale();
    // The next whole minute at or after the end of the write, in the user's local time.
    const std::time_t at = (sent ? *sent : std::time(nullptr)) + static_cast<std::time_t>(scaled);
    const std::time_t minute = at % 60 == 0 ? at : at + (60 - at % 60);
    std::tm tm{};
    localtime_r(&minute, &tm);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", tm.tm_hour, tm.tm_min);
    return text;
}

RecoveryOutcome CameraRecovery::OtherCameraOutcome(const JournalCamera& camera,
                                                   const std::string& found,
                                                   const std::string& expected) const {
    return Outcome(Result::OtherCamera, "Another camera answers at " + camera.AddressText() + " (" +
                                            found + ", expected " + expected +
                                            "); nothing was sent." + KeptIn(camera));
}

}  // namespace quor
