#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The camera simulator (camera-sim) as a child process of a benchmark, so that the cameras'
// work is not the benchmark's. Its output goes to a file; the benchmark goes on once the
// simulator has started every camera. The child is stopped (SIGTERM) and reaped when the
// object goes.
// The camera simulator this build made.
extern const char* const kCameraSimulator;

class SimulatorProcess {
  public:
    SimulatorProcess() = default;
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Runs `program` with one "--camera" option per entry of `cameras` and --quiet, and without
    // its discovery responder unless `discovery`; the environment, QUOR_TIME_SCALE included, is
    // this process's. Waits up to 30 s for every camera; false with `error` when the simulator
    // failed or took longer.
    bool Start(const std::string& program, const std::vector<std::string>& cameras,
               std::string& error, bool discovery = false);
    void Stop();

  private:
    pid_t pid_ = -1;
    std::string log_;
};
