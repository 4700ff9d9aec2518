/*
 * Runs the simulator with stdout and stderr sent to a temporary file, then polls that file until
 * it reports every camera (and the discovery responder when asked). Stop ends and reaps the child
 * and deletes the file; the destructor calls it.
 */
#include "SimulatorProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// Reopens the log on every call, so it sees whatever the child has written since; rfind(x, 0) == 0
// is a prefix test.
int CountStartedCameras(const std::string& log) {
    std::ifstream in(log);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.rfind("camera ", 0) == 0;
    return n;
}

bool LogHas(const std::string& log, const std::string& start) {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

}  // namespace

SimulatorProcess::~SimulatorProcess() { Stop(); }

bool SimulatorProcess::Start(const std::string& program, const std::vector<std::string>& cameras,
                             std::string& error, bool discovery) {
    // mkstemp fills in the XXXXXX in place, so `pattern` then holds the file's name.
    char pattern[] = "/tmp/camera-sim-bench-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) {
        error = "cannot create the simulator's log file";
        return false;
    }
    log_ = pattern;
    std::vector<std::string> args = {program, "--quiet"};
    if (!discovery) args.push_back("--no-discovery");
    for (const std::string& c : cameras) {
        args.push_back("--camera");
        args.push_back(c);
    }
    std::vector<char*> argv;
    // argv points into the strings of `args`, which must stay alive until posix_spawn returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
    // The child keeps the log only as stdout and stderr.
    posix_spawn_file_actions_addclose(&actions, fd);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's descriptor is no longer needed; the log is read back by name.
    close(fd);
    if (rc != 0) {
        pid_ = -1;
        error = "cannot run " + program;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (CountStartedCameras(log_) >= static_cast<int>(cameras.size()) &&
            (!discovery || LogHas(log_, "discovery responder")))
            return true;
        int status = 0;
        // The child ended before starting every camera; pid_ is reset so that Stop does not signal
        // a reaped process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            std::ifstream in(log_);
            std::stringstream text;
            text << in.rdbuf();
            error = "the simulator ended: " + text.str();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On timeout pid_ stays set, so the child runs on until Stop.
    error = "the simulator did not start its cameras in time";
    return false;
}

void SimulatorProcess::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // log_ is set once mkstemp succeeds, so the file is removed even after a failed start.
    if (!log_.empty()) {
        unlink(log_.c_str());
        log_.clear();
    }
}
