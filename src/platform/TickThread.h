#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Clock.h"

namespace quor {

// Repeating ticks on a thread of its own, on the scaled clock: a worker's periodic waits that
// must come on time whatever any window's thread is doing. Each timer is a small number chosen
// by the owner; a tick calls the handler with it on the tick thread. A timer's ticks keep step
// with the clock: one held up (a slow handler, a loaded machine) is followed at once by those
// it held up, so a count of ticks measures the time passed.
//
// Threads: Start and Stop may be called from any thread, the handler included. The thread
// starts with the first Start, so an owner that never sets a timer costs no thread. After Stop
// returns one tick already under way may still finish. The destructor stops every timer and
// joins the thread; it must not be called from the handler.
class TickThread {
  public:
    using Handler = std::function<void(int timer)>;

    explicit TickThread(Handler handler);
    ~TickThread();
    TickThread(const TickThread&) = delete;
    TickThread& operator=(const TickThread&) = delete;

    // Starts or restarts a timer: its first tick one nominal period from now.
    void Start(int timer, int64_t periodMs);
    void Stop(int timer);
    bool IsActive(int timer) const;
    // Stops every timer for good: later Starts are ignored. Does not join.
    void Shutdown();

  private:
    void Run();

    struct Timer {
        std::chrono::steady_clock::duration period;
        Clock::TimePoint due;
    };

    const Handler handler_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::map<int, Timer> timers_;
    bool shutdown_ = false;
    std::thread thread_;
};

}  // namespace quor
