/*
 * Tests ConfigBackup, which downloads a camera's settings file over HTTP into a dated folder under
 * the backup root, reads it back and removes it. A fake camera serves the bytes, and a
 * ScopedBackupRoot holds every file, so Files() shows exactly what is on disk. The tests cover a
 * byte-exact round trip with private permissions, failed downloads that leave no file, a ReadBack
 * that refuses an altered file, names that are never overwritten even by concurrent downloads,
 * serials that cannot move a file out of its folder, and a root that follows the environment.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ScopedBackupRoot.h"
#include "ScopedTimeScale.h"
#include "camera/ConfigBackup.h"
#include "fakecam/FakeCamera.h"
#include "platform/Clock.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

// The dated folder's name is this time's two-digit year, month, day, hour and minute.
const Clock::LocalTime kTime{2009, 12, 1, 15, 30, 0};

class ConfigBackupTest : public ::testing::Test {
  protected:
    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        for (auto& e : fs::recursive_directory_iterator(root_)) {
            if (e.is_regular_file()) files.push_back(e.path());
        }
        return files;
    }

    test::ScopedTimeScale scale_{0.01};
    test::ScopedBackupRoot backups_;
    // Declared after backups_ because members are built in declaration order, so the reference
    // binds to a path backups_ already holds.
    const std::string& root_ = backups_.Path();
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned Mode(const std::string& path) {
    struct stat st {};
    // Keeps only the permission bits. A path that cannot be stat'ed gives 0, which fails every
    // mode check.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST_F(ConfigBackupTest, SavesReadsBackAndRemovesTheCamerasSettings) {
    fakecam::Settings s;
    // Binary settings, longer than one 512-byte chunk, kept byte for byte.
    s.configBytes.clear();
    // Since 7 and 256 share no factor, i * 7 runs through every byte value, zero included, so any
    // text conversion or stop at a zero byte would show.
    for (int i = 0; i < 1500; ++i) s.configBytes += static_cast<char>(i * 7);
    fakecam::FakeCamera camera("127.0.0.1", 0, s);
    ASSERT_TRUE(camera.Start());

    // Both runs use the same name. With keepBackup false, RemoveFile deletes the file, which frees
    // the name and keeps Files() at one in the second run. With true, the file stays.
    for (bool keepBackup : {false, true}) {
        ConfigBackup backup(camera.Address(), ConfigBackup::SourcePathFor("ZEB-QK420"),
                            BasicCredentials::FromToken("Y3JlZHM="), kTime, "ZEB-QK420", "1234567",
                            keepBackup);
        // The source path uses the model in lower case. The local name is the model, the serial,
        // then .cfg.
        EXPECT_EQ(backup.SourceUrl(), "HTTP://" + camera.Address() + "/home/l4/zeb-qk420.cfg");
        const std::string folder = root_ + "/QUOR/ZEB DedadudoZoriziz/Configurations/0912011530";
        EXPECT_EQ(backup.LocalPath(), folder + "/zeb-qk420.1234567.cfg");

        ASSERT_TRUE(backup.Download()) << backup.ErrorText();
        EXPECT_EQ(backup.Total(), s.configBytes.size());
        EXPECT_EQ(ReadAll(backup.LocalPath()), s.configBytes);
        EXPECT_EQ(Mode(backup.LocalPath()), 0600u);
        EXPECT_EQ(Mode(folder), 0700u);
        EXPECT_EQ(Mode(root_ + "/QUOR"), 0700u);
        EXPECT_EQ(Files().size(), 1u);  // no temporary file left behind

        std::vector<uint8_t> bytes;
        ASSERT_TRUE(backup.ReadBack(bytes));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), s.configBytes);

        backup.RemoveFile();
        EXPECT_EQ(fs::exists(backup.LocalPath()), keepBackup);
    }
    auto requests = camera.RequestsTo("/home/l4/zeb-qk420.cfg");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic Y3JlZHM=");
}

TEST_F(ConfigBackupTest, AFailedDownloadLeavesNoFileUnderAnyName) {
    struct Case {
        const char* name;
        std::function<void(fakecam::Settings&)> script;
    };
    const std::vector<Case> cases = {
        {"web page instead of the file", [](auto& s) { s.configMode = fakecam::ConfigMode::Html; }},
        {"web page marker split between two chunks",
         [](auto& s) {
             // The 509 filler bytes put "<HTML>" across the first 512-byte boundary, "<HT" in one
             // chunk and "ML>" in the next, so the marker must be found across chunks.
             s.configBytes = std::string(509, 'x') + "<HTML><BODY>login</BODY></HTML>";
         }},
        {"error status",
         [](auto& s) {
             s.configMode = fakecam::ConfigMode::Status;
             s.configStatus = 404;
         }},
        {"empty body", [](auto& s) { s.configBytes.clear(); }},
        {"more than 4 MiB", [](auto& s) { s.configBytes.assign(4 * 1024 * 1024 + 1, 'x'); }},
        {"camera not listening", [](auto& s) { s.refusing = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakecam::Settings s;
        c.script(s);
        fakecam::FakeCamera camera("127.0.0.1", 0, s);
        ASSERT_TRUE(camera.Start());
        ConfigBackup backup(camera.Address(), "/home/l4/zeb-qk420.cfg",
                            BasicCredentials::FromToken("Y3JlZHM="), kTime, "ZEB-QK420", "1234567",
                            true);
        EXPECT_FALSE(backup.Download());
        EXPECT_FALSE(backup.ErrorText().empty());
        EXPECT_TRUE(Files().empty());
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(backup.ReadBack(bytes));
    }
}

TEST_F(ConfigBackupTest, ReadBackRefusesAFileThatChangedSinceItWasSaved) {
    fakecam::FakeCamera camera("127.0.0.1", 0, {});
    ASSERT_TRUE(camera.Start());
    ConfigBackup backup(camera.Address(), "/home/l4/zeb-qk420.cfg",
                        BasicCredentials::FromToken("Y3JlZHM="), kTime, "ZEB-QK420", "1234567",
                        true);
    ASSERT_TRUE(backup.Download());
    std::vector<uint8_t> bytes;
    // The same size, one byte other: only the bytes tell.
    {
        std::fstream file(backup.LocalPath(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(3);
        file.put('#');
    }
    EXPECT_EQ(fs::file_size(backup.LocalPath()), backup.Total());
    EXPECT_FALSE(backup.ReadBack(bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(backup.ErrorText().empty());
    // Half the saved length, and then no file at all, are refused as well.
    fs::resize_file(backup.LocalPath(), backup.Total() / 2);
    EXPECT_FALSE(backup.ReadBack(bytes));
    EXPECT_TRUE(bytes.empty());
    fs::remove(backup.LocalPath());
    EXPECT_FALSE(backup.ReadBack(bytes));
}

// A settings file, once there, is never replaced, whoever wrote it: a name that is taken gets
// the camera's address and port, then a counter. Downloads racing for one name (two cameras
// with the same serial, or none) each claim a file of their own, and each reads back its own.
TEST_F(ConfigBackupTest, AnExistingFileIsNeverReplacedNotEvenByARace) {
    fakecam::Settings s;
    s.configBytes = std::string(3000, 'c');  // several chunks: the downloads overlap
    fakecam::FakeCamera camera("127.0.0.1", 0, s);
    ASSERT_TRUE(camera.Start());
    const std::string folder = root_ + "/QUOR/ZEB DedadudoZoriziz/Configurations/0912011530";
    // The name used once the plain one is taken: model and serial, then the camera's host and port
    // joined by an underscore.
    const std::string withAddress =
        folder + "/zeb-qk420.1234567.127.0.0.1_" + std::to_string(camera.Port());
    ASSERT_TRUE(fs::create_directories(folder));
    const std::string earlier = folder + "/zeb-qk420.1234567.cfg";
    // A file already holds the plain name, so no racer may take it.
    std::ofstream(earlier) << "an earlier run's settings";

    constexpr int kRacers = 4;
    std::vector<std::unique_ptr<ConfigBackup>> backups;
    for (int i = 0; i < kRacers; ++i) {
        backups.push_back(std::make_unique<ConfigBackup>(camera.Address(), "/home/l4/zeb-qk420.cfg",
                                                         BasicCredentials::FromToken("Y3JlZHM="),
                                                         kTime, "ZEB-QK420", "1234567", false));
    }
    std::vector<std::thread> threads;
    std::atomic<int> saved{0};
    for (auto& backup : backups) {
        // Each thread has its own ConfigBackup; only the atomic counter is shared.
        threads.emplace_back([&saved, b = backup.get()] { saved += b->Download() ? 1 : 0; });
    }
    for (auto& t : threads) t.join();
    ASSERT_EQ(saved.load(), kRacers);

    std::set<std::string> paths;
    for (auto& backup : backups) {
        paths.insert(backup->LocalPath());
        EXPECT_EQ(ReadAll(backup->LocalPath()), s.configBytes);
        EXPECT_EQ(Mode(backup->LocalPath()), 0600u);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(backup->ReadBack(bytes));
    }
    // One racer gets the form with the host and port but no counter, and the others get counters
    // 2, 3 and 4. No name repeats, and the earlier file keeps its contents.
    const std::set<std::string> expected = {withAddress + ".cfg", withAddress + ".2.cfg",
                                            withAddress + ".3.cfg", withAddress + ".4.cfg"};
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(ReadAll(earlier), "an earlier run's settings");
    EXPECT_EQ(Files().size(), 1u + kRacers);  // no temporary file left behind

    // A removal takes the object's own file only.
    backups[0]->RemoveFile();
    EXPECT_FALSE(fs::exists(backups[0]->LocalPath()));
    EXPECT_EQ(ReadAll(earlier), "an earlier run's settings");
    // Nothing saved yet: its path is someone else's file, which stays.
    ConfigBackup unsaved(camera.Address(), "/home/l4/zeb-qk420.cfg",
                         BasicCredentials::FromToken("Y3JlZHM="), kTime, "ZEB-QK420", "1234567",
                         true);
    // Before any download, LocalPath is the plain name, which here belongs to the earlier run's
    // file.
    EXPECT_EQ(unsaved.LocalPath(), earlier);
    unsaved.RemoveFile();
    EXPECT_TRUE(fs::exists(earlier));
}

TEST_F(ConfigBackupTest, FileNameStaysInItsFolderWhateverTheSerial) {
    ConfigBackup backup("127.0.0.1", "/home/l4/zeb-qk420.cfg", BasicCredentials::FromToken("x"),
                        kTime, "ZEB-QK420", "../../etc/x", true);
    // Separators in the serial neither create folders nor lead out of the dated folder.
    EXPECT_EQ(fs::path(backup.LocalPath()).parent_path(),
              fs::path(root_ + "/QUOR/ZEB DedadudoZoriziz/Configurations/0912011530"));
}

TEST_F(ConfigBackupTest, BackupRootFollowsTheEnvironment) {
    struct Restore {
        // Saves HOME and XDG_DATA_HOME and, when the test ends, puts them back or unsets them,
        // whether or not the checks pass.
        std::optional<std::string> home = Get("HOME"), xdg = Get("XDG_DATA_HOME");
        static std::optional<std::string> Get(const char* n) {
            const char* v = std::getenv(n);
            return v ? std::optional<std::string>(v) : std::nullopt;
        }
        static void Put(const char* n, const std::optional<std::string>& v) {
            if (v)
                setenv(n, v->c_str(), 1);
            else
                unsetenv(n);
        }
        ~Restore() {
            Put("HOME", home);
            Put("XDG_DATA_HOME", xdg);
        }
    } restore;
    EXPECT_EQ(ConfigBackup::BackupRoot(), root_ + "/QUOR/ZEB DedadudoZoriziz/Configurations");
    // With ProgramFiles unset, the root comes from XDG_DATA_HOME. With that also unset, it comes
    // from HOME/.local/share. The same three folders are appended each time.
    unsetenv("ProgramFiles");
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(ConfigBackup::BackupRoot(), "/data/home/QUOR/ZEB DedadudoZoriziz/Configurations");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(ConfigBackup::BackupRoot(),
              "/home/u/.local/share/QUOR/ZEB DedadudoZoriziz/Configurations");
    // A folder chosen for the run (--settings-dir) is the folder itself, and wins; a relative
    // one is taken from the current folder.
    setenv("ProgramFiles", root_.c_str(), 1);
    // ProgramFiles was just set back to the test root, so QUOR_SETTINGS_DIR is shown to win over
    // it. Trailing slashes are dropped and nothing is appended.
    setenv("QUOR_SETTINGS_DIR", "/srv/camera-settings//", 1);
    EXPECT_EQ(ConfigBackup::BackupRoot(), "/srv/camera-settings");
    setenv("QUOR_SETTINGS_DIR", "kept", 1);
    EXPECT_EQ(ConfigBackup::BackupRoot(), (std::filesystem::current_path() / "kept").string());
    // Restore does not cover this variable, so it is unset here.
    unsetenv("QUOR_SETTINGS_DIR");
}

}  // namespace
}  // namespace quor
