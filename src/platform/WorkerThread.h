#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "platform/Cancellation.h"

namespace quor {

// Owner of one thread. The thread is never killed and never detached: stopping means asking
// it through its Cancellation and joining it. The destructor does both.
class WorkerThread {
  public:
    using Body = std::function<void(const Cancellation& stop)>;

    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the body on a new thread. A thread started before is stopped and joined first.
    void Start(Body body);
    // True from Start() until the body has returned.
    bool IsRunning() const { return running_.load(); }
    // Asks the body to stop (its pauses end at once); does not wait.
    void RequestStop() { stop_.Cancel(); }
    // Asks the body to stop and joins it.
    void StopAndJoin();
    // Joins without asking to stop.
    void Join();
    const Cancellation& StopToken() const { return stop_; }

  private:
    Cancellation stop_;
    std::thread thread_;
    std::atomic<bool> running_{false};
};

}  // namespace quor
