// Recovery of one interrupted camera against the fake camera: when a camera counts as settled,
// and that only its own saved file, checked, ever goes back to it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ScopedBackupRoot.h"
#include "ScopedStateHome.h"
#include "ScopedTimeScale.h"
#include "camera/CameraHttpClient.h"
#include "camera/ConfigBackup.h"
#include "camera/UpgradeStatus.h"
#include "fakecam/FakeCamera.h"
#include "journal/CameraRecovery.h"
#include "journal/UpgradeJournal.h"
#include "platform/Crc32.h"

namespace quor {
namespace {

using enum UpgradeStatus;

namespace fs = std::filesystem;
using Result = RecoveryOutcome::Result;

// The saved file's bytes. They differ from the fake camera's factory configBytes, so finding them
// in a restore body shows that the saved file is what went back.
const std::string kSettings = "[camera]\nname=the camera's own settings\n";

// The recovery expects this model and version label. A default camera on 1.11 counts as upgraded;
// the cases set 1.10 to get OldVersion.
RecoveryFirmware Firmware() { return {{"ZEB-QK420", ""}, "ver1.11"}; }

// One row of the table. An empty camera or journal function leaves the defaults that the loop sets
// up.
struct Case {
    const char* name;
    // The camera as it answers now (it came back from the upgrade on 1.11 unless changed).
    std::function<void(fakecam::Settings&)> camera;
    // The journal's record of it (cut off after its firmware went out, with its file, unless
    // changed); `inside` is a file in the settings folder, `outside` one elsewhere.
    std::function<void(JournalCamera&, const std::string& inside, const std::string& outside)>
        journal;
    // Compared with outcome.result. outcome.text is printed when the comparison fails.
    Result result;
    // Compared with outcome.Settled().
    bool settled;
    // True when at least one request reached /command/all-configuration.cgi.
    bool settingsSent;
};

TEST(CameraRecoveryTest, SettledCamerasAndTheFileThatGoesBack) {
    // Nominal waits run at 0.5% of real time, so a 60-second pause takes 300 ms.
    test::ScopedTimeScale scale(0.005);
    const std::vector<Case> cases = {
        {"restored", {}, {}, Result::Restored, true, true},
        {"never sent its firmware",
         {},
         [](JournalCamera& c, auto&, auto&) { c.firmwareSent = false; },
         Result::NeverSentFirmware,
         true,
         false},
        {"still on its old version",
         [](auto& s) { s.softVersion = "1.10"; },
         {},
         Result::OldVersion,
         true,
         false},
        // Its firmware went out a moment ago: on its old version it may still be writing it.
        {"still writing", [](auto& s) { s.softVersion = "1.10"; },
         [](JournalCamera& c, auto&, auto&) { c.firmwareTime = JournalTimeNow(); },
         Result::StillWriting, false, false},
        {"settings accepted before the run stopped",
         {},
         [](JournalCamera& c, auto&, auto&) {
             // The camera had already reached Reconfiguring, with its settings accepted. Together
             // with settingsAccepted this gives AlreadyRestored and no second restore.
             c.lastStatus = kReconfiguring;
             c.settingsAccepted = true;
         },
         Result::AlreadyRestored,
         true,
         false},
        // A refused restore is followed by a wait all the same: that alone proves nothing.
        {"waited for after a refused restore",
         {},
         [](JournalCamera& c, auto&, auto&) { c.lastStatus = kReconfiguring; },
         Result::Restored,
         true,
         true},
        {"another camera at the address",
         [](auto& s) { s.serial = "7654321"; },
         {},
         Result::OtherCamera,
         false,
         false},
        {"another network interface",
         [](auto& s) { s.macAddress = "08:00:46:00:00:99"; },
         {},
         Result::OtherCamera,
         false,
         false},
        {"upgraded without Retain",
         {},
         [](JournalCamera& c, auto&, auto&) { c.settingsPath.clear(); },
         Result::NoSettingsSaved,
         true,
         false},
        {"not answering", [](auto& s) { s.refusing = true; }, {}, Result::NoAnswer, false, false},
        {"refusing its settings",
         [](auto& s) { s.restoreFailures = 4; },
         {},
         Result::Refused,
         false,
         true},
        {"another model",
         [](auto& s) { s.modelName = "ZEB-QK4200"; },
         {},
         Result::OtherModel,
         false,
         false},
        {"emergency firmware",
         [](auto& s) { s.softVersion = "emergency"; },
         {},
         Result::Emergency,
         false,
         false},
        {"file outside the settings folder",
         {},
         [](JournalCamera& c, auto&, const std::string& outside) { c.settingsPath = outside; },
         Result::FileNotOurs,
         false,
         false},
        {"file changed since it was saved",
         {},
         [](JournalCamera& c, auto&, auto&) { c.settingsCrc ^= 1; },
         Result::FileMissing,
         false,
         false},
        {"file gone",
         {},
         [](JournalCamera&, const std::string& inside, auto&) { fs::remove(inside); },
         Result::FileMissing,
         false,
         false},
    };
    int host = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh backup root and state home on each pass keep one case's files and claims apart
        // from the next.
        test::ScopedBackupRoot backups;
        test::ScopedStateHome state;  // the camera's claim
        const std::string folder = ConfigBackup::BackupRoot() + "/2612130927";
        ASSERT_TRUE(ConfigBackup::EnsureFolders(folder + "/"));
        const std::string inside = folder + "/zeb-qk420.S1.cfg";
        // This file lies under the backup root's path but outside the settings folder. FileNotOurs
        // points the journal here.
        const std::string outside = backups.Path() + "/elsewhere.cfg";
        // Both files hold the same bytes, so FileNotOurs rests on where the file is, not on what
        // it contains.
        for (const std::string& path : {inside, outside})
            std::ofstream(path, std::ios::binary) << kSettings;

        fakecam::Settings settings;
        settings.softVersion = "1.11";
        settings.configBytes = "[camera]\nname=factory\n";
        // The case's camera change is applied on top of the 1.11 default before the camera starts.
        if (c.camera) c.camera(settings);
        fakecam::FakeCamera camera("127.0.70." + std::to_string(host++), 0, settings);
        // Port 0 is given to the constructor; the journal reads the real port from Port() once
        // Start has succeeded.
        ASSERT_TRUE(camera.Start()) << camera.ErrorText();

        JournalCamera journal;
        journal.address = camera.Host();
        journal.port = camera.Port();
        journal.model = "ZEB-QK420";
        // By default the run was cut off during the overwrite, with the reboot and firmware
        // already sent.
        journal.lastStatus = kOverwriting;
        journal.rebootSent = journal.firmwareSent = true;
        // The firmware time is far in the past, so StillWriting applies only where a case sets it
        // to JournalTimeNow().
        journal.firmwareTime = "2020-01-01T00:00:00Z";
        // The serial is taken from a default fakecam::Settings, so it matches the camera unless a
        // case changes s.serial.
        journal.serial = fakecam::Settings{}.serial;
        journal.mac = "08-00-46-00-00-01";
        journal.settingsPath = inside;
        // The size and CRC are those of kSettings. Flipping the CRC's low bit makes the unchanged
        // file fail its check, which is reported as FileMissing.
        journal.settingsSize = kSettings.size();
        journal.settingsCrc = Crc32(kSettings.data(), kSettings.size());
        // The hook receives both paths so it can redirect the journal to the outside file or
        // delete the inside one.
        if (c.journal) c.journal(journal, inside, outside);

        // keepBackup is false, so a Restored case must leave no saved file behind (checked below).
        CameraRecovery recovery(Firmware(), /*keepBackup=*/false);
        const RecoveryOutcome outcome = recovery.Recover(journal);
        EXPECT_EQ(outcome.result, c.result) << outcome.text;
        EXPECT_EQ(outcome.Settled(), c.settled);
        const auto restores = camera.RequestsTo("/command/all-configuration.cgi");
        EXPECT_EQ(!restores.empty(), c.settingsSent);
        // Every restore sent carries the saved bytes and uses the factory credentials, not the
        // user's.
        for (const auto& restore : restores) {
            EXPECT_NE(restore.body.find(kSettings), std::string::npos);
            EXPECT_EQ(restore.Header("Authorization"),
                      "Basic " + CameraHttpClient::FactoryCredentials().Token());
        }
        // A camera whose firmware never went out receives no request of any kind.
        if (c.result == Result::NeverSentFirmware) {
            EXPECT_TRUE(camera.Requests().empty());
        }
        // A camera that is not settled keeps its file, whatever Backup said, and the user is
        // told where it is; a restored one follows the Backup choice.
        if (!c.settled && c.result != Result::FileMissing) {
            // This checks the path the journal names, so in the outside case it is the outside
            // file that must still exist.
            EXPECT_TRUE(fs::exists(journal.settingsPath));
        }
        if (c.result == Result::StillWriting) {
            // rfind(prefix, 0) == 0 is a starts-with test on the message.
            EXPECT_EQ(outcome.text.rfind("ask again after ", 0), 0u) << outcome.text;
        }
        if (c.result == Result::OtherCamera) {
            // The message begins with the address that answered, followed by an opening
            // parenthesis.
            EXPECT_EQ(outcome.text.rfind("Another camera answers at " + camera.Address() + " (", 0),
                      0u)
                << outcome.text;
        }
        if (c.result == Result::Refused || c.result == Result::NoAnswer) {
            // For these cases the message names the inside file, since the settings stay there.
            EXPECT_NE(outcome.text.find("Its settings stay in \"" + inside + "\"."),
                      std::string::npos)
                << outcome.text;
        }
        if (c.result == Result::Restored) {
            // A restore with keepBackup false removes the file once the settings are back.
            EXPECT_FALSE(fs::exists(inside));
        }
    }
}

}  // namespace
}  // namespace quor
