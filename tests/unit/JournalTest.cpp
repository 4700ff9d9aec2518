// The upgrade journal on disk: what a run writes, what a reader makes of a journal cut by a
// power loss or changed some other way, and which journals are kept.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ScopedBackupRoot.h"
#include "ScopedStateHome.h"
#include "camera/ConfigBackup.h"
#include "camera/UpgradeStatus.h"
#include "journal/JournalContents.h"
#include "journal/JournalRecord.h"
#include "journal/JournalStore.h"
#include "journal/UpgradeJournal.h"

namespace quor {
namespace {

using enum UpgradeStatus;

namespace fs = std::filesystem;

// Reads the whole file as bytes, so journal bytes arrive unchanged, including zero bytes.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A batch of two cameras with Retain, the first cut off after its firmware went out, the
// second still waiting: the journal a killed run leaves behind. Returns its path.
std::string WriteInterruptedRun(const std::string& settingsPath) {
    UpgradeJournal journal;
    // Retain is set, which lets the firmware step below record a saved settings file.
    EXPECT_TRUE(journal.Begin(JournalMode::WindowBatch, {.retain = true, .keepBackup = false}));
    // A serial with a space and "=" checks that values survive the record encoding.
    journal.Camera(0, "10.0.0.5", 8080, "ZEB-QK420", "S 1=2", "08-00-46-00-00-01", "1.10");
    journal.Camera(1, "10.0.0.6", 80, "ZEB-QK420", "S2", "", "1.10");
    // The settings file's size is 24 and its CRC 0x12345678; the reader must give both back for
    // the camera.
    const ConfigBackup saved("10.0.0.5:8080", settingsPath, 24, 0x12345678, false);
    for (UpgradeStatus status : {kPrepare, kSavingConfigFile}) journal.Status(0, status);
    // The reboot step carries no settings backup, the firmware step carries the saved one.
    journal.Step(0, CameraStep::Reboot, nullptr);
    journal.Step(0, CameraStep::Firmware, &saved);
    // Uploading is the last record written, which the power-loss test cuts.
    journal.Status(0, kUploading);
    return journal.Path();  // destroyed without End(): as a run that died
}

TEST(JournalTest, AKilledRunLeavesItsCamerasAndSettingsFileReadable) {
    test::ScopedStateHome state;
    const std::string path = WriteInterruptedRun("/settings/2612130927/zeb-qk420.S1.cfg");
    ASSERT_FALSE(path.empty());
    struct stat mode {};
    ASSERT_EQ(stat(path.c_str(), &mode), 0);
    // The journal file is readable and writable by its owner only, and its folder is reachable by
    // its owner only.
    EXPECT_EQ(mode.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(state.JournalFolder().c_str(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 0777, 0700u);

    const JournalContents contents = ReadJournal(ReadFile(path));
    ASSERT_TRUE(contents.Trusted()) << contents.problem;
    EXPECT_EQ(contents.mode, "window-batch");
    EXPECT_TRUE(contents.retain);
    EXPECT_FALSE(contents.keepBackup);
    EXPECT_FALSE(contents.closed);
    EXPECT_FALSE(contents.cutTail);
    ASSERT_EQ(contents.cameras.size(), 2u);
    // Only the first camera counts as interrupted; the second has a Camera record but no status.
    const std::vector<JournalCamera> interrupted = contents.InterruptedCameras();
    ASSERT_EQ(interrupted.size(), 1u);  // the second never left Standby
    const JournalCamera& camera = interrupted[0];
    EXPECT_EQ(camera.AddressText(), "10.0.0.5:8080");
    EXPECT_EQ(camera.serial, "S 1=2");  // spaces and "=" survive the encoding
    EXPECT_EQ(camera.mac, "08-00-46-00-00-01");
    EXPECT_EQ(camera.lastStatus, kUploading);
    EXPECT_TRUE(camera.rebootSent);
    EXPECT_TRUE(camera.firmwareSent);
    EXPECT_EQ(camera.settingsPath, "/settings/2612130927/zeb-qk420.S1.cfg");
    EXPECT_EQ(camera.settingsSize, 24u);
    EXPECT_EQ(camera.settingsCrc, 0x12345678u);

    // Its closing record makes a run finished: nothing is interrupted any more.
    UpgradeJournal finished;
    ASSERT_TRUE(finished.Begin(JournalMode::Manual, {}));
    finished.Camera(0, "10.0.0.7", 80, "ZEB-QK420", "S7", "", "1.10");
    finished.Status(0, kUploading);
    finished.Status(0, kCompleted);
    const std::string finishedPath = finished.Path();
    // End writes the closing record, after which the reader reports the run as closed.
    finished.End();
    const JournalContents done = ReadJournal(ReadFile(finishedPath));
    EXPECT_TRUE(done.closed);
    EXPECT_TRUE(done.InterruptedCameras().empty());
}

TEST(JournalTest, ARecordCutByAPowerLossIsLeftOutAndTheOnesBeforeItRead) {
    test::ScopedStateHome state;
    const std::string whole = ReadFile(WriteInterruptedRun("/settings/a.cfg"));
    // The last record (status Uploading) and where the one before it ends.
    const size_t lastStart = whole.rfind('\n', whole.size() - 2) + 1;
    const JournalContents full = ReadJournal(whole);
    ASSERT_TRUE(full.Trusted());
    struct Cut {
        const char* what;
        std::string bytes;
    };
    const std::string before = whole.substr(0, lastStart);
    const std::string last = whole.substr(lastStart);
    // Each cut keeps the earlier records intact and spoils only the last one in a different way.
    const std::vector<Cut> cuts = {
        {"in its length", before + last.substr(0, 1)},
        {"in the middle", before + last.substr(0, last.size() / 2)},
        {"before its line end", before + last.substr(0, last.size() - 1)},
        {"with zeros after it", before + last.substr(0, 10) + std::string(64, '\0')},
        {"with one byte changed", before + last.substr(0, last.size() - 3) + "9\n"},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.what);
        const JournalContents contents = ReadJournal(cut.bytes);
        ASSERT_TRUE(contents.Trusted()) << contents.problem;
        EXPECT_TRUE(contents.cutTail);
        EXPECT_EQ(contents.records, full.records - 1);
        // goodBytes counts the bytes up to the end of the last whole record, which is exactly the
        // part kept before the cut.
        EXPECT_EQ(contents.goodBytes, before.size());
        // The status before the cut record stands: the camera had been sent its firmware.
        const std::vector<JournalCamera> interrupted = contents.InterruptedCameras();
        ASSERT_EQ(interrupted.size(), 1u);
        // The lost Uploading record leaves SavingConfigFile as the last status, while firmwareSent
        // still comes from the earlier firmware step record.
        EXPECT_EQ(interrupted[0].lastStatus, kSavingConfigFile);
        EXPECT_TRUE(interrupted[0].firmwareSent);
    }
}

TEST(JournalTest, AJournalThatCannotBeTrustedIsSetAsideByName) {
    test::ScopedStateHome state;
    const std::string good = ReadFile(WriteInterruptedRun("/settings/a.cfg"));
    // Removes the good journal, so each scan below sees only the one case file.
    for (const std::string& path : ListJournals()) fs::remove(path);
    const size_t second = good.find('\n') + 1;
    std::string damagedInside = good;
    // Flipping the low bit of a byte inside the second record damages a record that is not the
    // last; unlike a cut tail, this makes the whole journal untrusted.
    damagedInside[second + 12] ^= 0x01;  // a record in the middle, others after it

    JournalRecord newer;
    newer.Add("r", "begin").Add("journal", kJournalKind).Add("format", "2").Add("tool", "9.0");
    JournalRecord foreign;
    foreign.Add("r", "begin").Add("journal", "another-tool").Add("format", "1");
    // A whole, well-formed status record whose number names no status.
    const auto withStatus = [&](const char* code) {
        JournalRecord status;
        status.Add("r", "status").Add("time", "20260101T000000Z").Add("row", "0");
        return good + EncodeJournalRecord(status.Add("status", code));
    };
    // The count of newlines in the good journal plus one is the number of the status record
    // appended by withStatus.
    const std::string afterGood =
        "record " + std::to_string(std::count(good.begin(), good.end(), '\n') + 1);
    struct Case {
        const char* name;
        std::string bytes;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"damaged", damagedInside, "record 2 is damaged and more records follow it"},
        {"newer", EncodeJournalRecord(newer), "written in format 2 by a newer version"},
        {"foreign", EncodeJournalRecord(foreign), "not a journal of this tool"},
        {"text", "hello\n", "no journal header"},
        {"status beyond the last", withStatus("17"), afterGood + " does not read"},
        {"negative status", withStatus("-1"), afterGood + " does not read"},
        {"large", good + std::string(kMaxJournalSize, 'x'), "larger than 16 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            state.JournalFolder() + "/20260101T000000Z-1-" + c.name + ".journal";
        // The file name follows the journal naming, so the scan lists it.
        std::ofstream(path, std::ios::binary) << c.bytes;
        JournalScan scan;
        // An untrusted journal never yields an interrupted run.
        EXPECT_EQ(FindInterruptedRun(scan), nullptr);
        ASSERT_EQ(scan.setAside.size(), 1u);
        // Each set-aside entry starts with the path, a colon and the problem text; rfind from
        // position 0 only checks that prefix.
        EXPECT_EQ(scan.setAside[0].rfind(path + ": " + c.problem, 0), 0u) << scan.setAside[0];
        EXPECT_FALSE(fs::exists(path));
        // The file is renamed with ".bad" and its bytes left untouched; since the original is
        // gone, the next case's scan again sees only one journal.
        EXPECT_EQ(ReadFile(path + ".bad"), c.bytes);
    }
    // Renamed ".bad" files no longer count as journals.
    EXPECT_TRUE(ListJournals().empty());
}

TEST(JournalTest, FinishedRunsBeyondTheLastFiftyArePrunedAndUnfinishedOnesKept) {
    test::ScopedStateHome state;
    const std::string unfinished = WriteInterruptedRun("/settings/a.cfg");
    std::vector<std::string> finished;
    for (int n = 0; n < kKeptJournals + 5; ++n) {
        UpgradeJournal journal;
        ASSERT_TRUE(journal.Begin(JournalMode::CommandLineBatch, {}));
        finished.push_back(journal.Path());
        journal.End();
    }
    const std::vector<std::string> left = ListJournals();
    // Every finished journal beyond kKeptJournals is removed, while the unfinished one is kept in
    // addition to them.
    EXPECT_EQ(left.size(), static_cast<size_t>(kKeptJournals) + 1);
    EXPECT_TRUE(fs::exists(unfinished));
    // The oldest finished ones went.
    for (size_t n = 0; n < finished.size(); ++n)
        EXPECT_EQ(fs::exists(finished[n]), n >= 5) << finished[n];
}

// Which cameras a run leaves open: cut off during the upgrade, or ended with an error after the
// firmware went out with settings saved and never accepted back. A run that leaves one open is
// not closed by its end.
TEST(JournalTest, ACameraThatFailedAfterItsFirmwareStaysOpen) {
    test::ScopedStateHome state;
    const std::string settings = state.Path() + "/saved.cfg";
    std::ofstream(settings) << "settings";
    // The saved file holds the eight bytes of "settings", matching the size 8 given here.
    ConfigBackup saved("127.0.0.2", settings, 8, 1, true);
    struct Case {
        const char* name;
        std::function<void(UpgradeJournal&)> run;
        bool open;
    };
    const Case cases[] = {
        {"Error2 after the firmware",
         [&](UpgradeJournal& j) {
             j.Step(0, CameraStep::Firmware, &saved);
             j.Status(0, kError2);
         },
         true},
        {"Error7 after a refused restore",
         [&](UpgradeJournal& j) {
             j.Step(0, CameraStep::Firmware, &saved);
             // A refused restore means the settings were never accepted back, so the camera stays
             // open.
             j.Restore(0, false);
             j.Status(0, kReconfiguring);
             j.Status(0, kError7);
         },
         true},
        {"an error after its settings were accepted",
         [&](UpgradeJournal& j) {
             j.Step(0, CameraStep::Firmware, &saved);
             j.Restore(0, true);
             j.Status(0, kError1);
         },
         false},
        {"an error before the firmware",
         [&](UpgradeJournal& j) {
             // Only a Firmware step leaves a camera open; a failure after a reboot step with
             // settings saved does not.
             j.Step(0, CameraStep::Reboot, &saved);
             j.Status(0, kError2);
         },
         false},
        {"an error after the firmware without Retain",
         [&](UpgradeJournal& j) {
             // Without a settings backup there is nothing left to put back, so a later error
             // leaves the camera closed.
             j.Step(0, CameraStep::Firmware, nullptr);
             j.Status(0, kError2);
         },
         false},
        {"completed",
         [&](UpgradeJournal& j) {
             j.Step(0, CameraStep::Firmware, &saved);
             j.Restore(0, true);
             j.Status(0, kCompleted);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeJournal journal;
        ASSERT_TRUE(journal.Begin(JournalMode::CommandLineBatch, {.retain = true}));
        journal.Camera(0, "127.0.0.2", 80, "ZEB-QK420", "S2", "", "1.10");
        journal.Status(0, kPrepare);
        c.run(journal);
        const std::string path = journal.Path();
        journal.End();
        const JournalContents contents = ReadJournal(ReadFile(path));
        ASSERT_TRUE(contents.Trusted()) << contents.problem;
        EXPECT_EQ(contents.InterruptedCameras().size(), c.open ? 1u : 0u);
        // End closes the journal only when no camera stays open.
        EXPECT_EQ(contents.closed, !c.open);
    }
}

}  // namespace
}  // namespace quor
